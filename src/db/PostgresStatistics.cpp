#include "db/PostgresStatistics.h"

#include "db/InsertBatches.h"
#include "db/LookupCache.h"
#include "db/SqlName.h"

namespace zorvan::db {

void PostgresStatistics::AfterStatement(std::string_view sql, const Request* request, bool caching,
                                        bool inTransaction) {
  if (caching && inTransaction) NoteGrowth(sql, request);
  if (!inTransaction) {
    growing_.clear();
    refreshDue_ = false;
  }
}

void PostgresStatistics::NoteGrowth(std::string_view sql, const Request* request) {
  if (request != nullptr) {
    // The catalog's own tables, by the name CatalogTables gives them.
    const TableTraits* table = request->kind == Request::Kind::Insert ? TraitsOf(*request) : nullptr;
    if (table != nullptr) NoteGrowth(table->name);
    return;
  }
  constexpr std::string_view kInsert = "INSERT INTO ";
  if (sql.substr(0, kInsert.size()) != kInsert) return;
  // The table of each insert text is found once.
  auto known = insertTables_.find(sql);
  if (known == insertTables_.end()) {
    if (insertTables_.size() >= kTextLimit) insertTables_.clear();
    known = insertTables_.emplace(std::string(sql), LookupCache::TableWritten(sql)).first;
  }
  if (!known->second.empty()) NoteGrowth(known->second);
}

void PostgresStatistics::NoteGrowth(std::string_view table) {
  auto found = growing_.find(table);
  if (found == growing_.end()) found = growing_.emplace(std::string(table), Growth()).first;
  Growth& growth = found->second;
  if (++growth.inserted >= growth.nextRefresh) {
    growth.due = true;
    refreshDue_ = true;
  }
}

// Whether the statement may read rows of a table it names: anything but a
// single-row insert of values.
bool PostgresStatistics::MayReadTables(std::string_view sql, const Request* request) {
  if (request != nullptr)
    return request->kind != Request::Kind::Insert || request->columns == nullptr || request->columns->empty();
  auto known = readsTables_.find(sql);
  if (known == readsTables_.end()) {
    if (readsTables_.size() >= kTextLimit) readsTables_.clear();
    known = readsTables_.emplace(std::string(sql), LookupCache::InsertedColumns(sql).empty()).first;
  }
  return known->second;
}

// Whether the statement names the table: those its request reads or writes.
bool PostgresStatistics::Names(std::string_view sql, const Request* request, std::string_view table) {
  if (request == nullptr || (request->kind == Request::Kind::Lookup && request->tables == nullptr))
    return InsertBatches::NamesTable(sql, table);
  if (request->kind != Request::Kind::Lookup) return SameName(request->table, table);
  for (const std::string& read : *request->tables)
    if (SameName(read, table)) return true;
  return false;
}

void PostgresStatistics::Refresh(std::string_view sql, const Request* request, bool unguarded, LayerAccess& layer) {
  refreshDue_ = false;
  for (auto& [table, growth] : growing_) {
    if (!growth.due) continue;
    if (!Names(sql, request, table)) {
      refreshDue_ = true;
      continue;
    }
    growth.due = false;
    growth.nextRefresh = growth.inserted * kRefreshGrowth;
    // ANALYZE holds its table's lock until the transaction ends, so a
    // second run refreshing the same table would wait for this one to
    // commit: it waits a moment at most and goes on without. The name is
    // one of CatalogTables', or of a text without a request checked to be
    // a plain identifier by TableWritten. A refused ANALYZE changes no row and is
    // rolled back alone: the run goes on without fresh statistics.
    try {
      if (lockTimeout_.empty()) lockTimeout_ = AsText(FirstValue("SHOW lock_timeout", layer));
      FirstValue("SELECT set_config('lock_timeout', '200ms', false)", layer);
      const std::string analyze = "ANALYZE " + table;
      // The table's held rows count for its statistics. Without a
      // savepoint per statement, the refresh has one of its own.
      if (unguarded) {
        layer.SendHeldNamedBy(analyze);
        layer.RunInOrder("SAVEPOINT zorvan_statistics", {}, 0, nullptr);
      }
      try {
        runNow_(analyze);
        if (unguarded) runNow_("RELEASE SAVEPOINT zorvan_statistics");
      } catch (const DbError&) {
        if (unguarded) {
          layer.RunInOrder("ROLLBACK TO SAVEPOINT zorvan_statistics", {}, 0, nullptr);
          layer.RunInOrder("RELEASE SAVEPOINT zorvan_statistics", {}, 0, nullptr);
        }
      }
      ResultSet restored;
      layer.RunInOrder("SELECT set_config('lock_timeout', ?, false)", {lockTimeout_}, 1, &restored);
    } catch (const DbError&) {
    }
  }
}

Value PostgresStatistics::FirstValue(const std::string& sql, LayerAccess& layer) {
  ResultSet result;
  layer.RunInOrder(sql, {}, 1, &result);
  if (result.rows.empty() || result.rows.front().empty()) return Value();
  return result.rows.front().front();
}

}  // namespace zorvan::db
