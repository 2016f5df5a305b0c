#pragma once
// Connecting through the ODBC driver manager, and which SQL dialect the
// driver's DBMS speaks.
#include <string>

#include "db/OdbcHandle.h"
#include "db/SqlDialect.h"

namespace zorvan::db::odbc {

struct Connected {
  Handle environment;
  Handle connection;
  DialectKind kind = DialectKind::SqlServer;
};

// Connects; a failure carries the driver's diagnostics but never the
// connection string, which may hold a password.
Connected Connect(const std::string& connectionString);

}  // namespace zorvan::db::odbc
