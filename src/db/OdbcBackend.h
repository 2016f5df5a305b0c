#pragma once
// The ODBC backend under the optimising layer (OptimisingConnection). Its
// members are defined by role: the statement path and lost connections in
// OdbcConnection.cpp; transactions in OdbcTransaction.cpp; identities drawn
// ahead in OdbcGivenIdentities.cpp; the statistics refresh in
// OdbcStatistics.cpp.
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
  void Settle() override { sender_.Drain(); }
  void DiscardSent() override;
  bool NoteIfLost(const DbError& error) override;
  bool Lost() const override { return lost_.has_value(); }
  bool AfterFailure(std::string_view sql, const Params& params, const DbError* error) override;
  void BeforeStatement(std::string_view sql, bool caching, LayerAccess& layer) override {
    if (caching && refreshDue_ && MayReadTables(sql)) RefreshStatistics(sql, layer);
  }
  void AfterStatement(std::string_view sql, const Params& params, bool caching) override;

  bool DrawsIdentities() const override { return optimistic_; }
  TiedTables LearnTiedTables(const std::vector<std::string>& givenTables) override;
  std::string ReportedName(std::string_view column) const override;
  std::optional<std::int64_t> NextIdentity(const std::string& table, const std::string& column,
                                           LayerAccess& layer) override;

 private:
  // The statement path (OdbcConnection.cpp).
  bool ConnectionDead() const;
  void ForgetLostTransaction();
  Prepared& Prepare(std::string_view sql);
  std::int64_t RunNow(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result);
  std::int64_t Send(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result);

  // Transactions (OdbcTransaction.cpp).
  static std::string TiedTablesQuery(const std::vector<std::string>& givenTables);
  bool RunsAsDriverTransaction(std::string_view sql);

  // PostgreSQL plans a look-up by the statistics of its tables, which the
  // run's own inserts leave behind: tables created empty look empty, and a
  // join over them (the product look-up of the references) is planned to
  // scan where an index would find the row. A table that grew by many rows
  // within the run gets its statistics refreshed (ANALYZE, which sees the
  // transaction's own rows) before the next statement that names it and may
  // read it (not a plain insert of values), at growing steps so that the
  // cost stays a small share of the run. A new catalog whose look-ups are
  // answered from the run's own writes asks for none (OdbcStatistics.cpp).
  static constexpr std::uint64_t kFirstRefresh = 500;
  static constexpr std::uint64_t kRefreshGrowth = 8;

  struct Growth {
    std::uint64_t inserted = 0;
    std::uint64_t nextRefresh = kFirstRefresh;
    bool due = false;
  };
  void NoteGrowth(std::string_view sql);
  bool MayReadTables(std::string_view sql);
  void RefreshStatistics(std::string_view sql, LayerAccess& layer);
  static Value FirstValue(const std::string& sql, LayerAccess& layer);

  // Identities drawn ahead (OdbcGivenIdentities.cpp). Inside an optimistic
  // transaction the layer holds the inserts of new products, categories and
  // nodes with their identity given; the values come from the table's own
  // sequence, drawn ahead in blocks (the values an insert would have taken,
  // in the same order). They are PostgreSQL's own, the choice of the rows
  // that wait with them the layer's.
  //
  // Identities drawn from a table's sequence and not yet given.
  // The next block is drawn by the sender once half of the current one is
  // given, so that the caller seldom waits for it.
  struct DrawnIdentities {
    std::string sequence;  // empty: not looked up yet
    std::string column;    // the column it gives values to; any other is read back from its row
    bool unavailable = false;
    std::vector<std::int64_t> values;
    std::size_t next = 0;
    std::int64_t block = 8;  // grows to kBatchRows, so that a small catalog leaves few values unused
    // The block being drawn by the sender: its ticket (0: none) and, once
    // that has run, its values.
    std::uint64_t ticket = 0;
    ResultSet drawn;
  };

  static constexpr const char* kDrawIdentities = "SELECT nextval(CAST(? AS regclass)) FROM generate_series(1, ?)";

  static void GrowBlock(DrawnIdentities& drawn);
  static void TakeDrawn(DrawnIdentities& drawn);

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

  std::unordered_map<std::string, Growth> growing_;  // tables the run inserted into
  bool refreshDue_ = false;                           // a table of growing_ is due
  ByText<std::string> insertTables_;                  // insert text -> its table
  ByText<bool> readsTables_;                          // text -> MayReadTables
  std::string lockTimeout_;  // the session's own, restored after a refresh
  ByText<std::unique_ptr<Prepared>> statements_;
  // Table (as the insert names it) -> the identities drawn for it.
  std::unordered_map<std::string, DrawnIdentities> drawnIdentities_;
  ConnectionStats stats_;
  std::int64_t session_;  // the server's number of the session (0: not known)
  ConnectionLost::NoAnswer noAnswer_;  // set when the watch gave the connection up
  StatementWatch watch_;
  const std::string lockText_ = dialect_->TransactionLock();  // the wait for another run, timed as such
  // Last, so that its thread has ended before the members it uses go.
  mutable StatementSender sender_;
};

}  // namespace zorvan::db::odbc
