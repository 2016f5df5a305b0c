/*
 * Runs the statements of SchemaStatements for one database inside a single transaction, and probes
 * for an existing schema by querying one table.
 */
#include "server/Schema.h"

#include "server/schema/Ddl.h"

namespace zorvan::server {

void CreateSchema(db::Connection& connection, DatabasePart part) {
  const db::SqlDialect& dialect = connection.Dialect();
  connection.Execute(dialect.BeginTransaction());
  try {
    for (const auto& statement : SchemaStatements(dialect.Kind(), part)) connection.Execute(statement);
    connection.Execute(dialect.CommitTransaction());
  } catch (...) {
    try {
      connection.Execute(dialect.RollbackTransaction());
    } catch (const db::DbError&) {
      // The first failure is the one worth reporting.
    }
    throw;
  }
}

bool SchemaPresent(db::Connection& connection, DatabasePart part) {
  const auto tables = TablesOf(part);
  if (tables.empty()) return false;
  try {
    // Counting succeeds on an empty table too, so only an error answers false. One table can stand
    // for the rest because CreateSchema commits them together.
    connection.Query("SELECT COUNT(*) FROM " + tables.front()->name);
    return true;
  } catch (const db::DbError&) {
    return false;
  }
}

const char* DatabaseName(DatabasePart part) { return part == DatabasePart::Catalog ? "Lumera" : "Oskarn"; }

}  // namespace zorvan::server
