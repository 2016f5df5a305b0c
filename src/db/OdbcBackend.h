#pragma once
// The ODBC backend under the optimising layer (OptimisingConnection). Its
// members are defined by role: the statement path and lost connections in
// OdbcConnection.cpp; transactions in OdbcTransaction.cpp. PostgreSQL's
// identities drawn ahead and statistics refresh are PostgresIdentities' and
// PostgresStatistics'.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/Connection.h"
#include "db/ConnectionBackend.h"
#include "db/ConnectionLost.h"
#include "db/ConnectionSocket.h"
#include "db/OdbcConnect.h"
#include "db/OdbcHandle.h"
#include "db/OdbcStatement.h"
#include "db/PostgresIdentities.h"
#include "db/PostgresStatistics.h"
#include "db/StatementSender.h"
#include "db/StatementTextHash.h"
#include "db/StatementWatch.h"

namespace zorvan::db::odbc {

// Statement texts kept by a connection at most, in each of its caches.
constexpr std::size_t kStatementCacheLimit = 1000;

// The ODBC backend under the optimising layer.
class OdbcBackend final : public ConnectionBackend {
 public:
  OdbcBackend(Handle environment, Handle connection, DialectKind kind, bool optimize, bool optimistic,
              SessionTraits traits, const StatementTimeouts& timeouts)
      : environment_(std::move(environment)),
        connection_(std::move(connection)),
        dialect_(MakeDialect(kind)),
        optimize_(optimize),
        optimistic_(optimistic && optimize && kind == DialectKind::PostgreSql),
        session_(traits.session),
        // A connection whose socket is not known cannot be given up: the
        // driver's call waits on.
        watch_(traits.socket >= 0 ? timeouts : StatementTimeouts{std::chrono::seconds(0), std::chrono::seconds(0)},
               [socket = traits.socket] { ShutDownSocket(socket); }) {}
  ~OdbcBackend() override { Close(); }

  const SqlDialect& Dialect() const override { return *dialect_; }
  const BackendTraits& Traits() const override;
  bool IsOpen() const override { return static_cast<bool>(connection_); }
  void Close() override;
  const ConnectionStats& Stats() const override {
    sender_.WaitIdle();
    return stats_;
  }

  bool Intercepts(std::string_view sql, const Params& params) override;
  bool InTransaction() const override { return inTransaction_; }
  // Inside the run's transaction of an optimistic connection: no statement
  // is guarded by a savepoint, inserts may be held back.
  bool Unguarded() const override { return optimistic_ && inDriverTransaction_; }
  std::int64_t Run(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result,
                   const WriteRequest* request) override;
  void SendHeld(HeldBatch batch) override;
  // A table's rows wait for four statements' worth.
  std::size_t StatementsHeld() const override { return 4; }
  void Settle() override { sender_.Drain(); }
  void DiscardSent() override;
  bool NoteIfLost(const DbError& error) override;
  bool Lost() const override { return lost_.has_value(); }
  bool AfterFailure(std::string_view sql, const Params& params, const DbError* error) override;
  void BeforeStatement(std::string_view sql, const Request* request, bool caching, LayerAccess& layer) override {
    statistics_.BeforeStatement(sql, request, caching && refreshesStatistics_, Unguarded(), layer);
  }
  void AfterStatement(std::string_view sql, const Request* request, const Params& params, bool caching) override;

  bool DrawsIdentities() const override { return optimistic_; }
  TiedTables LearnTiedTables(const std::vector<std::string>& givenTables) override;
  std::string ReportedName(std::string_view column) const override {
    return PostgresIdentities::ReportedName(column);
  }
  std::optional<std::int64_t> NextIdentity(const std::string& table, const std::string& column,
                                           LayerAccess& layer) override {
    return identities_.Next(table, column, layer);
  }

 private:
  // The statement path (OdbcConnection.cpp).
  bool ConnectionDead() const;
  void ForgetLostTransaction();
  Prepared& Prepare(std::string_view sql);
  std::int64_t RunNow(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result);
  std::int64_t Send(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result);

  // Transactions (OdbcTransaction.cpp).
  bool RunsAsDriverTransaction(std::string_view sql);

  Handle environment_;
  Handle connection_;
  std::unique_ptr<SqlDialect> dialect_;
  bool driverTransactions_ = dialect_->Kind() == DialectKind::PostgreSql;
  bool inDriverTransaction_ = false;
  bool optimize_;
  bool optimistic_;  // PostgreSQL without a savepoint per statement
  std::optional<DbError> lost_;  // the failure by which the connection was found lost
  bool commitSent_ = false;      // a commit is on its way to the server
  std::int64_t committing_ = 0;  // the number of the transaction being committed (0: not known)
  bool inTransaction_ = false;  // the dialect's BEGIN ran and no COMMIT or ROLLBACK since
  bool refreshesStatistics_ = optimize_ && dialect_->Kind() == DialectKind::PostgreSql;
  // Statement texts looked up without copying them.
  template <typename T>
  using ByText = std::unordered_map<std::string, T, StatementTextHash, std::equal_to<>>;

  ByText<std::unique_ptr<Prepared>> statements_;
  ConnectionStats stats_;
  std::int64_t session_;  // the server's number of the session (0: not known)
  ConnectionLost::NoAnswer noAnswer_;  // set when the watch gave the connection up
  StatementWatch watch_;
  const std::string lockText_ = dialect_->TransactionLock();  // the wait for another run, timed as such
  // PostgreSQL's statistics refresh and identities drawn ahead; the draw
  // runs on the sender's thread or the caller's.
  PostgresStatistics statistics_{[this](const std::string& sql) { RunNow(sql, {}, 0, nullptr); }};
  PostgresIdentities identities_{sender_, [this](const Params& params, ResultSet& drawn) {
                                   Send(PostgresIdentities::kDraw, params, 0, &drawn);
                                 }};
  // Last, so that its thread has ended before the members it uses go.
  mutable StatementSender sender_;
};

}  // namespace zorvan::db::odbc
