/*
 * Answers look-ups of one row by key from memory once enough of them have been asked. Find reads
 * every row of the look-up's scope in bulk, keeps them column by column with sorted indexes by key
 * hash and by identity, and builds its answer from those. NoteAnswer must first have recorded a
 * statement's column names, since Find answers no statement without them. AfterStatement carries
 * an update by identity into the kept rows where it can, and drops the snapshots that another
 * statement may have made stale. A null pointer from Find means that nothing can be said from
 * here.
 */
#include "db/KeyedSnapshots.h"

#include <algorithm>
#include <utility>

#include "base/Unicode.h"
#include "db/SqlName.h"

namespace zorvan::db {

namespace {

// The form of a key under which every key that some collation may take as
// equal to it is found: ASCII case and trailing blanks do not count.
std::string FoldedKey(std::string_view key) {
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  // "ab1 " and "AB1" both become "AB1"; blanks in front and characters beyond ASCII stay as they
  // are.
  std::string folded(key);
  for (char& c : folded) c = UpperAscii(c);
  return folded;
}

// Keys that fold alike hash alike, but different ones may collide, so Find compares the folded
// texts again.
std::uint64_t HashOfFolded(std::string_view key) { return std::hash<std::string>{}(FoldedKey(key)); }

const std::string* TextOf(const Value& value) { return std::get_if<std::string>(&value); }

bool IntegerOf(const Value& value, std::int64_t& number) {
  if (const auto* integer = std::get_if<std::int64_t>(&value)) {
    number = *integer;
    return true;
  }
  return false;
}

bool ReadsTable(const KeyedRead& keyed, std::string_view table) {
  for (const std::string& read : keyed.tables)
    if (SameName(read, table)) return true;
  return false;
}

}  // namespace

// Only the rows go. The counts of look-ups and reads stay, so a description that has used up its
// reads is not read again.
void KeyedSnapshots::Clear() {
  for (auto& [keyed, described] : snapshots_) described.snapshot = Snapshot();
}

// The NULL mark is asked first, because the word or number under it is only a filler or an older
// value.
Value KeyedSnapshots::Column::At(std::size_t row) const {
  if (nulls[row]) return Value();
  if (texts) return Value(words[row]);
  return Value(numbers[row]);
}

// A value of the other kind is refused and leaves the row as it was.
bool KeyedSnapshots::Column::Set(std::size_t row, const Value& value) {
  if (std::holds_alternative<std::monostate>(value)) {
    nulls[row] = true;
    return true;
  }
  if (const std::string* text = TextOf(value); text != nullptr && texts) {
    words[row] = *text;
  } else if (std::int64_t number = 0; !texts && IntegerOf(value, number)) {
    numbers[row] = number;
  } else {
    return false;
  }
  nulls[row] = false;
  return true;
}

// On false the filler row stays behind, so the caller has to discard the whole snapshot.
bool KeyedSnapshots::Column::Push(const Value& value) {
  nulls.push_back(false);
  if (texts)
    words.emplace_back();
  else
    numbers.push_back(0);
  return Set(nulls.size() - 1, value);
}

// The first page gives the columns; each column keeps the kind of its first
// value that is not NULL (the key a text, the identity a number).
bool KeyedSnapshots::StartColumns(const KeyedRead& keyed, Snapshot& snapshot, ResultSet& page) {
  snapshot.columns = std::move(page.columns);
  bool identityFound = false;
  // Column 0 is the key, so the search for the identity starts after it.
  for (std::size_t i = 1; i < snapshot.columns.size(); ++i)
    if (SameName(snapshot.columns[i], keyed.identity)) {
      snapshot.identityColumn = i;
      identityFound = true;
    }
  if (!identityFound) return false;
  snapshot.values.resize(snapshot.columns.size());
  snapshot.values[0].texts = true;
  for (std::size_t c = 1; c < snapshot.columns.size(); ++c)
    for (const Params& row : page.rows)
      if (row.size() > c && !std::holds_alternative<std::monostate>(row[c])) {
        // A first value that is neither text nor integer marks the column as numeric, and Push
        // then refuses the row.
        snapshot.values[c].texts = TextOf(row[c]) != nullptr;
        break;
      }
  return true;
}

// False leaves the rows added so far in place; ReadSnapshot then throws the snapshot away.
bool KeyedSnapshots::AddRows(Snapshot& snapshot, ResultSet& page) {
  for (Params& read : page.rows) {
    // Moved into a local so that each row's general form is freed as soon as its values are in the
    // columns.
    const Params row = std::move(read);
    const std::string* key = row.size() == snapshot.columns.size() ? TextOf(row[0]) : nullptr;
    std::int64_t identity = 0;
    if (key == nullptr || !IntegerOf(row[snapshot.identityColumn], identity)) return false;
    for (std::size_t c = 0; c < row.size(); ++c)
      if (!snapshot.values[c].Push(row[c])) return false;
    // Folding covers ASCII only, so with such a key present Find can no longer conclude that a key
    // is absent.
    if (!IsAscii(*key)) snapshot.anyKeyNotAscii = true;
    snapshot.byFoldedKey.emplace_back(HashOfFolded(*key), static_cast<std::uint32_t>(snapshot.rows));
    snapshot.byIdentity.emplace_back(identity, static_cast<std::uint32_t>(snapshot.rows));
    ++snapshot.rows;
  }
  return true;
}

bool KeyedSnapshots::ReadSnapshot(const KeyedRead& keyed, Described& described, const Params& scope,
                                  const ReadRows& read, bool pages) {
  // Counted before reading, so that failed reads use up the allowance too.
  ++described.reads;
  described.snapshot = Snapshot();
  Snapshot& snapshot = described.snapshot;
  // Read in pages by identity where the dialect limits the rows of an
  // answer, so that no more than a page of rows waits in its general form.
  // The first page has no lower bound: a bound below every identity would
  // have to fit the column's type.
  const std::string identity = keyed.table + "." + keyed.identity;
  const std::string order = " ORDER BY " + identity + " LIMIT " + std::to_string(kPageRows);
  const std::string firstPage = keyed.bulkSql + order;
  const std::string nextPage = keyed.bulkSql + " AND " + identity + " > ?" + order;
  Params params = scope;
  for (;;) {
    ResultSet page;
    // The number of parameters tells the pages apart: with scope {7} the first page runs with {7},
    // a later one with {7, 120} when 120 was the last identity read.
    const std::string& sql = !pages ? keyed.bulkSql : params.size() == scope.size() ? firstPage : nextPage;
    // Without pages one row more than may be kept is asked for, so that too large a scope is
    // noticed below instead of passing for complete.
    if (!read(sql, params, pages ? kPageRows : kMaxRows + 1, page)) return false;
    if (snapshot.columns.empty() && !StartColumns(keyed, snapshot, page)) return false;
    const std::size_t pageRows = page.rows.size();
    if (snapshot.rows + pageRows > kMaxRows || !AddRows(snapshot, page)) {
      snapshot = Snapshot();
      return false;
    }
    // A short page is the last one. A full page always leads to another read, which may come back
    // empty.
    if (!pages || pageRows < kPageRows) break;
    if (params.size() == scope.size()) params.emplace_back();
    // Pages are ordered by identity, so the last row holds the highest one so far.
    params.back() = snapshot.values[snapshot.identityColumn].At(snapshot.rows - 1);
  }
  // Both indexes are searched with lower_bound and must be sorted before the snapshot becomes
  // valid.
  std::sort(snapshot.byFoldedKey.begin(), snapshot.byFoldedKey.end());
  std::sort(snapshot.byIdentity.begin(), snapshot.byIdentity.end());
  snapshot.scope = scope;
  snapshot.valid = true;
  return true;
}

// Maps each answer column to its place in the bulk: NAME, PRICE over CODE, ID, NAME, PRICE gives
// 2, 3. A failed match is kept as well, so it is not tried again.
const KeyedSnapshots::AnswerShape* KeyedSnapshots::ShapeOfAnswer(std::uint64_t statementNumber,
                                                                 const Snapshot& snapshot) {
  auto shaped = answerShapes_.find(statementNumber);
  if (shaped != answerShapes_.end()) return shaped->second.known ? &shaped->second : nullptr;
  auto columns = answerColumns_.find(statementNumber);
  if (columns == answerColumns_.end()) return nullptr;
  AnswerShape shape;
  shape.empty.columns = columns->second.columns;
  shape.known = !shape.empty.columns.empty();
  for (const std::string& column : shape.empty.columns) {
    std::size_t found = snapshot.columns.size();
    for (std::size_t i = 0; i < snapshot.columns.size(); ++i)
      if (SameName(snapshot.columns[i], column)) found = i;
    if (found == snapshot.columns.size()) shape.known = false;
    shape.fromBulk.push_back(found);
  }
  const AnswerShape& kept = answerShapes_.emplace(statementNumber, std::move(shape)).first->second;
  return kept.known ? &kept : nullptr;
}

// The result points into answer_ and lasts until the next Find. An answer without rows means the
// key is absent, unlike a null pointer.
const ResultSet* KeyedSnapshots::Find(const KeyedRead& keyed, std::uint64_t statementNumber, const Params& params,
                                      const ReadRows& read, bool pages) {
  if (params.empty() || statementNumber == 0) return nullptr;
  const std::string* key = TextOf(params[0]);
  if (key == nullptr || !IsAscii(*key)) return nullptr;
  if (answerColumns_.find(statementNumber) == answerColumns_.end()) return nullptr;
  // Snapshots are found by the address of the description, which AfterStatement follows later, so
  // it must outlive this object.
  Described& described = snapshots_[&keyed];
  ++described.lookups;
  const Params scope(params.begin() + 1, params.end());
  Snapshot& snapshot = described.snapshot;
  // One scope is kept per description; another scope replaces it and costs one of the kReads
  // reads.
  if (!snapshot.valid || snapshot.scope != scope) {
    if (described.lookups < kLookupsBeforeRead || described.reads >= kReads) return nullptr;
    if (!ReadSnapshot(keyed, described, scope, read, pages)) {
      // A scope too large or a read that failed: looked up row by row.
      described.reads = kReads;
      return nullptr;
    }
  }
  const AnswerShape* shape = ShapeOfAnswer(statementNumber, snapshot);
  if (shape == nullptr) return nullptr;
  answer_ = shape->empty;
  // The rows whose keys some collation may take as equal to the key.
  const std::string folded = FoldedKey(*key);
  const std::uint64_t hash = HashOfFolded(*key);
  std::size_t candidates = 0, found = 0;
  // Row 0 in the searched pair makes the search stop at the first entry with this hash.
  for (auto at = std::lower_bound(snapshot.byFoldedKey.begin(), snapshot.byFoldedKey.end(),
                                  std::make_pair(hash, std::uint32_t{0}));
       at != snapshot.byFoldedKey.end() && at->first == hash; ++at)
    if (FoldedKey(snapshot.values[0].words[at->second]) == folded) {
      ++candidates;
      found = at->second;
    }
  if (candidates == 0) return snapshot.anyKeyNotAscii ? nullptr : &answer_;
  // Only a single, exactly equal key is answered. For "ab1" against a stored "AB1", or against
  // both, the outcome depends on the collation, so it is left to the database.
  if (candidates != 1 || snapshot.values[0].nulls[found] || snapshot.values[0].words[found] != *key) return nullptr;
  Params& answered = answer_.rows.emplace_back();
  answered.reserve(shape->fromBulk.size());
  for (std::size_t column : shape->fromBulk) answered.push_back(snapshot.values[column].At(found));
  return &answer_;
}

void KeyedSnapshots::NoteAnswer(const KeyedRead&, std::uint64_t statementNumber, const ResultSet& result) {
  if (statementNumber == 0 || result.columns.empty()) return;
  if (answerColumns_.find(statementNumber) != answerColumns_.end()) return;
  ResultSet columns;
  columns.columns = result.columns;
  answerColumns_.emplace(statementNumber, std::move(columns));
}

// The parameters are one value per column, then the identity. False may come after some columns
// were already set, so the caller must drop the snapshot.
bool KeyedSnapshots::KeepsAfterUpdate(const KeyedRead& keyed, Snapshot& snapshot,
                                      const std::vector<std::string>& columns, const Params& params) {
  std::int64_t identity = 0;
  if (params.size() != columns.size() + 1 || !IntegerOf(params.back(), identity)) return false;
  const auto at = std::lower_bound(snapshot.byIdentity.begin(), snapshot.byIdentity.end(),
                                   std::make_pair(identity, std::uint32_t{0}));
  const bool held = at != snapshot.byIdentity.end() && at->first == identity;
  const std::size_t row = held ? at->second : 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string& column = columns[i];
    if (SameName(column, keyed.keyColumn)) {
      // A row not held could enter the scope through its new key, and a changed key would leave
      // byFoldedKey stale; only writing the same key again is harmless.
      if (!held || snapshot.values[0].At(row) != params[i]) return false;
      continue;
    }
    bool compared = false;
    for (const auto& [scopeColumn, place] : keyed.scopeColumns) {
      if (!SameName(scopeColumn, column)) continue;
      compared = true;
      // The scope's values are the look-up's from its second on.
      if (!held || place == 0 || place - 1 >= snapshot.scope.size() || snapshot.scope[place - 1] != params[i])
        return false;
    }
    // A row outside the snapshot stays outside when neither its key nor a scope column is written.
    if (compared || !held) continue;
    for (std::size_t c = 1; c < snapshot.columns.size(); ++c)
      if (SameName(snapshot.columns[c], column))
        if (c == snapshot.identityColumn || !snapshot.values[c].Set(row, params[i])) return false;
  }
  return true;
}

// A write whose table is unknown, or a statement that is neither a select nor a write, drops every
// valid snapshot.
void KeyedSnapshots::AfterStatement(const LookupCache::Shape& shape, const Request* request, const Params& params) {
  if (shape.kind == LookupCache::Shape::KeptSelect || shape.kind == LookupCache::Shape::OtherSelect) return;
  for (auto& [keyed, described] : snapshots_) {
    Snapshot& snapshot = described.snapshot;
    if (!snapshot.valid) continue;
    if (shape.kind == LookupCache::Shape::Write && !shape.written.empty() && !ReadsTable(*keyed, shape.written))
      continue;
    const bool keyedUpdate = shape.kind == LookupCache::Shape::Write && request != nullptr &&
                             request->kind == Request::Kind::Update && request->columns != nullptr &&
                             SameName(shape.written, keyed->table) && SameName(request->key, keyed->identity);
    if (keyedUpdate && KeepsAfterUpdate(*keyed, snapshot, *request->columns, params)) continue;
    snapshot = Snapshot();
  }
}

}  // namespace zorvan::db
