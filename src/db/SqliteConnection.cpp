#include "db/SqliteConnection.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/Result.h"
#include "db/InsertBatches.h"
#include "db/LookupCache.h"
#include "db/StatementTextHash.h"

namespace zorvan::db {

namespace {

// How long a statement waits for another writer's lock on the file: the
// store's statement timeout (the commit's for the commit, which may wait for
// readers to finish); no limit set, as long as SQLite can wait.
int BusyTimeoutMs(std::chrono::seconds timeout) {
  constexpr std::int64_t kLongest = std::numeric_limits<int>::max();
  const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
  return static_cast<int>(ms <= 0 || ms > kLongest ? kLongest : ms);
}
constexpr std::size_t kStatementCacheLimit = 1000;
// Page cache of a run's connection, in KiB. The indexes of a large catalog
// outgrow SQLite's default of 2 MiB within the first few thousand articles;
// each insert then reads its index pages back from the file. The cache grows
// only as pages are used, so a small database costs no more memory. 8 MiB
// is within 3 % of 24 MiB at 100,000 articles and keeps a run of a million
// articles under 64 MiB beside the run's record of its placements.
constexpr int kPageCacheKiB = 8 * 1024;

std::string SqlStateOf(int code) {
  switch (code & 0xff) {
    case SQLITE_CONSTRAINT: return "23000";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "40001";
    case SQLITE_CANTOPEN: return "08001";
    case SQLITE_ERROR: return "42000";
    default: return "HY000";
  }
}

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// A cached statement. An insert whose RETURNING clause names the table's
// rowid is prepared without the clause, and the new rowid is answered from
// sqlite3_last_insert_rowid: the clause makes SQLite build a temporary table
// for every row, which costs more than the insert itself.
struct CachedStatement {
  StatementPtr statement;
  std::string rowidColumn;  // not empty: answer the new rowid under this name
  LookupCache::Shape shape;  // what the look-up cache makes of the text
};

constexpr std::string_view kReturning = " RETURNING ";

bool IsPlainName(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return !(text.front() >= '0' && text.front() <= '9');
}

// Leaves a cached statement ready for its next use, whatever happened.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
  ~StatementUse() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

 private:
  sqlite3_stmt* statement_;
};

class SqliteConnection final : public Connection {
 public:
  SqliteConnection(sqlite3* handle, bool optimize, bool optimistic, int statementBusyMs, int commitBusyMs)
      : handle_(handle), dialect_(MakeDialect(DialectKind::Sqlite)), optimize_(optimize),
        optimistic_(optimize && optimistic), statementBusyMs_(statementBusyMs), commitBusyMs_(commitBusyMs) {}
  ~SqliteConnection() override { Close(); }

  const SqlDialect& Dialect() const override { return *dialect_; }
  bool IsOpen() const override { return handle_ != nullptr; }

  void Close() override {
    statements_.clear();
    cache_.Clear();
    if (handle_) {
      // An open transaction is rolled back by closing; the file stays intact.
      sqlite3_close_v2(handle_);
      handle_ = nullptr;
    }
  }

  ResultSet Query(std::string_view sql, const Params& params, std::size_t maxRows) override {
    ResultSet result;
    Run(sql, params, maxRows, &result);
    return result;
  }

  std::int64_t Execute(std::string_view sql, const Params& params) override {
    // A held row counts as the one row it will insert.
    if (Run(sql, params, 0, nullptr)) return 1;
    return sqlite3_changes64(handle_);
  }

  std::int64_t Write(const WriteRequest& request, std::string_view sql, const Params& params,
                     ResultSet* returned) override {
    if (Run(sql, params, returned ? 1 : 0, returned, &request)) return 1;
    return returned ? static_cast<std::int64_t>(returned->rows.size()) : sqlite3_changes64(handle_);
  }

  const ConnectionStats& Stats() const override { return stats_; }
  bool Optimized() const override { return optimize_; }

  bool TransactionNeedsRedo() override {
    if (!optimistic_) return false;
    if (!spoiled_ && handle_ && sqlite3_get_autocommit(handle_) == 0) {
      try {
        SendHeld(held_.TakeAll());
      } catch (const DbError&) {
        // Spoiled: the caller redoes the run.
      }
    }
    return spoiled_;
  }

 private:
  // The held rows of a batch were refused together, or a statement was
  // refused while rows waited: a guarded run would have reported other
  // refusals, or this one at another moment. Every later statement is
  // refused until the transaction is rolled back.
  void Spoil() {
    spoiled_ = true;
    held_.Drop();
    cache_.Clear();
  }

