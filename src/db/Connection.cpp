#include "db/Connection.h"

#include "db/OdbcConnection.h"
#include "db/PqBackend.h"
#include "db/PqConnectionString.h"
#include "db/SqliteConnection.h"

namespace zorvan::db {

namespace {
constexpr std::string_view kSqlitePrefix = "sqlite:";
}

bool IsSqliteConnectionString(std::string_view connectionString) {
  // substr stops at the end of the text, so a string shorter than the prefix compares unequal
  // instead of throwing.
  return connectionString.substr(0, kSqlitePrefix.size()) == kSqlitePrefix;
}

std::unique_ptr<Connection> OpenConnection(const std::string& connectionString) {
  return OpenConnection(connectionString, OpenOptions{});
}

std::unique_ptr<Connection> OpenConnection(const std::string& connectionString, const OpenOptions& options) {
  if (IsSqliteConnectionString(connectionString)) {
    std::string path = connectionString.substr(kSqlitePrefix.size());
    if (path.empty()) throw DbError(E_INVALIDARG, "08001", "the SQLite connection string names no file", "");
    return OpenSqliteConnection(path, options.createIfMissing, options.optimize,
                                options.optimize && options.optimistic, options.timeouts);
  }
  if (IsLibpqConnectionString(connectionString))
    return OpenPqConnection(connectionString, options.optimize, options.optimize && options.optimistic,
                            options.timeouts);
  return OpenOdbcConnection(connectionString, options.optimize, options.optimize && options.optimistic,
                            options.timeouts);
}

}  // namespace zorvan::db
