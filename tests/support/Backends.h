#pragma once
// The database backends of the tests: a fresh, empty database per test on
// SQLite (a file in a unique temporary folder) or PostgreSQL (a database of
// its own on the server of the PG* environment, reached through psqlODBC or
// through libpq).
//
//   class MyTest : public BackendTest {};
//   TEST_P(MyTest, Works) {
//     ScratchDatabase database(GetParam());
//     auto connection = database.Connect();
//     ...
//   }
//   INSTANTIATE_TEST_SUITE_P(Backends, MyTest, AllBackends(), BackendParamName);
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "db/Connection.h"

namespace zorvan::testsupport {

enum class TestBackend { Sqlite, Postgres, PostgresLibpq };

// "Sqlite", "Postgres" or "Libpq".
std::string BackendName(TestBackend backend);

// Whether the backend is a PostgreSQL server, by either way of reaching it.
inline bool IsPostgres(TestBackend backend) {
  return backend == TestBackend::Postgres || backend == TestBackend::PostgresLibpq;
}

// Whether the PG* environment names a PostgreSQL server that answers.
bool PostgresAvailable();
// Whether ZORVAN_REQUIRE_POSTGRES=1 is set: a missing server is then a failure.
bool PostgresRequired();

// An ODBC connection string for psqlODBC from the PG* environment (PGHOST may
// be a Unix-socket folder), for the named database. Holds PGPASSWORD when set.
std::string PostgresConnectionString(const std::string& database);
// The same server and database as a libpq keyword string.
std::string LibpqConnectionString(const std::string& database);
// The string of the backend's kind for the named database.
std::string PostgresConnectionString(TestBackend backend, const std::string& database);

// A fresh empty database, dropped (or deleted) at destruction.
class ScratchDatabase {
 public:
  // Raises std::runtime_error when the backend is not there.
  explicit ScratchDatabase(TestBackend backend);
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  TestBackend backend() const { return backend_; }
  // "sqlite:/tmp/.../scratch.db", "Driver={PostgreSQL Unicode};..." or
  // "host=... dbname=...".
  const std::string& connectionString() const { return connectionString_; }
  // SQLite: the file; PostgreSQL: the database name.
  const std::string& name() const { return name_; }
  // A new connection of the caller's own.
  std::unique_ptr<db::Connection> Connect() const;

 private:
  TestBackend backend_;
  std::string folder_;
  std::string name_;
  std::string connectionString_;
};

// Skips the current test when the backend is PostgreSQL and no server is
// there; fails instead when ZORVAN_REQUIRE_POSTGRES=1. Use inside a test body
// or SetUp (it returns from the calling function).
#define ZORVAN_SKIP_UNLESS_BACKEND(backend)                                                          \
  do {                                                                                               \
    if (::zorvan::testsupport::IsPostgres(backend) &&                                                \
        !::zorvan::testsupport::PostgresAvailable()) {                                               \
      if (::zorvan::testsupport::PostgresRequired()) {                                               \
        FAIL() << "ZORVAN_REQUIRE_POSTGRES=1 but no PostgreSQL server answers (PG* environment)";    \
      } else {                                                                                       \
        GTEST_SKIP() << "no PostgreSQL server (set PGHOST/PGPORT/PGUSER/PGDATABASE, e.g. pg_virtualenv)"; \
      }                                                                                              \
    }                                                                                                \
  } while (0)

#define ZORVAN_SKIP_UNLESS_POSTGRES() ZORVAN_SKIP_UNLESS_BACKEND(::zorvan::testsupport::TestBackend::Postgres)

// A parameterised suite over the backends whose SetUp skips PostgreSQL
// cases without a server.
class BackendTest : public ::testing::TestWithParam<TestBackend> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_BACKEND(GetParam()); }
};

// The parameter list of every backend and the test-name suffix for them.
::testing::internal::ParamGenerator<TestBackend> AllBackends();
std::string BackendParamName(const ::testing::TestParamInfo<TestBackend>& info);

}  // namespace zorvan::testsupport
