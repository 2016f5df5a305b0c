/*
 * Runs SQL through ODBC prepared statements. PrepareStatement yields a Prepared that owns its
 * handle and knows its parameter count; RunPrepared then binds the values, executes, and fetches
 * row by row through ReadColumn. The column names and read kinds found at the first execution with
 * rows stay in the Prepared for later runs. Each run closes its cursor and unbinds its parameters
 * on the way out, also when it throws, so that the same handle can be executed again.
 */
#include "db/OdbcStatement.h"

#include <algorithm>

#include "base/Unicode.h"
#include "db/DbError.h"

namespace zorvan::db::odbc {

namespace {

enum class ReadKind { Integer, Real, Text };

// An exact number is read as an integer only without decimals and with up to 18 digits, which
// always fit in 64 bits: NUMERIC(18,0) is Integer, while NUMERIC(19,0) and NUMERIC(10,2) are Real.
// Types not named here, such as dates, are read as text.
ReadKind KindOf(SQLSMALLINT type, SQLSMALLINT decimals, SQLULEN size) {
  switch (type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_BIT: return ReadKind::Integer;
    case SQL_NUMERIC:
    case SQL_DECIMAL: return (decimals == 0 && size > 0 && size <= 18) ? ReadKind::Integer : ReadKind::Real;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return ReadKind::Real;
    default: return ReadKind::Text;
  }
}

// The buffers of one parameter; they live until the statement has run.
struct BoundValue {
  WideText text;
  SQLBIGINT integer = 0;
  double real = 0;
  SQLLEN indicator = 0;
};

constexpr SQLULEN kLongTextUnits = 4000;

void Bind(Prepared& prepared, const Params& params, std::vector<BoundValue>& buffers, std::string_view sql) {
  if (static_cast<std::size_t>(prepared.parameters) != params.size())
    throw DbError(E_INVALIDARG, "07002",
                  "the statement has " + std::to_string(prepared.parameters) + " parameters but " +
                      std::to_string(params.size()) + " values were given",
                  std::string(sql));
  // Sized once, before an address is taken: the driver keeps pointers into these elements and
  // reads them only at SQLExecute, so a later reallocation would leave them dangling.
  buffers.resize(params.size());
  SQLHANDLE statement = prepared.statement.get();
  for (std::size_t i = 0; i < params.size(); ++i) {
    auto number = static_cast<SQLUSMALLINT>(i + 1);
    BoundValue& buffer = buffers[i];
    const Value& value = params[i];
    SQLRETURN rc;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
      buffer.integer = *integer;
      rc = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &buffer.integer,
                            0, &buffer.indicator);
    } else if (const auto* real = std::get_if<double>(&value)) {
      buffer.real = *real;
      rc = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &buffer.real, 0,
                            &buffer.indicator);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      AssignWide(buffer.text, *text);
      auto units = static_cast<SQLULEN>(buffer.text.size());
      // The indicator counts bytes and leaves out the terminator added next: "abc" gives 6, while
      // the buffer length passed below is 8.
      buffer.indicator = static_cast<SQLLEN>(units * sizeof(SQLWCHAR));
      // A terminator keeps drivers that look past the length safe.
      buffer.text.push_back(0);
      // 4000 units still go as SQL_WVARCHAR, 4001 as the long type. An empty text declares a size
      // of 1, since a driver may refuse a column size of 0.
      SQLSMALLINT type = units > kLongTextUnits ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
      rc = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_WCHAR, type, std::max<SQLULEN>(units, 1), 0,
                            buffer.text.data(), static_cast<SQLLEN>(buffer.text.size() * sizeof(SQLWCHAR)),
                            &buffer.indicator);
    } else {
      // The indicator alone marks the null, so no value buffer is needed.
      buffer.indicator = SQL_NULL_DATA;
      rc = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0,
                            &buffer.indicator);
    }
    if (!Succeeded(rc)) Raise(prepared.statement, sql);
  }
}


// Reads one column of the row last fetched. The indicator is checked before the value is used,
// because a null leaves the value buffer unset.
Value ReadColumn(const Handle& statement, SQLUSMALLINT column, ReadKind kind, std::string_view sql) {
  SQLHANDLE raw = statement.get();
  SQLLEN indicator = 0;
  if (kind == ReadKind::Integer) {
    SQLBIGINT value = 0;
    if (!Succeeded(SQLGetData(raw, column, SQL_C_SBIGINT, &value, sizeof value, &indicator))) Raise(statement, sql);
    if (indicator == SQL_NULL_DATA) return Value();
    return Value(static_cast<std::int64_t>(value));
  }
  if (kind == ReadKind::Real) {
    double value = 0;
    if (!Succeeded(SQLGetData(raw, column, SQL_C_DOUBLE, &value, sizeof value, &indicator))) Raise(statement, sql);
    if (indicator == SQL_NULL_DATA) return Value();
    return Value(value);
  }
  // Text in pieces: each call fills the buffer and ends with a terminator.
  std::u16string text;
  SQLWCHAR buffer[2048];
  for (;;) {
    SQLRETURN rc = SQLGetData(raw, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!Succeeded(rc)) Raise(statement, sql);
    if (indicator == SQL_NULL_DATA) return Value();
    constexpr std::size_t kCapacity = sizeof buffer / sizeof buffer[0] - 1;
    std::size_t units = kCapacity;
    // The indicator gives the bytes that were left before this call, or SQL_NO_TOTAL when the
    // driver can't tell. A text of 5000 units reports 10000, 5906 and 1812 bytes, and the pieces
    // taken are 2047, 2047 and 906 units.
    if (indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR) < kCapacity)
      units = static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
    text.append(buffer, buffer + units);
    if (rc == SQL_SUCCESS) break;
  }
  // Converted only once whole, as a surrogate pair may be split between two pieces.
  return Value(ToUtf8(text));
}

}  // namespace

