#include "db/PqConnection.h"

#include <utility>

namespace zorvan::db::pq {

PqConnection::PqConnection(ConnectionHandle connection, bool optimize, bool optimistic,
                           const StatementTimeouts& timeouts)
    : dialect_(MakeDialect(DialectKind::PostgreSql)),
      optimize_(optimize),
      optimistic_(optimize && optimistic),
      lockText_(dialect_->TransactionLock()),
      session_(std::move(connection), timeouts) {}

ResultSet PqConnection::Query(std::string_view sql, const Params& params, std::size_t maxRows) {
  ResultSet result;
  Run(sql, params, maxRows, &result);
  return result;
}

std::int64_t PqConnection::Execute(std::string_view sql, const Params& params) {
  return Run(sql, params, 0, nullptr);
}

std::int64_t PqConnection::Run(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result) {
  if (!session_.IsOpen()) throw DbError(E_POINTER, "08003", "the connection is not open", std::string(sql));
  if (lost_) {
    // The server rolls back the transaction of a session that is gone.
    if (params.empty() && sql == dialect_->RollbackTransaction()) {
      inTransaction_ = false;
      return 0;
    }
    throw ConnectionLost(*lost_, false, 0, noAnswer_);
  }
  if (RunsTransactionStatement(sql, params)) return 0;
  const bool optimistic = optimistic_ && inTransaction_;
  if (optimistic && spoiled_)
    throw DbError(E_FAIL, "25P02",
                  "an earlier statement of the transaction was refused; the run is done again statement by statement",
                  std::string(sql));
  const StatementWatch::Kind kind = sql == lockText_ ? StatementWatch::Kind::Lock : StatementWatch::Kind::Statement;
  try {
    return session_.Run(sql, params, maxRows, result, inTransaction_ && !optimistic, kind);
  } catch (const DbError& error) {
    if (NoteIfLost(error)) RaiseLost(false);
    if (optimistic) spoiled_ = true;
    throw;
  }
}

bool PqConnection::RunsTransactionStatement(std::string_view sql, const Params& params) {
  if (!params.empty()) return false;
  if (sql == dialect_->BeginTransaction()) {
    try {
      session_.RunPlain("BEGIN");
    } catch (const DbError& error) {
      if (NoteIfLost(error)) RaiseLost(false);
      throw;
    }
    inTransaction_ = true;
    spoiled_ = false;
    return true;
  }
  if (sql == dialect_->CommitTransaction()) {
    Commit(sql);
    return true;
  }
  if (sql != dialect_->RollbackTransaction()) return false;
  if (!inTransaction_) throw DbError(E_FAIL, "25000", "there is no transaction in progress", std::string(sql));
  inTransaction_ = false;
  spoiled_ = false;
  try {
    session_.RunPlain("ROLLBACK");
  } catch (const DbError& error) {
    // The server rolls back the transaction of a session that is gone.
    if (NoteIfLost(error)) return true;
    throw;
  }
  return true;
}

void PqConnection::Commit(std::string_view sql) {
  if (!inTransaction_) throw DbError(E_FAIL, "25000", "there is no transaction in progress", std::string(sql));
  if (optimistic_ && spoiled_)
    throw DbError(E_FAIL, "25P02", "a statement of the transaction was refused; nothing was committed",
                  std::string(sql));
  // The transaction's number, so that a commit whose answer is lost with
  // the connection can be looked up afterwards.
  committing_ = 0;
  bool commitSent = false;
  try {
    ResultSet number;
    session_.Run(dialect_->TransactionNumber(), {}, 1, &number, false);
    if (!number.rows.empty() && !number.rows.front().empty()) committing_ = AsInteger(number.rows.front().front(), 0);
    commitSent = true;
    inTransaction_ = false;
    session_.RunPlain("COMMIT", StatementWatch::Kind::Commit);
  } catch (const DbError& error) {
    inTransaction_ = false;
    if (NoteIfLost(error)) RaiseLost(commitSent);
    throw;
  }
}

bool PqConnection::NoteIfLost(const DbError& error) {
  if (lost_) return true;
  if (std::optional<GivenUp> givenUp = GivenUpByWatch(session_.Watch(), error, session_.SessionNumber())) {
    // The statement that failed is the one that got no answer.
    noAnswer_ = givenUp->noAnswer;
    lost_ = std::move(givenUp->cause);
  } else if (IsConnectionLoss(error)) {
    lost_ = error;
  } else if (session_.Broken()) {
    lost_ = DbError(error.code(), "08006", "the connection to the server was lost: " + error.driverText(),
                    error.sql(), error.nativeCode());
  } else {
    return false;
  }
  inTransaction_ = false;
  spoiled_ = false;
  return true;
}

void PqConnection::RaiseLost(bool commitSent) {
  throw ConnectionLost(*lost_, commitSent, commitSent ? committing_ : 0, noAnswer_);
}

}  // namespace zorvan::db::pq
