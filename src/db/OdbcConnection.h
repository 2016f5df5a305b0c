#pragma once
// The ODBC backend (unixODBC): any connection string that is not "sqlite:..."
// goes to SQLDriverConnect.
#include <memory>
#include <string>

#include "db/Connection.h"

namespace zorvan::db {

// `optimize`: look-up cache inside the run's transaction. `optimistic`: see
// OpenOptions::optimistic (PostgreSQL only).
std::unique_ptr<Connection> OpenOdbcConnection(const std::string& connectionString, bool optimize = true,
                                               bool optimistic = false, const StatementTimeouts& timeouts = {});

}  // namespace zorvan::db
