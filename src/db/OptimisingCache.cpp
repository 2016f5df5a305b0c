#include "db/OptimisingConnection.h"

#include <utility>

#include "db/TypedStatements.h"

namespace zorvan::db {

namespace {
// Statement texts whose shapes are kept at most; the writers' texts are a
// fixed set, should texts ever vary with the data the map must not grow
// with the document.
constexpr std::size_t kShapeLimit = 1000;
}  // namespace

const LookupCache::Shape& OptimisingConnection::ShapeFor(std::string_view sql, const WriteRequest* request) {
  auto found = shapes_.find(sql);
  if (found != shapes_.end()) return found->second;
  // Numbers are never given again, also after the map starts afresh: an
  // answer kept under a number is never taken for that of another text.
  if (shapes_.size() >= kShapeLimit) shapes_.clear();
  LookupCache::Shape shape = request ? LookupCache::ShapeOfWrite(*request) : LookupCache::ShapeOfText(sql);
  shape.statementNumber = ++statementsNumbered_;
  return shapes_.emplace(std::string(sql), std::move(shape)).first->second;
}

bool OptimisingConnection::AnsweredByOwnRows(const WriteRequest* request, const Params& params, ResultSet* result) {
  if (request == nullptr || result == nullptr || request->kind != Request::Kind::Lookup) return false;
  // The answer's columns are named as the look-up names them (ResultSet
  // finds them by name in either case).
  return own_.Answer(*request, params, *result);
}

ResultSet OptimisingConnection::ReadAsked(const Request& lookup, std::string_view sql, const Params& params,
                                          std::size_t maxRows) {
  ResultSet result;
  // A statement the backend takes over (a lost transaction's) is its own.
  if (optimize_ && backend_->InTransaction() && !backend_->Intercepts(sql, params) &&
      placements_.Answer(lookup, params, result))
    return result;
  Perform(sql, params, maxRows, &result, &lookup);
  return result;
}

// Only writes inside the run's transaction are noted; its end forgets them.
void OptimisingConnection::NoteOwnRows(bool caching, const LookupCache::Shape* shape, const WriteRequest* request,
                                       const Params& params, const ResultSet* result) {
  if (!caching || shape == nullptr || !backend_->InTransaction()) {
    own_.Reset();
    placements_.Reset();
    return;
  }
  switch (shape->kind) {
    case LookupCache::Shape::KeptSelect:
    case LookupCache::Shape::OtherSelect:
      if (request != nullptr && result != nullptr) placements_.AfterLookup(*request, params, *result);
      return;
    case LookupCache::Shape::Other:
      own_.AfterOtherWrite({});
      placements_.AfterUnknownStatement();
      return;
    case LookupCache::Shape::Write: break;
  }
  const TableTraits* table = shape->writtenTraits;
  placements_.AfterWrite(request, table, params, result);
  // Most writes are of tables whose rows belong to no other and own none.
  if (table != nullptr && table->owner.empty() && !table->ownsRows) return;
  if (request != nullptr)
    own_.AfterWrite(*request, table, params, result, shape->statementNumber);
  else
    own_.AfterOtherWrite(shape->written);
}

bool OptimisingConnection::Answered(const LookupCache::Shape& shape, std::string_view sql, const Params& params,
                                    std::size_t maxRows, ResultSet& result, const WriteRequest* request) {
  const ResultSet* kept = cache_.Find(shape, sql, params, maxRows);
  if (kept == nullptr && traits_.lookUpsCostRoundTrips) {
    kept = FromSnapshot(shape, params);
    // A row of the run's own found there is kept like the database's answer.
    if (kept != nullptr && !kept->empty()) cache_.Store(shape, sql, params, maxRows, *kept);
  }
  if (kept == nullptr && traits_.lookUpsCostRoundTrips && request != nullptr && request->keyed != nullptr)
    kept = FromKeyedRows(shape, params, *request);
  if (kept == nullptr) return false;
  result = *kept;
  ++cachedLookups_;
  if (request != nullptr) placements_.AfterLookup(*request, params, result);
  return true;
}

// A look-up that finds nothing (a new manufacturer, unit or property, say)
// would cost a round trip each time; a small table's rows are read once
// instead, from the second look-up of a text on, and answer the look-ups
// that none of them can match (see LookupCache).
const ResultSet* OptimisingConnection::FromSnapshot(const LookupCache::Shape& shape, const Params& params) {
  const std::string& table = LookupCache::SnapshotTable(shape);
  if (table.empty() || !cache_.KnowsAnswerColumns(shape)) return nullptr;
  if (cache_.WantsSnapshot(table)) {
    // The name is one of the kept tables', a plain identifier; the read is
    // described as a look-up of that table alone.
    const LookupOf snapshotRead({std::string_view(table)});
    ResultSet rows;
    bool read = true;
    try {
      RunOrHold("SELECT * FROM " + table, {}, LookupCache::kSnapshotRows + 1, &rows, &snapshotRead.request());
    } catch (const DbError&) {
      // A look-up of the table is answered by the database, as without the
      // snapshot; a refusal in an optimistic transaction has spoiled it.
      read = false;
    }
    cache_.StoreSnapshot(table, rows, read && rows.rows.size() <= LookupCache::kSnapshotRows);
  }
  return cache_.FindInSnapshot(shape, params);
}

// Outside the run's transaction nothing is kept; inside it an answer is
// kept, and a write drops the answers it may change.
void OptimisingConnection::AfterRun(const LookupCache::Shape* shape, std::string_view sql, const Params& params,
                                    std::size_t maxRows, const ResultSet* result, const WriteRequest* request) {
  if (!shape || !backend_->InTransaction()) {
    ClearKept();
    return;
  }
  if (result)
    cache_.Store(*shape, sql, params, maxRows, *result);
  else
    cache_.AfterStatement(*shape, params);
  if (result && request && request->keyed) keyed_.NoteAnswer(*request->keyed, shape->statementNumber, *result);
  keyed_.AfterStatement(*shape, request, params);
}

// Products looked up by number one after another (an update of every
// article) cost a round trip each; the rows of the whole scope are read once
// instead and answer them while the run's writes keep them true. Where a
// look-up costs no round trip (SQLite) it is as fast as the kept rows, which
// would only take memory.
const ResultSet* OptimisingConnection::FromKeyedRows(const LookupCache::Shape& shape, const Params& params,
                                                     const WriteRequest& request) {
  // The read of the scope reads the tables of the look-up.
  return keyed_.Find(
      *request.keyed, shape.statementNumber, params,
      [this, &request](std::string_view sql, const Params& scope, std::size_t maxRows, ResultSet& rows) {
        try {
          RunOrHold(sql, scope, maxRows, &rows, &request);
          return true;
        } catch (const DbError&) {
          // Answered by the database row by row, as without
          // the read; a refusal in an optimistic transaction
          // has spoiled it.
          return false;
        }
      },
      Dialect().Kind() != DialectKind::SqlServer);
}

void OptimisingConnection::ClearKept() {
  cache_.Clear();
  keyed_.Clear();
}

}  // namespace zorvan::db
