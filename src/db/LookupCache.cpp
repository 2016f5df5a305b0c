#include "db/LookupCache.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "db/CatalogTables.h"
#include "db/LenientText.h"
#include "db/SqlName.h"

namespace zorvan::db {

namespace {

// The cache must not grow with the document: past this many answers it
// starts again.
constexpr std::size_t kMaxEntries = 20000;

// The answers of look-ups of a table are kept when the run looks up the
// same rows of it again and again (see TableTraits); those of the other
// tables (products, prices, feature values, placements, references) rarely
// repeat.
bool IsKept(const TableTraits* table) { return table != nullptr && table->lookedUpAgain; }
bool IsKept(std::string_view table) { return IsKept(TraitsOfTable(table)); }

bool IdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IdentifierPart(char c) { return IdentifierStart(c) || (c >= '0' && c <= '9'); }

// A name as the words of a text give it (upper case).
std::string UpperName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

// The statement as words (identifiers and keywords upper case, literals as
// one "'" word, every other character a word of its own).
std::vector<std::string> Words(std::string_view sql) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
    } else if (IdentifierStart(c)) {
      std::size_t start = i;
      while (i < sql.size() && IdentifierPart(sql[i])) ++i;
      words.push_back(UpperName(sql.substr(start, i - start)));
    } else if (c == '\'' || c == '"') {
      // A quoted text or name: a quoted name cannot be checked, so it
      // becomes a word no table matches.
      char quote = c;
      ++i;
      while (i < sql.size()) {
        if (sql[i] == quote) {
          if (i + 1 < sql.size() && sql[i + 1] == quote) {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      ++i;
      words.emplace_back(1, quote);
    } else {
      words.emplace_back(1, c);
      ++i;
    }
  }
  return words;
}

// Keywords pass as well; digits, symbols and the quote words do not.
bool IsName(const std::string& word) { return !word.empty() && IdentifierStart(word.front()); }

bool EndsTableList(const std::string& word) {
  static constexpr std::array<std::string_view, 14> kEnds{"WHERE", "ORDER", "GROUP", "HAVING", "LIMIT", "UNION",
                                                          "EXCEPT", "INTERSECT", "JOIN", "INNER", "LEFT", "RIGHT",
                                                          "ON", ";"};
  return std::find(kEnds.begin(), kEnds.end(), word) != kEnds.end();
}

}  // namespace

std::vector<std::string> LookupCache::TablesRead(std::string_view sql) {
  std::vector<std::string> words = Words(sql);
  // An empty result means "do not keep", so a statement that starts with anything else, such as
  // WITH, is never kept.
  if (words.empty() || words.front() != "SELECT") return {};
  std::vector<std::string> tables;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] != "FROM" && words[i] != "JOIN") continue;
    bool list = words[i] == "FROM";
    std::size_t j = i + 1;
    for (;;) {
      // A derived table, a table function or a quoted name: not kept.
      if (j >= words.size() || !IsName(words[j])) return {};
      if (j + 1 < words.size() && words[j + 1] == "(") return {};
      // Of a qualified name only the first part lands here: "FROM s.UNIT" yields S, which is not
      // in kKeptTables, so the whole statement is refused below.
      tables.push_back(words[j]);
      ++j;
      // Alias and index hint up to the next table or the end of the list.
      int depth = 0;
      // Commas inside parentheses do not separate tables. In "FROM UNIT u WITH (A, B), ICON" the
      // first comma is met at depth 1 and skipped, the second at depth 0 leads on to ICON.
      bool another = false;
      for (; j < words.size(); ++j) {
        const std::string& w = words[j];
        if (w == "(") {
          ++depth;
        } else if (w == ")") {
          // A closing parenthesis that was not opened in this list ends the subquery the FROM
          // belongs to.
          if (depth == 0) break;
          --depth;
        } else if (depth == 0 && w == "," && list) {
          another = true;
          ++j;
          break;
        } else if (depth == 0 && (EndsTableList(w) || w == "SELECT")) {
          break;
        }
      }
      if (!another) break;
    }
    // Goes back one word because the loop adds one: the word that ended the list is looked at
    // again, and it may be a JOIN with a table of its own.
    i = j > i ? j - 1 : i;
  }
  if (tables.empty()) return {};
  // One table outside the list spoils the whole statement, since writes to such a table do not
  // drop any answer.
  for (const std::string& table : tables)
    if (!IsKept(table)) return {};
  std::sort(tables.begin(), tables.end());
  tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
  return tables;
}

