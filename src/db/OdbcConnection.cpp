#include "db/OdbcConnection.h"

#include <utility>

#include "db/ConnectionLost.h"
#include "db/DriverLogLeftover.h"
#include "db/OdbcBackend.h"
#include "db/OdbcConnect.h"
#include "db/OdbcConnectionString.h"

namespace zorvan::db {

namespace odbc {

void OdbcConnection::Close() {
  DiscardSent();
  statements_.clear();
  cache_.Clear();
  if (connection_) {
    // A transaction still open is rolled back, as a server does for a
    // connection that goes away; the driver refuses to disconnect otherwise.
    if (inDriverTransaction_) {
      StatementWatch::Waiting waiting(watch_, StatementWatch::Kind::Statement);
      SQLEndTran(SQL_HANDLE_DBC, connection_.get(), SQL_ROLLBACK);
    }
    inDriverTransaction_ = false;
    // The socket goes with the disconnect: nothing may shut it down after.
    watch_.Stop();
    SQLDisconnect(connection_.get());
    connection_.Reset();
    environment_.Reset();
    if (dialect_->Kind() == DialectKind::PostgreSql) RemoveEmptyDriverLog();
  }
  environment_.Reset();
}

bool OdbcConnection::TransactionNeedsRedo() {
  if (!Optimistic() || lost_) return false;
  if (!spoiled_) {
    try {
      SendHeld(held_.TakeAll());
      Settle();
    } catch (const DbError&) {
      // Spoiled: the caller redoes the run; lost: the commit reports it.
    }
  }
  return spoiled_ && !lost_;
}

// The first refused statement has aborted the transaction on the server:
// every later statement is refused here without a round trip, and the
// held rows are gone with the transaction.
void OdbcConnection::Spoil() {
  spoiled_ = true;
  held_.Drop();
  DiscardSent();
  cache_.Clear();
}

// Whether the driver has lost the server. psqlODBC reports the server's
// own "terminating connection" (at a shutdown) with SQLSTATE HY000.
bool OdbcConnection::ConnectionDead() const {
  if (!connection_) return true;
  SQLUINTEGER dead = SQL_CD_FALSE;
  if (!Succeeded(SQLGetConnectAttr(connection_.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))) return false;
  return dead == SQL_CD_TRUE;
}

// A refused statement spoils the transaction; a lost connection (SQLSTATE
// classes 08 and 57, or a connection the driver reports dead) does not: a
// guarded run would lose it just the same; the loss is kept (see
// NoteIfLost) and ends the run.
void OdbcConnection::NoteFailure(const DbError& error) {
  if (NoteIfLost(error)) return;
  Spoil();
}

// Whether the failure is the loss of the connection; the first one is kept:
// from then on every statement fails at once with it (ConnectionLost),
// without a round trip. psqlODBC forgets the transaction of a lost
// connection and would answer a later commit with success.
bool OdbcConnection::NoteIfLost(const DbError& error) {
  if (lost_) return true;
  if (const StatementWatch::Kind expired = watch_.Expired(); expired != StatementWatch::Kind::None) {
    // The watch gave the connection up: the statement that failed is the
    // one that got no answer.
    noAnswer_ = {watch_.SecondsOf(expired), expired == StatementWatch::Kind::Commit,
                 expired == StatementWatch::Kind::Lock, session_};
    lost_ = DbError(error.code(), "HYT00",
                    "no answer from the server within " + std::to_string(noAnswer_.seconds) +
                        " seconds; the connection was given up",
                    error.sql(), error.nativeCode());
  } else if (IsConnectionLoss(error)) {
    lost_ = error;
  } else if (ConnectionDead()) {
    // The driver tells the loss by its own words (psqlODBC: "internal
    // SAVEPOINT failed", "terminating connection"); the state says it.
    lost_ = DbError(error.code(), "08S01", "the connection to the server was lost: " + error.driverText(),
                    error.sql(), error.nativeCode());
  } else {
    return false;
  }
  held_.Drop();
  DiscardSent();
  cache_.Clear();
  return true;
}

// The run's transaction went with the connection: a rollback has nothing
// left to do, a commit nothing to commit.
void OdbcConnection::ForgetLostTransaction() {
  inDriverTransaction_ = false;
  inTransaction_ = false;
  spoiled_ = false;
}

// Held rows go out on the sender's thread: nobody waits for them, and a
// refusal among them spoils the transaction whenever it becomes known.
void OdbcConnection::SendHeld(std::vector<InsertBatches::Statement> statements) {
  for (InsertBatches::Statement& statement : statements)
    sender_.Submit([this, held = std::move(statement)] { Send(held.sql, held.values, 0, nullptr); });
}

// Drops what the sender has not yet run, with the block of identities it
// was to draw.
void OdbcConnection::DiscardSent() {
  sender_.Discard();
  for (auto& [table, drawn] : drawnIdentities_) {
    drawn.ticket = 0;
    drawn.drawn = ResultSet();
  }
}

// Waits for the statements the sender still runs; a refusal among them is
// noted and raised here, at the first statement that waits.
void OdbcConnection::Settle() {
  try {
    sender_.Drain();
  } catch (const DbError& error) {
    NoteFailure(error);
    throw;
  }
}

Prepared& OdbcConnection::Prepare(std::string_view sql) {
  auto found = statements_.find(sql);
  if (found != statements_.end()) return *found->second;
  std::string key(sql);
  // The writers' statement texts are a fixed set; should texts ever vary
  // with the data, the cache must not grow with the document.
  if (statements_.size() >= kStatementCacheLimit) statements_.clear();
  std::unique_ptr<Prepared> prepared = PrepareStatement(connection_, sql, stats_);
  Prepared& kept = *prepared;
  statements_.emplace(std::move(key), std::move(prepared));
  return kept;
}

// Runs the statement, or answers it from the look-up cache while the run's
// transaction is open.
std::int64_t OdbcConnection::Cached(std::string_view sql, const Params& params, std::size_t maxRows,
                                    ResultSet* result, const WriteRequest* request) {
  if (!connection_) throw DbError(E_POINTER, "08003", "the connection is not open", std::string(sql));
  if (lost_) {
    if (params.empty() && sql == dialect_->RollbackTransaction()) {
      ForgetLostTransaction();
      return 0;
    }
    throw ConnectionLost(*lost_, false, 0, noAnswer_);
  }
  const bool caching = optimize_ && inTransaction_;
  // The shape of the text, with a number that stands for it in the keys
  // of the kept answers.
  const LookupCache::Shape* shape = caching ? &ShapeFor(sql, request) : nullptr;
  if (shape && result) {
    if (const ResultSet* kept = cache_.Find(*shape, sql, params, maxRows)) {
      *result = *kept;
      ++stats_.cachedLookups;
      return 0;
    }
    if (const ResultSet* none = FromSnapshot(*shape, params)) {
      *result = *none;
      ++stats_.cachedLookups;
      return 0;
    }
  }
  if (caching && refreshDue_ && MayReadTables(sql)) RefreshStatistics(sql);
  std::int64_t changed = 0;
  try {
    changed = Run(sql, params, maxRows, result, request);
  } catch (const DbError& error) {
    const bool commitSent = std::exchange(commitSent_, false);
    cache_.Clear();
    const bool ending = sql == dialect_->CommitTransaction() || sql == dialect_->RollbackTransaction();
    if (ending) inTransaction_ = false;
    if (NoteIfLost(error)) {
      ForgetLostTransaction();
      // The server rolls back the transaction of a session that is gone.
      if (params.empty() && sql == dialect_->RollbackTransaction()) return 0;
      throw ConnectionLost(*lost_, commitSent, commitSent ? committing_ : 0, noAnswer_);
    }
    throw;
  } catch (...) {
    cache_.Clear();
    if (sql == dialect_->CommitTransaction() || sql == dialect_->RollbackTransaction()) inTransaction_ = false;
    throw;
  }
  // The transaction statements are known by their text, whichever way
  // the backend ends them.
  if (params.empty()) {
    if (sql == dialect_->BeginTransaction())
      inTransaction_ = true;
    else if (sql == dialect_->CommitTransaction() || sql == dialect_->RollbackTransaction())
      inTransaction_ = false;
  }
  if (caching && inTransaction_ && refreshesStatistics_) NoteGrowth(sql);
  if (!inTransaction_) {
    growing_.clear();
    refreshDue_ = false;
  }
  if (!shape || !inTransaction_)
    cache_.Clear();
  else if (result)
    cache_.Store(*shape, sql, params, maxRows, *result);
  else
    cache_.AfterStatement(*shape, params);
  return changed;
}

// A look-up that finds nothing (a new manufacturer, unit or property, say)
// would cost a round trip each time; a small table's rows are read once
// instead, from the second look-up of a text on, and answer the look-ups
// that none of them can match (see LookupCache).
const ResultSet* OdbcConnection::FromSnapshot(const LookupCache::Shape& shape, const Params& params) {
  const std::string& table = LookupCache::SnapshotTable(shape);
  if (table.empty() || !cache_.KnowsAnswerColumns(shape)) return nullptr;
  if (cache_.WantsSnapshot(table)) {
    // The name is one of the kept tables', a plain identifier.
    ResultSet rows;
    bool read = true;
    try {
      Run("SELECT * FROM " + table, {}, LookupCache::kSnapshotRows + 1, &rows);
    } catch (const DbError&) {
      // A look-up of the table is answered by the database, as without
      // the snapshot; a refusal in an optimistic transaction has spoiled it.
      read = false;
    }
    cache_.StoreSnapshot(table, rows, read && rows.rows.size() <= LookupCache::kSnapshotRows);
  }
  return cache_.FindInSnapshot(shape, params);
}

const LookupCache::Shape& OdbcConnection::ShapeFor(std::string_view sql, const WriteRequest* request) {
  auto found = shapes_.find(sql);
  if (found != shapes_.end()) return found->second;
  // Numbers are never given again, also after the map starts afresh: an
  // answer kept under a number is never taken for that of another text.
  if (shapes_.size() >= kStatementCacheLimit) shapes_.clear();
  LookupCache::Shape shape = request ? LookupCache::ShapeOfWrite(*request) : LookupCache::ShapeOfText(sql);
  shape.statementNumber = ++statementsNumbered_;
  return shapes_.emplace(std::string(sql), std::move(shape)).first->second;
}

// Runs the statement; fills `result` when given, and answers the number of
// rows changed. An optimistic transaction holds back the inserts it may
// hold (one row changed, as far as the caller can tell), and sends the
// held rows of every table a statement names before the statement.
std::int64_t OdbcConnection::Run(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result,
                                 const WriteRequest* request) {
  if (!connection_) throw DbError(E_POINTER, "08003", "the connection is not open", std::string(sql));
  if (driverTransactions_ && params.empty() && RunsAsDriverTransaction(sql)) return 0;
  if (!Optimistic()) return RunNow(sql, params, maxRows, result);
  if (spoiled_)
    throw DbError(E_FAIL, "25P02",
                  "an earlier statement of the transaction was refused; the run is done again statement by statement",
                  std::string(sql));
  if (held_.MayHold(sql, params.size())) {
    Hold(sql, params);
    return 1;
  }
  if (result != nullptr && HoldWithGivenIdentity(sql, params, *result, request)) return 1;
  if (request != nullptr) {
    std::vector<InsertBatches::Statement> before, full;
    if (held_.HoldDelete(*request, params, before, full)) {
      SendHeld(std::move(before));
      SendHeld(std::move(full));
      return 1;
    }
  }
  {
    // The change of a row that waits: it changes that one row, and
    // answers no rows.
    std::vector<InsertBatches::Statement> full;
    if (held_.HoldUpdate(sql, params, full)) {
      if (result != nullptr) *result = ResultSet();
      SendHeld(std::move(full));
      return 1;
    }
  }
  SendHeld(held_.TakeNamedBy(sql));
  try {
    return RunNow(sql, params, maxRows, result);
  } catch (const DbError& error) {
    NoteFailure(error);
    throw;
  }
}

void OdbcConnection::Hold(std::string_view sql, const Params& params) {
  std::vector<InsertBatches::Statement> before, full;
  held_.Hold(sql, params, before, full);
  SendHeld(std::move(before));
  SendHeld(std::move(full));
}

// Sends the statement to the database at once, after those the sender
// still runs.
std::int64_t OdbcConnection::RunNow(std::string_view sql, const Params& params, std::size_t maxRows,
                                    ResultSet* result) {
  Settle();
  return Send(sql, params, maxRows, result);
}

// Sends the statement; the only way to the driver, on whichever thread
// uses the connection now.
std::int64_t OdbcConnection::Send(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result) {
  StatementWatch::Waiting waiting(watch_, sql.size() == lockText_.size() && sql == lockText_
                                              ? StatementWatch::Kind::Lock
                                              : StatementWatch::Kind::Statement);
  Prepared& prepared = Prepare(sql);
  // Inside the driver's transaction psqlODBC sends the statement's
  // savepoint in a message of its own before the statement, unless the
  // connection is optimistic.
  const std::uint64_t roundTrips = inDriverTransaction_ && !optimistic_ ? 2 : 1;
  bool refused = false;
  try {
    return RunPrepared(prepared, params, maxRows, result, sql, stats_, roundTrips, refused);
  } catch (...) {
    // The refused statement leaves the cache: it is prepared afresh when it
    // is run again.
    if (refused) statements_.erase(std::string(sql));
    throw;
  }
}

}  // namespace odbc

using odbc::Connected;
using odbc::Connect;
using odbc::OdbcConnection;

std::unique_ptr<Connection> OpenOdbcConnection(const std::string& connectionString, bool optimize, bool optimistic,
                                               const StatementTimeouts& timeouts) {
  // A failed statement must not abort the run's transaction (writers catch
  // a refused statement and go on, as SQL Server lets them). psqlODBC's
  // statement-level rollback does that inside the driver; an optimistic
  // connection leaves errors to the caller: no savepoint per statement, and
  // no rollback by the driver either.
  const std::string withProtocol = WithPostgresDriverOptions(connectionString, optimistic && optimize);
  if (DriverNamesPostgres(connectionString)) {
    // The driver is known by its name: one connection, checked to be one
    // to PostgreSQL after all.
    Connected connected = Connect(withProtocol);
    if (connected.kind == DialectKind::PostgreSql)
      return std::make_unique<OdbcConnection>(std::move(connected.environment), std::move(connected.connection),
                                              connected.kind, optimize, optimistic, connected.traits, timeouts);
    SQLDisconnect(connected.connection.get());
  }
  Connected connected = Connect(WithoutDriverLogs(connectionString));
  if (connected.kind == DialectKind::PostgreSql) {
    // Known only now (a data source name, say): connected again with the
    // option. The probing connection is disconnected first: freeing a
    // connected handle fails and would leave the session open on the server.
    SQLDisconnect(connected.connection.get());
    connected.connection.Reset();
    connected.environment.Reset();
    connected = Connect(withProtocol);
  }
  return std::make_unique<OdbcConnection>(std::move(connected.environment), std::move(connected.connection),
                                          connected.kind, optimize, optimistic, connected.traits, timeouts);
}

}  // namespace zorvan::db
