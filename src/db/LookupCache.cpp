#include "db/LookupCache.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace zorvan::db {

namespace {

// Tables whose rows a run writes a few of and looks up again and again. The
// tables that grow with the catalog (products, prices, feature values,
// placements, references) are not kept: their look-ups rarely repeat.
constexpr std::array<std::string_view, 8> kKeptTables{
    "UNIT", "MANUFACTURER", "PROPERTYGROUP", "PROPERTY", "PROPSBYPROPGROUP", "CATALOGNODE", "PRODUCTCATEGORY", "ICON",
};

// The cache must not grow with the document: past this many answers it
// starts again.
constexpr std::size_t kMaxEntries = 20000;

bool IsKept(std::string_view table) {
  return std::find(kKeptTables.begin(), kKeptTables.end(), table) != kKeptTables.end();
}

bool IdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IdentifierPart(char c) { return IdentifierStart(c) || (c >= '0' && c <= '9'); }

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
      std::string word(sql.substr(start, i - start));
      for (char& w : word) w = (w >= 'a' && w <= 'z') ? static_cast<char>(w - 'a' + 'A') : w;
      words.push_back(std::move(word));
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
      tables.push_back(words[j]);
      ++j;
      // Alias and index hint up to the next table or the end of the list.
      int depth = 0;
      bool another = false;
      for (; j < words.size(); ++j) {
        const std::string& w = words[j];
        if (w == "(") {
          ++depth;
        } else if (w == ")") {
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
    i = j > i ? j - 1 : i;
  }
  if (tables.empty()) return {};
  for (const std::string& table : tables)
    if (!IsKept(table)) return {};
  std::sort(tables.begin(), tables.end());
  tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
  return tables;
}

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
  key += std::to_string(maxRows);
  for (const Value& value : params) {
    key += '\0';
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      key += 'i';
      key += std::to_string(*number);
    } else if (const auto* real = std::get_if<double>(&value)) {
      char text[40];
      std::snprintf(text, sizeof text, "d%a", *real);
      key += text;
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      key += 's';
      key += std::to_string(text->size());
      key += ':';
      key += *text;
    } else {
      key += 'n';
    }
  }
  return key;
}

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
  } else {
    std::vector<std::string> words = Words(sql.substr(0, 16));
    shape.written = TableWritten(sql);
    if (!shape.written.empty())
      shape.kind = Shape::Write;
    else if (!words.empty() && words.front() == "SELECT")
      shape.kind = Shape::OtherSelect;
  }
  return shape;
}

const ResultSet* LookupCache::Find(std::string_view sql, const Params& params, std::size_t maxRows) {
  if (entries_.empty()) return nullptr;
  return Find(ShapeOf(sql), sql, params, maxRows);
}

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
  if (shape.kind != Shape::KeptSelect) {
    AfterStatement(shape);
    return;
  }
  if (entries_.size() >= kMaxEntries) entries_.clear();
  entries_.insert_or_assign(Key(shape, sql, params, maxRows), Entry{result, shape.tables});
}

void LookupCache::AfterStatement(std::string_view sql) {
  if (entries_.empty()) return;
  AfterStatement(ShapeOf(sql));
}

void LookupCache::AfterStatement(const Shape& shape) {
  if (entries_.empty()) return;
  switch (shape.kind) {
    case Shape::KeptSelect:
    case Shape::OtherSelect: return;  // a SELECT writes nothing
    case Shape::Other: Clear(); return;
    case Shape::Write: break;
  }
  // Most writes go to tables whose look-ups are not kept.
  if (!IsKept(shape.written)) return;
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    const auto& tables = entry->second.tables;
    if (std::find(tables.begin(), tables.end(), shape.written) != tables.end())
      entry = entries_.erase(entry);
    else
      ++entry;
  }
}

void LookupCache::Clear() { entries_.clear(); }

}  // namespace zorvan::db
