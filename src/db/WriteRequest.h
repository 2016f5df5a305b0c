#pragma once
// What a statement of the SQL layer does, as the layer that composed its
// text knows it: the connection decides from this how the statement may be
// sped up, without reading the text back.
#include <string>
#include <string_view>
#include <vector>

#include "db/CatalogTables.h"
#include "db/KeyedRead.h"

namespace zorvan::db {

struct Request {
  enum class Kind {
    Insert,  // one row of `columns`; `key`: the identity column read back ("" none)
    Update,  // of the row that `key` singles out ("": a selection does); `columns`: those set, when known
    Delete,  // of every row whose `key` column equals the one value; `columns`: its key columns, when told
             // (more than one: `key` is "", the values are theirs in order)
    Lookup,  // a SELECT of `tables` and nothing else
  };
  Kind kind = Kind::Insert;
  std::string_view table;                  // written, as the text names it
  // Insert: in the order of the values. Lookup: the columns of a WHERE
  // clause of nothing but "column = ?" terms joined by AND, in the order of
  // the values (nullptr or empty: a clause of another form).
  const std::vector<std::string>* columns = nullptr;
  std::string_view key;
  // What the SQL layer knows of `table` (nullptr: taken from its name).
  const TableTraits* traits = nullptr;
  // Lookup: every table the text reads (upper case), and their traits in the
  // same order (nullptr for a table the SQL layer does not know).
  const std::vector<std::string>* tables = nullptr;
  const std::vector<const TableTraits*>* tablesTraits = nullptr;
  // Lookup: a look-up by key that one read of its scope may answer
  // (nullptr: none).
  const KeyedRead* keyed = nullptr;
  // Lookup: the columns of its answer, as the select list names them
  // (nullptr or empty: not told).
  const std::vector<std::string>* answers = nullptr;
  // Lookup: the columns of "column IS NULL" terms, joined to those of
  // `columns` by AND (nullptr or empty: none).
  const std::vector<std::string>* nullColumns = nullptr;
  // Lookup: what it asks of the products and their placements in a
  // catalog's nodes, where its clause says more than `columns` can (see
  // OwnPlacements). The values come in the order given.
  enum class Asks : unsigned char {
    Other,
    // PRODUCTID of PRODUCT by PARTNUMBER, BUSINESSPARTNERID, VERSION and
    // SUPPLIERCATALOGID: the first row, in any order.
    ProductByNumber,
    // PRODUCTID of PRODUCT by PARTNUMBER, BUSINESSPARTNERID and VERSION,
    // placed (PRODUCTSBYCATEGORY) in the category of a node (CATALOGNODE) of
    // the catalog with the fourth value: the first row by PARTNUMBER.
    PlacedProductByNumber,
    // PRODUCTID of PRODUCTSBYCATEGORY by PRODUCTID and CATEGORYID.
    Placement,
    // PARTNUMBER and COUNT(*) of PRODUCT with PRODUCTID between the first two
    // values, SUPPLIERCATALOGID and VERSION the others, of each
    // BUSINESSPARTNERID and PARTNUMBER given more than once.
    RepeatedPartNumbers,
  };
  Asks asks = Asks::Other;
};
using WriteRequest = Request;

// The traits of the table a request writes.
inline const TableTraits* TraitsOf(const Request& request) {
  return request.traits != nullptr ? request.traits : TraitsOfTable(request.table);
}

}  // namespace zorvan::db
