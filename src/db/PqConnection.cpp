#include "db/PqConnection.h"

#include <utility>

#include "db/PostgresTraits.h"
#include "db/PqCopy.h"

namespace zorvan::db::pq {

PqBackend::PqBackend(ConnectionHandle connection, bool optimize, bool optimistic, const StatementTimeouts& timeouts)
    : dialect_(MakeDialect(DialectKind::PostgreSql)),
      optimize_(optimize),
      optimistic_(optimistic),
      lockText_(dialect_->TransactionLock()),
      session_(std::move(connection), timeouts),
      // A refresh runs at once, guarded as the caller's statements are.
      statistics_([this](const std::string& sql) { Run(sql, {}, 0, nullptr, nullptr); }),
      // The draw runs on the sender's thread or the caller's, unguarded: it
      // is drawn for the optimistic transaction only.
      identities_(sender_, [this](const Params& params, ResultSet& drawn) {
        session_.Run(PostgresIdentities::kDraw, params, 0, &drawn, false);
      }) {}

const BackendTraits& PqBackend::Traits() const { return PostgresBackendTraits(); }

void PqBackend::Close() {
  DiscardSent();
  // The server rolls back a transaction still open when the session ends.
  inTransaction_ = false;
  session_.Close();
}

const ConnectionStats& PqBackend::Stats() const {
  // The sender's statements count into the same figures.
  sender_.WaitIdle();
  return session_.Stats();
}

// Once the connection is found lost, every statement fails at once with
// the loss, without a round trip; the rollback of the run's transaction has
// nothing left to do.
bool PqBackend::Intercepts(std::string_view sql, const Params& params) {
  if (!session_.IsOpen()) throw DbError(E_POINTER, "08003", "the connection is not open", std::string(sql));
  if (!lost_) return false;
  if (params.empty() && sql == dialect_->RollbackTransaction()) {
    inTransaction_ = false;
    return true;
  }
  throw ConnectionLost(*lost_, false, 0, noAnswer_);
}

std::int64_t PqBackend::Run(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result,
                            const WriteRequest* request) {
  static_cast<void>(request);
  Settle();
  if (RunsTransactionStatement(sql, params)) return 0;
  const StatementWatch::Kind kind = sql == lockText_ ? StatementWatch::Kind::Lock : StatementWatch::Kind::Statement;
  return session_.Run(sql, params, maxRows, result, inTransaction_ && !optimistic_, kind);
}

void PqBackend::DiscardSent() {
  sender_.Discard();
  identities_.ForgetSent();
}

// Held rows go out on the sender's thread: nobody waits for them, and a
// refusal among them is raised whenever it becomes known. New rows whose
// columns the batch names go by COPY; the rest as the batch's statement.
void PqBackend::SendHeld(HeldBatch batch) {
  sender_.Submit([this, held = std::move(batch)] {
    if (held.kind == HeldBatch::Kind::Insert && !held.columns.empty())
      CopyRows(session_, held.table, held.columns, held.values);
    else CheckRowsChanged(held, session_.Run(held.sql, held.values, 0, nullptr, false));
  });
}

bool PqBackend::RunsTransactionStatement(std::string_view sql, const Params& params) {
  if (!params.empty()) return false;
  if (sql == dialect_->BeginTransaction()) {
    session_.RunPlain("BEGIN");
    inTransaction_ = true;
    return true;
  }
  if (sql == dialect_->CommitTransaction()) {
    Commit(sql);
    return true;
  }
  if (sql != dialect_->RollbackTransaction()) return false;
  if (!inTransaction_) throw DbError(E_FAIL, "25000", "there is no transaction in progress", std::string(sql));
  inTransaction_ = false;
  session_.RunPlain("ROLLBACK");
  return true;
}

// The held rows of an optimistic transaction were sent and settled by the
// layer before its commit.
void PqBackend::Commit(std::string_view sql) {
  if (!inTransaction_) throw DbError(E_FAIL, "25000", "there is no transaction in progress", std::string(sql));
  // The transaction's number, so that a commit whose answer is lost with
  // the connection can be looked up afterwards.
  committing_ = 0;
  ResultSet number;
  session_.Run(dialect_->TransactionNumber(), {}, 1, &number, false);
  if (!number.rows.empty() && !number.rows.front().empty()) committing_ = AsInteger(number.rows.front().front(), 0);
  commitSent_ = true;
  inTransaction_ = false;
  session_.RunPlain("COMMIT", StatementWatch::Kind::Commit);
  commitSent_ = false;
}

bool PqBackend::NoteIfLost(const DbError& error) {
  if (lost_) return true;
  if (std::optional<GivenUp> givenUp = GivenUpByWatch(session_.Watch(), error, session_.SessionNumber())) {
    // The statement that failed is the one that got no answer.
    noAnswer_ = givenUp->noAnswer;
    lost_ = std::move(givenUp->cause);
  } else if (IsConnectionLoss(error)) {
    lost_ = error;
  } else if (session_.Broken()) {
    lost_ = DbError(error.code(), "08006", "the connection to the server was lost: " + error.driverText(), error.sql(),
                    error.nativeCode());
  } else {
    return false;
  }
  DiscardSent();
  return true;
}

bool PqBackend::AfterFailure(std::string_view sql, const Params& params, const DbError* error) {
  // A commit or rollback that reached the server has ended the transaction
  // there (see Commit); one the layer refused has not.
  const bool commitSent = std::exchange(commitSent_, false);
  if (error == nullptr || !lost_) return false;
  inTransaction_ = false;
  // The server rolls back the transaction of a session that is gone.
  if (params.empty() && sql == dialect_->RollbackTransaction()) return true;
  throw ConnectionLost(*lost_, commitSent, commitSent ? committing_ : 0, noAnswer_);
}

}  // namespace zorvan::db::pq
