#pragma once
// The few non-portable pieces of SQL. Writers never ask which database they
// are on; they ask the dialect for the piece.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::db {

enum class DialectKind { Sqlite, PostgreSql, SqlServer };

class SqlDialect {
 public:
  virtual ~SqlDialect() = default;
  virtual DialectKind Kind() const = 0;

  // "SELECT <first-row-only><columns> FROM ..." pieces: TOP 1 goes after
  // SELECT, LIMIT 1 at the end. A writer builds
  //   "SELECT " + FirstRowPrefix() + "... " + FirstRowSuffix()
  virtual std::string FirstRowPrefix() const = 0;   // "TOP 1 " or ""
  virtual std::string FirstRowSuffix() const = 0;   // " LIMIT 1" or ""
  // Table reference with the index hint, for example
  //   "CATALOGNODE WITH (index (IDX_CATALOGNODE_1))", "CATALOGNODE INDEXED BY IDX_CATALOGNODE_1",
  //   or "CATALOGNODE".
  virtual std::string TableWithIndex(std::string_view table, std::string_view index) const = 0;
  // An INSERT that answers the new row's identity as its one result column.
  virtual std::string InsertReturningIdentity(std::string_view table, const std::vector<std::string>& columns,
                                              std::string_view identityColumn) const = 0;
  // The statement (with one '?' for the table name) that lists a table's
  // columns as rows of TYPE_NAME, COLUMN_NAME, PRECISION, in the manner of
  // sp_columns: SQL Server type names, upper-case column names, identity
  // columns with "identity" in the type name.
  virtual std::string ColumnListing() const = 0;
  // The columns of ColumnListing, and TABLE_NAME in lower case, of every
  // table whose name (any case) is in the one '?': the names separated by
  // commas; ordered by table, then as ColumnListing orders them. Empty where
  // the dialect lists one table at a time.
  virtual std::string ColumnListingOfTables() const { return ""; }
  // A statement with one '?' for a key text that takes an exclusive lock on
  // the key until the run's transaction ends, so that two runs of the same
  // supplier come one after the other. Empty where the
  // transaction itself already serialises every writer (SQLite's BEGIN
  // IMMEDIATE).
  virtual std::string TransactionLock() const { return ""; }
  // The statement that answers the open transaction's number, and the one
  // (with one '?' for that number) that answers on another connection
  // whether the transaction committed: 'committed', 'aborted' or 'in
  // progress'. Empty where the database cannot tell.
  virtual std::string TransactionNumber() const { return ""; }
  virtual std::string TransactionOutcome() const { return ""; }
  // The statement that answers the server's number of the session, and the
  // one (with one '?' for that number) that ends that session from another
  // connection, waiting a moment for it to go. Empty where the database
  // cannot tell.
  virtual std::string SessionNumber() const { return ""; }
  virtual std::string EndSession() const { return ""; }
  // The statements, run in order, that begin a transaction in which every
  // read sees one state of the database, whatever commits meanwhile (for
  // reading many tables as one); it is ended with RollbackTransaction.
  virtual std::vector<std::string> BeginReadSnapshot() const = 0;
  virtual std::string BeginTransaction() const = 0;
  virtual std::string CommitTransaction() const = 0;
  virtual std::string RollbackTransaction() const = 0;
};

std::unique_ptr<SqlDialect> MakeDialect(DialectKind kind);

}  // namespace zorvan::db
