#pragma once
// A look-up of one row by a key within a scope (a product by its number in a
// supplier's catalog, say), described so that the connection may answer it
// from one read of every row of the scope instead of a statement each.
//
// The look-up's first value is the key; the others single out the scope.
// `bulkSql` reads every row of the scope: it takes the look-up's other values
// in the same order and answers the key column first, then columns that
// include each column the look-up answers; it ends with its WHERE clause, to
// which the connection may add a term on the identity and an order. The
// look-up finds at most one row.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace zorvan::db {

struct KeyedRead {
  std::string bulkSql;
  std::string table;      // the table whose rows are looked up, upper case
  std::string identity;   // its identity column, one of the bulk's columns
  std::string keyColumn;  // the column of `table` compared with the key
  // Columns of `table` compared with the scope's values: the column and the
  // place of its value among the look-up's values.
  std::vector<std::pair<std::string, std::size_t>> scopeColumns;
  // Every table the look-up reads, upper case: a write to another one than
  // `table` makes the kept rows unsure.
  std::vector<std::string> tables;
};

}  // namespace zorvan::db
