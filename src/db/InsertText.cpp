#include "db/InsertText.h"

#include "db/InsertBatches.h"
#include "db/SqlName.h"

namespace zorvan::db {
namespace insert_text {

bool IsWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Position of `word` (upper case) as a whole word in `text`, from `from`;
// npos when absent.
std::size_t FindWord(std::string_view text, std::string_view word, std::size_t from) {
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

}  // namespace insert_text

using namespace insert_text;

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

}  // namespace zorvan::db
