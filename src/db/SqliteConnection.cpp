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
#include "db/ConnectionBackend.h"
#include "db/OptimisingConnection.h"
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

// The SQLite backend under the optimising layer: statements prepared once
// per text, bound and stepped, the rowid answered without a RETURNING clause,
// and the transaction SQLite rolls back by itself remembered as lost.
class SqliteBackend final : public ConnectionBackend {
 public:
  SqliteBackend(sqlite3* handle, bool optimize, bool optimistic, int statementBusyMs, int commitBusyMs)
      : handle_(handle), dialect_(MakeDialect(DialectKind::Sqlite)), optimize_(optimize),
        optimistic_(optimize && optimistic), statementBusyMs_(statementBusyMs), commitBusyMs_(commitBusyMs),
        commit_(dialect_->CommitTransaction()), rollback_(dialect_->RollbackTransaction()) {}
  ~SqliteBackend() override { Close(); }

  const SqlDialect& Dialect() const override { return *dialect_; }
  const BackendTraits& Traits() const override {
    // A refused statement leaves SQLite's transaction going; a look-up
    // costs no round trip.
    static const BackendTraits kTraits{};
    return kTraits;
  }
  bool IsOpen() const override { return handle_ != nullptr; }

  void Close() override {
    statements_.clear();
    if (handle_) {
      // An open transaction is rolled back by closing; the file stays intact.
      sqlite3_close_v2(handle_);
      handle_ = nullptr;
    }
  }

  const ConnectionStats& Stats() const override { return stats_; }

  bool Intercepts(std::string_view sql, const Params& params) override {
    static_cast<void>(params);
    if (!handle_) throw DbError(E_POINTER, "08003", "the connection is not open", std::string(sql));
    return ConsumedByLostTransaction(sql);
  }
  bool InTransaction() const override { return handle_ && sqlite3_get_autocommit(handle_) == 0; }
  bool Unguarded() const override { return optimistic_ && InTransaction(); }

  std::int64_t Run(std::string_view sql, const Params& params, std::size_t maxRows, ResultSet* result,
                   const WriteRequest* request) override {
    CachedStatement& cached = Prepared(sql, request);
    const bool commit = sql == commit_;
    {
      // The commit waits for readers of the file as long as the commit timeout allows.
      if (commit) sqlite3_busy_timeout(handle_, commitBusyMs_);
      struct BusyWait {
        sqlite3* handle;
        int ms;
        ~BusyWait() { if (handle) sqlite3_busy_timeout(handle, ms); }
      } restore{commit ? handle_ : nullptr, statementBusyMs_};
      RunOnDatabase(cached, sql, params, maxRows, result);
    }
    transactionOpen_ = sqlite3_get_autocommit(handle_) == 0;
    return result ? static_cast<std::int64_t>(result->rows.size()) : sqlite3_changes64(handle_);
  }

  // Held rows go out at once, as the multi-row statement the layer made.
  void SendHeld(HeldBatch batch) override {
    RunOnDatabase(Prepared(batch.sql, nullptr), batch.sql, batch.values, 0, nullptr);
  }

  // SQLite rolls a transaction back by itself after some failures (a full
  // disk, an I/O error, no memory); see ConsumedByLostTransaction. The
  // failure is the transaction's loss, not the connection's: the layer
  // spoils the transaction as for any refusal.
  bool NoteIfLost(const DbError& error) override {
    if (transactionOpen_ && handle_ && sqlite3_get_autocommit(handle_) != 0) {
      lostTransaction_ = error.driverText();
      transactionOpen_ = false;
    }
    return false;
  }
  bool AfterFailure(std::string_view sql, const Params& params, const DbError* error) override {
    static_cast<void>(sql), static_cast<void>(params), static_cast<void>(error);
    return false;
  }

 private:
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
    if (sql == rollback_) {
      lostTransaction_.clear();
      return true;
    }
    throw DbError(E_FAIL, "40000",
                  "the transaction was rolled back by the database after an earlier failure (" + lostTransaction_ +
                      "); nothing of it is kept",
                  std::string(sql));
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
  // Whether a transaction was open after the last statement that ran.
  bool transactionOpen_ = false;
  std::unique_ptr<SqlDialect> dialect_;
  std::unordered_map<std::string, CachedStatement, StatementTextHash, std::equal_to<>> statements_;
  ConnectionStats stats_;
  bool optimize_;
  bool optimistic_;       // the run's transaction unguarded, rows held back in it
  int statementBusyMs_;   // how long a statement waits for another writer's lock
  int commitBusyMs_;      // how long the commit does
  const std::string commit_, rollback_;
};

}  // namespace

std::unique_ptr<ConnectionBackend> OpenSqliteBackend(const std::string& path, bool createIfMissing, bool optimize,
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
  auto backend = std::make_unique<SqliteBackend>(handle, optimize, optimistic, BusyTimeoutMs(timeouts.statement),
                                                 BusyTimeoutMs(timeouts.commit));
  // Foreign keys are off by default in SQLite; the schema relies on them.
  backend->Run("PRAGMA foreign_keys = ON", {}, 0, nullptr, nullptr);
  if (optimize) backend->Run("PRAGMA cache_size = -" + std::to_string(kPageCacheKiB), {}, 0, nullptr, nullptr);
  // A multi-row insert inside the run's transaction keeps the pages it
  // changes in a statement journal, so that a refused row undoes only its
  // statement; past 64 KiB SQLite writes that journal to a temporary file,
  // which at 100,000 articles took 200,000 writes of a page. Held in memory
  // it is the same journal without the writes; it is no part of what makes
  // a commit durable (the rollback journal is).
  if (optimize) backend->Run("PRAGMA temp_store = MEMORY", {}, 0, nullptr, nullptr);
  return backend;
}

std::unique_ptr<Connection> OpenSqliteConnection(const std::string& path, bool createIfMissing, bool optimize,
                                                 bool optimistic, const StatementTimeouts& timeouts) {
  return std::make_unique<OptimisingConnection>(
      OpenSqliteBackend(path, createIfMissing, optimize, optimistic, timeouts), optimize, optimistic);
}

}  // namespace zorvan::db
