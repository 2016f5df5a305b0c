#pragma once
// The PostgreSQL connection on libpq: the run's transaction, each of its
// statements guarded by a savepoint (or, on an optimistic connection, none,
// with a refusal spoiling the transaction for a redo), and the loss of the
// connection told apart from a refused statement.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Connection.h"
#include "db/ConnectionLost.h"
#include "db/PqSession.h"

namespace zorvan::db::pq {

class PqConnection final : public Connection {
 public:
  PqConnection(ConnectionHandle connection, bool optimize, bool optimistic, const StatementTimeouts& timeouts);
  ~PqConnection() override { Close(); }

  const SqlDialect& Dialect() const override { return *dialect_; }
  bool IsOpen() const override { return session_.IsOpen(); }
  void Close() override { session_.Close(); }

  ResultSet Query(std::string_view sql, const Params& params, std::size_t maxRows) override;
  std::int64_t Execute(std::string_view sql, const Params& params) override;
  const ConnectionStats& Stats() const override { return session_.Stats(); }
  bool Optimized() const override { return optimize_; }
  bool TransactionNeedsRedo() override { return optimistic_ && inTransaction_ && spoiled_ && !lost_; }

 private:
  std::int64_t Run(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result);
  // BEGIN, COMMIT and ROLLBACK of the dialect; false for any other text.
  bool RunsTransactionStatement(std::string_view sql, const Params& params);
  void Commit(std::string_view sql);
  // Whether the failure is the loss of the connection; the first one is kept.
  bool NoteIfLost(const DbError& error);
  [[noreturn]] void RaiseLost(bool commitSent);

  std::unique_ptr<SqlDialect> dialect_;
  bool optimize_;
  bool optimistic_;          // no savepoint per statement inside the run's transaction
  bool inTransaction_ = false;
  bool spoiled_ = false;     // a statement of the optimistic transaction was refused
  std::optional<DbError> lost_;  // the failure by which the connection was found lost
  ConnectionLost::NoAnswer noAnswer_;
  std::int64_t committing_ = 0;  // the number of the transaction being committed (0: not known)
  const std::string lockText_;
  PqSession session_;
};

}  // namespace zorvan::db::pq
