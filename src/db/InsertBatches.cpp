#include "db/InsertBatches.h"

#include <utility>
#include <variant>

#include "db/LookupCache.h"
#include "db/SqlName.h"

namespace zorvan::db {
namespace {

bool IsWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Position of `word` (upper case) as a whole word in `text`, from `from`;
// npos when absent.
std::size_t FindWord(std::string_view text, std::string_view word, std::size_t from = 0) {
  if (word.empty() || text.size() < word.size()) return std::string_view::npos;
  for (std::size_t at = from; at + word.size() <= text.size(); ++at) {
    if (UpperAscii(text[at]) != word.front()) continue;
    std::size_t i = 1;
    while (i < word.size() && UpperAscii(text[at + i]) == word[i]) ++i;
    if (i < word.size()) continue;
    const bool startsWord = at == 0 || !IsWordCharacter(text[at - 1]);
    const bool endsWord = at + word.size() == text.size() || !IsWordCharacter(text[at + word.size()]);
    if (startsWord && endsWord) return at;
  }
  return std::string_view::npos;
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  return at;
}

// The length of the text up to the VALUES tuple of a single-row
// "INSERT INTO <name> (...) VALUES (...)" and the name; 0 when the text is
// not one (a RETURNING clause, a second statement, quotes or an unbalanced
// tuple all make it something else).
std::size_t TupleStart(std::string_view sql, std::string& table) {
  std::size_t at = SkipBlanks(sql, 0);
  if (FindWord(sql, "INSERT", at) != at) return 0;
  at = SkipBlanks(sql, at + 6);
  if (FindWord(sql, "INTO", at) != at) return 0;
  at = SkipBlanks(sql, at + 4);
  std::size_t nameEnd = at;
  while (nameEnd < sql.size() && IsWordCharacter(sql[nameEnd])) ++nameEnd;
  if (nameEnd == at) return 0;
  table.clear();
  for (std::size_t i = at; i < nameEnd; ++i) table += UpperAscii(sql[i]);
  if (sql.find_first_of("'\";") != std::string_view::npos) return 0;
  if (FindWord(sql, "RETURNING") != std::string_view::npos || FindWord(sql, "SELECT") != std::string_view::npos)
    return 0;
  const std::size_t values = FindWord(sql, "VALUES", nameEnd);
  if (values == std::string_view::npos) return 0;
  const std::size_t open = SkipBlanks(sql, values + 6);
  if (open >= sql.size() || sql[open] != '(') return 0;
  int depth = 0;
  std::size_t close = std::string_view::npos;
  for (std::size_t i = open; i < sql.size(); ++i) {
    if (sql[i] == '(') ++depth;
    if (sql[i] == ')' && --depth == 0) {
      close = i;
      break;
    }
  }
  if (close == std::string_view::npos || SkipBlanks(sql, close + 1) != sql.size()) return 0;
  return open;
}

// Calls piece(first, size) for `rows` rows in statements of a power of two
// rows each, the largest that fits (at most `full`) first.
template <typename Piece>
void InPowerOfTwoPieces(std::size_t rows, std::size_t full, Piece piece) {
  for (std::size_t next = 0; next < rows;) {
    std::size_t size = full;
    while (size > rows - next) size /= 2;
    piece(next, size);
    next += size;
  }
}

// Splits off a trailing "RETURNING <name>": `insert` the text before it
// without trailing blanks, `name` the returned column (empty without the
// clause). False when the text has a RETURNING clause of another form.
bool SplitReturning(std::string_view sql, std::string_view& insert, std::string_view& name) {
  insert = sql;
  name = {};
  const std::size_t returning = FindWord(sql, "RETURNING");
  if (returning != std::string_view::npos) {
    const std::size_t at = SkipBlanks(sql, returning + 9);
    std::size_t end = at;
    while (end < sql.size() && IsWordCharacter(sql[end])) ++end;
    if (end == at || SkipBlanks(sql, end) != sql.size()) return false;
    name = sql.substr(at, end - at);
    insert = sql.substr(0, returning);
  }
  while (!insert.empty() && (insert.back() == ' ' || insert.back() == '\n' || insert.back() == '\r' ||
                             insert.back() == '\t'))
    insert.remove_suffix(1);
  return true;
}

std::size_t Placeholders(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += c == '?' ? 1 : 0;
  return count;
}

}  // namespace

bool InsertBatches::GivesIdentities(std::string_view table) {
  for (std::size_t i = 0; i < kGivenIdentityTables; ++i)
    if (table.size() == kTables[i].size() && NamesTable(table, kTables[i])) return true;
  return false;
}

bool InsertBatches::NamesTable(std::string_view sql, std::string_view table) {
  return FindWord(sql, table) != std::string_view::npos;
}

std::string InsertBatches::WithGivenIdentity(std::string_view sql, std::string& table, std::string& identity) {
  // The identity: one plain name, the end of the text; the insert without
  // its RETURNING clause must be a plain single-row one.
  std::string_view insert, name;
  if (!SplitReturning(sql, insert, name) || name.empty()) return {};
  std::string upperTable;
  const std::size_t tuple = TupleStart(insert, upperTable);
  if (tuple == 0) return {};
  const std::size_t columns = insert.find('(');
  if (columns == std::string_view::npos || columns >= tuple) return {};
  // A caller that gives the identity itself gets it back as given.
  std::string upperName;
  for (char c : name) upperName += UpperAscii(c);
  if (FindWord(insert.substr(columns + 1, tuple - (columns + 1)), upperName) != std::string_view::npos) return {};
  std::string text(insert.substr(0, columns + 1));
  text += name;
  text += ", ";
  text += insert.substr(columns + 1, tuple + 1 - (columns + 1));
  text += "?, ";
  text += insert.substr(tuple + 1);
  // The table as written: the word after INTO.
  const std::size_t into = FindWord(insert, "INTO");
  std::size_t nameAt = SkipBlanks(insert, into + 4);
  std::size_t nameEnd = nameAt;
  while (nameEnd < insert.size() && IsWordCharacter(insert[nameEnd])) ++nameEnd;
  table.assign(insert.substr(nameAt, nameEnd - nameAt));
  identity.assign(name);
  return text;
}

std::string InsertBatches::MultiRowText(std::string_view sql, std::size_t rows) {
  std::string table;
  const std::size_t head = TupleStart(sql, table);
  if (head == 0 || rows == 0) return {};
  std::string_view tuple = sql.substr(head);
  while (!tuple.empty() && (tuple.back() == ' ' || tuple.back() == '\n' || tuple.back() == '\r')) tuple.remove_suffix(1);
  std::string text(sql.substr(0, head));
  text.reserve(head + rows * (tuple.size() + 1));
  for (std::size_t i = 0; i < rows; ++i) {
    if (i) text += ',';
    text += tuple;
  }
  return text;
}

const InsertBatches::Shape& InsertBatches::ShapeOf(std::string_view sql) {
  if (last_ != nullptr && last_->first == sql) return last_->second;
  auto found = shapes_.find(sql);
  if (found != shapes_.end()) {
    last_ = &*found;
    return found->second;
  }
  // The writers' texts are a fixed set; should texts ever vary with the data,
  // the map must not grow with the document.
  if (shapes_.size() >= 1000) {
    shapes_.clear();
    last_ = nullptr;
  }
  Shape shape;
  std::string table;
  const std::size_t head = TupleStart(sql, table);
  for (std::size_t i = 0; i < kTables.size(); ++i) {
    if (NamesTable(sql, kTables[i])) shape.named |= 1u << i;
    if (head != 0 && table == kTables[i] && (i >= kGivenIdentityTables || holdsGivenIdentities_)) {
      shape.table = static_cast<int>(i);
      shape.head = head;
      shape.placeholders = Placeholders(sql.substr(head));
      shape.batchRows = kBatchRows;
      shape.columns = LookupCache::InsertedColumns(sql);
      while (shape.batchRows > 1 && shape.batchRows * shape.placeholders > kMaxValues) shape.batchRows /= 2;
    }
  }
  shape.passes = CannotReachGivenIdentities(sql, shape.named);
  const std::size_t start = SkipBlanks(sql, 0);
  shape.deletes = FindWord(sql, "DELETE", start) == start && (shape.named & ((1u << kGivenIdentityTables) - 1)) != 0;
  last_ = &*shapes_.emplace(std::string(sql), shape).first;
  return last_->second;
}

// Only the program's own plain texts qualify: no parentheses in a look-up
// (no function, no subquery), nothing but names and placeholders in an
// insert, no quotes, no second statement.
bool InsertBatches::CannotReachGivenIdentities(std::string_view sql, unsigned named) const {
  if (!holdsGivenIdentities_ || !apart_) return false;
  for (std::size_t i = 0; i < kGivenIdentityTables; ++i)
    if ((named & (1u << i)) != 0) return false;
  for (const std::string& table : tied_)
    if (NamesTable(sql, table)) return false;
  if (sql.find_first_of("'\";") != std::string_view::npos) return false;
  const std::size_t start = SkipBlanks(sql, 0);
  if (FindWord(sql, "SELECT", start) == start) return sql.find('(') == std::string_view::npos;
  // An insert of placeholders: the single-row form (a RETURNING clause of
  // one column set aside), with names, commas and blanks before the tuple
  // and placeholders, commas and blanks in it.
  std::string_view insert, returned;
  if (!SplitReturning(sql, insert, returned)) return false;
  std::string table;
  const std::size_t tuple = TupleStart(insert, table);
  if (tuple == 0) return false;
  const std::size_t columns = insert.find('(');
  if (columns == std::string_view::npos || columns >= tuple) return false;
  for (std::size_t i = columns + 1; i < tuple; ++i) {
    const char c = insert[i];
    if (!(IsWordCharacter(c) || c == ',' || c == ' ' || c == ')' || c == '\n' || c == '\r' || c == '\t'))
      return false;
  }
  for (std::size_t i = tuple + 1; i + 1 < insert.size(); ++i) {
    const char c = insert[i];
    if (!(c == '?' || c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t')) return false;
  }
  return true;
}

void InsertBatches::KnowTiedTables(std::vector<std::string> tied, bool apart, bool referToEachOther) {
  for (std::string& table : tied)
    for (char& c : table) c = UpperAscii(c);
  tied_ = std::move(tied);
  apart_ = apart;
  givenInAnyOrder_ = apart && !referToEachOther;
  // The shapes were decided without this.
  shapes_.clear();
  last_ = nullptr;
}

bool InsertBatches::PassesGivenIdentities(std::string_view sql) { return ShapeOf(sql).passes; }

bool InsertBatches::MayHold(std::string_view sql, std::size_t parameters) {
  const Shape& shape = ShapeOf(sql);
  return shape.table >= 0 && parameters > 0 && shape.placeholders == parameters;
}

void InsertBatches::Hold(std::string_view sql, const Params& row, std::vector<Statement>& before,
                         std::vector<Statement>& full) {
  const Shape& shape = ShapeOf(sql);
  const int table = shape.table;
  if (table < 0) return;
  const std::size_t batchRows = shape.batchRows;
  Batch& batch = batches_[static_cast<std::size_t>(table)];
  // Rows of one table keep their order, whatever their statement text: the
  // rows of the text before go out first.
  if (!batch.rows.empty() && batch.sql != sql) TakeTable(table, before);
  if (batch.rows.empty()) batch.sql.assign(sql);
  batch.rows.push_back(row);
  ++waiting_;
  for (const Value& value : row)
    if (const auto* text = std::get_if<std::string>(&value)) batch.textBytes += text->size();
  if (batch.rows.size() >= batchRows || batch.textBytes >= kMaxTextBytes) TakeTable(table, full);
}

void InsertBatches::TakeTable(int table, std::vector<Statement>& out) {
  Batch& batch = batches_[static_cast<std::size_t>(table)];
  if (batch.rows.empty() && batch.deletes.empty()) return;
  // The rows may refer to rows of the tables before them that still wait
  // (those of the other tables always may: to the products).
  if (table >= static_cast<int>(kGivenIdentityTables) || !givenInAnyOrder_)
    for (int first = 0; first < table && first < static_cast<int>(kGivenIdentityTables); ++first)
      TakeTable(first, out);
  // The table's deletes were held before (or apart from) its rows.
  TakeDeletes(batch, out);
  if (batch.rows.empty()) return;
  // Statements of a power of two rows each (the largest that fits, then the
  // next): few statement texts to prepare, and few statements for any number
  // of rows, which matters when the product rows go out before another
  // table's full batch.
  const Shape& shape = ShapeOf(batch.sql);
  InPowerOfTwoPieces(batch.rows.size(), shape.batchRows, [&](std::size_t next, std::size_t size) {
    Statement statement;
    statement.table = kTables[static_cast<std::size_t>(table)];
    statement.columns = shape.columns;
    statement.sql = MultiRowText(batch.sql, size);
    statement.rows = size;
    for (std::size_t i = 0; i < size; ++i) {
      Params& values = batch.rows[next + i];
      for (Value& value : values) statement.values.push_back(std::move(value));
    }
    out.push_back(std::move(statement));
  });
  waiting_ -= batch.rows.size();
  batch.rows.clear();
  batch.textBytes = 0;
}

namespace {

// "UPDATE <table> SET <column> = ? WHERE <key> = ?" in upper case, names as
// written; false for anything else.
bool ParseKeyedUpdate(std::string_view sql, std::string& table, std::string& column, std::string& key) {
  std::size_t at = SkipBlanks(sql, 0);
  auto word = [&](std::string_view expected) {
    if (FindWord(sql, expected, at) != at) return false;
    at = SkipBlanks(sql, at + expected.size());
    return true;
  };
  auto name = [&](std::string& out) {
    std::size_t end = at;
    while (end < sql.size() && IsWordCharacter(sql[end])) ++end;
    if (end == at) return false;
    out.assign(sql.substr(at, end - at));
    at = SkipBlanks(sql, end);
    return true;
  };
  auto symbol = [&](char c) {
    if (at >= sql.size() || sql[at] != c) return false;
    at = SkipBlanks(sql, at + 1);
    return true;
  };
  return word("UPDATE") && name(table) && word("SET") && name(column) && symbol('=') && symbol('?') &&
         word("WHERE") && name(key) && symbol('=') && symbol('?') && at == sql.size();
}

// The first column of an insert's column list.
std::string_view FirstColumn(std::string_view insert) {
  const std::size_t open = insert.find('(');
  if (open == std::string_view::npos) return {};
  std::size_t at = SkipBlanks(insert, open + 1), end = at;
  while (end < insert.size() && IsWordCharacter(insert[end])) ++end;
  return insert.substr(at, end - at);
}

}  // namespace

bool InsertBatches::HoldsRowWithIdentity(int table, std::string_view key, std::int64_t identity) const {
  const Batch& batch = batches_[static_cast<std::size_t>(table)];
  if (batch.rows.empty() || !SameName(FirstColumn(batch.sql), key)) return false;
  // Usually the row held last.
  for (auto row = batch.rows.rbegin(); row != batch.rows.rend(); ++row) {
    if (row->empty()) continue;
    const auto* value = std::get_if<std::int64_t>(&row->front());
    if (value && *value == identity) return true;
  }
  return false;
}

bool InsertBatches::HoldUpdate(std::string_view sql, const Params& params, std::vector<Statement>& full) {
  if (!holdsGivenIdentities_ || !apart_ || params.size() != 2) return false;
  const auto* value = std::get_if<std::int64_t>(&params[0]);
  const auto* identity = std::get_if<std::int64_t>(&params[1]);
  if (!value || !identity) return false;
  if (sql.find_first_of("'\";") != std::string_view::npos) return false;
  std::string table, column, key;
  if (!ParseKeyedUpdate(sql, table, column, key)) return false;
  int index = -1;
  for (std::size_t i = 0; i < kGivenIdentityTables; ++i)
    if (SameName(table, kTables[i])) index = static_cast<int>(i);
  if (index < 0 || SameName(column, key) || !HoldsRowWithIdentity(index, key, *identity)) return false;
  Updates* updates = nullptr;
  for (Updates& held : updates_)
    if (held.table == index && SameName(held.column, column) && SameName(held.key, key)) updates = &held;
  if (updates == nullptr) {
    updates = &updates_.emplace_back();
    updates->table = index;
    updates->tableName = table;
    updates->column = column;
    updates->key = key;
  }
  for (auto& row : updates->rows)
    if (row.first == *identity) {
      row.second = *value;
      return true;
    }
  updates->rows.emplace_back(*identity, *value);
  ++waiting_;
  if (updates->rows.size() >= kBatchRows) {
    for (std::size_t i = 0; i < kGivenIdentityTables; ++i) TakeTable(static_cast<int>(i), full);
    TakeUpdates(full);
  }
  return true;
}

void InsertBatches::TakeUpdates(std::vector<Statement>& out) {
  for (Updates& updates : updates_) {
    InPowerOfTwoPieces(updates.rows.size(), kBatchRows, [&](std::size_t next, std::size_t size) {
      Statement statement;
      statement.kind = Statement::Kind::Update;
      statement.table = updates.tableName;
      statement.sql = "UPDATE " + updates.tableName + " SET " + updates.column + " = v.c FROM (VALUES ";
      for (std::size_t i = 0; i < size; ++i) {
        if (i) statement.sql += ',';
        statement.sql += "(CAST(? AS BIGINT), CAST(? AS BIGINT))";
        statement.values.emplace_back(updates.rows[next + i].first);
        statement.values.emplace_back(updates.rows[next + i].second);
      }
      statement.sql += ") AS v (k, c) WHERE " + updates.tableName + "." + updates.key + " = v.k";
      statement.rows = size;
      out.push_back(std::move(statement));
    });
    waiting_ -= updates.rows.size();
  }
  updates_.clear();
}

std::vector<InsertBatches::Statement> InsertBatches::TakeNamedBy(std::string_view sql) {
  std::vector<Statement> out;
  if (waiting_ == 0) return out;
  const Shape& shape = ShapeOf(sql);
  if (shape.deletes) return TakeAll();
  // Copied: taking a table may add shapes.
  const unsigned named = shape.named;
  const bool passes = shape.passes;
  if (!passes) {
    for (std::size_t i = 0; i < kGivenIdentityTables; ++i) TakeTable(static_cast<int>(i), out);
    TakeUpdates(out);
  }
  for (std::size_t i = 0; i < kTables.size(); ++i)
    if ((named & (1u << i)) != 0) TakeTable(static_cast<int>(i), out);
  return out;
}

std::vector<InsertBatches::Statement> InsertBatches::TakeAll() {
  std::vector<Statement> out;
  for (std::size_t i = 0; i < kTables.size(); ++i) {
    TakeTable(static_cast<int>(i), out);
    if (i + 1 == kGivenIdentityTables) TakeUpdates(out);
  }
  return out;
}

void InsertBatches::Drop() {
  for (Batch& batch : batches_) {
    batch.rows.clear();
    batch.textBytes = 0;
    batch.deletes.clear();
  }
  updates_.clear();
  waiting_ = 0;
}

void InsertBatches::TakeDeletes(Batch& batch, std::vector<Statement>& out) {
  if (batch.deletes.empty()) return;
  InPowerOfTwoPieces(batch.deletes.size(), kBatchRows, [&](std::size_t next, std::size_t size) {
    Statement statement;
    statement.kind = Statement::Kind::Delete;
    statement.table = batch.deleteTable;
    statement.sql = "DELETE FROM " + batch.deleteTable + " WHERE " + batch.deleteKey + " IN (";
    for (std::size_t i = 0; i < size; ++i) {
      statement.sql += i == 0 ? "?" : ", ?";
      statement.values.emplace_back(batch.deletes[next + i]);
    }
    statement.sql += ')';
    statement.rows = size;
    out.push_back(std::move(statement));
  });
  waiting_ -= batch.deletes.size();
  batch.deletes.clear();
}

}  // namespace zorvan::db
