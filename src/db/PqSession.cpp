/*
 * Runs statements on one connection as prepared statements in libpq's pipeline mode, so that
 * savepoint, prepare, statement and release share one round trip. Run finds the statement's cache
 * entry through Find, sends the commands and lets Collect read their results in the same order.
 * RunPlain sends a text by itself, outside the pipeline. They share the connection, the cache and
 * the statistics and take no lock here, so calls must not overlap.
 */
#include "db/PqSession.h"

#include <sys/socket.h>

#include <utility>

#include "db/ConnectionSocket.h"
#include "db/PqStatement.h"

namespace zorvan::db::pq {

namespace {

// Statement texts kept prepared at most; the writers' texts are a fixed
// set, and should texts ever vary with the data the cache must not grow
// with the document.
constexpr std::size_t kPreparedLimit = 1000;

constexpr const char* kSavepoint = "SAVEPOINT zorvan_statement";
constexpr const char* kRelease = "RELEASE SAVEPOINT zorvan_statement";
// Rolling back to a savepoint leaves it standing, so the release must follow or savepoints would
// pile up in the transaction. PQexec accepts two statements in one text, which a command of the
// pipeline would not.
constexpr const char* kRollBackStatement = "ROLLBACK TO SAVEPOINT zorvan_statement; RELEASE SAVEPOINT zorvan_statement";

// A watch gives a session up by ending its socket's traffic; the
// descriptor stays libpq's.
StatementTimeouts WatchedTimeouts(const ConnectionHandle& connection, const StatementTimeouts& timeouts) {
  // Without a connection or a socket there is nothing to shut down, so both times are set to zero.
  if (connection && Libpq().PQsocket(connection.get()) >= 0) return timeouts;
  return {std::chrono::seconds(0), std::chrono::seconds(0)};
}

}  // namespace

// The session number and the watch are both read from `connection_`, which must therefore be
// declared before them. The callback holds a copy of the socket's number, not the connection; -1
// stands for none.
PqSession::PqSession(ConnectionHandle connection, const StatementTimeouts& timeouts)
    : connection_(std::move(connection)),
      session_(connection_ ? Libpq().PQbackendPID(connection_.get()) : 0),
      watch_(WatchedTimeouts(connection_, timeouts),
             [socket = connection_ ? Libpq().PQsocket(connection_.get()) : -1] { ShutDownSocket(socket); }) {}

// Prepared names hold only within their server session, so the cache is emptied with it. A second
// call finds no connection and returns.
void PqSession::Close() {
  statements_.clear();
  if (!connection_) return;
  // The socket goes with the session: nothing may shut it down after.
  watch_.Stop();
  connection_.reset();
}

// The key joins text and parameter types, so one text bound with other types gets a prepared
// statement of its own. A new entry has no name until Run has prepared it. The reference holds
// until a later call empties the cache.
PqSession::Statement& PqSession::Find(std::string_view sql, const std::string& signature) {
  key_.assign(sql);
  key_ += '\0';
  key_ += signature;
  auto found = statements_.find(key_);
  if (found != statements_.end()) return found->second;
  if (statements_.size() >= kPreparedLimit) {
    // Forgotten here and on the server alike.
    RunPlain("DEALLOCATE ALL");
    // Reached only when the server has dropped its statements: a refused DEALLOCATE throws above
    // and leaves the cache matching the server.
    statements_.clear();
  }
  NumberedText numbered = NumberPlaceholders(sql);
  Statement statement;
  statement.text = std::move(numbered.text);
  statement.parameters = numbered.parameters;
  return statements_.emplace(key_, std::move(statement)).first->second;
}

// Reads the results of `commands` commands and then the sync point, which must have been sent.
// Returns the first failure, or null; `answer` and `prepared` are set as their commands succeed,
// even if a later one fails.
ResultHandle PqSession::Collect(int commands, int statementAt, int preparedAt, ResultHandle& answer, bool& prepared) {
  PGconn* raw = connection_.get();
  ResultHandle failure;
  for (int command = 0; command < commands; ++command) {
    // Each command's results end with a null; a broken connection gives
    // nothing more.
    for (;;) {
      ResultHandle result(Libpq().PQgetResult(raw));
      if (!result) break;
      const ExecStatusType status = Libpq().PQresultStatus(result.get());
      // After a refusal the server skips everything up to the sync point; these results only echo
      // the first failure and must not be taken for it.
      if (status == PGRES_PIPELINE_ABORTED) continue;
      if (!Succeeded(result.get())) {
        if (!failure) failure = std::move(result);
        continue;
      }
      if (command == preparedAt) prepared = true;
      if (command == statementAt) answer = std::move(result);
    }
    // No sync result will come over a broken connection, so waiting for it below would be
    // pointless.
    if (Libpq().PQstatus(raw) == CONNECTION_BAD) return failure;
  }
  // The sync point: the pipeline is done.
  for (;;) {
    ResultHandle result(Libpq().PQgetResult(raw));
    if (!result) {
      if (Libpq().PQstatus(raw) == CONNECTION_BAD) break;
      // A null here only marks the end of a command's results, so reading goes on until the sync
      // arrives or the connection breaks.
      continue;
    }
    if (Libpq().PQresultStatus(result.get()) == PGRES_PIPELINE_SYNC) break;
    if (!Succeeded(result.get()) && !failure) failure = std::move(result);
  }
  return failure;
}

std::int64_t PqSession::Run(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result,
                            bool guarded, StatementWatch::Kind kind) {
  if (!connection_) throw DbError(E_POINTER, "08003", "the connection is not open", std::string(sql));
  const BoundValues bound(params);
  Statement& statement = Find(sql, bound.signature());
  if (statement.parameters != params.size())
    throw DbError(E_INVALIDARG, "07002",
                  "the statement has " + std::to_string(statement.parameters) + " parameters but " +
                      std::to_string(params.size()) + " values were given",
                  std::string(sql));
  PGconn* raw = connection_.get();
  StatementWatch::Waiting waiting(watch_, kind);
  ++stats_.statements;
  ++stats_.roundTrips;
  const bool prepare = statement.name.empty();
  // The number rises with each attempt, so a refused prepare uses up its name and the next try
  // takes a fresh one.
  std::string name = prepare ? "z" + std::to_string(++named_) : statement.name;
  // The commands of the pipeline in order: the savepoint, the prepare, the
  // statement, the release; -1 for those not sent.
  int commands = 0;
  // A guarded statement not yet prepared gets the places 0 to 3; one unguarded and already
  // prepared is sent alone, at 0.
  const int savepointAt = guarded ? commands++ : -1;
  const int preparedAt = prepare ? commands++ : -1;
  const int statementAt = commands++;
  const int releaseAt = guarded ? commands++ : -1;
  bool sent = Libpq().PQenterPipelineMode(raw) == 1;
  for (int command = 0; sent && command < commands; ++command) {
    if (command == savepointAt) {
      sent = Libpq().PQsendQueryParams(raw, kSavepoint, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    } else if (command == preparedAt) {
      ++stats_.prepares;
      sent = Libpq().PQsendPrepare(raw, name.c_str(), statement.text.c_str(), bound.count(), bound.types()) == 1;
    } else if (command == statementAt) {
      sent = Libpq().PQsendQueryPrepared(raw, name.c_str(), bound.count(), bound.values(), nullptr, nullptr, 0) == 1;
    } else if (command == releaseAt) {
      sent = Libpq().PQsendQueryParams(raw, kRelease, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    }
  }
  if (sent) sent = Libpq().PQpipelineSync(raw) == 1;
  ResultHandle answer;
  ResultHandle failure;
  bool prepared = false;
  if (sent) failure = Collect(commands, statementAt, preparedAt, answer, prepared);
  // Must come before the rollback below, since PQexec is refused in pipeline mode.
  Libpq().PQexitPipelineMode(raw);
  // A prepared statement outlives a refusal and a rollback alike.
  if (prepared) statement.name = std::move(name);
  // No failure but no answer either, as when the connection breaks midway, counts as failed too.
  if (sent && !failure && answer) {
    if (result) ReadRows(answer.get(), maxRows, *result);
    return RowsChanged(answer.get());
  }
  // Built before the rollback, whose PQexec resets the connection's error text.
  DbError error = FailureOf(failure.get(), raw, sql);
  if (guarded && !Broken()) {
    ++stats_.roundTrips;
    // Makes the transaction usable again after the refusal. The outcome is not looked at; the
    // caller gets the statement's own error.
    ResultHandle rolledBack(Libpq().PQexec(raw, kRollBackStatement));
  }
  throw error;
}

// Sends the text without parameters, preparation or savepoint, so a refusal inside a transaction
// leaves that transaction aborted.
void PqSession::RunPlain(const char* sql, StatementWatch::Kind kind) {
  if (!connection_) throw DbError(E_POINTER, "08003", "the connection is not open", sql);
  StatementWatch::Waiting waiting(watch_, kind);
  ++stats_.statements;
  ++stats_.roundTrips;
  ResultHandle result(Libpq().PQexec(connection_.get(), sql));
  if (!Succeeded(result.get())) throw FailureOf(result.get(), connection_.get(), sql);
}

}  // namespace zorvan::db::pq
