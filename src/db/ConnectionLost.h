#pragma once
// The connection to the database went away during the run: the server
// stopped or ended the session, the network broke, or the server did not
// answer in time. Nothing more can be written in the run's transaction, which
// the server has dropped (or drops) with the session, so the run ends at once.
//
// Deliberately neither a DbError nor a std::exception: the writers take a
// DbError (or any std::exception) for one refused statement, log it and go on
// with the next record, which after a loss would only log one failure per
// record. A lost connection passes through those handlers to the upload
// driver, as a thread's cancellation passes through handlers of ordinary
// failures. A handler that takes every exception (catch (...)) must let it go
// on (rethrow).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "db/DbError.h"

namespace zorvan::db {

class ConnectionLost {
 public:
  // `commitSent`: the loss came while the commit was on its way, so whether
  // the server committed is not known.
  // `transaction`: the number of the transaction whose commit was sent,
  // where the dialect can tell (0: not known), for asking the server later
  // whether it committed.
  ConnectionLost(DbError cause, bool commitSent, std::int64_t transaction = 0)
      : cause_(std::move(cause)), commitSent_(commitSent), transaction_(transaction) {}

  // The server gave no answer in time and the connection was given up (see
  // StatementWatch): how long was waited, whether for the commit, and the
  // server's number of the session left behind (0: not known), so that it
  // can be ended from a new connection.
  struct NoAnswer {
    std::int64_t seconds = 0;  // 0: the loss was not a timeout
    bool toCommit = false;
    bool forOtherRun = false;  // waiting for another run's transaction to end (its lock)
    std::int64_t session = 0;
  };
  ConnectionLost(DbError cause, bool commitSent, std::int64_t transaction, NoAnswer noAnswer)
      : cause_(std::move(cause)), commitSent_(commitSent), transaction_(transaction), noAnswer_(noAnswer) {}
  const NoAnswer& noAnswer() const { return noAnswer_; }
  bool TimedOut() const { return noAnswer_.seconds > 0; }
  // The failure by which the loss became known (SQLSTATE, driver text, statement).
  const DbError& cause() const { return cause_; }
  bool commitSent() const { return commitSent_; }
  std::int64_t transaction() const { return transaction_; }

 private:
  DbError cause_;
  bool commitSent_;
  std::int64_t transaction_;
  NoAnswer noAnswer_;
};

class StatementWatch;

// The loss of a connection that `watch` gave up for want of an answer (see
// StatementWatch), as the failure of the statement that waited for it; none
// when the watch gave nothing up. `session`: the server's number of the
// session left behind (0: not known).
struct GivenUp {
  DbError cause;
  ConnectionLost::NoAnswer noAnswer;
};
std::optional<GivenUp> GivenUpByWatch(const StatementWatch& watch, const DbError& error, std::int64_t session);

// Whether a failure means that the connection is gone rather than that one
// statement was refused: SQLSTATE class 08 (connection exception) or 57
// (operator intervention: the session ended by an administrator, a server
// shutdown or crash, a statement cancelled by a timeout).
bool IsConnectionLoss(const DbError& error);

}  // namespace zorvan::db
