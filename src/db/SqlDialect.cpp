#include "db/SqlDialect.h"

#include <string>

namespace zorvan::db {

namespace {

std::string ColumnList(const std::vector<std::string>& columns) {
  std::string text;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) text += ", ";
    text += columns[i];
  }
  return text;
}

std::string Placeholders(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += i ? ", ?" : "?";
  return text;
}

// INSERT ... VALUES (...) [RETURNING id], the form SQLite and PostgreSQL share.
// Written into one buffer of the right size: it is made for every row.
std::string InsertWithReturning(std::string_view table, const std::vector<std::string>& columns,
                                std::string_view identityColumn) {
  std::size_t size = 12 + table.size() + 16 + columns.size() * 5 + 11 + identityColumn.size();
  for (const std::string& column : columns) size += column.size();
  std::string sql;
  sql.reserve(size);
  sql += "INSERT INTO ";
  sql += table;
  if (columns.empty()) {
    sql += " DEFAULT VALUES";
  } else {
    sql += " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i) sql += ", ";
      sql += columns[i];
    }
    sql += ") VALUES (";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += i ? ", ?" : "?";
    sql += ')';
  }
  if (!identityColumn.empty()) {
    sql += " RETURNING ";
    sql += identityColumn;
  }
  return sql;
}

// SQLite and PostgreSQL: "LIMIT 1" for the first row only, "RETURNING" for
// the new row's identity, plain COMMIT and ROLLBACK.
class LimitAndReturningDialect : public SqlDialect {
 public:
  std::string FirstRowPrefix() const override { return ""; }
  std::string FirstRowSuffix() const override { return " LIMIT 1"; }
  std::string InsertReturningIdentity(std::string_view table, const std::vector<std::string>& columns,
                                      std::string_view identityColumn) const override {
    return InsertWithReturning(table, columns, identityColumn);
  }
  std::string CommitTransaction() const override { return "COMMIT"; }
  std::string RollbackTransaction() const override { return "ROLLBACK"; }
};

class SqliteDialect final : public LimitAndReturningDialect {
 public:
  DialectKind Kind() const override { return DialectKind::Sqlite; }
  std::string TableWithIndex(std::string_view table, std::string_view index) const override {
    return std::string(table) + " INDEXED BY " + std::string(index);
  }
  // Declared types NVARCHAR(n) / NCHAR(n) are reported as nvarchar / nchar
  // with n as PRECISION; the one INTEGER PRIMARY KEY column (the rowid, which
  // the database assigns) as 'int identity'; other types by their lower-case
  // base name ('int' for INTEGER).
  std::string ColumnListing() const override {
    return "WITH c AS (SELECT cid, name, upper(trim(type)) AS t, pk FROM pragma_table_info(?)), "
           "k AS (SELECT count(*) AS n FROM c WHERE pk > 0), "
           "b AS (SELECT cid, name, t, pk, "
           "CASE WHEN instr(t, '(') > 0 THEN trim(substr(t, 1, instr(t, '(') - 1)) ELSE t END AS base, "
           "CASE WHEN instr(t, '(') > 0 THEN CAST(trim(substr(t, instr(t, '(') + 1)) AS INTEGER) END AS size "
           "FROM c) "
           "SELECT CASE WHEN b.pk = 1 AND k.n = 1 AND b.base = 'INTEGER' THEN 'int identity' "
           "WHEN b.base = 'NVARCHAR' THEN 'nvarchar' WHEN b.base = 'NCHAR' THEN 'nchar' "
           "WHEN b.base IN ('INTEGER', 'INT') THEN 'int' "
           "ELSE lower(b.base) END AS TYPE_NAME, "
           "upper(b.name) AS COLUMN_NAME, b.size AS PRECISION "
           "FROM b, k ORDER BY b.cid";
  }
  // A deferred transaction reads from one snapshot (WAL) or holds its shared
  // lock, which keeps writers from committing, until it ends.
  std::vector<std::string> BeginReadSnapshot() const override { return {"BEGIN"}; }
  std::string BeginTransaction() const override { return "BEGIN IMMEDIATE"; }
};

