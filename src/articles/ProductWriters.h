#pragma once
// The writers of one article by its mode, and the product look-up they share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "db/TypedStatements.h"
#include "db/Value.h"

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

// The row of the article's product (the record's productId, of the current
// catalog version) rewritten from the article and enabled again when it was
// disabled; its feature values, prices and references replaced by the
// article's. Message 149 when there is no such row. What an update-mode
// article does once its product is found, and a new-mode article whose
// product the catalog holds already unplaced or disabled.
//
// With `known` (the product just found, of the current catalog version) the
// row is not read again.
struct KnownProduct {
  bool disabled = false;
  std::int32_t propertyGroupId = -1;  // -1: not known
};
Result RewriteProduct(ArticleRecord& article, db::Connection* connection,
                      std::optional<KnownProduct> known = std::nullopt);

// The product's price rows replaced by the article's prices. The stored ones
// stay, with a message, when the article carries no price, when a block's
// dates are out of order (message 153) or when they cannot be deleted. True
// when they were replaced.
bool ReplaceProductPrices(ArticleRecord& article, db::Connection* connection);

// The preparation the insert and the update share: the manufacturer article
// number defaults to the supplier's, the manufacturer is found or made, and
// a unit the database lacks is added.
void PrepareProduct(ArticleRecord& article, db::Connection* connection);

// The PRODUCTID of the article's product in the current catalog (same part
// number, supplier and catalog version, placed in a node of this catalog),
// or -1. Also stored in the record's productId. With `also` (columns of
// PRODUCT, separated by commas), the same look-up reads those columns of the
// product into `alsoValues` (empty when the product is not found).
std::int32_t FindProduct(ArticleRecord& article, db::Connection* connection, std::string_view also = {},
                         std::vector<db::Value>* alsoValues = nullptr);

// The catalog's own row of the article's part number, placed or not: same
// part number, supplier, catalog version and catalog id (SUPPLIERCATALOGID),
// an enabled row before a disabled one, the oldest first. productId -1 when
// there is none.
struct OwnProduct {
  std::int32_t productId = -1;
  bool disabled = false;
};
OwnProduct FindOwnProduct(ArticleRecord& article, db::Connection* connection);

// Whether the PRODUCT row is disabled.
bool IsProductDisabled(std::int32_t productId, db::Connection* connection);

// The article as the messages name it: its short description, or its
// SUPPLIER_AID when it has none (a price-update article never has one).
std::string ShownArticle(ArticleRecord& article);

// "The product of a part number, supplier and version placed in a node of a
// catalog" (parameters: part number, supplier, version, catalog id), first
// row, answering `columns` of the product.
std::string PlacedProductSql(const db::SqlDialect& dialect, std::string_view columns);
// The look-up of its PRODUCTID, with its text: that of FindProduct and of the
// article references.
const db::LookupOf& PlacedProductLookup();

// The local date as month/day/year without leading zeros (7/4/2004).
std::string CurrentDateText();

}  // namespace zorvan::articles