  void SendHeld(const std::vector<InsertBatches::Statement>& statements) {
    for (const InsertBatches::Statement& statement : statements) {
      try {
        RunOnDatabase(Prepared(statement.sql, nullptr), statement.sql, statement.values, 0, nullptr);
      } catch (const DbError& error) {
        Spoil();
        if (sqlite3_get_autocommit(handle_) != 0) lostTransaction_ = error.driverText();
        throw;
      }
    }
  }

  // The optimistic part of a statement inside the run's transaction: true
  // when the row was held back and nothing more is to be done with it.
  bool HoldOrSend(std::string_view sql, const Params& params, const WriteRequest* request) {
    if (spoiled_) {
      if (sql == dialect_->RollbackTransaction()) return false;
      throw DbError(E_FAIL, "40000",
                    "an earlier statement of the transaction was refused; the run is done again statement by statement",
                    std::string(sql));
    }
    if (sql == dialect_->RollbackTransaction()) {
      held_.Drop();
      return false;
    }
    if (held_.MayHold(sql, params.size())) {
      std::vector<InsertBatches::Statement> before, full;
      held_.Hold(sql, params, before, full);
      SendHeld(before);
      SendHeld(full);
      // The look-up cache keeps no answer from the tables whose rows wait.
      return true;
    }
    if (request != nullptr) {
      std::vector<InsertBatches::Statement> before, full;
      if (held_.HoldDelete(*request, params, before, full)) {
        SendHeld(before);
        SendHeld(full);
        return true;
      }
    }
    // Everything waiting goes out before the commit; the rows of the tables
    // a statement names go out before it.
    SendHeld(sql == dialect_->CommitTransaction() ? held_.TakeAll() : held_.TakeNamedBy(sql));
    return false;
  }

  [[noreturn]] void Raise(int code, std::string_view sql) const {
    std::string text = handle_ ? sqlite3_errmsg(handle_) : sqlite3_errstr(code);
    int extended = handle_ ? sqlite3_extended_errcode(handle_) : code;
    throw DbError(E_FAIL, SqlStateOf(extended), text, std::string(sql), extended);
  }

  // Whether `column` is the rowid of `table`: its one INTEGER PRIMARY KEY.
  bool IsRowidColumn(const std::string& table, const std::string& column) {
    sqlite3_stmt* raw = nullptr;
    const char* sql =
        "SELECT (SELECT count(*) FROM pragma_table_info(?1) WHERE pk > 0), "
        "(SELECT count(*) FROM pragma_table_info(?1) WHERE pk = 1 AND upper(name) = upper(?2) "
        "AND upper(type) = 'INTEGER')";
    if (sqlite3_prepare_v2(handle_, sql, -1, &raw, nullptr) != SQLITE_OK) return false;
    StatementPtr statement(raw);
    sqlite3_bind_text(raw, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(raw, 2, column.c_str(), -1, SQLITE_TRANSIENT);
    return sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_int(raw, 0) == 1 && sqlite3_column_int(raw, 1) == 1;
  }

  // "INSERT INTO <table> ... RETURNING <rowid column>": the text without the
  // clause and the column, or nothing.
  std::optional<std::pair<std::string, std::string>> WithoutRowidReturning(std::string_view sql) {
    constexpr std::string_view kInsertInto = "INSERT INTO ";
    if (!optimize_ || sql.substr(0, kInsertInto.size()) != kInsertInto) return std::nullopt;
    std::size_t clause = sql.rfind(kReturning);
    if (clause == std::string_view::npos) return std::nullopt;
    std::string column(sql.substr(clause + kReturning.size()));
    std::size_t tableEnd = sql.find_first_of(" (", kInsertInto.size());
    if (tableEnd == std::string_view::npos) return std::nullopt;
    std::string table(sql.substr(kInsertInto.size(), tableEnd - kInsertInto.size()));
    if (!IsPlainName(column) || !IsPlainName(table) || !IsRowidColumn(table, column)) return std::nullopt;
    return std::make_pair(std::string(sql.substr(0, clause)), column);
  }

  // The same for an insert the SQL layer describes: the text without the
  // clause is composed, not cut out.
  std::optional<std::pair<std::string, std::string>> WithoutRowidReturning(const WriteRequest& request) {
    if (!optimize_ || request.kind != WriteRequest::Kind::Insert || request.columns == nullptr ||
        !IsPlainName(request.key) || !IsPlainName(request.table))
      return std::nullopt;
    const std::string table(request.table), column(request.key);
    if (!IsRowidColumn(table, column)) return std::nullopt;
    return std::make_pair(dialect_->InsertReturningIdentity(request.table, *request.columns, {}), column);
  }

  CachedStatement& Prepared(std::string_view sql, const WriteRequest* request) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    std::string key(sql);
    // The writers' statement texts are a fixed set; should texts ever vary
    // with the data, the cache must not grow with the document.
    if (statements_.size() >= kStatementCacheLimit) statements_.clear();
    CachedStatement cached;
    std::string text = key;
    if (auto plain = request ? WithoutRowidReturning(*request) : WithoutRowidReturning(sql)) {
      text = std::move(plain->first);
      cached.rowidColumn = std::move(plain->second);
    }
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(handle_, text.c_str(), static_cast<int>(text.size() + 1), SQLITE_PREPARE_PERSISTENT,
                                &raw, &tail);
    StatementPtr statement(raw);
    if (rc != SQLITE_OK) Raise(rc, sql);
    if (!statement) throw DbError(E_INVALIDARG, "42000", "the statement text is empty", key);
    for (; tail && *tail; ++tail) {
      char c = *tail;
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ';')
        throw DbError(E_INVALIDARG, "42000", "only one statement may be run at a time", key);
    }
    ++stats_.prepares;
    cached.statement = std::move(statement);
    if (optimize_) {
      cached.shape = request ? LookupCache::ShapeOfWrite(*request) : LookupCache::ShapeOfText(sql);
      cached.shape.statementNumber = ++statementsNumbered_;
    }
    return statements_.emplace(std::move(key), std::move(cached)).first->second;
  }