std::unique_ptr<Prepared> PrepareStatement(const Handle& connection, std::string_view sql, ConnectionStats& stats) {
  SQLHANDLE raw = SQL_NULL_HANDLE;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection.get(), &raw))) Raise(connection, sql);
  auto prepared = std::make_unique<Prepared>();
  // From here on the handle is freed with the Prepared, also when a step below throws.
  prepared->statement = Handle(SQL_HANDLE_STMT, raw);
  WideText text = ToWide(sql);
  // Counted before the call, so a refused prepare counts too.
  ++stats.prepares;
  if (!Succeeded(SQLPrepareW(raw, text.data(), static_cast<SQLINTEGER>(text.size()))))
    Raise(prepared->statement, sql);
  SQLSMALLINT count = 0;
  if (!Succeeded(SQLNumParams(raw, &count))) Raise(prepared->statement, sql);
  prepared->parameters = count;
  return prepared;
}

std::int64_t RunPrepared(Prepared& prepared, const Params& params, std::size_t maxRows, ResultSet* result,
                         std::string_view sql, ConnectionStats& stats, std::uint64_t roundTrips, bool& refused) {
  const Handle& statement = prepared.statement;
  SQLHANDLE raw = statement.get();
  std::vector<BoundValue> buffers;
  // Declared after the buffers and so destroyed before them: the parameters are unbound while the
  // memory they point to still exists.
  struct Cleanup {
    SQLHANDLE statement;
    ~Cleanup() {
      if (statement == SQL_NULL_HANDLE) return;
      SQLFreeStmt(statement, SQL_CLOSE);
      SQLFreeStmt(statement, SQL_RESET_PARAMS);
    }
  } cleanup{raw};
  Bind(prepared, params, buffers, sql);
  ++stats.statements;
  stats.roundTrips += roundTrips;
  SQLRETURN rc = SQLExecute(raw);
  // SQL_NO_DATA is no failure here: an update or delete that matched no row may answer it.
  if (!Succeeded(rc) && rc != SQL_NO_DATA) {
    // The driver frees what the failure left behind.
    Diagnostics d = Diagnose(statement.type(), statement.get());
    SQLFreeStmt(raw, SQL_CLOSE);
    SQLFreeStmt(raw, SQL_RESET_PARAMS);
    // Both calls have been made, so the destructor must not repeat them.
    cleanup.statement = SQL_NULL_HANDLE;
    refused = true;
    throw DbError(E_FAIL, d.sqlState, d.text, std::string(sql), d.nativeCode);
  }
  SQLLEN changed = 0;
  if (!Succeeded(SQLRowCount(raw, &changed))) changed = 0;
  SQLSMALLINT columns = 0;
  if (rc != SQL_NO_DATA && !Succeeded(SQLNumResultCols(raw, &columns))) Raise(statement, sql);
  // A matching column count reuses the stored description and saves the describe calls. One that
  // failed midway left fewer kinds than columns, so the next run describes them again.
  if (result && columns > 0 && prepared.columnKinds.size() == static_cast<std::size_t>(columns)) {
    result->columns = prepared.columnNames;
  } else if (result && columns > 0) {
    prepared.columnNames.clear();
    prepared.columnKinds.clear();
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i) {
      SQLWCHAR name[256] = {};
      SQLSMALLINT nameLength = 0, type = 0, decimals = 0, nullable = 0;
      SQLULEN size = 0;
      if (!Succeeded(SQLDescribeColW(raw, i, name, static_cast<SQLSMALLINT>(sizeof name / sizeof name[0]),
                                     &nameLength, &type, &size, &decimals, &nullable)))
        Raise(statement, sql);
      // A name longer than the buffer is cut to 255 units.
      std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)),
                                                sizeof name / sizeof name[0] - 1);
      prepared.columnNames.push_back(FromWide(name, units));
      prepared.columnKinds.push_back(static_cast<int>(KindOf(type, decimals, size)));
    }
    result->columns = prepared.columnNames;
  }
  if (result && columns > 0) {
    const std::vector<int>& kinds = prepared.columnKinds;
    for (;;) {
      SQLRETURN fetched = SQLFetch(raw);
      if (fetched == SQL_NO_DATA) break;
      if (!Succeeded(fetched)) Raise(statement, sql);
      std::vector<Value> row;
      row.reserve(kinds.size());
      for (std::size_t i = 0; i < kinds.size(); ++i)
        row.push_back(ReadColumn(statement, static_cast<SQLUSMALLINT>(i + 1), static_cast<ReadKind>(kinds[i]), sql));
      result->rows.push_back(std::move(row));
      // Checked after the row is added, so no fetch is spent beyond the limit. The size includes
      // rows the caller's result already held; unread rows are dropped when Cleanup closes the
      // cursor.
      if (maxRows > 0 && result->rows.size() >= maxRows) break;
    }
  }
  // Drivers answer -1 when the count is unknown, as for many selects; that becomes 0.
  return changed < 0 ? 0 : static_cast<std::int64_t>(changed);
}

}  // namespace zorvan::db::odbc
