#pragma once
// The catalog server's answer to "may this record be deleted?".
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "db/Connection.h"

namespace zorvan::server {

// Sets `result` to true when the row of `table` named by the key columns and
// values may be deleted. The one rule: a PRODUCT row may not be deleted while
// another product names it as its alternative (ALTERNATIVEPRODUCTS.ALTERNATIVEPRODUCT);
// a product naming itself does not hold itself.
// Rows of other tables may be deleted as far as this check goes.
// Returns S_OK; E_INVALIDARG for an empty table name, key lists of different
// lengths, or a PRODUCT key other than PRODUCTID; E_FAIL when the database
// cannot answer (result then false).
Result CanDeleteRecord(db::Connection& database, std::string_view table, const std::vector<std::string>& keyColumns,
                       const std::vector<db::Value>& keyValues, bool& result);

}  // namespace zorvan::server
