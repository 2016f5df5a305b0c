#include "db/SqlLayer.h"

#include <algorithm>
#include <array>
#include <utility>

#include "db/SqlName.h"

namespace zorvan::db {

namespace {

// The largest block glibc's malloc hands out from its per-thread cache
// without a lock or a search of its bins.
constexpr std::size_t kSmallBlockBytes = 1024;

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperAscii(c);
  return result;
}

// Table and column names are program constants, but they become SQL text:
// only plain identifiers are accepted.
// Every column set is checked: one look-up per character.
constexpr std::array<bool, 256> kIdentifierCharacters = [] {
  std::array<bool, 256> characters{};
  for (int c = 'A'; c <= 'Z'; ++c) characters[static_cast<std::size_t>(c)] = true;
  for (int c = 'a'; c <= 'z'; ++c) characters[static_cast<std::size_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) characters[static_cast<std::size_t>(c)] = true;
  characters['_'] = true;
  return characters;
}();

bool IsIdentifier(std::string_view name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  for (char c : name)
    if (!kIdentifierCharacters[static_cast<unsigned char>(c)]) return false;
  return true;
}

// Position of a keyword surrounded by blanks, case-insensitive; npos if none.
std::size_t FindKeyword(std::string_view sql, std::string_view keyword) {
  std::string upper = UpperCase(sql);
  std::string needle = std::string(keyword);
  for (std::size_t pos = upper.find(needle); pos != std::string::npos; pos = upper.find(needle, pos + 1)) {
    bool before = pos == 0 || upper[pos - 1] == ' ' || upper[pos - 1] == '\n' || upper[pos - 1] == '\t';
    std::size_t end = pos + needle.size();
    bool after = end >= upper.size() || upper[end] == ' ' || upper[end] == '\n' || upper[end] == '\t';
    if (before && after) return pos;
  }
  return std::string::npos;
}

// The table of "SELECT ... FROM <TABLE> ...".
std::string TableOfSelection(std::string_view sql) {
  std::size_t from = FindKeyword(sql, "FROM");
  if (from == std::string::npos) return {};
  std::size_t start = from + 4;
  while (start < sql.size() && (sql[start] == ' ' || sql[start] == '\t' || sql[start] == '\n')) ++start;
  std::size_t end = start;
  while (end < sql.size() && sql[end] != ' ' && sql[end] != '\t' && sql[end] != '\n' && sql[end] != ';') ++end;
  return std::string(sql.substr(start, end - start));
}

[[noreturn]] void RaiseNoConnection(std::string_view sql) {
  throw DbError(E_POINTER, "08003", "there is no open connection", std::string(sql));
}

}  // namespace

// The emulated updatable recordset: the current row of a selection (or a new
// row being added) and the columns set on it since the last update.
class Recordset {
 public:
  Connection* connection = nullptr;
  std::string table;
  std::string identityColumn;
  std::string selection;        // the SELECT the recordset was opened on
  Params selectionParams;
  bool selectionHasManyRows = false;
  std::vector<std::string> columns;   // of the current row
  std::vector<Value> row;             // current row, with pending changes applied
  std::vector<Value> storedRow;       // current row as the database has it
  // After an insert the row is what the database has: storedRow is made from
  // it only when the row is changed, which the writers rarely do.
  bool storedIsRow = false;

  const std::vector<Value>& Stored() const { return storedIsRow ? row : storedRow; }
  // Before the row takes a change.
  void KeepStored() {
    if (!storedIsRow) return;
    storedRow = row;
    storedIsRow = false;
  }
  bool hasRow = false;
  bool adding = false;
  bool keyNotRead = false;  // see NewRowKey
  bool othersNotRead = false;  // see OpenKeyedRecordset: only the identity was read
  bool closed = false;
  std::vector<std::pair<std::string, Value>> changes;

  std::string Context() const { return selection.empty() ? "new row of " + table : selection; }

  void CheckOpen() const {
    if (closed) throw DbError(E_FAIL, "HY010", "the recordset is closed", Context());
  }

  int ColumnOf(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
      if (SameName(columns[i], name)) return static_cast<int>(i);
    return -1;
  }
};

ResultSet ExecuteStatement(Connection* connection, std::string_view sql, const Params& params) {
  if (!connection || !connection->IsOpen()) RaiseNoConnection(sql);
  return connection->Query(sql, params);
}

std::int32_t LookupNumber(std::string_view sql, Connection* connection, const Params& params) {
  if (!connection || !connection->IsOpen()) RaiseNoConnection(sql);
  ResultSet result = connection->Query(sql, params, 1);
  if (result.rows.empty() || result.rows.front().empty()) return -1;
  return LookedUpNumber(result.rows.front().front());
}

