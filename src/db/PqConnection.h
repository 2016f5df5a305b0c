#pragma once
// The PostgreSQL backend on libpq under the optimising layer
// (OptimisingConnection): the run's transaction, each of its statements
// guarded by a savepoint unless the transaction is the optimistic one, held
// rows sent by COPY on the sender's thread, and the loss of the connection
// told apart from a refused statement.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/ConnectionBackend.h"
#include "db/ConnectionLost.h"
#include "db/PostgresIdentities.h"
#include "db/PostgresStatistics.h"
#include "db/PqSession.h"
#include "db/StatementSender.h"

namespace zorvan::db::pq {

class PqBackend final : public ConnectionBackend {
 public:
  // `optimize`: the statistics refresh; `optimistic`: the run's transaction
  // without a savepoint per statement, with identities drawn ahead.
  PqBackend(ConnectionHandle connection, bool optimize, bool optimistic, const StatementTimeouts& timeouts);
  ~PqBackend() override { Close(); }

  const SqlDialect& Dialect() const override { return *dialect_; }
  const BackendTraits& Traits() const override;
  bool IsOpen() const override { return session_.IsOpen(); }
  void Close() override;
  const ConnectionStats& Stats() const override;

  // Held rows: COPY or their batch's statement, on the sender's thread.
  void SendHeld(HeldBatch batch) override;
  bool SendsRowsWhole() const override { return true; }
  void Settle() override { sender_.Drain(); }
  void DiscardSent() override;

  // The statement path and the run's transaction.
  bool Intercepts(std::string_view sql, const Params& params) override;
  std::int64_t Run(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result,
                   const WriteRequest* request) override;
  bool InTransaction() const override { return inTransaction_; }
  // The optimistic transaction runs without a savepoint per statement.
  bool Unguarded() const override { return optimistic_ && inTransaction_; }

  // A lost connection.
  bool NoteIfLost(const DbError& error) override;
  bool Lost() const override { return lost_.has_value(); }
  bool AfterFailure(std::string_view sql, const Params& params, const DbError* error) override;

  // PostgreSQL's own: the statistics refresh and identities drawn ahead
  // (PqIdentities.cpp).
  void BeforeStatement(std::string_view sql, const Request* request, bool caching, LayerAccess& layer) override;
  void AfterStatement(std::string_view sql, const Request* request, const Params& params, bool caching) override;
  bool DrawsIdentities() const override { return optimistic_; }
  TiedTables LearnTiedTables(const std::vector<std::string>& givenTables) override;
  std::string ReportedName(std::string_view column) const override;
  std::optional<std::int64_t> NextIdentity(const std::string& table, const std::string& column,
                                           LayerAccess& layer) override;

 private:
  // BEGIN, COMMIT and ROLLBACK of the dialect; false for any other text.
  bool RunsTransactionStatement(std::string_view sql, const Params& params);
  void Commit(std::string_view sql);

  std::unique_ptr<SqlDialect> dialect_;
  bool optimize_;
  bool optimistic_;  // no savepoint per statement inside the run's transaction
  bool inTransaction_ = false;
  std::optional<DbError> lost_;  // the failure by which the connection was found lost
  ConnectionLost::NoAnswer noAnswer_;
  bool commitSent_ = false;      // a commit is on its way to the server
  std::int64_t committing_ = 0;  // the number of the transaction being committed (0: not known)
  const std::string lockText_;
  PqSession session_;
  PostgresStatistics statistics_;
  PostgresIdentities identities_;
  // Last, so that its thread has ended before the members it uses go.
  mutable StatementSender sender_;
};

}  // namespace zorvan::db::pq
