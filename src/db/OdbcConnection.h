#pragma once
// The ODBC backend (unixODBC): any connection string that is not "sqlite:..."
// goes to SQLDriverConnect.
#include <memory>
#include <string>

#include "db/Connection.h"

namespace zorvan::db {

std::unique_ptr<Connection> OpenOdbcConnection(const std::string& connectionString);

}  // namespace zorvan::db
