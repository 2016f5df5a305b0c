#pragma once
// The one optimiser of both backends: a Connection over a ConnectionBackend
// that answers look-ups from its cache and snapshots, holds back rows whose
// writes nobody reads (InsertBatches), decides for each statement whether it
// is held or sent, and spoils an optimistic transaction that a refusal has
// made unlike a guarded run, so that the run is done again. The backend only
// runs what the layer sends it (see ConnectionBackend for the contract).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/Connection.h"
#include "db/ConnectionBackend.h"
#include "db/InsertBatches.h"
#include "db/KeyedSnapshots.h"
#include "db/LookupCache.h"
#include "db/OwnPlacements.h"
#include "db/OwnRows.h"
#include "db/StatementTextHash.h"

namespace zorvan::db {

class OptimisingConnection final : public Connection, private LayerAccess {
 public:
  // `optimize`: the look-up cache and held rows (OpenOptions::optimize);
  // `optimistic`: the backend runs the transaction unguarded (see
  // OpenOptions::optimistic), when it can.
  OptimisingConnection(std::unique_ptr<ConnectionBackend> backend, bool optimize, bool optimistic);
  ~OptimisingConnection() override;

  const SqlDialect& Dialect() const override { return backend_->Dialect(); }
  bool IsOpen() const override { return backend_->IsOpen(); }
  void Close() override;

  ResultSet Query(std::string_view sql, const Params& params, std::size_t maxRows) override {
    ResultSet result;
    Perform(sql, params, maxRows, &result, nullptr);
    return result;
  }
  std::int64_t Execute(std::string_view sql, const Params& params) override {
    return Perform(sql, params, 0, nullptr, nullptr);
  }
  std::int64_t Write(const WriteRequest& request, std::string_view sql, const Params& params,
                     ResultSet* returned) override {
    return Perform(sql, params, returned ? 1 : 0, returned, &request);
  }

  ResultSet Read(const Request& request, std::string_view sql, const Params& params, std::size_t maxRows) override {
    if (request.asks != Request::Asks::Other) return ReadAsked(request, sql, params, maxRows);
    ResultSet result;
    Perform(sql, params, maxRows, &result, &request);
    return result;
  }

  // The backend's counters with the look-ups the layer answered, as they
  // are at the call.
  const ConnectionStats& Stats() const override;
  bool Optimized() const override { return optimize_; }
  bool TransactionNeedsRedo() override;

 private:
  // Every statement of the caller: answered from the cache, held, or run.
  std::int64_t Perform(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result,
                       const WriteRequest* request);
  // The same without the cache: held when it may wait, else run after the
  // held rows it may read. A held row counts as the one row it changes.
  std::int64_t RunOrHold(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result,
                         const WriteRequest* request);
  bool AfterRefusal(std::string_view sql, const Params& params, const LookupCache::Shape* shape,
                    const WriteRequest* request, const DbError* error);
  const LookupCache::Shape* BeforeOwnInsert(std::string_view sql, const Params& params, const WriteRequest& request);
  enum class Ending { None, Begin, Commit, Rollback };
  Ending EndingOf(std::string_view sql, const Params& params) const;
  std::int64_t RunEnding(Ending ending, std::string_view sql, const Params& params);
  void Settle();
  bool Hold(std::string_view sql, const Params& params, ResultSet* result, const WriteRequest* request);

  // The look-up cache (OptimisingCache.cpp).
  const LookupCache::Shape& ShapeFor(std::string_view sql, const WriteRequest* request);
  bool Answered(const LookupCache::Shape& shape, std::string_view sql, const Params& params, std::size_t maxRows,
                ResultSet& result, const WriteRequest* request);
  const ResultSet* FromSnapshot(const LookupCache::Shape& shape, const Params& params);
  void AfterRun(const LookupCache::Shape* shape, std::string_view sql, const Params& params, std::size_t maxRows,
                const ResultSet* result, const WriteRequest* request);
  // Look-ups by key answered from one read of their scope (KeyedSnapshots).
  const ResultSet* FromKeyedRows(const LookupCache::Shape& shape, const Params& params, const WriteRequest& request);
  void ClearKept();
  bool AnsweredByOwnRows(const WriteRequest* request, const Params& params, ResultSet* result);
  // A look-up that asks of the transaction's own products and placements
  // (Request::Asks): answered from them where only they decide it.
  ResultSet ReadAsked(const Request& lookup, std::string_view sql, const Params& params, std::size_t maxRows);
  void NoteOwnRows(bool caching, const LookupCache::Shape* shape, const WriteRequest* request, const Params& params,
                   const ResultSet* result);

  // Held rows and failures.
  void SendHeld(std::vector<InsertBatches::Statement> statements);
  void NoteFailure(const DbError& error);
  void Spoil();
  void DropHeld();
  [[noreturn]] void RaiseSpoiled(std::string_view sql, bool commit) const;

  // Inserts that wait with an identity the backend draws ahead
  // (OptimisingIdentities.cpp).
  struct GivenIdentity {
    std::string sql;     // the insert with the identity as its first value
    std::string table;
    std::string column;  // the identity column, as the database reports it
  };
  bool HoldWithGivenIdentity(std::string_view sql, const Params& params, ResultSet& result,
                             const WriteRequest* request);
  const GivenIdentity* GivenIdentityFor(std::string_view sql, std::size_t parameters, const WriteRequest* request);
  // The insert of the request's row with its identity given, and in
  // `columns` its columns, the identity first; empty when it cannot be.
  std::string WithGivenIdentity(const WriteRequest& request, std::vector<std::string>& columns) const;
  void LearnTiedTables();

  // LayerAccess.
  std::int64_t RunInOrder(std::string_view sql, const Params& params, std::size_t maxRows,
                          ResultSet* result) override {
    return RunOrHold(sql, params, maxRows, result, nullptr);
  }
  void SendHeldNamedBy(std::string_view sql) override { SendHeld(held_.TakeNamedBy(sql)); }

  template <typename T>
  using ByText = std::unordered_map<std::string, T, StatementTextHash, std::equal_to<>>;

  std::unique_ptr<ConnectionBackend> backend_;
  const BackendTraits& traits_;
  bool optimize_;
  bool optimistic_;
  bool drawsIdentities_;
  bool spoiled_ = false;  // a refusal made the optimistic transaction unlike a guarded run
  // The dialect's transaction statements, known by their text.
  const std::string begin_, commit_, rollback_;
  InsertBatches held_;
  LookupCache cache_;
  KeyedSnapshots keyed_;
  OwnRows own_;  // the rows only the open transaction can have written
  OwnPlacements placements_;  // the products and placements it wrote
  ByText<LookupCache::Shape> shapes_;  // the look-up cache's view of each text
  // Numbers the texts for the look-up cache; never given twice, so that a
  // kept answer cannot be taken for that of a text seen later.
  std::uint64_t statementsNumbered_ = 0;
  ByText<std::optional<GivenIdentity>> givenIdentities_;  // insert text -> its form with the identity given
  std::uint64_t cachedLookups_ = 0;
  mutable ConnectionStats stats_;
};

}  // namespace zorvan::db
