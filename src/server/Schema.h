#pragma once
// Creating the schema of the catalog server's databases on a connection.
#include "db/Connection.h"
#include "server/schema/Tables.h"

namespace zorvan::server {

// Creates every table and index of one database in one transaction, in the
// connection's dialect: all of them or, on a failure (raised as DbError), none.
void CreateSchema(db::Connection& connection, DatabasePart part);

// True when the database already holds the first table of that part.
bool SchemaPresent(db::Connection& connection, DatabasePart part);

// "Lumera" for the catalog database, "Oskarn" for the common one.
const char* DatabaseName(DatabasePart part);

}  // namespace zorvan::server
