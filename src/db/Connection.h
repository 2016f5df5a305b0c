#pragma once
// One connection interface, three backends: SQLite (sqlite3 C API, connection
// string "sqlite:PATH"), PostgreSQL on libpq (a string in libpq's forms,
// "postgresql://..." or "host=... dbname=...") and ODBC (unixODBC, any other
// connection string).
// SQLite and ODBC run under one optimising layer (OptimisingConnection over
// a ConnectionBackend): the look-up cache, held rows and the redo of an
// optimistic transaction are the layer's, written once for the backends.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/DbError.h"
#include "db/SqlDialect.h"
#include "db/StatementWatch.h"
#include "db/Value.h"
#include "db/WriteRequest.h"

namespace zorvan::db {

// The rows of one statement, with the column names as the database reports them.
struct ResultSet {
  std::vector<std::string> columns;
  std::vector<std::vector<Value>> rows;
  bool empty() const { return rows.empty(); }
  // Position of a column by name (case-insensitive), or -1.
  int ColumnIndex(std::string_view name) const;
};

// Counters for the benchmark and the tests.
struct ConnectionStats {
  std::uint64_t statements = 0;   // statements executed
  std::uint64_t roundTrips = 0;   // calls that waited for the server
  std::uint64_t prepares = 0;     // statements prepared (cache misses)
  std::uint64_t cachedLookups = 0;  // look-ups answered from the connection's cache
  std::uint64_t copies = 0;       // batches of rows sent by COPY (two round trips each)
};

class Connection {
 public:
  virtual ~Connection() = default;

  virtual const SqlDialect& Dialect() const = 0;
  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;

  // Runs one statement with bound parameters ('?' placeholders) and returns
  // its rows: at most `maxRows` of them when maxRows > 0. Prepared statements
  // are cached by SQL text. A failure raises DbError with the SQL text.
  virtual ResultSet Query(std::string_view sql, const Params& params = {}, std::size_t maxRows = 0) = 0;
  // Runs one statement without rows; returns the number of rows it changed.
  virtual std::int64_t Execute(std::string_view sql, const Params& params = {}) = 0;
  // Runs one statement without rows once per row of values (inserts whose
  // identity nobody reads); returns the rows changed in all. A backend may
  // send the rows in batches; this one runs them one by one. The first
  // failure raises, and the rows before it stay written.
  virtual std::int64_t ExecuteBatch(std::string_view sql, const std::vector<Params>& rows) {
    std::int64_t changed = 0;
    for (const Params& row : rows) changed += Execute(sql, row);
    return changed;
  }

  // Runs a write the SQL layer composed, told what it does (see
  // WriteRequest), so that the connection need not read the text back to
  // decide how to send it. With `returned` (an insert whose request names
  // its key) the new row's identity is answered there, as Query answers it;
  // returns the number of rows changed. This one runs the text.
  virtual std::int64_t Write(const WriteRequest& request, std::string_view sql, const Params& params,
                             ResultSet* returned) {
    static_cast<void>(request);
    if (returned == nullptr) return Execute(sql, params);
    *returned = Query(sql, params, 1);
    return static_cast<std::int64_t>(returned->rows.size());
  }

  // Runs a look-up the SQL layer composed, told which tables it reads and by
  // which keys (see Request), as Query runs it. This one runs the text.
  virtual ResultSet Read(const Request& request, std::string_view sql, const Params& params, std::size_t maxRows) {
    static_cast<void>(request);
    return Query(sql, params, maxRows);
  }

  virtual const ConnectionStats& Stats() const = 0;

  // Whether the run's optimisations are on (OpenOptions::optimize): writers
  // may then answer a look-up from what they wrote themselves, where only
  // their own writes can have made the row.
  virtual bool Optimized() const { return false; }

  // Whether the run's transaction must be rolled back and the run done again
  // statement by statement: an optimistic connection (OpenOptions::optimistic)
  // guards no statement by itself, so a refused statement spoils its whole
  // transaction. Sends every insert still held back first, so that a refusal
  // among them is known before the commit. Always false for the others.
  virtual bool TransactionNeedsRedo() { return false; }
};

// Opens a connection: "sqlite:PATH" for SQLite, a libpq string for libpq,
// anything else for ODBC's SQLDriverConnect. Raises DbError (without the connection string) on failure.
// A SQLite file that does not exist is an error (a mistyped path must not
// become a fresh empty database); see OpenOptions to create one.
std::unique_ptr<Connection> OpenConnection(const std::string& connectionString);

struct OpenOptions {
  // SQLite: create the database file when it does not exist (for setting up
  // a database). No effect on ODBC.
  bool createIfMissing = false;
  // Batching of inserts whose identity nobody reads and caching of look-ups
  // whose answers only this connection's own writes can change. Off: every
  // statement goes to the database at once, as written.
  bool optimize = true;
  // The run's transaction holds back inserts whose rows nobody reads and
  // sends them many rows to a statement; a database server whose failed
  // statement aborts the transaction (PostgreSQL) also runs it without a
  // savepoint per statement. A refusal that is no longer reported where a
  // guarded run would report it (any refusal on PostgreSQL; on SQLite a
  // refused batch, or a refusal while rows are held) spoils the transaction
  // (see Connection::TransactionNeedsRedo); the run is then done again
  // without this option. Only with `optimize`.
  bool optimistic = false;
  // How long a statement may wait for the database before the run gives the
  // connection up (ODBC, see StatementWatch), or SQLite waits for another
  // writer's lock.
  StatementTimeouts timeouts;
};
std::unique_ptr<Connection> OpenConnection(const std::string& connectionString, const OpenOptions& options);

// Whether the text selects the SQLite backend ("sqlite:PATH").
bool IsSqliteConnectionString(std::string_view connectionString);

}  // namespace zorvan::db
