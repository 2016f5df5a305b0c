#pragma once
// The PostgreSQL backend on libpq: connection strings in libpq's forms (see
// PqConnectionString.h).
#include <memory>
#include <string>

#include "db/Connection.h"

namespace zorvan::db {

// `optimize` and `optimistic` as OpenOptions has them. Raises DbError
// (SQLSTATE 08001, without the connection string's password) when the
// server cannot be reached or refuses the session.
std::unique_ptr<Connection> OpenPqConnection(const std::string& connectionString, bool optimize, bool optimistic,
                                             const StatementTimeouts& timeouts);

}  // namespace zorvan::db
