#include "db/OdbcConnection.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "db/ConnectionLost.h"
#include "db/DriverLogLeftover.h"
#include "db/InsertBatches.h"
#include "db/LookupCache.h"
#include "db/OdbcConnectionString.h"
#include "db/SecretText.h"
#include "db/StatementSender.h"
#include "db/StatementTextHash.h"
#include "db/Utf16.h"

namespace zorvan::db {

namespace {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR must be a UTF-16 unit");

using WideText = std::basic_string<SQLWCHAR>;

// Into `wide`, replacing what it held. ASCII, the common case of a bound
// value, is widened in place; anything else goes through the full decoder.
void AssignWide(WideText& wide, std::string_view utf8) {
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    wide.resize(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) wide[i] = static_cast<SQLWCHAR>(static_cast<unsigned char>(utf8[i]));
    return;
  }
  const std::u16string units = Utf8ToUtf16(utf8);
  wide.assign(units.begin(), units.end());
}

WideText ToWide(std::string_view utf8) {
  WideText wide;
  AssignWide(wide, utf8);
  return wide;
}

std::string FromWide(const SQLWCHAR* text, std::size_t length) {
  std::u16string units(text, text + length);
  return Utf16ToUtf8(units);
}

bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// An ODBC handle freed with its owner.
class Handle {
 public:
  Handle() = default;
  Handle(SQLSMALLINT type, SQLHANDLE handle) : type_(type), handle_(handle) {}
  ~Handle() { Reset(); }
  Handle(Handle&& other) noexcept : type_(other.type_), handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Reset();
      type_ = other.type_;
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  SQLHANDLE get() const { return handle_; }
  SQLSMALLINT type() const { return type_; }
  explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }
  void Reset() {
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
    handle_ = SQL_NULL_HANDLE;
  }

 private:
  SQLSMALLINT type_ = 0;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

struct Diagnostics {
  std::string sqlState;
  std::string text;
  long nativeCode = 0;
};

// Every diagnostic record of the handle: the first SQLSTATE and native code,
// all texts joined.
Diagnostics Diagnose(SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostics result;
  for (SQLSMALLINT record = 1; record <= 8; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, message,
                                  static_cast<SQLSMALLINT>(sizeof message / sizeof message[0]), &length);
    if (!Succeeded(rc)) break;
    if (record == 1) {
      result.sqlState = FromWide(state, 5);
      result.nativeCode = native;
    }
    std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)),
                                              sizeof message / sizeof message[0] - 1);
    // One line: drivers break their texts with newlines and tabs.
    std::string text;
    for (char c : FromWide(message, units)) {
      bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
      if (blank) {
        if (!text.empty() && text.back() != ' ') text += ' ';
      } else {
        text += c;
      }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!result.text.empty()) result.text += "; ";
    result.text += text;
  }
  if (result.sqlState.empty()) result.sqlState = "HY000";
  return result;
}

[[noreturn]] void Raise(const Handle& handle, std::string_view sql) {
  Diagnostics d = Diagnose(handle.type(), handle.get());
  throw DbError(E_FAIL, d.sqlState, d.text, std::string(sql), d.nativeCode);
}

enum class ReadKind { Integer, Real, Text };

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

// A prepared statement of the cache.
struct Prepared {
  Handle statement;
  SQLSMALLINT parameters = 0;
  // The columns of its rows, described at the first execution that had any:
  // a prepared statement's rows keep their shape.
  std::vector<std::string> columnNames;
  std::vector<int> columnKinds;  // ReadKind
};

// The buffers of one parameter; they live until the statement has run.
struct BoundValue {
  WideText text;
  SQLBIGINT integer = 0;
  double real = 0;
  SQLLEN indicator = 0;
};

constexpr SQLULEN kLongTextUnits = 4000;
constexpr std::size_t kStatementCacheLimit = 1000;

class OdbcConnection final : public Connection {
 public:
  OdbcConnection(Handle environment, Handle connection, DialectKind kind, bool optimize, bool optimistic)
      : environment_(std::move(environment)),
        connection_(std::move(connection)),
        dialect_(MakeDialect(kind)),
        optimize_(optimize),
        optimistic_(optimistic && optimize && kind == DialectKind::PostgreSql),
        held_(optimistic_ ? InsertBatches::GivenIdentities::Held : InsertBatches::GivenIdentities::NotHeld) {}
  ~OdbcConnection() override { Close(); }

  const SqlDialect& Dialect() const override { return *dialect_; }
  bool IsOpen() const override { return static_cast<bool>(connection_); }

  void Close() override {
    DiscardSent();
    statements_.clear();
    cache_.Clear();
    if (connection_) {
      // A transaction still open is rolled back, as a server does for a
      // connection that goes away; the driver refuses to disconnect otherwise.
      if (inDriverTransaction_) SQLEndTran(SQL_HANDLE_DBC, connection_.get(), SQL_ROLLBACK);
      inDriverTransaction_ = false;
      SQLDisconnect(connection_.get());
      connection_.Reset();
      environment_.Reset();
      if (dialect_->Kind() == DialectKind::PostgreSql) RemoveEmptyDriverLog();
    }
    environment_.Reset();
  }