std::int32_t LookedUpNumber(const Value& value) {
  if (IsNull(value)) return -1;
  constexpr std::int64_t kUnusable = INT64_MIN;
  std::int64_t number = AsInteger(value, kUnusable);
  if (number == kUnusable) return -1;
  // The 32-bit value, as the column's integer type holds it.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(number)));
}

std::string LookupText(std::string_view sql, Connection* connection, const Params& params) {
  if (!connection || !connection->IsOpen()) RaiseNoConnection(sql);
  ResultSet result = connection->Query(sql, params, 1);
  if (result.rows.empty() || result.rows.front().empty()) return {};
  return AsText(result.rows.front().front());
}

std::int64_t DeleteRowsByKey(Connection* connection, std::string_view table, std::string_view keyColumn,
                             std::int64_t key) {
  std::string sql = "DELETE FROM " + std::string(table) + " WHERE " + std::string(keyColumn) + "=?";
  if (!connection || !connection->IsOpen()) RaiseNoConnection(sql);
  if (!IsIdentifier(table) || !IsIdentifier(keyColumn))
    throw DbError(E_INVALIDARG, "42000", "not a table or column name", sql);
  const WriteRequest request{WriteRequest::Kind::Delete, table, nullptr, keyColumn};
  return connection->Write(request, sql, {key}, nullptr);
}

std::string DoubleQuotes(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 8);
  for (char c : text) {
    result += c;
    if (c == '\'') result += '\'';
  }
  return result;
}

std::string_view IdentityColumnOf(std::string_view table) {
  const TableTraits* traits = TraitsOfTable(table);
  return traits != nullptr ? traits->identity : std::string_view();
}

std::unique_ptr<Recordset> OpenKeysetRecordset(Connection* connection, std::string_view sql, const Params& params) {
  return OpenKeysetRecordset(connection, nullptr, sql, params);
}

std::unique_ptr<Recordset> OpenKeysetRecordset(Connection* connection, const Request* selection, std::string_view sql,
                                               const Params& params) {
  if (!connection || !connection->IsOpen()) RaiseNoConnection(sql);
  const bool ofOneTable = selection != nullptr && selection->kind == Request::Kind::Lookup &&
                          selection->tables != nullptr && selection->tables->size() == 1;
  std::string table = ofOneTable ? selection->tables->front() : selection ? std::string() : TableOfSelection(sql);
  if (!IsIdentifier(table))
    throw DbError(E_INVALIDARG, "42000", "a keyset recordset needs a selection from one table", std::string(sql));
  // Two rows at most: the first is the current row; a second one tells that
  // the selection does not single out a row.
  ResultSet result = selection ? connection->Read(*selection, sql, params, 2) : connection->Query(sql, params, 2);
  auto recordset = std::make_unique<Recordset>();
  recordset->connection = connection;
  recordset->table = table;
  recordset->identityColumn = std::string(IdentityColumnOf(table));
  recordset->selection = std::string(sql);
  recordset->selectionParams = params;
  recordset->columns = std::move(result.columns);
  recordset->selectionHasManyRows = result.rows.size() > 1;
  if (!result.rows.empty()) {
    recordset->row = std::move(result.rows.front());
    recordset->storedRow = recordset->row;
    recordset->hasRow = true;
  }
  return recordset;
}

std::unique_ptr<Recordset> OpenKeyedRecordset(Connection* connection, std::string_view table, std::int64_t identity) {
  auto context = [table] { return "the row of " + std::string(table) + " by its identity"; };
  if (!connection || !connection->IsOpen()) RaiseNoConnection(context());
  const std::string_view identityColumn = IdentityColumnOf(table);
  if (!IsIdentifier(table) || identityColumn.empty())
    throw DbError(E_INVALIDARG, "42000", "not a table with an identity column", context());
  auto recordset = std::make_unique<Recordset>();
  recordset->connection = connection;
  recordset->table = std::string(table);
  recordset->identityColumn = std::string(identityColumn);
  recordset->columns = {recordset->identityColumn};
  recordset->row = {Value{identity}};
  recordset->storedRow = recordset->row;
  recordset->hasRow = true;
  recordset->othersNotRead = true;
  return recordset;
}