// Gives an empty name for everything but the three write forms below; ShapeOfText then takes the
// statement for a SELECT or for one that may have changed anything.
std::string LookupCache::TableWritten(std::string_view sql) {
  std::vector<std::string> words = Words(sql);
  auto nameAt = [&](std::size_t i) -> std::string {
    if (i < words.size() && IsName(words[i])) return words[i];
    return {};
  };
  if (words.size() >= 3 && words[0] == "INSERT" && words[1] == "INTO") return nameAt(2);
  if (words.size() >= 2 && words[0] == "UPDATE") return nameAt(1);
  if (words.size() >= 3 && words[0] == "DELETE" && words[1] == "FROM") return nameAt(2);
  return {};
}

namespace {

// The column of a "column = ?" term (a qualified name counts by its last
// part); empty when the words are not such a term.
std::string EqualityColumn(const std::vector<std::string>& words, std::size_t begin, std::size_t end) {
  std::size_t i = begin;
  if (i >= end || !IsName(words[i])) return {};
  std::string column = words[i++];
  while (i + 1 < end && words[i] == "." && IsName(words[i + 1])) {
    column = words[i + 1];
    i += 2;
  }
  // Exactly "= ?" must be left. "U.CODE = ?" gives CODE, while "CODE = ? OR KIND = ?" has words
  // left over and is refused.
  if (i + 2 != end || words[i] != "=" || words[i + 1] != "?") return {};
  return column;
}

std::size_t Placeholders(const std::vector<std::string>& words) {
  return static_cast<std::size_t>(std::count(words.begin(), words.end(), std::string("?")));
}

}  // namespace

// The columns come in the order of the placeholders, so column i belongs to value i, which
// RowCannotMatch relies on. A placeholder elsewhere, as in "LIMIT ?", would shift that pairing and
// makes the result empty. An empty result does not stop the answer from being kept; it only means
// that any write to its table drops it.
std::vector<std::string> LookupCache::LookedUpColumns(std::string_view sql) {
  if (TablesRead(sql).size() != 1) return {};
  const std::vector<std::string> words = Words(sql);
  // One table, no subquery, no second SELECT.
  if (std::count(words.begin(), words.end(), std::string("SELECT")) != 1) return {};
  // Zero can stand for "no WHERE" because word 0 is SELECT.
  std::size_t where = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "(" || words[i] == "JOIN" || words[i] == ",") {
      // Only the select list may hold these (before FROM).
      if (std::find(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i), std::string("FROM")) !=
          words.begin() + static_cast<std::ptrdiff_t>(i))
        return {};
    }
    if (words[i] == "WHERE" && where == 0) where = i;
  }
  if (where == 0) return {};
  std::size_t end = where + 1;
  while (end < words.size() && words[end] != "ORDER" && words[end] != "LIMIT" && words[end] != "GROUP" &&
         words[end] != "HAVING" && words[end] != ";")
    ++end;
  std::vector<std::string> columns;
  std::size_t term = where + 1;
  // Runs up to and including end, so that the last term is closed like those before an AND: "A = ?
  // AND B = ?" gives A at the AND and B at the end.
  for (std::size_t i = where + 1; i <= end; ++i) {
    if (i < end && words[i] != "AND") continue;
    if (i < end && words[i] == "AND" && i == term) return {};
    const std::string column = EqualityColumn(words, term, i);
    if (column.empty()) return {};
    columns.push_back(column);
    term = i + 1;
  }
  // Every value of the statement belongs to one of the terms.
  if (columns.empty() || Placeholders(words) != columns.size()) return {};
  return columns;
}

// Column i again belongs to value i. A literal in the tuple, a second tuple or a further clause
// gives an empty result, and the insert then counts as a write that may touch any row of its
// table.
std::vector<std::string> LookupCache::InsertedColumns(std::string_view sql) {
  const std::vector<std::string> words = Words(sql);
  if (words.size() < 4 || words[0] != "INSERT" || words[1] != "INTO" || !IsName(words[2]) || words[3] != "(")
    return {};
  std::vector<std::string> columns;
  std::size_t i = 4;
  for (; i < words.size() && words[i] != ")"; ++i) {
    if (words[i] == ",") continue;
    if (!IsName(words[i])) return {};
    columns.push_back(words[i]);
  }
  if (i + 2 >= words.size() || words[i + 1] != "VALUES" || words[i + 2] != "(") return {};
  // One tuple of placeholders, one for each column.
  std::size_t values = 0;
  for (i += 3; i < words.size() && words[i] != ")"; ++i) {
    if (words[i] == ",") continue;
    if (words[i] != "?") return {};
    ++values;
  }
  if (i >= words.size() || values != columns.size()) return {};
  ++i;
  // Nothing after it but the returned identity.
  if (i < words.size() && !(words[i] == "RETURNING" && i + 2 == words.size() && IsName(words[i + 1]))) return {};
  if (Placeholders(words) != columns.size()) return {};
  return columns;
}

