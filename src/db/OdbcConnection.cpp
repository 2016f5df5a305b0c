#include "db/OdbcConnection.h"

#include <utility>

#include "db/ConnectionLost.h"
#include "db/DriverLogLeftover.h"
#include "db/OdbcBackend.h"
#include "db/OdbcConnect.h"
#include "db/OdbcConnectionString.h"
#include "db/OptimisingConnection.h"
#include "db/PostgresTraits.h"

namespace zorvan::db {

namespace odbc {

// PostgreSQL aborts a transaction whose statement is refused, unless the
// driver guards each statement with a savepoint (not in an optimistic one).
const BackendTraits& OdbcBackend::Traits() const { return PostgresBackendTraits(); }

void OdbcBackend::Close() {
  DiscardSent();
  statements_.clear();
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

// Once the connection is found lost, every statement fails at once with
// the loss, without a round trip; the rollback of the run's transaction has
// nothing left to do.
bool OdbcBackend::Intercepts(std::string_view sql, const Params& params) {
  if (!connection_) throw DbError(E_POINTER, "08003", "the connection is not open", std::string(sql));
  if (!lost_) return false;
  if (params.empty() && sql == dialect_->RollbackTransaction()) {
    ForgetLostTransaction();
    return true;
  }
  throw ConnectionLost(*lost_, false, 0, noAnswer_);
}

// Whether the driver has lost the server. psqlODBC reports the server's
// own "terminating connection" (at a shutdown) with SQLSTATE HY000.
bool OdbcBackend::ConnectionDead() const {
  if (!connection_) return true;
  SQLUINTEGER dead = SQL_CD_FALSE;
  if (!Succeeded(SQLGetConnectAttr(connection_.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))) return false;
  return dead == SQL_CD_TRUE;
}

// Whether the failure is the loss of the connection (SQLSTATE classes 08
// and 57, or a connection the driver reports dead); the first one is kept:
// from then on every statement fails at once with it (ConnectionLost).
// psqlODBC forgets the transaction of a lost connection and would answer a
// later commit with success.
bool OdbcBackend::NoteIfLost(const DbError& error) {
  if (lost_) return true;
  if (std::optional<GivenUp> givenUp = GivenUpByWatch(watch_, error, session_)) {
    // The watch gave the connection up: the statement that failed is the
    // one that got no answer.
    noAnswer_ = givenUp->noAnswer;
    lost_ = std::move(givenUp->cause);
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
  DiscardSent();
  return true;
}

bool OdbcBackend::AfterFailure(std::string_view sql, const Params& params, const DbError* error) {
  const bool commitSent = std::exchange(commitSent_, false);
  if (sql == dialect_->CommitTransaction() || sql == dialect_->RollbackTransaction()) inTransaction_ = false;
  if (error == nullptr || !lost_) return false;
  ForgetLostTransaction();
  // The server rolls back the transaction of a session that is gone.
  if (params.empty() && sql == dialect_->RollbackTransaction()) return true;
  throw ConnectionLost(*lost_, commitSent, commitSent ? committing_ : 0, noAnswer_);
}

// The run's transaction went with the connection: a rollback has nothing
// left to do, a commit nothing to commit.
void OdbcBackend::ForgetLostTransaction() {
  inDriverTransaction_ = false;
  inTransaction_ = false;
}

// The transaction statements are known by their text, whichever way the
// backend ends them.
void OdbcBackend::AfterStatement(std::string_view sql, const Request* request, const Params& params, bool caching) {
  if (params.empty()) {
    if (sql == dialect_->BeginTransaction())
      inTransaction_ = true;
    else if (sql == dialect_->CommitTransaction() || sql == dialect_->RollbackTransaction())
      inTransaction_ = false;
  }
  statistics_.AfterStatement(sql, request, caching && refreshesStatistics_, inTransaction_);
}

// Held rows go out on the sender's thread: nobody waits for them, and a
// refusal among them is raised whenever it becomes known.
void OdbcBackend::SendHeld(HeldBatch batch) {
  sender_.Submit([this, held = std::move(batch)] { CheckRowsChanged(held, Send(held.sql, held.values, 0, nullptr)); });
}

// Drops what the sender has not yet run, with the block of identities it
// was to draw.
void OdbcBackend::DiscardSent() {
  sender_.Discard();
  identities_.ForgetSent();
}

Prepared& OdbcBackend::Prepare(std::string_view sql) {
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

// Runs the statement; fills `result` when given, and answers the number of
// rows changed.
std::int64_t OdbcBackend::Run(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result,
                              const WriteRequest* request) {
  static_cast<void>(request);
  if (!connection_) throw DbError(E_POINTER, "08003", "the connection is not open", std::string(sql));
  if (driverTransactions_ && params.empty() && RunsAsDriverTransaction(sql)) return 0;
  return RunNow(sql, params, maxRows, result);
}

// Sends the statement to the database at once, after those the sender
// still runs.
std::int64_t OdbcBackend::RunNow(std::string_view sql, const Params& params, std::size_t maxRows,
                                    ResultSet* result) {
  Settle();
  return Send(sql, params, maxRows, result);
}

// Sends the statement; the only way to the driver, on whichever thread
// uses the connection now.
std::int64_t OdbcBackend::Send(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result) {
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
using odbc::OdbcBackend;

namespace {
std::unique_ptr<Connection> Optimised(std::unique_ptr<OdbcBackend> backend, bool optimize, bool optimistic) {
  // The backend knows whether its database can run an optimistic transaction.
  const bool unguarded = optimistic && backend->DrawsIdentities();
  return std::make_unique<OptimisingConnection>(std::move(backend), optimize, unguarded);
}
}  // namespace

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
      return Optimised(std::make_unique<OdbcBackend>(std::move(connected.environment),
                                                     std::move(connected.connection), connected.kind, optimize,
                                                     optimistic, connected.traits, timeouts),
                       optimize, optimistic);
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
  return Optimised(std::make_unique<OdbcBackend>(std::move(connected.environment), std::move(connected.connection),
                                                 connected.kind, optimize, optimistic, connected.traits, timeouts),
                   optimize, optimistic);
}

}  // namespace zorvan::db
