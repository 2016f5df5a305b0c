#pragma once
// How a PostgreSQL server's transactions behave under the optimising
// layer, the same through either of its backends (ODBC and libpq).
#include "db/ConnectionBackend.h"

namespace zorvan::db {

// A refused statement aborts an unguarded transaction (25P02 for every
// statement after it); every look-up is a round trip to the server.
const BackendTraits& PostgresBackendTraits();

}  // namespace zorvan::db
