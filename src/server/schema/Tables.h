#pragma once
// The tables of the catalog server's two databases, described once; the DDL
// of every dialect, the dump and the admin's summaries are made from this.
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::server {

// Which of the two databases a table lives in.
enum class DatabasePart { Catalog, Common };

enum class ColumnType {
  Identity,  // integer key assigned by the database
  Integer,   // 32-bit integer
  Real,      // double precision
  Text,      // Unicode text of at most `width` characters
  LongText,  // Unicode text without a limit
};

struct ColumnDef {
  std::string name;
  ColumnType type;
  int width = 0;            // Text only
  bool notNull = false;
  std::string defaultValue; // SQL literal, or empty for none
  // The table whose key this column holds, for the dump's natural keys ("" for none);
  // not necessarily a declared foreign key.
  std::string references;
};

struct IndexDef {
  std::string name;
  std::vector<std::string> columns;
  bool unique = false;
};

// A declared foreign key constraint (no cascading: a referenced row with
// dependents cannot be deleted).
struct ForeignKeyDef {
  std::string column;
  std::string table;
  std::string referencedColumn;
};

struct TableDef {
  std::string name;
  DatabasePart part;
  std::vector<ColumnDef> columns;
  std::vector<std::string> primaryKey;  // empty: the identity column, or none
  std::vector<ForeignKeyDef> foreignKeys;
  std::vector<IndexDef> indexes;
  // Columns that name a row independently of the identity values a backend
  // assigned (used by `dump --by-key`); empty for tables without identity.
  std::vector<std::string> naturalKey;

  const ColumnDef* Column(std::string_view column) const;
  // The identity column's name, or "" when the table has none.
  std::string IdentityColumn() const;
};

// Every table, in creation order (a referenced table before its dependents).
const std::vector<TableDef>& AllTables();
std::vector<const TableDef*> TablesOf(DatabasePart part);
const TableDef* FindTable(std::string_view name);

}  // namespace zorvan::server
