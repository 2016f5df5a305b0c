/*
 * Builds the descriptions of repeated statements and runs them. A constructor fills a Request with
 * pointers to the object's own members and, for writes, composes the SQL text beside it. The free
 * functions check the connection, then pass request, text and values to its Read or Write.
 * Placeholders are filled by position, so values must follow the order in which the description
 * names its columns.
 */
#include "db/TypedStatements.h"

#include <utility>

#include "db/SqlLayer.h"
#include "db/SqlName.h"

namespace zorvan::db {

namespace {

// Look-ups keep their names in upper case, changed character by character by UpperAscii; the write
// descriptions below keep names as given.
std::vector<std::string> UpperNames(std::initializer_list<std::string_view> names) {
  std::vector<std::string> upper;
  upper.reserve(names.size());
  for (std::string_view name : names) {
    std::string& copy = upper.emplace_back(name);
    for (char& c : copy) c = UpperAscii(c);
  }
  return upper;
}

[[noreturn]] void RaiseNoConnection(std::string_view sql) {
  throw DbError(E_POINTER, "08003", "there is no open connection", std::string(sql));
}

// Gives every caller the same failure for a null or closed connection: a DbError with SQLSTATE
// 08003 that carries the statement's text.
Connection& Open(Connection* connection, std::string_view sql) {
  if (!connection || !connection->IsOpen()) RaiseNoConnection(sql);
  return *connection;
}

}  // namespace

LookupOf::LookupOf(std::initializer_list<std::string_view> tables, std::initializer_list<std::string_view> keyColumns,
                   std::initializer_list<std::string_view> answers)
    : tables_(UpperNames(tables)), keys_(UpperNames(keyColumns)), answers_(UpperNames(answers)) {
  traits_.reserve(tables_.size());
  for (const std::string& table : tables_) traits_.push_back(TraitsOfTable(table));
  request_.kind = Request::Kind::Lookup;
  // The request points into this object's vectors, which is why a look-up cannot be copied and has
  // to outlive the use of its request.
  request_.tables = &tables_;
  request_.tablesTraits = &traits_;
  request_.columns = &keys_;
  request_.answers = &answers_;
}

// Calls `text` once per dialect during construction and files each result under its DialectKind,
// so that sql() is a plain array access at run time.
LookupOf::LookupOf(const std::function<std::string(const SqlDialect&)>& text,
                   std::initializer_list<std::string_view> tables, std::initializer_list<std::string_view> keyColumns,
                   std::initializer_list<std::string_view> answers,
                   std::initializer_list<std::string_view> nullColumns)
    : LookupOf(tables, keyColumns, answers) {
  nullKeys_ = UpperNames(nullColumns);
  request_.nullColumns = &nullKeys_;
  for (const DialectKind kind : {DialectKind::Sqlite, DialectKind::PostgreSql, DialectKind::SqlServer})
    texts_[static_cast<std::size_t>(kind)] = text(*MakeDialect(kind));
}

// Keeps the address of `keyed`, not a copy, so a temporary must not be passed.
LookupOf::LookupOf(std::initializer_list<std::string_view> tables, const KeyedRead& keyed) : LookupOf(tables) {
  request_.keyed = &keyed;
}

// Passes no key columns on, which marks the WHERE clause as one of another form than plain "column
// = ?" terms.
LookupOf::LookupOf(const std::function<std::string(const SqlDialect&)>& text, Request::Asks asks,
                   std::initializer_list<std::string_view> tables, const KeyedRead* keyed)
    : LookupOf(text, tables, {}) {
  request_.asks = asks;
  request_.keyed = keyed;
}

WriteOf::WriteOf(Request::Kind kind, std::string_view table, std::vector<std::string> columns)
    : table_(table), columns_(std::move(columns)) {
  request_.kind = kind;
  request_.table = table_;
  request_.columns = &columns_;
  request_.traits = TraitsOfTable(table_);
}

// For table T with columns A and B the text becomes "INSERT INTO T (A, B) VALUES (?, ?)"; the
// values must come in that column order.
InsertOf::InsertOf(std::string_view table, std::initializer_list<std::string_view> columns)
    : WriteOf(Request::Kind::Insert, table, {columns.begin(), columns.end()}) {
  sql_ = "INSERT INTO " + table_ + " (";
  for (std::size_t i = 0; i < columns_.size(); ++i) sql_ += (i ? ", " : "") + columns_[i];
  sql_ += ") VALUES (";
  for (std::size_t i = 0; i < columns_.size(); ++i) sql_ += i ? ", ?" : "?";
  sql_ += ')';
}

// columns_ holds just the column being set. The key is kept apart in key_, which is initialised
// after the base class, so request_.key can be filled in only here.
UpdateOf::UpdateOf(std::string_view table, std::string_view column, std::string_view key)
    : WriteOf(Request::Kind::Update, table, {std::string(column)}), key_(key) {
  sql_ = "UPDATE " + table_ + " SET " + columns_.front() + " = ? WHERE " + key_ + " = ?";
  request_.key = key_;
}

DeleteOf::DeleteOf(std::string_view table, std::initializer_list<std::string_view> keyColumns)
    : WriteOf(Request::Kind::Delete, table, {keyColumns.begin(), keyColumns.end()}) {
  sql_ = "DELETE FROM " + table_ + " WHERE ";
  for (std::size_t i = 0; i < columns_.size(); ++i) sql_ += (i ? " AND " : "") + columns_[i] + "=?";
  // Keys A and B give "WHERE A=? AND B=?" and leave request_.key unset; a single key is named
  // there, which lets the connection treat the delete as one by key.
  if (columns_.size() == 1) request_.key = columns_.front();
}

ResultSet Select(Connection* connection, const LookupOf& lookup, std::string_view sql, const Params& params,
                 std::size_t maxRows) {
  return Open(connection, sql).Read(lookup.request(), sql, params, maxRows);
}

// Asks for one row at most, so further matches are ignored; -1 stands for no row found.
std::int32_t LookupNumber(const LookupOf& lookup, std::string_view sql, Connection* connection, const Params& params) {
  const ResultSet result = Open(connection, sql).Read(lookup.request(), sql, params, 1);
  if (result.rows.empty() || result.rows.front().empty()) return -1;
  return LookedUpNumber(result.rows.front().front());
}

std::int32_t LookupNumber(const LookupOf& lookup, Connection* connection, const Params& params) {
  // Tested here as well, since the dialect that selects the text is read from the connection
  // before the other overload could check it. With no text chosen yet, the error names the first
  // table instead.
  if (!connection || !connection->IsOpen()) RaiseNoConnection("a look-up of " + lookup.request().tables->front());
  return LookupNumber(lookup, lookup.sql(connection->Dialect()), connection, params);
}

std::string LookupText(const LookupOf& lookup, std::string_view sql, Connection* connection, const Params& params) {
  const ResultSet result = Open(connection, sql).Read(lookup.request(), sql, params, 1);
  // No row gives an empty string, where LookupNumber gives -1.
  if (result.rows.empty() || result.rows.front().empty()) return {};
  return AsText(result.rows.front().front());
}

std::int64_t Write(Connection* connection, const InsertOf& insert, const Params& values) {
  return Open(connection, insert.sql()).Write(insert.request(), insert.sql(), values, nullptr);
}

// Takes the new value first and the key second, as the placeholders stand in the text.
std::int64_t Write(Connection* connection, const UpdateOf& update, const Params& values) {
  return Open(connection, update.sql()).Write(update.request(), update.sql(), values, nullptr);
}

std::int64_t Write(Connection* connection, const DeleteOf& deletion, const Params& keys) {
  return Open(connection, deletion.sql()).Write(deletion.request(), deletion.sql(), keys, nullptr);
}

// Passes the request by address and, unlike the functions above, leaves the connection unchecked
// here.
std::unique_ptr<Recordset> OpenKeysetRecordset(Connection* connection, const LookupOf& selection, std::string_view sql,
                                               const Params& params) {
  return OpenKeysetRecordset(connection, &selection.request(), sql, params);
}

}  // namespace zorvan::db
