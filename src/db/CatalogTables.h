#pragma once
// What the SQL layer knows of the catalog's tables beside their columns:
// which column is the identity, how the run uses their rows. The connection
// decides from these how a statement may be sped up (see Request), so that a
// table's use is described here once, not recognised by name elsewhere.
#include <string_view>

namespace zorvan::db {

struct TableTraits {
  std::string_view name;      // upper case
  std::string_view identity;  // the identity column; "" when none
  // The run writes one or more rows of it for each article or group: its
  // rows are worth sending many to a statement.
  bool growsWithCatalog = false;
  // Rows of the run refer to its new rows by their identities, which the
  // run reads back as it writes them.
  bool referredTo = false;
  // The run looks up the same rows of it again and again (units,
  // manufacturers, the feature system, the group tree).
  bool lookedUpAgain = false;
  // Place in an order of the tables in which each comes after the tables it
  // refers to: rows written out together go in this order.
  int writeOrder = 0;
  // Every row belongs to one row of `owner` (a node to its catalog, a price
  // to its product), named by its `ownerColumn`: the rows of an owner row
  // the open transaction made are all its own writes ("": none).
  std::string_view owner;
  std::string_view ownerColumn;
  // Rows of another table belong to its rows (see `owner`).
  bool ownsRows = false;
  // A table looked up again whose new rows may wait where a refused row
  // has the run done again (the manufacturers): the look-ups of
  // the run's own rows are answered from the table's snapshot, and any
  // statement the database answers sends them first.
  bool newRowsWait = false;
};

// The traits of a table by name (case-insensitive); nullptr for a table the
// SQL layer does not know.
const TableTraits* TraitsOfTable(std::string_view table);

// Calls `visit` for each known table with new rows referred to that grows
// with the catalog, in write order.
template <typename Visit>
void ForEachGrowingReferredTable(Visit visit);

namespace detail {
struct TableList {
  const TableTraits* first;
  const TableTraits* last;
};
TableList KnownTables();
}  // namespace detail

template <typename Visit>
void ForEachGrowingReferredTable(Visit visit) {
  const detail::TableList tables = detail::KnownTables();
  for (const TableTraits* table = tables.first; table != tables.last; ++table)
    if (table->growsWithCatalog && table->referredTo) visit(*table);
}

}  // namespace zorvan::db
