/*
 * Lets an insert that must report its identity be held back, by drawing the identity from the
 * table's sequence beforehand and giving it as a value. HoldWithGivenIdentity looks up the
 * rewritten insert by statement text, takes the next number for its table and holds the row.
 * Numbers are drawn in growing blocks, the following block on the sender's thread while the
 * current one is still being used. Until that draw's ticket has been waited for, its result set
 * belongs to the sender.
 */
#include "db/OdbcBackend.h"

#include <algorithm>

#include "db/SqlName.h"

namespace zorvan::db::odbc {

// False means that nothing was held and `result` is untouched, so the insert still has to be run
// as written.
bool OdbcConnection::HoldWithGivenIdentity(std::string_view sql, const Params& params, ResultSet& result,
                                           const WriteRequest* request) {
  const GivenIdentity* given = GivenIdentityFor(sql, params.size(), request);
  if (given == nullptr) return false;
  const std::optional<std::int64_t> identity = NextIdentity(*given);
  if (!identity) return false;
  Params row;
  row.reserve(params.size() + 1);
  // The identity goes first because the rewritten insert names the key column first.
  row.emplace_back(*identity);
  row.insert(row.end(), params.begin(), params.end());
  Hold(given->sql, row);
  result.columns = {given->column};
  result.rows = {{Value(*identity)}};
  return true;
}

// An empty text means the insert cannot be rewritten. Key "id" with columns "name" and "city"
// gives the column list "id", "name", "city".
std::string OdbcConnection::WithGivenIdentity(const WriteRequest& request) const {
  if (request.kind != WriteRequest::Kind::Insert || request.key.empty() || request.columns == nullptr ||
      request.columns->empty())
    return {};
  std::vector<std::string> columns;
  columns.reserve(request.columns->size() + 1);
  columns.emplace_back(request.key);
  for (const std::string& column : *request.columns) {
    // A caller that gives the identity itself gets it back as given.
    if (SameName(column, request.key)) return {};
    columns.push_back(column);
  }
  return dialect_->InsertReturningIdentity(request.table, columns, {});
}

// The refusals are cached too, as an empty optional, so a text is examined once. The first call's
// request and parameter count decide for that text. The pointer leads into the cache and is valid
// only until the cache is cleared at its limit.
const OdbcConnection::GivenIdentity* OdbcConnection::GivenIdentityFor(std::string_view sql, std::size_t parameters,
                                                                     const WriteRequest* request) {
  auto found = givenIdentities_.find(sql);
  if (found == givenIdentities_.end()) {
    if (givenIdentities_.size() >= kStatementCacheLimit) givenIdentities_.clear();
    std::optional<GivenIdentity> given;
    GivenIdentity candidate;
    if (request != nullptr) {
      candidate.sql = WithGivenIdentity(*request);
      candidate.table = request->table;
      candidate.column = request->key;
    } else {
      candidate.sql = InsertBatches::WithGivenIdentity(sql, candidate.table, candidate.column);
    }
    // One parameter more than the caller's, for the identity.
    if (!candidate.sql.empty() && held_.MayHold(candidate.sql, parameters + 1) &&
        InsertBatches::GivesIdentities(candidate.table)) {
      // Unquoted names are folded to lower case by the server.
      for (char& c : candidate.column) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      given = std::move(candidate);
    }
    found = givenIdentities_.emplace(std::string(sql), std::move(given)).first;
  }
  return found->second ? &*found->second : nullptr;
}

// Nothing is returned when the table has no usable sequence, or when a column other than the one
// first asked for is named.
std::optional<std::int64_t> OdbcConnection::NextIdentity(const GivenIdentity& given) {
  DrawnIdentities& drawn = drawnIdentities_[given.table];
  if (drawn.unavailable) return std::nullopt;
  if (drawn.sequence.empty()) {
    // A column the database always generates refuses a given value: its
    // rows are inserted as written.
    ResultSet sequence;
    Run("SELECT pg_get_serial_sequence(?, ?) WHERE NOT EXISTS (SELECT 1 FROM pg_attribute "
        "WHERE attrelid = CAST(? AS regclass) AND attname = ? AND attidentity = 'a')",
        {given.table, given.column, given.table, given.column}, 1, &sequence);
    // No row means an always generated column, a null means no sequence belongs to the column.
    // Either is remembered, so the table is not asked about again.
    if (sequence.rows.empty() || sequence.rows.front().empty() || IsNull(sequence.rows.front().front())) {
      drawn.unavailable = true;
      return std::nullopt;
    }
    drawn.sequence = AsText(sequence.rows.front().front());
    drawn.column = given.column;
  }
  if (given.column != drawn.column) return std::nullopt;
  if (drawn.next == drawn.values.size()) {
    if (drawn.ticket != 0) {
      // The ticket is zeroed before the wait: if the wait or Settle throws, the next call draws a
      // new block itself.
      sender_.WaitFor(std::exchange(drawn.ticket, 0));
      // A refusal before the draw, or of the draw itself, is raised here.
      Settle();
    } else {
      drawn.drawn = ResultSet();
      Run(kDrawIdentities, {drawn.sequence, drawn.block}, 0, &drawn.drawn);
      GrowBlock(drawn);
    }
    TakeDrawn(drawn);
  }
  // With 10 values, the next block is requested once 5 are given out, just before the sixth is
  // returned. A pending ticket prevents a second draw into the same result set.
  if (drawn.ticket == 0 && drawn.next >= drawn.values.size() / 2) {
    // Run by the sender after the rows handed over before: the values
    // follow those already given.
    drawn.drawn = ResultSet();
    // Copied into the task, so that GrowBlock can change the block size while the sender runs the
    // draw.
    const Params params{drawn.sequence, drawn.block};
    // The entry stays where it is: the map only grows, by a table's first draw.
    drawn.ticket = sender_.Submit([this, params, &drawn] { Send(kDrawIdentities, params, 0, &drawn.drawn); });
    GrowBlock(drawn);
  }
  return drawn.values[drawn.next++];
}

// Doubles the size of the next draw up to the rows of a batch: were that 100, a block of 64 would
// be followed by one of 100.
void OdbcConnection::GrowBlock(DrawnIdentities& drawn) {
  drawn.block = std::min<std::int64_t>(drawn.block * 2, static_cast<std::int64_t>(InsertBatches::kBatchRows));
}

// Replaces the used-up block, so it may run only after the draw has finished. Throwing on an empty
// draw ensures that NextIdentity has a value to return.
void OdbcConnection::TakeDrawn(DrawnIdentities& drawn) {
  drawn.values.clear();
  drawn.next = 0;
  for (const std::vector<Value>& row : drawn.drawn.rows)
    if (!row.empty())
      if (const auto* value = std::get_if<std::int64_t>(&row.front())) drawn.values.push_back(*value);
  drawn.drawn = ResultSet();
  if (drawn.values.empty())
    throw DbError(E_FAIL, "HY000", "the sequence gave no identities", std::string(kDrawIdentities));
  // Row order is not relied on: 12, 10, 11 are given out as 10, 11, 12.
  std::sort(drawn.values.begin(), drawn.values.end());
}

}  // namespace zorvan::db::odbc