std::unique_ptr<Recordset> OpenInsertRecordset(Connection* connection, std::string_view table, NewRowKey key) {
  auto context = [table] { return "SELECT * FROM " + std::string(table) + " WHERE 0=1"; };
  if (!connection || !connection->IsOpen()) RaiseNoConnection(context());
  if (!IsIdentifier(table)) throw DbError(E_INVALIDARG, "42000", "not a table name", context());
  // The empty selection of the original client only gave the table's
  // columns; nothing is sent until the row is written.
  auto recordset = std::make_unique<Recordset>();
  recordset->connection = connection;
  recordset->table = std::string(table);
  recordset->identityColumn = std::string(IdentityColumnOf(table));
  recordset->adding = true;
  recordset->keyNotRead = key == NewRowKey::NotRead;
  // Room for the columns of most rows in one block that the allocator
  // serves from its per-thread cache (1 KiB at most); a wider row grows it.
  recordset->changes.reserve(kSmallBlockBytes / sizeof(decltype(recordset->changes)::value_type));
  return recordset;
}

void AddNew(Recordset& recordset) {
  recordset.CheckOpen();
  recordset.changes.clear();
  recordset.columns.clear();
  recordset.row.clear();
  recordset.storedRow.clear();
  recordset.storedIsRow = false;
  recordset.hasRow = false;
  recordset.adding = true;
}

Value GetFieldValue(Recordset& recordset, std::string_view column) {
  recordset.CheckOpen();
  int index = recordset.ColumnOf(column);
  if (index >= 0 && (recordset.hasRow || recordset.adding)) return recordset.row[static_cast<std::size_t>(index)];
  if (recordset.adding) {
    for (const auto& [name, value] : recordset.changes)
      if (SameName(name, column)) return value;
  }
  if (!recordset.hasRow && !recordset.adding)
    throw DbError(E_FAIL, "24000", "the recordset has no current row (column " + std::string(column) + ")",
                  recordset.Context());
  throw DbError(E_INVALIDARG, "42S22", "column " + std::string(column) + " is not in the recordset",
                recordset.Context());
}

Value GetFieldValue(Recordset& recordset, int position) {
  recordset.CheckOpen();
  if (!recordset.hasRow && !recordset.adding)
    throw DbError(E_FAIL, "24000", "the recordset has no current row", recordset.Context());
  if (position < 0 || static_cast<std::size_t>(position) >= recordset.row.size())
    throw DbError(E_INVALIDARG, "07009", "no column at position " + std::to_string(position), recordset.Context());
  return recordset.row[static_cast<std::size_t>(position)];
}

void SetFieldValue(Recordset& recordset, std::string_view column, Value value) {
  recordset.CheckOpen();
  if (!IsIdentifier(column))
    throw DbError(E_INVALIDARG, "42S22", "not a column name: " + std::string(column), recordset.Context());
  if (!recordset.hasRow && !recordset.adding)
    throw DbError(E_FAIL, "24000", "the recordset has no current row (column " + std::string(column) + ")",
                  recordset.Context());
  int index = recordset.ColumnOf(column);
  if (index < 0 && !recordset.adding && !recordset.othersNotRead)
    throw DbError(E_INVALIDARG, "42S22", "column " + std::string(column) + " is not in the recordset",
                  recordset.Context());
  if (index >= 0) {
    recordset.KeepStored();
    recordset.row[static_cast<std::size_t>(index)] = value;
  }
  for (auto& [name, pending] : recordset.changes) {
    if (SameName(name, column)) {
      pending = std::move(value);
      return;
    }
  }
  recordset.changes.emplace_back(std::string(column), std::move(value));
}