  ResultSet Query(std::string_view sql, const Params& params, std::size_t maxRows) override {
    ResultSet result;
    Cached(sql, params, maxRows, &result);
    return result;
  }

  std::int64_t Execute(std::string_view sql, const Params& params) override {
    return Cached(sql, params, 0, nullptr);
  }

  const ConnectionStats& Stats() const override {
    sender_.WaitIdle();
    return stats_;
  }
  bool Optimized() const override { return optimize_; }

  bool TransactionNeedsRedo() override {
    if (!Optimistic() || lost_) return false;
    if (!spoiled_) {
      try {
        SendHeld(held_.TakeAll());
        Settle();
      } catch (const DbError&) {
        // Spoiled: the caller redoes the run; lost: the commit reports it.
      }
    }
    return spoiled_ && !lost_;
  }

 private:
  // Inside the run's transaction of an optimistic connection: no statement
  // is guarded by a savepoint, inserts may be held back.
  bool Optimistic() const { return optimistic_ && inDriverTransaction_; }

  // The first refused statement has aborted the transaction on the server:
  // every later statement is refused here without a round trip, and the
  // held rows are gone with the transaction.
  void Spoil() {
    spoiled_ = true;
    held_.Drop();
    DiscardSent();
    cache_.Clear();
  }

  // Whether the driver has lost the server. psqlODBC reports the server's
  // own "terminating connection" (at a shutdown) with SQLSTATE HY000.
  bool ConnectionDead() const {
    if (!connection_) return true;
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!Succeeded(SQLGetConnectAttr(connection_.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))) return false;
    return dead == SQL_CD_TRUE;
  }

  // A refused statement spoils the transaction; a lost connection (SQLSTATE
  // classes 08 and 57, or a connection the driver reports dead) does not: a
  // guarded run would lose it just the same; the loss is kept (see
  // NoteIfLost) and ends the run.
  void NoteFailure(const DbError& error) {
    if (NoteIfLost(error)) return;
    Spoil();
  }

  // Whether the failure is the loss of the connection; the first one is kept:
  // from then on every statement fails at once with it (ConnectionLost),
  // without a round trip. psqlODBC forgets the transaction of a lost
  // connection and would answer a later commit with success.
  bool NoteIfLost(const DbError& error) {
    if (lost_) return true;
    if (IsConnectionLoss(error)) {
      lost_ = error;
    } else if (ConnectionDead()) {
      // The driver tells the loss by its own words (psqlODBC: "internal
      // SAVEPOINT failed", "terminating connection"); the state says it.
      lost_ = DbError(error.code(), "08S01", "the connection to the server was lost: " + error.driverText(),
                      error.sql(), error.nativeCode());
    } else {
      return false;
    }
    held_.Drop();
    DiscardSent();
    cache_.Clear();
    return true;
  }

  // The run's transaction went with the connection: a rollback has nothing
  // left to do, a commit nothing to commit.
  void ForgetLostTransaction() {
    inDriverTransaction_ = false;
    inTransaction_ = false;
    spoiled_ = false;
  }

  // Held rows go out on the sender's thread: nobody waits for them, and a
  // refusal among them spoils the transaction whenever it becomes known.
  void SendHeld(std::vector<InsertBatches::Statement> statements) {
    for (InsertBatches::Statement& statement : statements)
      sender_.Submit([this, held = std::move(statement)] { Send(held.sql, held.values, 0, nullptr); });
  }

  // Drops what the sender has not yet run, with the block of identities it
  // was to draw.
  void DiscardSent() {
    sender_.Discard();
    for (auto& [table, drawn] : drawnIdentities_) {
      drawn.ticket = 0;
      drawn.drawn = ResultSet();
    }
  }

  // Waits for the statements the sender still runs; a refusal among them is
  // noted and raised here, at the first statement that waits.
  void Settle() {
    try {
      sender_.Drain();
    } catch (const DbError& error) {
      NoteFailure(error);
      throw;
    }
  }

  Prepared& Prepare(std::string_view sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return *found->second;
    std::string key(sql);
    // The writers' statement texts are a fixed set; should texts ever vary
    // with the data, the cache must not grow with the document.
    if (statements_.size() >= kStatementCacheLimit) statements_.clear();
    SQLHANDLE raw = SQL_NULL_HANDLE;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection_.get(), &raw))) Raise(connection_, sql);
    auto prepared = std::make_unique<Prepared>();
    prepared->statement = Handle(SQL_HANDLE_STMT, raw);
    WideText text = ToWide(sql);
    ++stats_.prepares;
    if (!Succeeded(SQLPrepareW(raw, text.data(), static_cast<SQLINTEGER>(text.size()))))
      Raise(prepared->statement, sql);
    SQLSMALLINT count = 0;
    if (!Succeeded(SQLNumParams(raw, &count))) Raise(prepared->statement, sql);
    prepared->parameters = count;
    Prepared& kept = *prepared;
    statements_.emplace(std::move(key), std::move(prepared));
    return kept;
  }

  void Bind(Prepared& prepared, const Params& params, std::vector<BoundValue>& buffers, std::string_view sql) {
    if (static_cast<std::size_t>(prepared.parameters) != params.size())
      throw DbError(E_INVALIDARG, "07002",
                    "the statement has " + std::to_string(prepared.parameters) + " parameters but " +
                        std::to_string(params.size()) + " values were given",
                    std::string(sql));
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
        buffer.indicator = static_cast<SQLLEN>(units * sizeof(SQLWCHAR));
        // A terminator keeps drivers that look past the length safe.
        buffer.text.push_back(0);
        SQLSMALLINT type = units > kLongTextUnits ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        rc = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_WCHAR, type, std::max<SQLULEN>(units, 1), 0,
                              buffer.text.data(), static_cast<SQLLEN>(buffer.text.size() * sizeof(SQLWCHAR)),
                              &buffer.indicator);
      } else {
        buffer.indicator = SQL_NULL_DATA;
        rc = SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0,
                              &buffer.indicator);
      }
      if (!Succeeded(rc)) Raise(prepared.statement, sql);
    }
  }

  static Value ReadColumn(const Handle& statement, SQLUSMALLINT column, ReadKind kind, std::string_view sql) {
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
      if (indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR) < kCapacity)
        units = static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
      text.append(buffer, buffer + units);
      if (rc == SQL_SUCCESS) break;
    }
    return Value(Utf16ToUtf8(text));
  }

  // Runs the statement, or answers it from the look-up cache while the run's
  // transaction is open.
  std::int64_t Cached(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result) {
    if (!connection_) throw DbError(E_POINTER, "08003", "the connection is not open", std::string(sql));
    if (lost_) {
      if (params.empty() && sql == dialect_->RollbackTransaction()) {
        ForgetLostTransaction();
        return 0;
      }
      throw ConnectionLost(*lost_, false);
    }
    const bool caching = optimize_ && inTransaction_;
    // The shape of the text, with a number that stands for it in the keys
    // of the kept answers.
    const LookupCache::Shape* shape = caching ? &ShapeFor(sql) : nullptr;
    if (shape && result) {
      if (const ResultSet* kept = cache_.Find(*shape, sql, params, maxRows)) {
        *result = *kept;
        ++stats_.cachedLookups;
        return 0;
      }
      if (const ResultSet* none = FromSnapshot(*shape, params)) {
        *result = *none;
        ++stats_.cachedLookups;
        return 0;
      }
    }
    if (caching && refreshDue_ && MayReadTables(sql)) RefreshStatistics(sql);
    std::int64_t changed = 0;
    try {
      changed = Run(sql, params, maxRows, result);
    } catch (const DbError& error) {
      const bool commitSent = std::exchange(commitSent_, false);
      cache_.Clear();
      const bool ending = sql == dialect_->CommitTransaction() || sql == dialect_->RollbackTransaction();
      if (ending) inTransaction_ = false;
      if (NoteIfLost(error)) {
        ForgetLostTransaction();
        // The server rolls back the transaction of a session that is gone.
        if (params.empty() && sql == dialect_->RollbackTransaction()) return 0;
        throw ConnectionLost(*lost_, commitSent, commitSent ? committing_ : 0);
      }
      throw;
    } catch (...) {
      cache_.Clear();
      if (sql == dialect_->CommitTransaction() || sql == dialect_->RollbackTransaction()) inTransaction_ = false;
      throw;
    }
    // The transaction statements are known by their text, whichever way
    // the backend ends them.
    if (params.empty()) {
      if (sql == dialect_->BeginTransaction())
        inTransaction_ = true;
      else if (sql == dialect_->CommitTransaction() || sql == dialect_->RollbackTransaction())
        inTransaction_ = false;
    }
    if (caching && inTransaction_ && refreshesStatistics_) NoteGrowth(sql);
    if (!inTransaction_) {
      growing_.clear();
      refreshDue_ = false;
    }
    if (!shape || !inTransaction_)
      cache_.Clear();
    else if (result)
      cache_.Store(*shape, sql, params, maxRows, *result);
    else
      cache_.AfterStatement(*shape, params);
    return changed;
  }

  // A look-up that finds nothing (a new manufacturer, unit or property, say)
  // would cost a round trip each time; a small table's rows are read once
  // instead, from the second look-up of a text on, and answer the look-ups
  // that none of them can match (see LookupCache).
  const ResultSet* FromSnapshot(const LookupCache::Shape& shape, const Params& params) {
    const std::string& table = LookupCache::SnapshotTable(shape);
    if (table.empty() || !cache_.KnowsAnswerColumns(shape)) return nullptr;
    if (cache_.WantsSnapshot(table)) {
      // The name is one of the kept tables', a plain identifier.
      ResultSet rows;
      bool read = true;
      try {
        Run("SELECT * FROM " + table, {}, LookupCache::kSnapshotRows + 1, &rows);
      } catch (const DbError&) {
        // A look-up of the table is answered by the database, as without
        // the snapshot; a refusal in an optimistic transaction has spoiled it.
        read = false;
      }
      cache_.StoreSnapshot(table, rows, read && rows.rows.size() <= LookupCache::kSnapshotRows);
    }
    return cache_.FindInSnapshot(shape, params);
  }

  const LookupCache::Shape& ShapeFor(std::string_view sql) {
    auto found = shapes_.find(sql);
    if (found != shapes_.end()) return found->second;
    // Numbers are never given again, also after the map starts afresh: an
    // answer kept under a number is never taken for that of another text.
    if (shapes_.size() >= kStatementCacheLimit) shapes_.clear();
    LookupCache::Shape shape = LookupCache::ShapeOfText(sql);
    shape.statementNumber = ++statementsNumbered_;
    return shapes_.emplace(std::string(sql), std::move(shape)).first->second;
  }

  // PostgreSQL plans a look-up by the statistics of its tables, which the
  // run's own inserts leave behind: tables created empty look empty, and a
  // join over them (the product look-up of the references) is planned to
  // scan where an index would find the row. A table that grew by many rows
  // within the run gets its statistics refreshed (ANALYZE, which sees the
  // transaction's own rows) before the next statement that names it and may
  // read it (not a plain insert of values), at growing steps so that the
  // cost stays a small share of the run. A new catalog whose look-ups are
  // answered from the run's own writes asks for none.
  static constexpr std::uint64_t kFirstRefresh = 500;
  static constexpr std::uint64_t kRefreshGrowth = 8;

  struct Growth {
    std::uint64_t inserted = 0;
    std::uint64_t nextRefresh = kFirstRefresh;
    bool due = false;
  };

  void NoteGrowth(std::string_view sql) {
    constexpr std::string_view kInsert = "INSERT INTO ";
    if (sql.substr(0, kInsert.size()) != kInsert) return;
    // The table of each insert text is found once.
    auto known = insertTables_.find(sql);
    if (known == insertTables_.end()) {
      if (insertTables_.size() >= kStatementCacheLimit) insertTables_.clear();
      known = insertTables_.emplace(std::string(sql), LookupCache::TableWritten(sql)).first;
    }
    if (known->second.empty()) return;
    Growth& growth = growing_[known->second];
    if (++growth.inserted >= growth.nextRefresh) {
      growth.due = true;
      refreshDue_ = true;
    }
  }

  // Whether the statement may read rows of a table it names: anything but a
  // single-row insert of values.
  bool MayReadTables(std::string_view sql) {
    auto known = readsTables_.find(sql);
    if (known == readsTables_.end()) {
      if (readsTables_.size() >= kStatementCacheLimit) readsTables_.clear();
      known = readsTables_.emplace(std::string(sql), LookupCache::InsertedColumns(sql).empty()).first;
    }
    return known->second;
  }

  void RefreshStatistics(std::string_view sql) {
    refreshDue_ = false;
    for (auto& [table, growth] : growing_) {
      if (!growth.due) continue;
      if (!InsertBatches::NamesTable(sql, table)) {
        refreshDue_ = true;
        continue;
      }
      growth.due = false;
      growth.nextRefresh = growth.inserted * kRefreshGrowth;
      // ANALYZE holds its table's lock until the transaction ends, so a
      // second run refreshing the same table would wait for this one to
      // commit: it waits a moment at most and goes on without. The name is
      // one of the program's own table names, checked to be a plain
      // identifier by TableWritten. A refused ANALYZE changes no row and is
      // rolled back alone: the run goes on without fresh statistics.
      try {
        if (lockTimeout_.empty()) lockTimeout_ = AsText(FirstValue("SHOW lock_timeout"));
        FirstValue("SELECT set_config('lock_timeout', '200ms', false)");
        const std::string analyze = "ANALYZE " + table;
        // The table's held rows count for its statistics. Without the
        // driver's savepoint per statement, the refresh has one of its own.
        if (Optimistic()) {
          SendHeld(held_.TakeNamedBy(analyze));
          Run("SAVEPOINT zorvan_statistics", {}, 0, nullptr);
        }
        try {
          RunNow(analyze, {}, 0, nullptr);
          if (Optimistic()) RunNow("RELEASE SAVEPOINT zorvan_statistics", {}, 0, nullptr);
        } catch (const DbError&) {
          if (Optimistic()) {
            Run("ROLLBACK TO SAVEPOINT zorvan_statistics", {}, 0, nullptr);
            Run("RELEASE SAVEPOINT zorvan_statistics", {}, 0, nullptr);
          }
        }
        ResultSet restored;
        Run("SELECT set_config('lock_timeout', ?, false)", {lockTimeout_}, 1, &restored);
      } catch (const DbError&) {
      }
    }
  }

  Value FirstValue(const std::string& sql) {
    ResultSet result;
    Run(sql, {}, 1, &result);
    if (result.rows.empty() || result.rows.front().empty()) return Value();
    return result.rows.front().front();
  }

  // Runs the statement; fills `result` when given, and answers the number of
  // rows changed. An optimistic transaction holds back the inserts it may
  // hold (one row changed, as far as the caller can tell), and sends the
  // held rows of every table a statement names before the statement.
  std::int64_t Run(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result) {
    if (!connection_) throw DbError(E_POINTER, "08003", "the connection is not open", std::string(sql));
    if (driverTransactions_ && params.empty() && RunsAsDriverTransaction(sql)) return 0;
    if (!Optimistic()) return RunNow(sql, params, maxRows, result);
    if (spoiled_)
      throw DbError(E_FAIL, "25P02",
                    "an earlier statement of the transaction was refused; the run is done again statement by statement",
                    std::string(sql));
    if (held_.MayHold(sql, params.size())) {
      Hold(sql, params);
      return 1;
    }
    if (result != nullptr && HoldWithGivenIdentity(sql, params, *result)) return 1;
    {
      // The change of a row that waits: it changes that one row, and
      // answers no rows.
      std::vector<InsertBatches::Statement> full;
      if (held_.HoldUpdate(sql, params, full)) {
        if (result != nullptr) *result = ResultSet();
        SendHeld(std::move(full));
        return 1;
      }
    }
    SendHeld(held_.TakeNamedBy(sql));
    try {
      return RunNow(sql, params, maxRows, result);
    } catch (const DbError& error) {
      NoteFailure(error);
      throw;
    }
  }

  void Hold(std::string_view sql, const Params& params) {
    std::vector<InsertBatches::Statement> before, full;
    held_.Hold(sql, params, before, full);
    SendHeld(std::move(before));
    SendHeld(std::move(full));
  }

  // A new product's identity is read back at once, which would make its
  // insert the one statement per article that waits for the server; so is
  // that of a category or node of the group tree. Inside
  // an optimistic transaction the identities come instead from the table's
  // own sequence, drawn ahead in blocks (the values an insert would have
  // taken, in the same order), and the row waits with its identity given.
  // False when the statement is not such an insert or the table has no
  // sequence: it is then run as it is.
  struct GivenIdentity {
    std::string sql;     // the insert with the identity as its first value
    std::string table;
    std::string column;  // the identity column, as the server names it
  };

  bool HoldWithGivenIdentity(std::string_view sql, const Params& params, ResultSet& result) {
    const GivenIdentity* given = GivenIdentityFor(sql, params.size());
    if (given == nullptr) return false;
    const std::optional<std::int64_t> identity = NextIdentity(*given);
    if (!identity) return false;
    Params row;
    row.reserve(params.size() + 1);
    row.emplace_back(*identity);
    row.insert(row.end(), params.begin(), params.end());
    Hold(given->sql, row);
    result.columns = {given->column};
    result.rows = {{Value(*identity)}};
    return true;
  }

  const GivenIdentity* GivenIdentityFor(std::string_view sql, std::size_t parameters) {
    auto found = givenIdentities_.find(sql);
    if (found == givenIdentities_.end()) {
      if (givenIdentities_.size() >= kStatementCacheLimit) givenIdentities_.clear();
      std::optional<GivenIdentity> given;
      GivenIdentity candidate;
      candidate.sql = InsertBatches::WithGivenIdentity(sql, candidate.table, candidate.column);
      if (!candidate.sql.empty() && held_.MayHold(candidate.sql, parameters + 1) &&
          InsertBatches::GivesIdentities(candidate.table)) {
        // Unquoted names are folded to lower case by the server.
        for (char& c : candidate.column) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        given = std::move(candidate);
      }
      found = givenIdentities_.emplace(std::string(sql), std::move(given)).first;
    }
    return found->second ? &*found->second : nullptr;
  }

  // Identities drawn from a table's sequence and not yet given.
  // The next block is drawn by the sender once half of the current one is
  // given, so that the caller seldom waits for it.
  struct DrawnIdentities {
    std::string sequence;  // empty: not looked up yet
    std::string column;    // the column it gives values to; any other is read back from its row
    bool unavailable = false;
    std::vector<std::int64_t> values;
    std::size_t next = 0;
    std::int64_t block = 8;  // grows to kBatchRows, so that a small catalog leaves few values unused
    // The block being drawn by the sender: its ticket (0: none) and, once
    // that has run, its values.
    std::uint64_t ticket = 0;
    ResultSet drawn;
  };

  static constexpr const char* kDrawIdentities = "SELECT nextval(CAST(? AS regclass)) FROM generate_series(1, ?)";

  std::optional<std::int64_t> NextIdentity(const GivenIdentity& given) {
    DrawnIdentities& drawn = drawnIdentities_[given.table];
    if (drawn.unavailable) return std::nullopt;
    if (drawn.sequence.empty()) {
      // A column the database always generates refuses a given value: its
      // rows are inserted as written.
      ResultSet sequence;
      Run("SELECT pg_get_serial_sequence(?, ?) WHERE NOT EXISTS (SELECT 1 FROM pg_attribute "
          "WHERE attrelid = CAST(? AS regclass) AND attname = ? AND attidentity = 'a')",
          {given.table, given.column, given.table, given.column}, 1, &sequence);
      if (sequence.rows.empty() || sequence.rows.front().empty() || IsNull(sequence.rows.front().front())) {
        drawn.unavailable = true;
        return std::nullopt;
      }
      drawn.sequence = AsText(sequence.rows.front().front());
      drawn.column = given.column;
    }
    if (given.column != drawn.column) return std::nullopt;
    if (drawn.next == drawn.values.size()) {
      if (drawn.ticket != 0) {
        sender_.WaitFor(std::exchange(drawn.ticket, 0));
        // A refusal before the draw, or of the draw itself, is raised here.
        Settle();
      } else {
        drawn.drawn = ResultSet();
        Run(kDrawIdentities, {drawn.sequence, drawn.block}, 0, &drawn.drawn);
        GrowBlock(drawn);
      }
      TakeDrawn(drawn);
    }
    if (drawn.ticket == 0 && drawn.next >= drawn.values.size() / 2) {
      // Run by the sender after the rows handed over before: the values
      // follow those already given.
      drawn.drawn = ResultSet();
      const Params params{drawn.sequence, drawn.block};
      // The entry stays where it is: the map only grows, by a table's first draw.
      drawn.ticket = sender_.Submit([this, params, &drawn] { Send(kDrawIdentities, params, 0, &drawn.drawn); });
      GrowBlock(drawn);
    }
    return drawn.values[drawn.next++];
  }

  static void GrowBlock(DrawnIdentities& drawn) {
    drawn.block = std::min<std::int64_t>(drawn.block * 2, static_cast<std::int64_t>(InsertBatches::kBatchRows));
  }

  static void TakeDrawn(DrawnIdentities& drawn) {
    drawn.values.clear();
    drawn.next = 0;
    for (const std::vector<Value>& row : drawn.drawn.rows)
      if (!row.empty())
        if (const auto* value = std::get_if<std::int64_t>(&row.front())) drawn.values.push_back(*value);
    drawn.drawn = ResultSet();
    if (drawn.values.empty())
      throw DbError(E_FAIL, "HY000", "the sequence gave no identities", std::string(kDrawIdentities));
    std::sort(drawn.values.begin(), drawn.values.end());
  }

  // Sends the statement to the database at once, after those the sender
  // still runs.
  std::int64_t RunNow(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result) {
    Settle();
    return Send(sql, params, maxRows, result);
  }

  // Sends the statement; the only way to the driver, on whichever thread
  // uses the connection now.
  std::int64_t Send(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result) {
    Prepared& prepared = Prepare(sql);
    const Handle& statement = prepared.statement;
    SQLHANDLE raw = statement.get();
    std::vector<BoundValue> buffers;
    struct Cleanup {
      SQLHANDLE statement;
      ~Cleanup() {
        if (statement == SQL_NULL_HANDLE) return;
        SQLFreeStmt(statement, SQL_CLOSE);
        SQLFreeStmt(statement, SQL_RESET_PARAMS);
      }
    } cleanup{raw};
    Bind(prepared, params, buffers, sql);
    ++stats_.statements;
    // Inside the driver's transaction psqlODBC sends the statement's
    // savepoint in a message of its own before the statement, unless the
    // connection is optimistic.
    stats_.roundTrips += inDriverTransaction_ && !optimistic_ ? 2 : 1;
    SQLRETURN rc = SQLExecute(raw);
    if (!Succeeded(rc) && rc != SQL_NO_DATA) {
      // The failed statement leaves the cache: it is prepared afresh when it
      // is run again, and the driver frees what the failure left behind.
      Diagnostics d = Diagnose(statement.type(), statement.get());
      SQLFreeStmt(raw, SQL_CLOSE);
      SQLFreeStmt(raw, SQL_RESET_PARAMS);
      cleanup.statement = SQL_NULL_HANDLE;
      statements_.erase(std::string(sql));
      throw DbError(E_FAIL, d.sqlState, d.text, std::string(sql), d.nativeCode);
    }
    SQLLEN changed = 0;
    if (!Succeeded(SQLRowCount(raw, &changed))) changed = 0;
    SQLSMALLINT columns = 0;
    if (rc != SQL_NO_DATA && !Succeeded(SQLNumResultCols(raw, &columns))) Raise(statement, sql);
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
        if (maxRows > 0 && result->rows.size() >= maxRows) break;
      }
    }
    return changed < 0 ? 0 : static_cast<std::int64_t>(changed);
  }

  // Which tables the database ties to the rows whose identities are given
  // (see InsertBatches::KnowTiedTables), asked before each transaction:
  // foreign keys either way, triggers and rules, views, in the schemas the
  // statements' names are found in. Not known, nothing passes those rows.
  static std::string TiedTablesQuery() {
    std::string given;
    for (std::size_t i = 0; i < InsertBatches::kGivenIdentityTables; ++i) {
      if (i) given += ", ";
      given += "'" + std::string(InsertBatches::kTables[i]) + "'";
    }
    const std::string hooked =
        "(EXISTS (SELECT 1 FROM pg_trigger t WHERE t.tgrelid = c.oid AND NOT t.tgisinternal) OR "
        "EXISTS (SELECT 1 FROM pg_rewrite r WHERE r.ev_class = c.oid AND r.rulename <> '_RETURN'))";
    const std::string referenced =
        "EXISTS (SELECT 1 FROM pg_constraint k JOIN pg_class o "
        "ON o.oid = CASE WHEN k.conrelid = c.oid THEN k.confrelid ELSE k.conrelid END "
        "WHERE k.contype = 'f' AND (k.conrelid = c.oid OR k.confrelid = c.oid) AND upper(o.relname) IN (" +
        given + "))";
    // 1: a table of those with a trigger or rule; 2: one with a foreign key
    // to or from another of them (or itself).
    return "SELECT upper(c.relname), CASE WHEN upper(c.relname) IN (" + given + ") AND " + hooked +
           " THEN 1 WHEN upper(c.relname) IN (" + given + ") AND " + referenced +
           " THEN 2 ELSE 0 END FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
           "WHERE n.nspname = ANY (current_schemas(false)) AND (c.relkind IN ('v', 'm', 'f') OR " + hooked +
           " OR " + referenced + ")";
  }

  void LearnTiedTables() {
    held_.KnowTiedTables({}, false, true);
    try {
      ResultSet tied;
      Send(TiedTablesQuery(), {}, 0, &tied);
      std::vector<std::string> tables;
      bool apart = true, referToEachOther = false;
      for (const std::vector<Value>& row : tied.rows) {
        if (row.size() < 2) return;
        tables.push_back(AsText(row[0]));
        const std::int64_t kind = AsInteger(row[1], 1);
        if (kind == 1) apart = false;
        if (kind == 2) referToEachOther = true;
      }
      held_.KnowTiedTables(std::move(tables), apart, referToEachOther);
    } catch (const DbError&) {
      // Outside a transaction a refused look-up changes nothing: every
      // statement keeps taking the held rows.
    }
  }

  // On PostgreSQL the run's transaction is the driver's own (manual-commit
  // mode): only then does psqlODBC guard each statement with a savepoint, so
  // that a refused statement is rolled back alone and the transaction goes
  // on. The dialect's transaction statements are turned into those calls.
  bool RunsAsDriverTransaction(std::string_view sql) {
    SQLHANDLE dbc = connection_.get();
    if (sql == dialect_->BeginTransaction()) {
      ++stats_.statements;
      spoiled_ = false;
      held_.Drop();
      DiscardSent();
      if (optimistic_) LearnTiedTables();
      if (!Succeeded(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                       SQL_IS_UINTEGER)))
        Raise(connection_, sql);
      inDriverTransaction_ = true;
      return true;
    }
    bool commit = sql == dialect_->CommitTransaction();
    if (!commit && sql != dialect_->RollbackTransaction()) return false;
    ++stats_.statements;
    if (!inDriverTransaction_)
      throw DbError(E_FAIL, "25000", "there is no transaction in progress", std::string(sql));
    if (commit && Optimistic()) {
      // The held rows belong to the transaction; a refused one, or an earlier
      // refusal, leaves nothing to commit.
      if (!spoiled_) {
        SendHeld(held_.TakeAll());
        Settle();
      }
      if (spoiled_)
        throw DbError(E_FAIL, "25P02", "a statement of the transaction was refused; nothing was committed",
                      std::string(sql));
    }
    // A rollback takes whatever is still on its way with it.
    held_.Drop();
    DiscardSent();
    spoiled_ = false;
    // A driver that has lost the server ends no transaction there, and
    // reports success all the same.
    if (ConnectionDead())
      throw DbError(E_FAIL, "08003", "the connection to the server was lost before the transaction ended",
                    std::string(sql));
    // The transaction's number, so that a commit whose answer is lost with
    // the connection can be looked up afterwards.
    committing_ = 0;
    if (commit && !dialect_->TransactionNumber().empty()) {
      ResultSet number;
      Send(dialect_->TransactionNumber(), {}, 1, &number);
      if (!number.rows.empty() && !number.rows.front().empty()) committing_ = AsInteger(number.rows.front().front(), 0);
    }
    ++stats_.roundTrips;
    commitSent_ = commit;
    SQLRETURN ended = SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    Diagnostics failure;
    if (!Succeeded(ended)) failure = Diagnose(SQL_HANDLE_DBC, dbc);
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
    inDriverTransaction_ = false;
    if (!Succeeded(ended)) throw DbError(E_FAIL, failure.sqlState, failure.text, std::string(sql), failure.nativeCode);
    commitSent_ = false;
    return true;
  }

  Handle environment_;
  Handle connection_;
  std::unique_ptr<SqlDialect> dialect_;
  bool driverTransactions_ = dialect_->Kind() == DialectKind::PostgreSql;
  bool inDriverTransaction_ = false;
  bool optimize_;
  bool optimistic_;  // PostgreSQL without a savepoint per statement
  bool spoiled_ = false;  // a statement of the optimistic transaction was refused
  std::optional<DbError> lost_;  // the failure by which the connection was found lost
  bool commitSent_ = false;      // a commit is on its way to the server
  std::int64_t committing_ = 0;  // the number of the transaction being committed (0: not known)
  InsertBatches held_;    // inserts of the optimistic transaction not yet sent
  bool inTransaction_ = false;  // the dialect's BEGIN ran and no COMMIT or ROLLBACK since
  bool refreshesStatistics_ = optimize_ && dialect_->Kind() == DialectKind::PostgreSql;
  // Statement texts looked up without copying them.
  template <typename T>
  using ByText = std::unordered_map<std::string, T, StatementTextHash, std::equal_to<>>;

  std::unordered_map<std::string, Growth> growing_;  // tables the run inserted into
  bool refreshDue_ = false;                           // a table of growing_ is due
  ByText<std::string> insertTables_;                  // insert text -> its table
  ByText<bool> readsTables_;                          // text -> MayReadTables
  ByText<LookupCache::Shape> shapes_;                 // look-up cache's view of each text
  std::uint64_t statementsNumbered_ = 0;
  std::string lockTimeout_;  // the session's own, restored after a refresh
  LookupCache cache_;
  ByText<std::unique_ptr<Prepared>> statements_;
  ByText<std::optional<GivenIdentity>> givenIdentities_;  // insert text -> its form with the identity given
  // Table (as the insert names it) -> the identities drawn for it.
  std::unordered_map<std::string, DrawnIdentities> drawnIdentities_;
  ConnectionStats stats_;
  // Last, so that its thread has ended before the members it uses go.
  mutable StatementSender sender_;
};

