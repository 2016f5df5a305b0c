# zorvan_library(NAME DEPENDS dep...): one static library made of every .cpp
# in the calling folder. A folder without sources yet gives an interface target,
# so that the tree configures while a subsystem is being written.
function(zorvan_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# zorvan_test(NAME DEPENDS lib...): one GoogleTest binary made of every .cpp in
# the calling folder, registered with ctest. Tests that need PostgreSQL read the
# server from the PG* environment variables and skip themselves without one
# unless ZORVAN_REQUIRE_POSTGRES is set.
function(zorvan_test name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} zorvan_test_support GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ZORVAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZORVAN_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ZORVAN_CORPUS_DIR="${PROJECT_SOURCE_DIR}/../shared/corpus")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)
endfunction()