  void Bind(sqlite3_stmt* statement, const Params& params, std::string_view sql) {
    int expected = sqlite3_bind_parameter_count(statement);
    if (expected != static_cast<int>(params.size()))
      throw DbError(E_INVALIDARG, "07002",
                    "the statement has " + std::to_string(expected) + " parameters but " +
                        std::to_string(params.size()) + " values were given",
                    std::string(sql));
    for (std::size_t i = 0; i < params.size(); ++i) {
      int index = static_cast<int>(i + 1);
      const Value& value = params[i];
      int rc = SQLITE_OK;
      if (const auto* number = std::get_if<std::int64_t>(&value))
        rc = sqlite3_bind_int64(statement, index, *number);
      else if (const auto* real = std::get_if<double>(&value))
        rc = sqlite3_bind_double(statement, index, *real);
      else if (const auto* text = std::get_if<std::string>(&value))
        // The values outlive the statement's use: StatementUse clears the
        // bindings before the caller's values go, so SQLite need not copy them.
        rc = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
      else
        rc = sqlite3_bind_null(statement, index);
      if (rc != SQLITE_OK) Raise(rc, sql);
    }
  }

  static Value ColumnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
      case SQLITE_INTEGER: return Value(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
      case SQLITE_FLOAT: return Value(sqlite3_column_double(statement, column));
      case SQLITE_NULL: return Value();
      default: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        int size = sqlite3_column_bytes(statement, column);
        return Value(std::string(bytes ? bytes : "", static_cast<std::size_t>(size)));
      }
    }
  }

  // SQLite rolls a transaction back by itself after some failures (a full
  // disk, an I/O error, no memory). The statements that follow would then
  // each commit at once, outside any transaction, while the run goes on as
  // if its transaction were still open. So once it is lost, every statement
  // fails with the reason, and only the rollback of the run succeeds (it
  // has nothing left to do). True when the statement is done with.
  bool ConsumedByLostTransaction(std::string_view sql) {
    if (lostTransaction_.empty()) return false;
    if (sql == dialect_->RollbackTransaction()) {
      lostTransaction_.clear();
      return true;
    }
    throw DbError(E_FAIL, "40000",
                  "the transaction was rolled back by the database after an earlier failure (" + lostTransaction_ +
                      "); nothing of it is kept",
                  std::string(sql));
  }

  // Runs the statement, or answers it from the look-up cache while the run's
  // transaction is open; true when an optimistic transaction held the row
  // back.
  bool Run(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result,
           const WriteRequest* request = nullptr) {
    if (!handle_) throw DbError(E_POINTER, "08003", "the connection is not open", std::string(sql));
    if (ConsumedByLostTransaction(sql)) return false;
    const bool inTransaction = sqlite3_get_autocommit(handle_) == 0;
    const bool caching = optimize_ && inTransaction;
    const bool optimistic = optimistic_ && inTransaction;
    if (optimistic && HoldOrSend(sql, params, request)) return true;
    CachedStatement& cached = Prepared(sql, request);
    if (caching && result) {
      if (const ResultSet* kept = cache_.Find(cached.shape, sql, params, maxRows)) {
        *result = *kept;
        ++stats_.cachedLookups;
        return false;
      }
    }
    const bool rowsHeld = optimistic && !held_.Empty();
    const bool commit = sql == dialect_->CommitTransaction();
    try {
      // The commit waits for readers of the file as long as the commit timeout allows.
      if (commit) sqlite3_busy_timeout(handle_, commitBusyMs_);
      struct BusyWait {
        sqlite3* handle;
        int ms;
        ~BusyWait() { if (handle) sqlite3_busy_timeout(handle, ms); }
      } restore{commit ? handle_ : nullptr, statementBusyMs_};
      RunOnDatabase(cached, sql, params, maxRows, result);
    } catch (const DbError& error) {
      cache_.Clear();
      if (rowsHeld) Spoil();
      if (inTransaction && sqlite3_get_autocommit(handle_) != 0) lostTransaction_ = error.driverText();
      throw;
    } catch (...) {
      cache_.Clear();
      throw;
    }
    if (optimistic && sqlite3_get_autocommit(handle_) != 0) {
      // The transaction ended (COMMIT or ROLLBACK).
      held_.Drop();
      spoiled_ = false;
    }
    if (!caching)
      cache_.Clear();
    else if (result)
      cache_.Store(cached.shape, sql, params, maxRows, *result);
    else
      cache_.AfterStatement(cached.shape, params);
    return false;
  }

  void RunOnDatabase(CachedStatement& cached, std::string_view sql, const Params& params, std::size_t maxRows,
                     ResultSet* result) {
    sqlite3_stmt* statement = cached.statement.get();
    StatementUse use(statement);
    Bind(statement, params, sql);
    ++stats_.statements;
    ++stats_.roundTrips;
    int columns = sqlite3_column_count(statement);
    if (result) {
      result->columns.reserve(static_cast<std::size_t>(columns));
      for (int i = 0; i < columns; ++i) {
        const char* name = sqlite3_column_name(statement, i);
        result->columns.emplace_back(name ? name : "");
      }
    }
    if (!cached.rowidColumn.empty()) {
      int rc = sqlite3_step(statement);
      if (rc != SQLITE_DONE && rc != SQLITE_ROW) Raise(rc, sql);
      if (result) {
        result->columns.push_back(cached.rowidColumn);
        result->rows.push_back({Value(static_cast<std::int64_t>(sqlite3_last_insert_rowid(handle_)))});
      }
      return;
    }
    for (;;) {
      int rc = sqlite3_step(statement);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) Raise(rc, sql);
      if (!result) continue;
      std::vector<Value> row;
      row.reserve(static_cast<std::size_t>(columns));
      for (int i = 0; i < columns; ++i) row.push_back(ColumnValue(statement, i));
      result->rows.push_back(std::move(row));
      if (maxRows > 0 && result->rows.size() >= maxRows) break;
    }
  }

  sqlite3* handle_;
  // Why SQLite rolled the open transaction back; empty while none was lost.
  std::string lostTransaction_;
  std::unique_ptr<SqlDialect> dialect_;
  std::unordered_map<std::string, CachedStatement, StatementTextHash, std::equal_to<>> statements_;
  ConnectionStats stats_;
  // Numbers the prepared texts for the look-up cache; never reused, so a
  // kept answer cannot be taken for that of a text prepared later.
  std::uint64_t statementsNumbered_ = 0;
  bool optimize_;
  bool optimistic_;       // inserts held back in the run's transaction
  int statementBusyMs_;   // how long a statement waits for another writer's lock
  int commitBusyMs_;      // how long the commit does
  bool spoiled_ = false;  // see Spoil
  InsertBatches held_;
  LookupCache cache_;
};

}  // namespace

