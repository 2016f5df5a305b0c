#include "db/PostgresIdentities.h"

#include <algorithm>
#include <utility>

#include "db/InsertBatches.h"

namespace zorvan::db {

std::string PostgresIdentities::ReportedName(std::string_view column) {
  std::string name(column);
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name;
}

void PostgresIdentities::ForgetSent() {
  for (auto& [table, drawn] : tables_) {
    drawn.ticket = 0;
    drawn.drawn = ResultSet();
  }
}

std::optional<std::int64_t> PostgresIdentities::Next(const std::string& table, const std::string& column,
                                                     LayerAccess& layer) {
  Drawn& drawn = tables_[table];
  if (drawn.unavailable) return std::nullopt;
  if (drawn.sequence.empty()) {
    // A column the database always generates refuses a given value: its
    // rows are inserted as written.
    ResultSet sequence;
    layer.RunInOrder(
        "SELECT pg_get_serial_sequence(?, ?) WHERE NOT EXISTS (SELECT 1 FROM pg_attribute "
        "WHERE attrelid = CAST(? AS regclass) AND attname = ? AND attidentity = 'a')",
        {table, column, table, column}, 1, &sequence);
    if (sequence.rows.empty() || sequence.rows.front().empty() || IsNull(sequence.rows.front().front())) {
      drawn.unavailable = true;
      return std::nullopt;
    }
    drawn.sequence = AsText(sequence.rows.front().front());
    drawn.column = column;
  }
  if (column != drawn.column) return std::nullopt;
  if (drawn.next == drawn.values.size()) {
    if (drawn.ticket != 0) {
      sender_.WaitFor(std::exchange(drawn.ticket, 0));
      // A refusal before the draw, or of the draw itself, is raised here.
      sender_.Drain();
    } else {
      drawn.drawn = ResultSet();
      layer.RunInOrder(kDraw, {drawn.sequence, drawn.block}, 0, &drawn.drawn);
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
    drawn.ticket = sender_.Submit([this, params, &drawn] { draw_(params, drawn.drawn); });
    GrowBlock(drawn);
  }
  return drawn.values[drawn.next++];
}

void PostgresIdentities::GrowBlock(Drawn& drawn) {
  drawn.block = std::min<std::int64_t>(drawn.block * 2, static_cast<std::int64_t>(InsertBatches::kBatchRows));
}

void PostgresIdentities::TakeDrawn(Drawn& drawn) {
  drawn.values.clear();
  drawn.next = 0;
  for (const std::vector<Value>& row : drawn.drawn.rows)
    if (!row.empty())
      if (const auto* value = std::get_if<std::int64_t>(&row.front())) drawn.values.push_back(*value);
  drawn.drawn = ResultSet();
  if (drawn.values.empty()) throw DbError(E_FAIL, "HY000", "the sequence gave no identities", std::string(kDraw));
  std::sort(drawn.values.begin(), drawn.values.end());
}

}  // namespace zorvan::db