DialectKind DialectOfDbms(std::string name) {
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (name.find("postgres") != std::string::npos) return DialectKind::PostgreSql;
  if (name.find("sqlite") != std::string::npos) return DialectKind::Sqlite;
  return DialectKind::SqlServer;
}

struct Connected {
  Handle environment;
  Handle connection;
  DialectKind kind = DialectKind::SqlServer;
};

// Connects; a failure carries the driver's diagnostics but never the
// connection string, which may hold a password.
Connected Connect(const std::string& connectionString) {
  Connected result;
  SQLHANDLE raw = SQL_NULL_HANDLE;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &raw)))
    throw DbError(E_FAIL, "HY001", "the ODBC environment cannot be made", "");
  result.environment = Handle(SQL_HANDLE_ENV, raw);
  if (!Succeeded(SQLSetEnvAttr(raw, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
    Raise(result.environment, "");
  SQLHANDLE dbc = SQL_NULL_HANDLE;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, raw, &dbc))) Raise(result.environment, "");
  result.connection = Handle(SQL_HANDLE_DBC, dbc);
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(30)), 0);
  WideText text = ToWide(connectionString);
  SQLWCHAR completed[1024];
  SQLSMALLINT completedLength = 0;
  SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, text.data(), static_cast<SQLSMALLINT>(text.size()), completed,
                                   static_cast<SQLSMALLINT>(sizeof completed / sizeof completed[0]), &completedLength,
                                   SQL_DRIVER_NOPROMPT);
  std::memset(completed, 0, sizeof completed);
  if (!Succeeded(rc)) {
    Diagnostics d = Diagnose(SQL_HANDLE_DBC, dbc);
    // A driver manager may quote a malformed connection string back.
    throw DbError(E_FAIL, d.sqlState, "cannot connect: " + WithoutSecrets(d.text, connectionString), "",
                  d.nativeCode);
  }
  SQLWCHAR name[128] = {};
  SQLSMALLINT nameLength = 0;
  if (Succeeded(SQLGetInfoW(dbc, SQL_DBMS_NAME, name, sizeof name, &nameLength))) {
    std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)) /
                                                  sizeof(SQLWCHAR),
                                              sizeof name / sizeof name[0] - 1);
    result.kind = DialectOfDbms(FromWide(name, units));
  }
  return result;
}

}  // namespace