std::unique_ptr<Connection> OpenSqliteConnection(const std::string& path, bool createIfMissing, bool optimize,
                                                 bool optimistic, const StatementTimeouts& timeouts) {
  // SQLite counts every allocation it makes under a process-wide lock unless
  // told otherwise before it starts; nothing here reads those counts. Once
  // the library has started, the call is refused and changes nothing.
  if (optimize) sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  sqlite3* handle = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (createIfMissing ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    int extended = handle ? sqlite3_extended_errcode(handle) : rc;
    sqlite3_close_v2(handle);
    throw DbError(E_FAIL, SqlStateOf(extended), "cannot open the database file " + path + ": " + text, "",
                  extended);
  }
  sqlite3_extended_result_codes(handle, 1);
  sqlite3_busy_timeout(handle, BusyTimeoutMs(timeouts.statement));
  auto connection = std::make_unique<SqliteConnection>(handle, optimize, optimistic, BusyTimeoutMs(timeouts.statement),
                                                       BusyTimeoutMs(timeouts.commit));
  // Foreign keys are off by default in SQLite; the schema relies on them.
  connection->Execute("PRAGMA foreign_keys = ON", {});
  if (optimize) connection->Execute("PRAGMA cache_size = -" + std::to_string(kPageCacheKiB), {});
  return connection;
}

}  // namespace zorvan::db
