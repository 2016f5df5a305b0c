/*
 * Decides whether a row may be deleted by checking the arguments first and then, for PRODUCT
 * alone, asking the database for one row of ALTERNATIVEPRODUCTS that refers to it.
 */
#include "server/RecordChecker.h"

#include "base/EqualsIgnoringCase.h"

namespace zorvan::server {

Result CanDeleteRecord(db::Connection& database, std::string_view table, const std::vector<std::string>& keyColumns,
                       const std::vector<db::Value>& keyValues, bool& result) {
  result = false;
  if (table.empty() || keyColumns.size() != keyValues.size()) return E_INVALIDARG;
  if (!EqualsIgnoringCase(table, "PRODUCT")) {
    result = true;
    return S_OK;
  }
  // A null key is refused because an SQL comparison with NULL is never true: the query would find
  // no referrer and the delete would be allowed.
  if (keyColumns.size() != 1 || !EqualsIgnoringCase(keyColumns.front(), "PRODUCTID") || db::IsNull(keyValues.front())) {
    return E_INVALIDARG;
  }
  try {
    const db::SqlDialect& dialect = database.Dialect();
    // The key is bound twice: for product 7, the pair (original 3, alternative 7) blocks the
    // delete, the pair (7, 7) does not.
    const auto referrers = database.Query("SELECT " + dialect.FirstRowPrefix() +
                                              "ORIGINALPRODUCT FROM ALTERNATIVEPRODUCTS"
                                              " WHERE ALTERNATIVEPRODUCT = ? AND ORIGINALPRODUCT <> ?" +
                                              dialect.FirstRowSuffix(),
                                          {keyValues.front(), keyValues.front()}, 1);
    result = referrers.empty();
    return S_OK;
  } catch (const db::DbError&) {
    return E_FAIL;
  }
}

}  // namespace zorvan::server
