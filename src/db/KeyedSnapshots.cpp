#include "db/KeyedSnapshots.h"

#include <utility>

#include "base/Unicode.h"
#include "db/SqlName.h"

namespace zorvan::db {

namespace {

// The form of a key under which every key that some collation may take as
// equal to it is found: ASCII case and trailing blanks do not count.
std::string FoldedKey(std::string_view key) {
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  std::string folded(key);
  for (char& c : folded) c = UpperAscii(c);
  return folded;
}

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

void KeyedSnapshots::Clear() {
  for (auto& [keyed, described] : snapshots_) described.snapshot = Snapshot();
}

bool KeyedSnapshots::ReadSnapshot(const KeyedRead& keyed, Described& described, const Params& scope,
                                  const ReadRows& read) {
  ++described.reads;
  described.snapshot = Snapshot();
  ResultSet rows;
  if (!read(keyed.bulkSql, scope, kMaxRows + 1, rows) || rows.rows.size() > kMaxRows || rows.columns.empty())
    return false;
  Snapshot& snapshot = described.snapshot;
  snapshot.columns = std::move(rows.columns);
  bool identityFound = false;
  for (std::size_t i = 1; i < snapshot.columns.size(); ++i)
    if (SameName(snapshot.columns[i], keyed.identity)) {
      snapshot.identityColumn = i;
      identityFound = true;
    }
  if (!identityFound) return false;
  snapshot.rows = std::move(rows.rows);
  snapshot.byFoldedKey.reserve(snapshot.rows.size());
  snapshot.byIdentity.reserve(snapshot.rows.size());
  for (std::size_t i = 0; i < snapshot.rows.size(); ++i) {
    const Params& row = snapshot.rows[i];
    const std::string* key = row.size() == snapshot.columns.size() ? TextOf(row[0]) : nullptr;
    std::int64_t identity = 0;
    if (key == nullptr || !IntegerOf(row[snapshot.identityColumn], identity)) {
      snapshot = Snapshot();
      return false;
    }
    if (!IsAscii(*key)) snapshot.anyKeyNotAscii = true;
    snapshot.byFoldedKey[FoldedKey(*key)].push_back(static_cast<std::uint32_t>(i));
    snapshot.byIdentity.emplace(identity, static_cast<std::uint32_t>(i));
  }
  snapshot.scope = scope;
  snapshot.valid = true;
  return true;
}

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

const ResultSet* KeyedSnapshots::Find(const KeyedRead& keyed, std::uint64_t statementNumber, const Params& params,
                                      const ReadRows& read) {
  if (params.empty() || statementNumber == 0) return nullptr;
  const std::string* key = TextOf(params[0]);
  if (key == nullptr || !IsAscii(*key)) return nullptr;
  if (answerColumns_.find(statementNumber) == answerColumns_.end()) return nullptr;
  Described& described = snapshots_[&keyed];
  ++described.lookups;
  const Params scope(params.begin() + 1, params.end());
  Snapshot& snapshot = described.snapshot;
  if (!snapshot.valid || snapshot.scope != scope) {
    if (described.lookups < kLookupsBeforeRead || described.reads >= kReads) return nullptr;
    if (!ReadSnapshot(keyed, described, scope, read)) {
      // A scope too large or a read that failed: looked up row by row.
      described.reads = kReads;
      return nullptr;
    }
  }
  const AnswerShape* shape = ShapeOfAnswer(statementNumber, snapshot);
  if (shape == nullptr) return nullptr;
  answer_ = shape->empty;
  const auto bucket = snapshot.byFoldedKey.find(FoldedKey(*key));
  if (bucket == snapshot.byFoldedKey.end()) return snapshot.anyKeyNotAscii ? nullptr : &answer_;
  if (bucket->second.size() != 1) return nullptr;
  const Params& row = snapshot.rows[bucket->second.front()];
  const std::string* stored = TextOf(row[0]);
  if (stored == nullptr || *stored != *key) return nullptr;
  Params& answered = answer_.rows.emplace_back();
  answered.reserve(shape->fromBulk.size());
  for (std::size_t column : shape->fromBulk) answered.push_back(row[column]);
  return &answer_;
}

void KeyedSnapshots::NoteAnswer(const KeyedRead&, std::uint64_t statementNumber, const ResultSet& result) {
  if (statementNumber == 0 || result.columns.empty()) return;
  if (answerColumns_.find(statementNumber) != answerColumns_.end()) return;
  ResultSet columns;
  columns.columns = result.columns;
  answerColumns_.emplace(statementNumber, std::move(columns));
}

bool KeyedSnapshots::KeepsAfterUpdate(const KeyedRead& keyed, Snapshot& snapshot,
                                      const std::vector<std::string>& columns, const Params& params) {
  std::int64_t identity = 0;
  if (params.size() != columns.size() + 1 || !IntegerOf(params.back(), identity)) return false;
  const auto found = snapshot.byIdentity.find(identity);
  Params* row = found != snapshot.byIdentity.end() ? &snapshot.rows[found->second] : nullptr;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string& column = columns[i];
    if (SameName(column, keyed.keyColumn)) {
      if (row == nullptr || (*row)[0] != params[i]) return false;
      continue;
    }
    bool compared = false;
    for (const auto& [scopeColumn, place] : keyed.scopeColumns) {
      if (!SameName(scopeColumn, column)) continue;
      compared = true;
      // The scope's values are the look-up's from its second on.
      if (row == nullptr || place == 0 || place - 1 >= snapshot.scope.size() ||
          snapshot.scope[place - 1] != params[i])
        return false;
    }
    if (compared || row == nullptr) continue;
    for (std::size_t c = 1; c < snapshot.columns.size(); ++c)
      if (SameName(snapshot.columns[c], column)) {
        if (c == snapshot.identityColumn) return false;
        (*row)[c] = params[i];
      }
  }
  return true;
}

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