namespace {

void InsertRow(Recordset& recordset) {
  Connection& connection = *recordset.connection;
  // The pending changes move into the statement and then into the row; the
  // caller clears them after the write.
  std::vector<std::string> names;
  Params values;
  names.reserve(recordset.changes.size());
  values.reserve(recordset.changes.size());
  for (auto& [name, value] : recordset.changes) {
    names.push_back(std::move(name));
    values.push_back(std::move(value));
  }
  // An identity the writer does not read is not asked for on an optimised
  // connection, which may then send the insert in a batch with others. The
  // recordset then has no identity column, so a read of it fails loudly.
  const bool readIdentity = !recordset.identityColumn.empty() && !(connection.Optimized() && recordset.keyNotRead);
  if (!readIdentity) recordset.identityColumn.clear();
  std::string sql = connection.Dialect().InsertReturningIdentity(recordset.table, names, recordset.identityColumn);
  const WriteRequest request{WriteRequest::Kind::Insert, recordset.table, &names, recordset.identityColumn};
  Value identity;
  try {
    if (!readIdentity) {
      connection.Write(request, sql, values, nullptr);
    } else {
      ResultSet result;
      connection.Write(request, sql, values, &result);
      if (result.rows.empty() || result.rows.front().empty())
        throw DbError(E_FAIL, "HY000", "the new row's identity was not returned", sql);
      identity = result.rows.front().front();
    }
  } catch (...) {
    // A refused row leaves the recordset as it was, its changes pending.
    for (std::size_t i = 0; i < names.size(); ++i) {
      recordset.changes[i].first = std::move(names[i]);
      recordset.changes[i].second = std::move(values[i]);
    }
    throw;
  }
  // The recordset now stands on the new row: a later update changes it.
  recordset.columns = std::move(names);
  recordset.row = std::move(values);
  if (!recordset.identityColumn.empty()) {
    int index = recordset.ColumnOf(recordset.identityColumn);
    if (index >= 0) {
      recordset.row[static_cast<std::size_t>(index)] = identity;
    } else {
      recordset.columns.push_back(recordset.identityColumn);
      recordset.row.push_back(identity);
    }
  }
  recordset.storedRow.clear();
  recordset.storedIsRow = true;
  recordset.hasRow = true;
  recordset.adding = false;
  recordset.selection.clear();
  recordset.selectionParams.clear();
  recordset.selectionHasManyRows = false;
}

void UpdateRow(Recordset& recordset) {
  Connection& connection = *recordset.connection;
  std::string sql = "UPDATE " + recordset.table + " SET ";
  Params values;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < recordset.changes.size(); ++i) {
    if (i) sql += ", ";
    sql += recordset.changes[i].first + " = ?";
    names.push_back(recordset.changes[i].first);
    values.push_back(recordset.changes[i].second);
  }
  int identity = recordset.identityColumn.empty() ? -1 : recordset.ColumnOf(recordset.identityColumn);
  const Value* key = identity >= 0 ? &recordset.Stored()[static_cast<std::size_t>(identity)] : nullptr;
  if (key && !IsNull(*key)) {
    sql += " WHERE " + recordset.identityColumn + " = ?";
    values.push_back(*key);
  } else {
    // No identity to key the row by: the selection itself must single it out.
    std::size_t where = FindKeyword(recordset.selection, "WHERE");
    if (where == std::string::npos || recordset.selectionHasManyRows)
      throw DbError(E_FAIL, "HY000",
                    "the row of table " + recordset.table +
                        " cannot be updated: its selection does not single out one row and the table has no identity",
                    recordset.selection);
    sql += ' ';
    sql.append(recordset.selection, where, std::string::npos);
    values.insert(values.end(), recordset.selectionParams.begin(), recordset.selectionParams.end());
  }
  // Keyed by its identity, the columns set are told, in the order of their values.
  const bool keyed = key && !IsNull(*key);
  const WriteRequest request{WriteRequest::Kind::Update, recordset.table, keyed ? &names : nullptr,
                             keyed ? std::string_view(recordset.identityColumn) : std::string_view()};
  std::int64_t changed = connection.Write(request, sql, values, nullptr);
  if (changed == 0) throw DbError(E_FAIL, "HY000", "the row to update was not found", sql);
}

}  // namespace

void UpdateRecordset(Recordset& recordset) {
  recordset.CheckOpen();
  if (!recordset.connection || !recordset.connection->IsOpen()) RaiseNoConnection(recordset.Context());
  if (recordset.adding) {
    InsertRow(recordset);
  } else {
    if (!recordset.hasRow)
      throw DbError(E_FAIL, "24000", "the recordset has no current row", recordset.Context());
    if (recordset.changes.empty()) return;
    UpdateRow(recordset);
    recordset.storedRow = recordset.row;
    recordset.storedIsRow = false;
  }
  recordset.changes.clear();
}

void CancelUpdate(Recordset& recordset) {
  recordset.CheckOpen();
  recordset.changes.clear();
  if (recordset.adding) {
    recordset.adding = false;
    recordset.columns.clear();
    recordset.row.clear();
    recordset.hasRow = false;
  } else if (!recordset.storedIsRow) {
    recordset.row = recordset.storedRow;
  }
}

void CloseRecordset(Recordset& recordset) {
  recordset.closed = true;
  recordset.changes.clear();
}

bool AtEnd(const Recordset& recordset) { return !recordset.hasRow && !recordset.adding; }

}  // namespace zorvan::db

void std::default_delete<zorvan::db::Recordset>::operator()(zorvan::db::Recordset* recordset) const {
  delete recordset;
}
