// The deletes that wait with a table's held rows (see InsertBatches::HoldDelete).
#include <variant>

#include "base/EqualsIgnoringCase.h"
#include "db/InsertBatches.h"
#include "db/SqlName.h"

namespace zorvan::db {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The position of `column` in the column list of a single-row insert, or npos.
std::size_t ColumnPosition(std::string_view insert, std::string_view column) {
  const std::size_t open = insert.find('(');
  const std::size_t close = insert.find(')', open == std::string_view::npos ? 0 : open);
  if (open == std::string_view::npos || close == std::string_view::npos) return std::string_view::npos;
  std::size_t position = 0;
  for (std::size_t at = open + 1; at < close; ++position) {
    std::size_t end = insert.find(',', at);
    if (end == std::string_view::npos || end > close) end = close;
    std::string_view name = insert.substr(at, end - at);
    while (!name.empty() && IsBlank(name.front())) name.remove_prefix(1);
    while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
    if (EqualsIgnoringCase(name, column)) return position;
    at = end + 1;
  }
  return std::string_view::npos;
}

}  // namespace

// A delete by `key` = `value` leaves every waiting row of the table as it is
// when each of them holds another integer (or NULL) in that column.
bool InsertBatches::DeleteMayPassRows(const Batch& batch, std::string_view key, std::int64_t value) {
  if (batch.rows.empty()) return true;
  std::size_t position = std::string_view::npos;
  if (!batch.columns.empty()) {
    for (std::size_t i = 0; i < batch.columns.size() && position == std::string_view::npos; ++i)
      if (EqualsIgnoringCase(batch.columns[i], key)) position = i;
  } else {
    position = ColumnPosition(batch.sql, key);
  }
  if (position == std::string_view::npos) return false;
  for (const Params& row : batch.rows) {
    if (position >= row.size()) return false;
    const Value& held = row[position];
    if (IsNull(held)) continue;
    const auto* number = std::get_if<std::int64_t>(&held);
    if (number == nullptr || *number == value) return false;
  }
  return true;
}

bool InsertBatches::HoldDelete(const WriteRequest& request, const Params& params, std::vector<Statement>& before,
                               std::vector<Statement>& full) {
  if (request.kind != WriteRequest::Kind::Delete || request.key.empty() || params.size() != 1) return false;
  const auto* value = std::get_if<std::int64_t>(&params.front());
  if (value == nullptr) return false;
  // Not of a table whose rows others refer to: a product's row goes only once
  // the deletes of the rows that name it are done.
  int table = -1;
  for (std::size_t i = 0; i < batches_.size() && table < 0; ++i)
    if (SameName(batches_[i].traits->name, request.table)) table = static_cast<int>(i);
  const TableTraits* traits = table >= 0 ? batches_[static_cast<std::size_t>(table)].traits : TraitsOf(request);
  if (traits == nullptr || traits->referredTo) return false;
  if (table < 0) table = BatchOf(traits);
  if (table < 0) return false;
  Batch& batch = batches_[static_cast<std::size_t>(table)];
  const bool otherKey = !batch.deletes.empty() && !EqualsIgnoringCase(batch.deleteKey, request.key);
  if (otherKey || !DeleteMayPassRows(batch, request.key, *value)) TakeTable(table, before);
  if (batch.deletes.empty()) {
    batch.deleteTable.assign(request.table);
    batch.deleteKey.assign(request.key);
  }
  batch.deletes.push_back(*value);
  ++waiting_;
  if (batch.deletes.size() >= kBatchRows) TakeTable(table, full);
  return true;
}

}  // namespace zorvan::db
