#pragma once
// The statistics refresh of a PostgreSQL run, for either of its backends.
// PostgreSQL plans a look-up by the statistics of its tables, which the
// run's own inserts leave behind: tables created empty look empty, and a
// join over them (the product look-up of the references) is planned to
// scan where an index would find the row. A table that grew by many rows
// within the run gets its statistics refreshed (ANALYZE, which sees the
// transaction's own rows) before the next statement that names it and may
// read it (not a plain insert of values), at growing steps so that the cost
// stays a small share of the run. A new catalog whose look-ups are answered
// from the run's own writes asks for none.
//
// A statement the SQL layer composed comes with its Request, which names the
// tables it writes or reads: the tables counted are those of CatalogTables,
// by the name given there. A text without one (the admin tool's, a test's)
// is read for its table names instead.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/ConnectionBackend.h"
#include "db/StatementTextHash.h"

namespace zorvan::db {

class PostgresStatistics {
 public:
  // Runs a statement at once, after what the backend's sender still runs.
  using RunNow = std::function<void(const std::string& sql)>;
  explicit PostgresStatistics(RunNow runNow) : runNow_(std::move(runNow)) {}

  // After each of the caller's statements: counts the rows the run's
  // inserts add to each table, and forgets them when no transaction is open.
  void AfterStatement(std::string_view sql, const Request* request, bool caching, bool inTransaction);
  // Before each of the caller's statements that is not answered from the
  // cache: refreshes the tables due that it may read. `unguarded`: the
  // transaction has no savepoint per statement, so the refresh brings one.
  void BeforeStatement(std::string_view sql, const Request* request, bool caching, bool unguarded, LayerAccess& layer) {
    if (caching && refreshDue_ && MayReadTables(sql, request)) Refresh(sql, request, unguarded, layer);
  }

 private:
  static constexpr std::uint64_t kFirstRefresh = 500;
  static constexpr std::uint64_t kRefreshGrowth = 8;
  // Statement texts kept at most in each map.
  static constexpr std::size_t kTextLimit = 1000;

  struct Growth {
    std::uint64_t inserted = 0;
    std::uint64_t nextRefresh = kFirstRefresh;
    bool due = false;
  };
  template <typename T>
  using ByText = std::unordered_map<std::string, T, StatementTextHash, std::equal_to<>>;

  void NoteGrowth(std::string_view sql, const Request* request);
  void NoteGrowth(std::string_view table);
  bool MayReadTables(std::string_view sql, const Request* request);
  static bool Names(std::string_view sql, const Request* request, std::string_view table);
  void Refresh(std::string_view sql, const Request* request, bool unguarded, LayerAccess& layer);
  static Value FirstValue(const std::string& sql, LayerAccess& layer);

  RunNow runNow_;
  ByText<Growth> growing_;                           // tables the run inserted into (upper case)
  bool refreshDue_ = false;                          // a table of growing_ is due
  ByText<std::string> insertTables_;                 // insert text -> its table
  ByText<bool> readsTables_;                         // text -> MayReadTables
  std::string lockTimeout_;                          // the session's own, restored after a refresh
};

}  // namespace zorvan::db
