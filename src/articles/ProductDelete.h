#pragma once
// The parts of the product delete that the update uses as well: deleting a
// product's rows from one dependent table.
#include <cstdint>

namespace zorvan {
class UploadLog;
}
namespace zorvan::db {
class Connection;
}

namespace zorvan::articles {

class ArticleRecord;

// The dependent tables whose rows of one product are deleted.
enum class ProductRows {
  FeatureValues,  // PRODUCTPROPVALUE by PRODUCTID (message 163 on failure)
  References,     // ALTERNATIVEPRODUCTS by ORIGINALPRODUCT: the product's own references (message 164)
  Prices,         // CATALOGPRODUCTPRICE by PRODUCTID (message 165)
  Placements,     // PRODUCTSBYCATEGORY by PRODUCTID (message 229)
};

// Deletes the product's rows of one table; a failure is logged, never raised.
// False when the database refused the delete.
bool DeleteProductRows(ProductRows rows, std::int32_t productId, db::Connection* connection, UploadLog& log);

// What became of a PRODUCT row that was to be deleted.
enum class RowOutcome { Deleted, Disabled, Kept };

// Deletes the PRODUCT row; when the database refuses (rows of other tables
// still name it), message 151 and the product is disabled instead.
RowOutcome DeleteProductRow(ArticleRecord& article, std::int32_t productId, db::Connection* connection);
// Sets DISABLED of the PRODUCT row to 1; a failure gives message 151.
// True when the row was disabled.
bool DisableProduct(ArticleRecord& article, std::int32_t productId, db::Connection* connection);

}  // namespace zorvan::articles
