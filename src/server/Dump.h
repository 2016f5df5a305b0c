#pragma once
// Every table of both databases as sorted, stable text: one line per row,
//   PRODUCT|PRODUCTID=1|PARTNUMBER=A-1|...|DISABLED=0
// columns in table order, NULL as NULL, numbers in their shortest exact form
// whatever the backend returns them as, and in texts a backslash, "|" and the
// line-break characters escaped (\\ \| \n \r \t). Tables come in name
// order, the rows of each sorted by their text field by field.
//
// byKey shows every identity and every reference to another row by that
// row's natural key (for example PRODUCTID=[CAT-1,1.0,[Supplier,],A-1]), so that dumps
// of backends whose identity sequences differ can be compared.
#include <string>

#include "db/Connection.h"

namespace zorvan::server {

std::string DumpDatabases(db::Connection& catalog, db::Connection& common, bool byKey);

}  // namespace zorvan::server
