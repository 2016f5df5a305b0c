#pragma once
// The ODBC backend (unixODBC): any connection string that is not "sqlite:..."
// goes to SQLDriverConnect.
#include <memory>
#include <string>

#include "db/Connection.h"

namespace zorvan::db {

// `optimize`: look-up cache inside the run's transaction.
std::unique_ptr<Connection> OpenOdbcConnection(const std::string& connectionString, bool optimize = true);

}  // namespace zorvan::db