// True is a proof, false only means "perhaps". The terms are joined by AND, so one column that
// differs is enough: for a look-up of CODE "KG" and KIND 1, a row with "kg" and 2 may agree on the
// text, but 1 against 2 settles it.
bool LookupCache::RowCannotMatch(const std::vector<std::string>& lookedUp, const Params& values,
                                 const std::vector<std::string>& given, const Params& row) {
  if (lookedUp.empty() || given.size() != row.size() || values.size() != lookedUp.size()) return false;
  for (std::size_t i = 0; i < lookedUp.size(); ++i) {
    const auto column = std::find(given.begin(), given.end(), lookedUp[i]);
    // A column the insert leaves to its default: anything may be in it.
    if (column == given.end()) continue;
    const Value& inserted = row[static_cast<std::size_t>(column - given.begin())];
    const Value& looked = values[i];
    // "column = NULL" matches no row, and no row matches with a NULL.
    if (IsNull(inserted) || IsNull(looked)) return true;
    // Only two integers or two texts are compared. Mixed types and floating-point values prove
    // nothing, as the database may convert or round them.
    const auto* insertedNumber = std::get_if<std::int64_t>(&inserted);
    const auto* lookedNumber = std::get_if<std::int64_t>(&looked);
    if (insertedNumber && lookedNumber && *insertedNumber != *lookedNumber) return true;
    const auto* insertedText = std::get_if<std::string>(&inserted);
    const auto* lookedText = std::get_if<std::string>(&looked);
    if (insertedText && lookedText && !MayCompareEqual(*insertedText, *lookedText)) return true;
  }
  return false;
}

std::string LookupCache::Key(const Shape& shape, std::string_view sql, const Params& params, std::size_t maxRows) {
  std::string key;
  if (shape.statementNumber != 0) {
    // A statement text never starts with NUL, so these keys meet no text key.
    key += '\0';
    key += std::to_string(shape.statementNumber);
  } else {
    key += sql;
  }
  key += '\0';
  // The limit is part of the key because the same look-up may give fewer rows under a smaller one.
  key += std::to_string(maxRows);
  for (const Value& value : params) {
    key += '\0';
    // The type letter keeps equal-looking values apart: the integer 1 becomes "i1", the text "1"
    // becomes "s1:1".
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      key += 'i';
      key += std::to_string(*number);
    } else if (const auto* real = std::get_if<double>(&value)) {
      char text[40];
      // %a writes the exact value in hexadecimal, so two different numbers cannot be rounded to
      // the same key.
      std::snprintf(text, sizeof text, "d%a", *real);
      key += text;
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      key += 's';
      // With the length in front, a text that contains NUL characters cannot be mistaken for
      // several values.
      key += std::to_string(text->size());
      key += ':';
      key += *text;
    } else {
      key += 'n';
    }
  }
  return key;
}

// The reference points into shapes_ and ends when a later call with a new text empties the full
// map, so it must not be held across calls.
const LookupCache::Shape& LookupCache::ShapeOf(std::string_view sql) {
  auto known = shapes_.find(sql);
  if (known != shapes_.end()) return known->second;
  // Statement texts are a fixed set; should they vary, this must not grow.
  if (shapes_.size() >= kMaxEntries) shapes_.clear();
  return shapes_.emplace(std::string(sql), ShapeOfText(sql)).first->second;
}

LookupCache::Shape LookupCache::ShapeOfText(std::string_view sql) {
  Shape shape;
  shape.tables = TablesRead(sql);
  if (!shape.tables.empty()) {
    shape.kind = Shape::KeptSelect;
    shape.columns = LookedUpColumns(sql);
  } else {
    std::vector<std::string> words = Words(sql.substr(0, 16));
    shape.written = TableWritten(sql);
    if (!shape.written.empty()) {
      shape.kind = Shape::Write;
      shape.writtenTraits = TraitsOfTable(shape.written);
      shape.writesKept = IsKept(shape.writtenTraits);
      if (shape.writesKept) shape.columns = InsertedColumns(sql);
    } else if
    (!words.empty() && words.front() == "SELECT") {
      shape.kind = Shape::OtherSelect;
    }
  }
  return shape;
}

