# The benchmark's programs (see bench/README.md).
add_executable(bench-generate ${CMAKE_CURRENT_LIST_DIR}/generate-catalog.cpp
               ${CMAKE_CURRENT_LIST_DIR}/generator/CatalogWriter.cpp
               ${CMAKE_CURRENT_LIST_DIR}/generator/RichShape.cpp)
set_target_properties(bench-generate PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

add_executable(bench-tool ${CMAKE_CURRENT_LIST_DIR}/bench-tool.cpp)
target_link_libraries(bench-tool PRIVATE zorvan_bmecat zorvan_server SQLite::SQLite3)
set_target_properties(bench-tool PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# CI runs the benchmark once at a small size to keep it working; it sets no
# time limits.
if(ZORVAN_TESTS)
  add_test(NAME bench_smoke_sqlite
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-bench --no-build --articles 500 --backend sqlite)
  set_tests_properties(bench_smoke_sqlite PROPERTIES
    ENVIRONMENT "ZORVAN_BUILD_DIR=${PROJECT_BINARY_DIR}" TIMEOUT 900)
  add_test(NAME bench_smoke_postgres
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run-bench --no-build --articles 500 --backend postgres)
  set_tests_properties(bench_smoke_postgres PROPERTIES
    ENVIRONMENT "ZORVAN_BUILD_DIR=${PROJECT_BINARY_DIR}" TIMEOUT 900 SKIP_RETURN_CODE 77)
endif()
