/*
 * Builds connection strings from the PG* environment and gives each test a database of its own,
 * removed again afterwards. A ScratchDatabase makes either a SQLite file in a new temporary folder
 * or a PostgreSQL database with a unique name, keeps the matching connection string, and opens
 * connections from it on request. PostgreSQL databases are created and dropped over a separate
 * maintenance connection. That connection and the availability probe go through ODBC even when the
 * test itself uses libpq, so the libpq cases need the ODBC driver as well.
 */
#include "support/Backends.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace zorvan::testsupport {

namespace {

// A variable that is set but empty counts as unset: with PGPORT="" the port still falls back to
// 5432.
std::string Environment(const char* name, const std::string& fallback = "") {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

// A value of an ODBC connection string; braces when it holds a separator.
std::string OdbcValue(const std::string& value) {
  // A socket folder such as /var/run/postgresql passes unchanged, while "my db" becomes {my db}.
  if (value.find_first_of(";{}=") == std::string::npos && value.find(' ') == std::string::npos) return value;
  return "{" + value + "}";
}

// A value of a libpq keyword string: quoted, with its quotes and
// backslashes escaped.
std::string LibpqValue(const std::string& value) {
  // The value is quoted even when it has no special characters, so spaces and empty values need no
  // case of their own. For example, a'b becomes 'a\'b'.
  std::string quoted = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

// Joins the process id and 48 random bits written as 12 hex digits, so that test processes running
// side by side on one server do not collide. The digits are lower case on purpose to keep:
// PostgreSQL folds unquoted names to lower case, and the connection string must name the same
// database as the CREATE statement.
std::string UniqueSuffix() {
  std::random_device device;
  std::mt19937_64 generator(device() ^ static_cast<std::uint64_t>(
                                           std::chrono::steady_clock::now().time_since_epoch().count()));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d_%012llx", static_cast<int>(getpid()),
                static_cast<unsigned long long>(generator() & 0xffffffffffffULL));
  return buffer;
}

// The database to be connected to while others are created or dropped, since PostgreSQL cannot
// drop the database a session is using.
std::string MaintenanceDatabase() { return Environment("PGDATABASE", "postgres"); }

bool ProbePostgres() {
  // With none of these three set, no connection is tried, not even to localhost. PGUSER or
  // PGPASSWORD alone do not count as naming a server.
  if (Environment("PGHOST").empty() && Environment("PGPORT").empty() && Environment("PGDATABASE").empty())
    return false;
  try {
    auto connection = db::OpenConnection(PostgresConnectionString(MaintenanceDatabase()));
    connection->Query("SELECT 1");
    return true;
  } catch (const std::exception&) {
    // Whatever goes wrong, from a missing driver to a refused login, counts as no server; the
    // reason is not reported.
    return false;
  }
}

}  // namespace

std::string BackendName(TestBackend backend) {
  switch (backend) {
    case TestBackend::Sqlite: return "Sqlite";
    case TestBackend::Postgres: return "Postgres";
    case TestBackend::PostgresLibpq: return "Libpq";
  }
  return "Unknown";
}

bool PostgresAvailable() {
  // The probe runs once per process, at the first call, and its answer is kept. A server started
  // later in the run is not noticed.
  static const bool available = ProbePostgres();
  return available;
}

bool PostgresRequired() { return Environment("ZORVAN_REQUIRE_POSTGRES") == "1"; }

std::string PostgresConnectionString(const std::string& database) {
  std::string text = "Driver={PostgreSQL Unicode};";
  // libpq takes a host that starts with '/' as the folder of a Unix socket.
  text += "Servername=" + OdbcValue(Environment("PGHOST", "localhost")) + ";";
  text += "Port=" + OdbcValue(Environment("PGPORT", "5432")) + ";";
  text += "Database=" + OdbcValue(database) + ";";
  // The user is PGUSER, else the login name in USER, else postgres.
  std::string user = Environment("PGUSER", Environment("USER", "postgres"));
  text += "Username=" + OdbcValue(user) + ";";
  std::string password = Environment("PGPASSWORD");
  if (!password.empty()) text += "Password=" + OdbcValue(password) + ";";
  return text;
}

std::string LibpqConnectionString(const std::string& database) {
  std::string text = "host=" + LibpqValue(Environment("PGHOST", "localhost"));
  text += " port=" + LibpqValue(Environment("PGPORT", "5432"));
  text += " dbname=" + LibpqValue(database);
  text += " user=" + LibpqValue(Environment("PGUSER", Environment("USER", "postgres")));
  const std::string password = Environment("PGPASSWORD");
  if (!password.empty()) text += " password=" + LibpqValue(password);
  return text;
}

std::string PostgresConnectionString(TestBackend backend, const std::string& database) {
  // Every backend except PostgresLibpq gets the ODBC string. SQLite does not come this way from
  // ScratchDatabase, whose constructor returns before the call.
  return backend == TestBackend::PostgresLibpq ? LibpqConnectionString(database) : PostgresConnectionString(database);
}

ScratchDatabase::ScratchDatabase(TestBackend backend) : backend_(backend) {
  if (backend == TestBackend::Sqlite) {
    std::string pattern = ::testing::TempDir() + "zorvan-db-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder from " + pattern);
    folder_ = pattern;
    name_ = folder_ + "/scratch.db";
    connectionString_ = "sqlite:" + name_;
    db::OpenOptions options;
    // The file is created here by opening and closing it once, because Connect opens it later
    // without this option.
    options.createIfMissing = true;
    db::OpenConnection(connectionString_, options)->Close();
    return;
  }
  if (!PostgresAvailable()) throw std::runtime_error("no PostgreSQL server in the PG* environment");
  name_ = "zorvan_test_" + UniqueSuffix();
  // This connection lasts only for the constructor. The new database is copied from template0,
  // which allows UTF8 whatever encoding the server's default template has.
  auto maintenance = db::OpenConnection(PostgresConnectionString(MaintenanceDatabase()));
  // The name is made here from digits and letters, never from input.
  maintenance->Execute("CREATE DATABASE " + name_ + " ENCODING 'UTF8' TEMPLATE template0");
  connectionString_ = PostgresConnectionString(backend, name_);
}

// An exception must not leave a destructor, so a failed drop becomes a warning on stderr and the
// test's own result stands.
ScratchDatabase::~ScratchDatabase() {
  if (backend_ == TestBackend::Sqlite) {
    // The overload taking an error code reports a failed removal through it, where the other one
    // would throw.
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    return;
  }
  try {
    auto maintenance = db::OpenConnection(PostgresConnectionString(MaintenanceDatabase()));
    // FORCE ends sessions still connected to the database; without it one open connection would
    // make the drop fail.
    maintenance->Execute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "warning: could not drop test database %s: %s\n", name_.c_str(), error.what());
  }
}

std::unique_ptr<db::Connection> ScratchDatabase::Connect() const { return db::OpenConnection(connectionString_); }

::testing::internal::ParamGenerator<TestBackend> AllBackends() {
  return ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres, TestBackend::PostgresLibpq);
}

std::string BackendParamName(const ::testing::TestParamInfo<TestBackend>& info) { return BackendName(info.param); }

}  // namespace zorvan::testsupport