LookupCache::Shape LookupCache::ShapeOfWrite(const Request& request) {
  Shape shape;
  if (request.kind == Request::Kind::Lookup) {
    shape.kind = Shape::OtherSelect;
    if (request.tables == nullptr || request.tablesTraits == nullptr) return shape;
    shape.kind = Shape::KeptSelect;
    for (const TableTraits* table : *request.tablesTraits)
      if (!IsKept(table)) shape.kind = Shape::OtherSelect;
    if (shape.kind != Shape::KeptSelect || request.tables->empty()) {
      shape.kind = Shape::OtherSelect;
      return shape;
    }
    for (const std::string& table : *request.tables) shape.tables.push_back(UpperName(table));
    std::sort(shape.tables.begin(), shape.tables.end());
    shape.tables.erase(std::unique(shape.tables.begin(), shape.tables.end()), shape.tables.end());
    // A look-up with "column IS NULL" terms is not one by its keys alone.
    const bool nullTerms = request.nullColumns != nullptr && !request.nullColumns->empty();
    if (shape.tables.size() == 1 && request.columns != nullptr && !nullTerms)
      for (const std::string& column : *request.columns) shape.columns.push_back(UpperName(column));
    return shape;
  }
  shape.kind = Shape::Write;
  shape.written = UpperName(request.table);
  shape.writtenTraits = TraitsOf(request);
  shape.writesKept = IsKept(shape.writtenTraits);
  if (request.kind == Request::Kind::Insert && request.columns != nullptr && shape.writesKept)
    for (const std::string& column : *request.columns) shape.columns.push_back(UpperName(column));
  return shape;
}

const ResultSet* LookupCache::Find(std::string_view sql, const Params& params, std::size_t maxRows) {
  if (entries_.empty()) return nullptr;
  return Find(ShapeOf(sql), sql, params, maxRows);
}

// The result still belongs to the cache. Use or copy it before the next Store, AfterStatement or
// Clear, which may remove the entry.
const ResultSet* LookupCache::Find(const Shape& shape, std::string_view sql, const Params& params,
                                   std::size_t maxRows) {
  if (entries_.empty() || shape.kind != Shape::KeptSelect) return nullptr;
  auto found = entries_.find(Key(shape, sql, params, maxRows));
  return found == entries_.end() ? nullptr : &found->second.result;
}

void LookupCache::Store(std::string_view sql, const Params& params, std::size_t maxRows, const ResultSet& result) {
  Store(ShapeOf(sql), sql, params, maxRows, result);
}

void LookupCache::Store(const Shape& shape, std::string_view sql, const Params& params, std::size_t maxRows,
                        const ResultSet& result) {
  // A statement can return rows and still be a write, such as an INSERT with RETURNING; its result
  // is not kept, but its effect on the entries is applied.
  if (shape.kind != Shape::KeptSelect) {
    AfterStatement(shape, params);
    return;
  }
  // Remembers just the column names of the answer, without its rows. FindInSnapshot later hands
  // this out as the empty answer of the same statement.
  if (shape.statementNumber != 0 && !SnapshotTable(shape).empty() && !emptyAnswers_.count(shape.statementNumber)) {
    if (emptyAnswers_.size() >= kMaxEntries) emptyAnswers_.clear();
    emptyAnswers_[shape.statementNumber].columns = result.columns;
  }
  if (entries_.size() >= kMaxEntries) entries_.clear();
  Entry entry{result, shape.tables, shape.columns, {}};
  // The values serve only to compare a new row with the look-up, which needs the columns too.
  if (!shape.columns.empty()) entry.values = params;
  entries_.insert_or_assign(Key(shape, sql, params, maxRows), std::move(entry));
}

void LookupCache::AfterStatement(std::string_view sql, const Params& params) {
  // With nothing kept there is nothing to drop, and the text need not be classified.
  if (entries_.empty() && snapshots_.empty()) return;
  AfterStatement(ShapeOf(sql), params);
}

void LookupCache::AfterStatement(const Shape& shape, const Params& params) {
  if (entries_.empty() && snapshots_.empty()) return;
  switch (shape.kind) {
    case Shape::KeptSelect:
    case Shape::OtherSelect: return;  // a SELECT writes nothing
    case Shape::Other: Clear(); return;
    case Shape::Write: break;
  }
  // Most writes go to tables whose look-ups are not kept.
  if (!shape.writesKept) return;
  NoteSnapshotWrite(shape, params);
  const bool newRow = !shape.columns.empty() && shape.columns.size() == params.size();
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    const auto& tables = entry->second.tables;
    if (std::find(tables.begin(), tables.end(), shape.written) != tables.end() &&
        !(newRow && RowCannotMatch(entry->second, shape, params)))
      entry = entries_.erase(entry);
    else
      ++entry;
  }
}

// Drops what depends on table contents. Shapes, answer columns and the count of snapshot reads
// stay, so clearing does not allow more reads of a table.
void LookupCache::Clear() {
  entries_.clear();
  snapshots_.clear();
}

}  // namespace zorvan::db
