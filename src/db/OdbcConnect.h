#pragma once
// Connecting through the ODBC driver manager, and which SQL dialect the
// driver's DBMS speaks.
#include <cstdint>
#include <string>

#include "db/OdbcHandle.h"
#include "db/SqlDialect.h"

namespace zorvan::db::odbc {

// What the driver does not tell about a connection: the socket it opened
// (-1: not known) and the server's number of the session (0: not known).
struct SessionTraits {
  int socket = -1;
  std::int64_t session = 0;
};

struct Connected {
  Handle environment;
  Handle connection;
  DialectKind kind = DialectKind::SqlServer;
  SessionTraits traits;
};

// Connects; a failure carries the driver's diagnostics but never the
// connection string, which may hold a password.
Connected Connect(const std::string& connectionString);

}  // namespace zorvan::db::odbc