class PostgreSqlDialect final : public LimitAndReturningDialect {
 public:
  DialectKind Kind() const override { return DialectKind::PostgreSql; }
  // PostgreSQL has no index hints; its planner picks the index.
  std::string TableWithIndex(std::string_view table, std::string_view) const override { return std::string(table); }
  // Unquoted upper-case table names are folded to lower case by PostgreSQL,
  // so the table is matched case-insensitively; column names are reported in
  // upper case and the types by their SQL Server names.
  std::string ColumnListing() const override {
    return "SELECT CASE WHEN c.is_identity = 'YES' OR c.column_default LIKE 'nextval(%' THEN "
           "(CASE c.data_type WHEN 'integer' THEN 'int' WHEN 'bigint' THEN 'bigint' WHEN 'smallint' THEN 'smallint' "
           "ELSE 'numeric' END) || ' identity' "
           "ELSE (CASE c.data_type WHEN 'character varying' THEN 'nvarchar' WHEN 'character' THEN 'nchar' "
           "WHEN 'integer' THEN 'int' WHEN 'bigint' THEN 'bigint' WHEN 'smallint' THEN 'smallint' "
           "WHEN 'double precision' THEN 'float' WHEN 'real' THEN 'real' WHEN 'numeric' THEN 'decimal' "
           "WHEN 'boolean' THEN 'bit' WHEN 'text' THEN 'text' ELSE c.data_type END) END AS TYPE_NAME, "
           "upper(c.column_name) AS COLUMN_NAME, "
           "CAST(COALESCE(c.character_maximum_length, c.numeric_precision) AS INTEGER) AS PRECISION "
           "FROM information_schema.columns c "
           "WHERE c.table_schema = current_schema() AND lower(c.table_name) = lower(?) "
           "ORDER BY c.ordinal_position";
  }
  // From the system catalogs, which plan and run far faster than the
  // information schema's views: one statement for all the run's tables.
  std::string ColumnListingOfTables() const override {
    return "SELECT lower(c.relname) AS TABLE_NAME, "
           "CASE WHEN a.attidentity <> '' OR pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%' THEN "
           "(CASE b.typname WHEN 'int4' THEN 'int' WHEN 'int8' THEN 'bigint' WHEN 'int2' THEN 'smallint' "
           "ELSE 'numeric' END) || ' identity' "
           "ELSE (CASE b.typname WHEN 'varchar' THEN 'nvarchar' WHEN 'bpchar' THEN 'nchar' WHEN 'int4' THEN 'int' "
           "WHEN 'int8' THEN 'bigint' WHEN 'int2' THEN 'smallint' WHEN 'float8' THEN 'float' "
           "WHEN 'float4' THEN 'real' WHEN 'numeric' THEN 'decimal' WHEN 'bool' THEN 'bit' WHEN 'text' THEN 'text' "
           "ELSE format_type(b.oid, NULL) END) END AS TYPE_NAME, "
           "upper(a.attname) AS COLUMN_NAME, "
           "CAST(CASE WHEN b.typname IN ('varchar', 'bpchar') THEN NULLIF(m.typmod, -1) - 4 "
           "WHEN b.typname = 'int4' THEN 32 WHEN b.typname = 'int8' THEN 64 WHEN b.typname = 'int2' THEN 16 "
           "WHEN b.typname = 'float8' THEN 53 WHEN b.typname = 'float4' THEN 24 "
           "WHEN b.typname = 'numeric' THEN ((NULLIF(m.typmod, -1) - 4) >> 16) & 65535 END AS INTEGER) AS PRECISION "
           "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
           "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_type t ON t.oid = a.atttypid "
           // A column of a domain is listed by the type the domain is over,
           // as the information schema lists it.
           "JOIN pg_type b ON b.oid = CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END "
           "CROSS JOIN LATERAL (SELECT CASE WHEN t.typtype = 'd' THEN t.typtypmod ELSE a.atttypmod END AS typmod) m "
           "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
           "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'f', 'p') "
           "AND lower(c.relname) = ANY (string_to_array(lower(?), ',')) AND a.attnum > 0 AND NOT a.attisdropped "
           "AND (pg_has_role(c.relowner, 'USAGE') OR "
           "has_column_privilege(c.oid, a.attnum, 'SELECT, INSERT, UPDATE, REFERENCES')) "
           "ORDER BY lower(c.relname), a.attnum";
  }
  // hashtext folds the key into the advisory lock's number; two keys that
  // meet there only wait for each other.
  std::string TransactionLock() const override { return "SELECT 1 FROM pg_advisory_xact_lock(hashtext(?))"; }
  std::string TransactionNumber() const override { return "SELECT txid_current()"; }
  std::string TransactionOutcome() const override { return "SELECT txid_status(?)"; }
  std::string SessionNumber() const override { return "SELECT pg_backend_pid()"; }
  std::string EndSession() const override { return "SELECT pg_terminate_backend(CAST(? AS integer), 5000)"; }
  // The session's transactions from here on take their snapshot at their
  // first statement; the dialect's BEGIN starts one.
  std::vector<std::string> BeginReadSnapshot() const override {
    return {"SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY",
            BeginTransaction()};
  }
  std::string BeginTransaction() const override { return "BEGIN"; }
};

class SqlServerDialect final : public SqlDialect {
 public:
  DialectKind Kind() const override { return DialectKind::SqlServer; }
  std::string FirstRowPrefix() const override { return "TOP 1 "; }
  std::string FirstRowSuffix() const override { return ""; }
  std::string TableWithIndex(std::string_view table, std::string_view index) const override {
    return std::string(table) + " WITH (index (" + std::string(index) + "))";
  }
  std::string InsertReturningIdentity(std::string_view table, const std::vector<std::string>& columns,
                                      std::string_view identityColumn) const override {
    std::string sql = "INSERT INTO " + std::string(table);
    if (!columns.empty()) sql += " (" + ColumnList(columns) + ")";
    if (!identityColumn.empty()) sql += " OUTPUT INSERTED." + std::string(identityColumn);
    if (columns.empty())
      sql += " DEFAULT VALUES";
    else
      sql += " VALUES (" + Placeholders(columns.size()) + ")";
    return sql;
  }
  std::string ColumnListing() const override { return "EXEC sp_columns @table_name = ?"; }
  std::string TransactionLock() const override {
    return "EXEC sp_getapplock @Resource = ?, @LockMode = 'Exclusive', @LockOwner = 'Transaction'";
  }
  // Without snapshot isolation (a database option), a serializable
  // transaction keeps what it has read from changing until it ends.
  std::vector<std::string> BeginReadSnapshot() const override {
    return {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", BeginTransaction()};
  }
  std::string BeginTransaction() const override { return "BEGIN  TRANSACTION"; }
  std::string CommitTransaction() const override { return "COMMIT TRANSACTION"; }
  std::string RollbackTransaction() const override { return "ROLLBACK TRANSACTION"; }
};

}  // namespace

std::unique_ptr<SqlDialect> MakeDialect(DialectKind kind) {
  switch (kind) {
    case DialectKind::Sqlite: return std::make_unique<SqliteDialect>();
    case DialectKind::PostgreSql: return std::make_unique<PostgreSqlDialect>();
    case DialectKind::SqlServer: return std::make_unique<SqlServerDialect>();
  }
  return std::make_unique<SqlServerDialect>();
}

}  // namespace zorvan::db
