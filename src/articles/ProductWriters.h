#pragma once
// The writers of one article by its mode, and the product look-up they share.
#include <cstdint>
#include <string>

#include "base/Result.h"

namespace zorvan::db {
class Connection;
class SqlDialect;
}  // namespace zorvan::db

namespace zorvan::articles {

class ArticleRecord;

// The save of a new-mode article: the PRODUCT row, its unit and manufacturer,
// prices, features and references. E_FAIL when the product is refused as
// already present (T_UPDATE_PRODUCTS); database failures other than the
// refused row are raised.
Result InsertProduct(ArticleRecord& article, db::Connection* connection);
// The save of an update-mode article.
Result UpdateProduct(ArticleRecord& article, db::Connection* connection);
// The save of a delete-mode article.
Result DeleteProduct(ArticleRecord& article, db::Connection* connection);

// The save of any article of a T_UPDATE_PRICES document, whatever its mode:
// the product's price rows are replaced by the article's prices, and nothing
// else of the product changes. An article whose product is not in the
// catalog gives message 147.
Result UpdatePrices(ArticleRecord& article, db::Connection* connection);

// The preparation the insert and the update share: the manufacturer article
// number defaults to the supplier's, the manufacturer is found or made, and
// a unit the database lacks is added.
void PrepareProduct(ArticleRecord& article, db::Connection* connection);

// The PRODUCTID of the article's product in the current catalog (same part
// number, supplier and catalog version, placed in a node of this catalog),
// or -1. Also stored in the record's productId.
std::int32_t FindProduct(ArticleRecord& article, db::Connection* connection);

// "The product of a part number, supplier and version placed in a node of a
// catalog" (parameters: part number, supplier, version, catalog id), first
// row: the look-up of FindProduct and of the article references.
std::string PlacedProductSql(const db::SqlDialect& dialect);

// The local date as month/day/year without leading zeros (7/4/2004).
std::string CurrentDateText();

}  // namespace zorvan::articles
