#include "db/OptimisingConnection.h"

#include <utility>

namespace zorvan::db {

OptimisingConnection::OptimisingConnection(std::unique_ptr<ConnectionBackend> backend, bool optimize,
                                           bool optimistic)
    : backend_(std::move(backend)),
      traits_(backend_->Traits()),
      optimize_(optimize),
      optimistic_(optimize && optimistic),
      drawsIdentities_(optimistic_ && backend_->DrawsIdentities()),
      begin_(backend_->Dialect().BeginTransaction()),
      commit_(backend_->Dialect().CommitTransaction()),
      rollback_(backend_->Dialect().RollbackTransaction()),
      held_(drawsIdentities_ ? InsertBatches::GivenIdentities::Held : InsertBatches::GivenIdentities::NotHeld,
            backend_->SendsRowsWhole() ? InsertBatches::RowsSent::Whole : InsertBatches::RowsSent::InStatements,
            backend_->StatementsHeld()),
      placements_(*this) {}

OptimisingConnection::~OptimisingConnection() { Close(); }

void OptimisingConnection::Close() {
  held_.Drop();
  ClearKept();
  backend_->Close();
}

const ConnectionStats& OptimisingConnection::Stats() const {
  stats_ = backend_->Stats();
  stats_.cachedLookups = cachedLookups_;
  return stats_;
}

bool OptimisingConnection::TransactionNeedsRedo() {
  if (!optimistic_ || backend_->Lost()) return false;
  if (!spoiled_ && backend_->Unguarded()) {
    // Every held row goes out now, so that a refusal among them is known
    // before the commit.
    try {
      SendHeld(held_.TakeAll());
      Settle();
    } catch (const DbError&) {
      // Spoiled: the caller redoes the run; lost: the commit reports it.
    }
  }
  return spoiled_ && !backend_->Lost();
}

std::int64_t OptimisingConnection::Perform(std::string_view sql, const Params& params, std::size_t maxRows,
                                           ResultSet* result, const WriteRequest* request) {
  if (backend_->Intercepts(sql, params)) return 0;
  const bool caching = optimize_ && backend_->InTransaction();
  if (caching && AnsweredByOwnRows(request, params, result)) return 0;
  // The shape of the text, with a number that stands for it in the keys of
  // the kept answers.
  const LookupCache::Shape* shape = caching ? &ShapeFor(sql, request) : nullptr;
  if (shape && request && placements_.WatchesInsert(shape->writtenTraits, *request))
    shape = BeforeOwnInsert(sql, params, *request);
  if (shape && result && Answered(*shape, sql, params, maxRows, *result, request)) return 0;
  backend_->BeforeStatement(sql, request, caching, *this);
  const bool unguarded = backend_->Unguarded();
  std::int64_t changed = 0;
  try {
    changed = RunOrHold(sql, params, maxRows, result, request);
  } catch (const DbError& error) {
    if (AfterRefusal(sql, params, shape, request, &error)) return 0;
    throw;
  } catch (...) {
    AfterRefusal(sql, params, shape, request, nullptr);
    throw;
  }
  backend_->AfterStatement(sql, request, params, caching);
  if (unguarded && !backend_->Unguarded()) {
    // The transaction ended: nothing of it waits any more.
    held_.Drop();
    spoiled_ = false;
  }
  AfterRun(shape, sql, params, maxRows, result, request);
  NoteOwnRows(caching, shape, request, params, result);
  return changed;
}

// Whether the backend took the refusal of a statement over (`error`: nullptr
// for another exception); the kept answers and the record of the
// transaction's own placements follow it.
bool OptimisingConnection::AfterRefusal(std::string_view sql, const Params& params, const LookupCache::Shape* shape,
                                        const WriteRequest* request, const DbError* error) {
  ClearKept();
  if (shape) placements_.AfterFailure(request, shape->writtenTraits);
  if (error != nullptr && backend_->NoteIfLost(*error)) DropHeld();
  return backend_->AfterFailure(sql, params, error) && error != nullptr;
}

// The first product of the transaction starts the record of its products
// with a query; the shapes are found again, as that may have started them
// afresh.
const LookupCache::Shape* OptimisingConnection::BeforeOwnInsert(std::string_view sql, const Params& params,
                                                                const WriteRequest& request) {
  placements_.BeforeInsert(request, params);
  return &ShapeFor(sql, &request);
}

OptimisingConnection::Ending OptimisingConnection::EndingOf(std::string_view sql, const Params& params) const {
  if (!params.empty()) return Ending::None;
  if (sql == begin_) return Ending::Begin;
  if (sql == commit_) return Ending::Commit;
  if (sql == rollback_) return Ending::Rollback;
  return Ending::None;
}

std::int64_t OptimisingConnection::RunOrHold(std::string_view sql, const Params& params, std::size_t maxRows,
                                             ResultSet* result, const WriteRequest* request) {
  if (const Ending ending = EndingOf(sql, params); ending != Ending::None) return RunEnding(ending, sql, params);
  if (!backend_->Unguarded()) return backend_->Run(sql, params, maxRows, result, request);
  if (spoiled_) RaiseSpoiled(sql, false);
  if (Hold(sql, params, result, request)) return 1;
  // The held rows of every table the statement names go out before it.
  SendHeld(held_.TakeNamedBy(sql, request));
  const bool rowsHeld = !held_.Empty();
  try {
    return backend_->Run(sql, params, maxRows, result, request);
  } catch (const DbError& error) {
    if (traits_.refusalAbortsTransaction || rowsHeld) NoteFailure(error);
    throw;
  }
}

std::int64_t OptimisingConnection::RunEnding(Ending ending, std::string_view sql, const Params& params) {
  if (ending == Ending::Begin && optimistic_) {
    spoiled_ = false;
    DropHeld();
    // Outside the transaction, where a refused look-up changes nothing.
    if (drawsIdentities_) LearnTiedTables();
  } else if (ending != Ending::Begin && backend_->Unguarded()) {
    if (spoiled_ && ending == Ending::Commit) RaiseSpoiled(sql, true);
    if (ending == Ending::Commit) {
      // The held rows belong to the transaction; a refused one leaves
      // nothing to commit.
      SendHeld(held_.TakeAll());
      Settle();
    }
    // A rollback takes whatever is still on its way with it.
    held_.Drop();
    backend_->DiscardSent();
    spoiled_ = false;
  }
  return backend_->Run(sql, params, 0, nullptr, nullptr);
}

bool OptimisingConnection::Hold(std::string_view sql, const Params& params, ResultSet* result,
                                const WriteRequest* request) {
  std::vector<InsertBatches::Statement> before, full;
  if (held_.MayHold(sql, params.size(), request)) {
    held_.Hold(sql, params, before, full);
  } else if (drawsIdentities_ && result != nullptr && HoldWithGivenIdentity(sql, params, *result, request)) {
    return true;
  } else if (request == nullptr || !held_.HoldDelete(*request, params, before, full)) {
    // The change of a row that waits: it changes that one row, and answers
    // no rows.
    if (!drawsIdentities_) return false;
    if (!held_.HoldUpdate(sql, params, full, request) &&
        (request == nullptr || !held_.HoldRowChange(sql, *request, params, before, full)))
      return false;
    if (result != nullptr) *result = ResultSet();
  }
  SendHeld(std::move(before));
  SendHeld(std::move(full));
  return true;
}

// Held rows go to the backend in the order they must reach the database; a
// refusal among them, whenever it becomes known, spoils the transaction.
void OptimisingConnection::SendHeld(std::vector<InsertBatches::Statement> statements) {
  for (InsertBatches::Statement& statement : statements) {
    try {
      backend_->SendHeld(std::move(statement));
    } catch (const DbError& error) {
      NoteFailure(error);
      throw;
    }
  }
}

void OptimisingConnection::Settle() {
  try {
    backend_->Settle();
  } catch (const DbError& error) {
    NoteFailure(error);
    throw;
  }
}

// A refusal spoils the optimistic transaction; a lost connection does not:
// a guarded run would lose it just the same, and the backend ends the run
// with it.
void OptimisingConnection::NoteFailure(const DbError& error) {
  if (backend_->NoteIfLost(error)) {
    DropHeld();
    return;
  }
  Spoil();
}

// Every later statement is refused without reaching the database, until
// the transaction is rolled back; the held rows go with it.
void OptimisingConnection::Spoil() {
  spoiled_ = true;
  DropHeld();
}

void OptimisingConnection::DropHeld() {
  held_.Drop();
  backend_->DiscardSent();
  ClearKept();
}

void OptimisingConnection::RaiseSpoiled(std::string_view sql, bool commit) const {
  const std::string_view text =
      commit && !traits_.spoiledCommitText.empty() ? traits_.spoiledCommitText : traits_.spoiledText;
  throw DbError(E_FAIL, std::string(traits_.spoiledState), std::string(text), std::string(sql));
}

}  // namespace zorvan::db
