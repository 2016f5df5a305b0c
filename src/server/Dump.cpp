#include "server/Dump.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "db/DbError.h"
#include "server/schema/Tables.h"

namespace zorvan::server {
namespace {

using Rows = std::vector<std::vector<db::Value>>;

std::string EscapeText(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '|': escaped += "\\|"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      case '\t': escaped += "\\t"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string ShortestReal(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// An integer as a driver delivers it: as an integer, a real or a text.
std::int64_t IdOf(const db::Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return std::strtoll(text->c_str(), nullptr, 10);
  if (const auto* real = std::get_if<double>(&value)) return static_cast<std::int64_t>(*real);
  return db::AsInteger(value);
}

// Numbers are shown by the column's type, not by the type the backend chose to
// deliver them in (a driver may hand a number over as text).
std::string FormatValue(const ColumnDef& column, const db::Value& value) {
  if (db::IsNull(value)) return "NULL";
  switch (column.type) {
    case ColumnType::Identity:
    case ColumnType::Integer:
      return std::to_string(IdOf(value));
    case ColumnType::Real:
      if (const auto* text = std::get_if<std::string>(&value)) return ShortestReal(std::strtod(text->c_str(), nullptr));
      return ShortestReal(db::AsReal(value));
    case ColumnType::Text:
    case ColumnType::LongText:
      break;
  }
  return EscapeText(db::AsText(value));
}

std::string SelectAll(const TableDef& table) {
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += table.columns[i].name;
  }
  return sql + " FROM " + table.name;
}

class Dumper {
 public:
  Dumper(db::Connection& catalog, db::Connection& common, bool byKey) : byKey_(byKey) {
    for (const auto& table : AllTables()) {
      db::Connection& connection = table.part == DatabasePart::Catalog ? catalog : common;
      rows_[table.name] = connection.Query(SelectAll(table)).rows;
    }
    if (byKey_) {
      for (const auto& table : AllTables()) ComputeKeys(table);
    }
  }

  // Tables in name order, the rows of each sorted field by field: the end of a
  // field sorts before any character, so "ID=1|..." comes before "ID=10|...".
  std::string Text() const {
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> tables;
    for (const auto& table : AllTables()) {
      auto& lines = tables[table.name];
      for (const auto& row : rows_.at(table.name)) {
        std::string line = Line(table, row);
        std::string sortKey = line;
        std::replace(sortKey.begin(), sortKey.end(), '|', '\x01');
        lines.emplace_back(std::move(sortKey), std::move(line));
      }
    }
    std::string text;
    for (auto& [name, lines] : tables) {
      std::sort(lines.begin(), lines.end());
      for (const auto& line : lines) text += line.second + "\n";
    }
    return text;
  }

 private:
  // The value as shown in a key or a line: references by the referenced row's key.
  std::string Shown(const TableDef& table, const ColumnDef& column, const db::Value& value) const {
    if (!byKey_ || db::IsNull(value)) return FormatValue(column, value);
    if (column.type == ColumnType::Identity) return KeyOf(table.name, IdOf(value));
    if (!column.references.empty()) {
      const TableDef* target = FindTable(column.references);
      if (target != nullptr && !target->IdentityColumn().empty()) return KeyOf(target->name, IdOf(value));
    }
    return FormatValue(column, value);
  }

  std::string KeyOf(const std::string& table, std::int64_t id) const {
    const auto keys = keys_.find(table);
    if (keys != keys_.end()) {
      const auto key = keys->second.find(id);
      if (key != keys->second.end()) return key->second;
    }
    std::string dangling = "?";
    dangling += std::to_string(id);
    return dangling;  // a reference to a row that is not there
  }

  void ComputeKeys(const TableDef& table) {
    const std::string identity = table.IdentityColumn();
    if (identity.empty() || table.naturalKey.empty()) return;
    std::vector<std::size_t> positions;
    for (const auto& name : table.naturalKey) {
      for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (table.columns[i].name == name) positions.push_back(i);
      }
    }
    std::size_t identityPosition = 0;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (table.columns[i].name == identity) identityPosition = i;
    }
    auto& keys = keys_[table.name];
    for (const auto& row : rows_.at(table.name)) {
      std::string key = "[";
      for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i > 0) key += ",";
        key += Shown(table, table.columns[positions[i]], row.at(positions[i]));
      }
      key += "]";
      keys[IdOf(row.at(identityPosition))] = key;
    }
  }

  std::string Line(const TableDef& table, const std::vector<db::Value>& row) const {
    std::string line = table.name;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      line += "|" + table.columns[i].name + "=" + Shown(table, table.columns[i], row.at(i));
    }
    return line;
  }

  bool byKey_;
  std::map<std::string, Rows> rows_;
  std::map<std::string, std::map<std::int64_t, std::string>> keys_;
};

}  // namespace

// The tables of a database are read in one transaction that sees one state
// of it: a commit while the dump reads (an upload's, say) shows entirely or
// not at all, never rows that refer to rows the dump does not hold.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(db::Connection& connection) : connection_(connection) {
    for (const std::string& sql : connection_.Dialect().BeginReadSnapshot()) connection_.Execute(sql);
    open_ = true;
  }
  ~ReadSnapshot() {
    if (!open_) return;
    // Nothing was written: ending the transaction cannot lose anything.
    try {
      connection_.Execute(connection_.Dialect().RollbackTransaction());
    } catch (const db::DbError&) {
    }
  }
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

 private:
  db::Connection& connection_;
  bool open_ = false;
};

std::string DumpDatabases(db::Connection& catalog, db::Connection& common, bool byKey) {
  const ReadSnapshot catalogSnapshot(catalog);
  std::optional<ReadSnapshot> commonSnapshot;
  if (&common != &catalog) commonSnapshot.emplace(common);
  return Dumper(catalog, common, byKey).Text();
}

}  // namespace zorvan::server
