// The snapshots of small tables: a table's rows read once, joined by the
// rows the run inserts, answer the look-ups of it that they decide.
#include <algorithm>

#include "db/CatalogTables.h"
#include "db/LookupCache.h"
#include "db/SqlName.h"

namespace zorvan::db {

const std::string& LookupCache::SnapshotTable(const Shape& shape) {
  // The function returns a reference, so the empty name has to outlive the call.
  static const std::string kNone;
  if (shape.kind != Shape::KeptSelect || shape.tables.size() != 1 || shape.columns.empty()) return kNone;
  return shape.tables.front();
}

// Clear leaves emptyAnswers_ alone, so columns learned once outlast the snapshots it drops.
bool LookupCache::KnowsAnswerColumns(const Shape& shape) const {
  return shape.statementNumber != 0 && emptyAnswers_.count(shape.statementNumber) != 0;
}

bool LookupCache::WantsSnapshot(const std::string& table) const {
  if (snapshots_.count(table) != 0) return false;
  const auto reads = snapshotReads_.find(table);
  // The count is not reset by Clear: a table whose snapshot keeps being dropped is read
  // kSnapshotReads times, then its look-ups go to the database.
  return reads == snapshotReads_.end() || reads->second < kSnapshotReads;
}

void LookupCache::StoreSnapshot(const std::string& table, const ResultSet& rows, bool complete) {
  ++snapshotReads_[table];
  Snapshot& snapshot = snapshots_[table];
  snapshot = Snapshot();
  snapshot.complete = complete;
  // The entry stays without rows: FindInSnapshot passes over it, WantsSnapshot takes it as
  // present, and the next insert into the table erases it.
  if (!complete) return;
  Rows read;
  for (const std::string& column : rows.columns) {
    // Shapes hold upper-case names and RowCannotMatch compares names exactly; a name in another
    // case would not be found, and no row could be ruled out by it.
    std::string upper = column;
    for (char& c : upper) c = UpperAscii(c);
    read.columns.push_back(std::move(upper));
  }
  read.rows = rows.rows;
  // An insert with the same columns joins this very block, so only this count tells the rows read
  // from the inserted ones.
  snapshot.rowsRead = read.rows.size();
  snapshot.blocks.push_back(std::move(read));
}

const ResultSet* LookupCache::FindInSnapshot(const Shape& shape, const Params& params) {
  const std::string& table = SnapshotTable(shape);
  if (table.empty() || shape.statementNumber == 0 || params.size() != shape.columns.size()) return nullptr;
  const auto snapshot = snapshots_.find(table);
  if (snapshot == snapshots_.end() || !snapshot->second.complete) return nullptr;
  const auto empty = emptyAnswers_.find(shape.statementNumber);
  if (empty == emptyAnswers_.end()) return nullptr;
  const TableTraits* traits = TraitsOfTable(table);
  const bool answersOwnRows = traits != nullptr && traits->newRowsWait;
  const Rows* matchedBlock = nullptr;
  const Params* matched = nullptr;
  const std::vector<Rows>& blocks = snapshot->second.blocks;
  // Counts down across the blocks: with 3 rows read, the first three visited are the database's
  // and the fourth is the run's own.
  std::size_t read = snapshot->second.rowsRead;
  for (const Rows& block : blocks) {
    for (const Params& row : block.rows) {
      const bool wasRead = read > 0;
      if (wasRead) --read;
      if (RowCannotMatch(shape.columns, params, block.columns, row)) continue;
      // The rows read are answered by the database.
      if (!answersOwnRows || wasRead || matched != nullptr ||
          !CertainlyMatches(shape.columns, params, block.columns, row))
        return nullptr;
      // The scan goes on, since a later row may match too: with 'AB' and then 'ab' inserted, a
      // look-up of 'AB' is left to the database.
      matchedBlock = &block;
      matched = &row;
    }
  }
  if (matched != nullptr) return AnswerFromRow(empty->second, *matchedBlock, *matched);
  // Every row was ruled out, or the table has none.
  return &empty->second;
}

// Every column looked up is given, not NULL, and holds the very text or
// integer asked for: whatever the collation, the database finds the row.
bool LookupCache::CertainlyMatches(const std::vector<std::string>& lookedUp, const Params& values,
                                   const std::vector<std::string>& given, const Params& row) {
  if (lookedUp.empty() || given.size() != row.size() || values.size() != lookedUp.size()) return false;
  for (std::size_t i = 0; i < lookedUp.size(); ++i) {
    const auto column = std::find(given.begin(), given.end(), lookedUp[i]);
    // The insert left this column to its default, which is not known here.
    if (column == given.end()) return false;
    const Value& inserted = row[static_cast<std::size_t>(column - given.begin())];
    const Value& looked = values[i];
    // NULL and floating-point values are never certain, and the number 5 against the text '5'
    // fails on the index.
    const bool plain = std::holds_alternative<std::int64_t>(looked) || std::holds_alternative<std::string>(looked);
    if (!plain || inserted.index() != looked.index() || inserted != looked) return false;
  }
  return true;
}

const ResultSet* LookupCache::AnswerFromRow(const ResultSet& empty, const Rows& block, const Params& row) {
  if (empty.columns.empty()) return nullptr;
  std::vector<Value> answer;
  answer.reserve(empty.columns.size());
  for (const std::string& column : empty.columns) {
    std::string upper = column;
    for (char& c : upper) c = UpperAscii(c);
    const auto given = std::find(block.columns.begin(), block.columns.end(), upper);
    if (given == block.columns.end()) return nullptr;
    answer.push_back(row[static_cast<std::size_t>(given - block.columns.begin())]);
  }
  // One member holds the answer, so the next answer made from a row overwrites what an earlier
  // pointer shows. The column names keep the database's spelling.
  rowAnswer_.columns = empty.columns;
  rowAnswer_.rows.assign(1, std::move(answer));
  return &rowAnswer_;
}

// A new row with its columns joins the snapshot; any other write leaves it
// unknown what the table holds.
void LookupCache::NoteSnapshotWrite(const Shape& shape, const Params& params) {
  const auto snapshot = snapshots_.find(shape.written);
  if (snapshot == snapshots_.end()) return;
  // Shapes carry columns for inserts only, so an update or delete arrives without them and drops
  // the snapshot.
  const bool newRow = !shape.columns.empty() && shape.columns.size() == params.size();
  if (!newRow || !snapshot->second.complete) {
    snapshots_.erase(snapshot);
    return;
  }
  std::vector<Rows>& blocks = snapshot->second.blocks;
  // Only the last block is extended, which keeps the rows read in front, as rowsRead requires.
  if (blocks.empty() || blocks.back().columns != shape.columns) blocks.push_back(Rows{shape.columns, {}});
  blocks.back().rows.push_back(params);
  // Past its size the snapshot costs more than the look-ups it saves.
  std::size_t rows = 0;
  for (const Rows& block : blocks) rows += block.rows.size();
  // Read and inserted rows count together: after 2000 read, 2000 inserts fit and the next one
  // drops the snapshot.
  if (rows > 2 * kSnapshotRows) snapshots_.erase(snapshot);
}

}  // namespace zorvan::db
