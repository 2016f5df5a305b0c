#pragma once
// Statements a writer runs again and again, described to the SQL layer by
// what they do: the tables a look-up reads and its keys, the table and
// columns an insert or update writes. The connection gets that description
// with the text (see Request), so that it need not read the text back.
// Each description is made once (a writer's static) and used for every run.
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/Connection.h"
#include "db/SqlLayer.h"

namespace zorvan::db {

// A SELECT that reads `tables` and nothing else (subqueries included), its
// WHERE clause nothing but "column = ?" terms of `keyColumns` joined by AND,
// in the order of its values; no `keyColumns`: a clause of another form.
// `answers`: the columns its select list names, when they are plain columns.
class LookupOf {
 public:
  LookupOf(std::initializer_list<std::string_view> tables, std::initializer_list<std::string_view> keyColumns = {},
           std::initializer_list<std::string_view> answers = {});
  // A look-up by key that one read of its scope may answer; `keyed` lives
  // as long as the look-up.
  LookupOf(std::initializer_list<std::string_view> tables, const KeyedRead& keyed);
  LookupOf(const LookupOf&) = delete;
  LookupOf& operator=(const LookupOf&) = delete;
  // With its text, composed once for each dialect; `nullColumns`: those of
  // its "column IS NULL" terms, beside the "column = ?" ones.
  LookupOf(const std::function<std::string(const SqlDialect&)>& text, std::initializer_list<std::string_view> tables,
           std::initializer_list<std::string_view> keyColumns, std::initializer_list<std::string_view> answers = {},
           std::initializer_list<std::string_view> nullColumns = {});
  // One of the questions the connection may answer from the products and
  // placements the transaction wrote (see Request::Asks), with its text;
  // `keyed`, when given, lives as long as the look-up.
  LookupOf(const std::function<std::string(const SqlDialect&)>& text, Request::Asks asks,
           std::initializer_list<std::string_view> tables, const KeyedRead* keyed = nullptr);
  const Request& request() const { return request_; }
  // The text in the dialect (only for a look-up made with its text).
  const std::string& sql(const SqlDialect& dialect) const { return texts_[static_cast<std::size_t>(dialect.Kind())]; }

 private:
  std::vector<std::string> tables_, keys_, answers_, nullKeys_;
  std::array<std::string, 3> texts_;  // by DialectKind
  std::vector<const TableTraits*> traits_;
  Request request_;
};

// A described write of one table: its text and the request the connection
// decides from, which points into the columns kept here.
class WriteOf {
 public:
  WriteOf(const WriteOf&) = delete;
  WriteOf& operator=(const WriteOf&) = delete;
  const Request& request() const { return request_; }
  const std::string& sql() const { return sql_; }

 protected:
  WriteOf(Request::Kind kind, std::string_view table, std::vector<std::string> columns);
  std::string table_;
  std::vector<std::string> columns_;
  std::string sql_;
  Request request_;
};

// "INSERT INTO <table> (<columns>) VALUES (?, ...)": one row whose identity
// nobody reads back.
class InsertOf : public WriteOf {
 public:
  InsertOf(std::string_view table, std::initializer_list<std::string_view> columns);
};

// "UPDATE <table> SET <column> = ? WHERE <key> = ?" of the row with the key,
// the new value first.
class UpdateOf : public WriteOf {
 public:
  UpdateOf(std::string_view table, std::string_view column, std::string_view key);

 private:
  std::string key_;
};

// "DELETE FROM <table> WHERE <key> = ? AND ...": every row whose key columns
// hold the values, in the order of the keys. With one key, an optimistic run
// may hold the delete as DeleteRowsByKey's (see SqlLayer); with more it goes
// out at once.
class DeleteOf : public WriteOf {
 public:
  DeleteOf(std::string_view table, std::initializer_list<std::string_view> keyColumns);
};

// As ExecuteStatement, LookupNumber and LookupText (see SqlLayer), of a
// described look-up whose text is `sql`.
ResultSet Select(Connection* connection, const LookupOf& lookup, std::string_view sql, const Params& params = {},
                 std::size_t maxRows = 0);
std::int32_t LookupNumber(const LookupOf& lookup, std::string_view sql, Connection* connection,
                          const Params& params = {});
// The same with the look-up's own text.
std::int32_t LookupNumber(const LookupOf& lookup, Connection* connection, const Params& params);
std::string LookupText(const LookupOf& lookup, std::string_view sql, Connection* connection,
                       const Params& params = {});
// Writes the row; returns the rows changed (an insert held back counts as
// its one row).
std::int64_t Write(Connection* connection, const InsertOf& insert, const Params& values);
std::int64_t Write(Connection* connection, const UpdateOf& update, const Params& values);
std::int64_t Write(Connection* connection, const DeleteOf& deletion, const Params& keys);
// The keyset recordset (see SqlLayer) of the described look-up `sql` of one
// table.
std::unique_ptr<Recordset> OpenKeysetRecordset(Connection* connection, const LookupOf& selection, std::string_view sql,
                                               const Params& params = {});

}  // namespace zorvan::db
