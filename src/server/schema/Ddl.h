#pragma once
// The DDL of the two databases for each dialect: CREATE TABLE statements with
// types, widths, identities, keys and foreign keys, then CREATE INDEX.
#include <string>
#include <vector>

#include "db/SqlDialect.h"
#include "server/schema/Tables.h"

namespace zorvan::server {

// The SQL type of a column in a dialect ("NVARCHAR(32)", "varchar(32)", "nvarchar(32)", ...).
std::string ColumnTypeText(db::DialectKind dialect, const ColumnDef& column);

// The statements that create one database's tables and indexes, in order.
std::vector<std::string> SchemaStatements(db::DialectKind dialect, DatabasePart part);

// The same statements as one script, each ended by ";" and a line break.
std::string SchemaScript(db::DialectKind dialect, DatabasePart part);

}  // namespace zorvan::server
