#pragma once
// The SQL operations every writer uses. Values are bound ('?' placeholders),
// never spliced. An absent connection (nullptr) raises DbError with E_POINTER.
// Failures are raised as DbError; nothing is logged here.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/Connection.h"

namespace zorvan::db {

// Runs a statement; returns its rows (empty for statements without rows).
ResultSet ExecuteStatement(Connection* connection, std::string_view sql, const Params& params = {});

// First column of the first row as a 32-bit integer; -1 when there is no row
// or that value is NULL.
std::int32_t LookupNumber(std::string_view sql, Connection* connection, const Params& params = {});

// A value as LookupNumber answers it: the 32-bit integer, or -1 for NULL or
// a value that is no number.
std::int32_t LookedUpNumber(const Value& value);

// First column of the first row as text; the empty text when there is no row
// or that value is NULL.
std::string LookupText(std::string_view sql, Connection* connection, const Params& params = {});

// Deletes every row of `table` whose `keyColumn` holds `key`
// ("DELETE FROM <table> WHERE <keyColumn>=?"); returns the rows deleted. An
// optimistic transaction may hold the delete and send it with others of the
// table (see InsertBatches): it then answers 1, and a refusal spoils the
// transaction as a refused held row does.
std::int64_t DeleteRowsByKey(Connection* connection, std::string_view table, std::string_view keyColumn,
                             std::int64_t key);

// Every single quote doubled; for the few statement texts that are shown.
std::string DoubleQuotes(std::string_view text);

// The recordset emulation. An insert recordset collects the columns set and
// writes one INSERT at UpdateRecordset, keeping the new identity. A keyset
// recordset reads the first row of "SELECT * FROM <TABLE> WHERE ..." and
// writes the columns set by one UPDATE keyed by the table's identity column.
class Recordset;

}  // namespace zorvan::db

// Recordset is complete only inside the SQL layer; its deleter lives there,
// so that callers can own a recordset through std::unique_ptr.
template <>
struct std::default_delete<zorvan::db::Recordset> {
  void operator()(zorvan::db::Recordset* recordset) const;
};

namespace zorvan::db {

std::unique_ptr<Recordset> OpenKeysetRecordset(Connection* connection, std::string_view sql, const Params& params = {});
// The same, told what the selection reads (a look-up of one table; see
// Request): the table and the way to the row come from `selection`, not from
// the text. nullptr: the text says it.
std::unique_ptr<Recordset> OpenKeysetRecordset(Connection* connection, const Request* selection, std::string_view sql,
                                               const Params& params);
// Sends nothing: a recordset on the row of `table` whose identity column
// holds `identity`, which the caller has just found. Columns are set without
// the row's other values read; UpdateRecordset writes them by the identity
// (a row that is not there is refused there).
std::unique_ptr<Recordset> OpenKeyedRecordset(Connection* connection, std::string_view table, std::int64_t identity);
// Sends nothing: the empty selection "SELECT * FROM <TABLE> WHERE 0=1" of the
// original client only gave the columns; the row goes out at UpdateRecordset
// (a wrong column or table is refused there).
// `key` tells whether the writer reads the new row's identity back.
enum class NewRowKey { Read, NotRead };
std::unique_ptr<Recordset> OpenInsertRecordset(Connection* connection, std::string_view table,
                                               NewRowKey key = NewRowKey::Read);
// The value of a column by name, or by position ("0" is not a name: use the
// overload) in the current row. After an insert, the identity column answers
// the new row's key.
Value GetFieldValue(Recordset& recordset, std::string_view column);
Value GetFieldValue(Recordset& recordset, int position);
void SetFieldValue(Recordset& recordset, std::string_view column, Value value);
void UpdateRecordset(Recordset& recordset);
void CancelUpdate(Recordset& recordset);
// Starts a new row on an open recordset (as OpenInsertRecordset does), for
// example after a keyset selection found nothing.
void AddNew(Recordset& recordset);
void CloseRecordset(Recordset& recordset);
// True when a keyset selection found no row.
bool AtEnd(const Recordset& recordset);

// The identity column of a table the writers insert into ("" when none).
std::string_view IdentityColumnOf(std::string_view table);

}  // namespace zorvan::db