std::unique_ptr<Connection> OpenOdbcConnection(const std::string& connectionString, bool optimize, bool optimistic) {
  // A failed statement must not abort the run's transaction (writers catch
  // a refused statement and go on, as SQL Server lets them). psqlODBC's
  // statement-level rollback does that inside the driver; an optimistic
  // connection leaves errors to the caller: no savepoint per statement, and
  // no rollback by the driver either.
  const std::string withProtocol = WithPostgresDriverOptions(connectionString, optimistic && optimize);
  if (DriverNamesPostgres(connectionString)) {
    // The driver is known by its name: one connection, checked to be one
    // to PostgreSQL after all.
    Connected connected = Connect(withProtocol);
    if (connected.kind == DialectKind::PostgreSql)
      return std::make_unique<OdbcConnection>(std::move(connected.environment), std::move(connected.connection),
                                              connected.kind, optimize, optimistic);
    SQLDisconnect(connected.connection.get());
  }
  Connected connected = Connect(WithoutDriverLogs(connectionString));
  if (connected.kind == DialectKind::PostgreSql) {
    // Known only now (a data source name, say): connected again with the
    // option. The probing connection is disconnected first: freeing a
    // connected handle fails and would leave the session open on the server.
    SQLDisconnect(connected.connection.get());
    connected.connection.Reset();
    connected.environment.Reset();
    connected = Connect(withProtocol);
  }
  return std::make_unique<OdbcConnection>(std::move(connected.environment), std::move(connected.connection),
                                          connected.kind, optimize, optimistic);
}

}  // namespace zorvan::db
