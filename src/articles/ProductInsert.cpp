/*
 * Finds, prepares and inserts the PRODUCT row of an article and holds the look-ups that the update
 * path uses too. InsertProduct first checks, for an update-products transaction, whether the
 * catalog already has the product, and then refuses the article, hands it to RewriteProduct or
 * goes on to a new row. The article record carries the state between the steps: PrepareProduct
 * fills in its manufacturer fields before a row is written, and productId must be set before
 * prices, features and references are written, since they belong to that product.
 */
#include <ctime>

#include "articles/ArticleFeatures.h"
#include "articles/ArticleRecord.h"
#include "articles/ArticleReferences.h"
#include "articles/ProductWriters.h"
#include "articles/UnitsAndManufacturers.h"
#include "bmecat/RunValues.h"
#include "db/DbError.h"
#include "db/SqlDialect.h"
#include "db/SqlLayer.h"
#include "header/CatalogHeader.h"

namespace zorvan::articles {
namespace {

constexpr int kArticleWithoutOrderUnitMessage = 425;  // part number
constexpr int kUnplacedProductTaken = 495;

// Throws on a null connection, so a function that calls this first stops before it has logged,
// counted or written anything.
const db::SqlDialect& DialectOf(db::Connection* connection) {
  if (!connection) throw db::DbError(E_POINTER, "", "no catalog connection", "");
  return connection->Dialect();
}

// The header values the writers need; an empty header before HEADER.
struct HeaderValues {
  std::int32_t businessPartnerId = 0;
  std::int32_t catalogDbId = 0;
  std::string catalogVersion;
  std::string supplierCatalogId;
  std::string supplierName;
};

// Without a header the ids stay 0 and the texts empty; the look-ups still run, with those values
// as their parameters.
HeaderValues ValuesOf(const header::CatalogHeader* header) {
  HeaderValues v;
  if (!header) return v;
  v.businessPartnerId = header->businessPartnerId();
  v.catalogDbId = header->catalogDbId();
  v.catalogVersion = header->catalogVersion();
  v.supplierCatalogId = header->supplierCatalogId();
  v.supplierName = header->supplierName();
  return v;
}

}  // namespace

// tm_mon counts from 0 and tm_year from 1900, hence the two corrections: a tm_mon of 6, tm_mday of
// 4 and tm_year of 104 give 7/4/2004.
std::string CurrentDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday) + "/" +
         std::to_string(local.tm_year + 1900);
}

// The placeholders are bound in the order part number, supplier, version, catalog id, and a
// caller's parameters must follow it. `columns` becomes part of the statement text, so it may only
// be column names written in the code, never a value from a document. EXISTS instead of a join
// keeps a product placed in several groups to one row.
std::string PlacedProductSql(const db::SqlDialect& dialect, std::string_view columns) {
  return "SELECT " + dialect.FirstRowPrefix() + std::string(columns) +
         " FROM PRODUCT WHERE PARTNUMBER = ? AND BUSINESSPARTNERID=? AND VERSION = ? "
         " AND EXISTS (SELECT CATALOGNODE.CATALOGID FROM CATALOGNODE,PRODUCTSBYCATEGORY WHERE "
         "CATALOGNODE.CATALOGID =? AND PRODUCTSBYCATEGORY.CATEGORYID  = CATALOGNODE.CATEGORYID "
         "AND PRODUCTSBYCATEGORY.PRODUCTID = PRODUCT.PRODUCTID)  ORDER BY PARTNUMBER" +
         dialect.FirstRowSuffix();
}

namespace {

// Every product of the supplier's catalog placed in it, with what the
// writers read of it: the look-ups of an update of every article are
// answered from one read.
const db::KeyedRead& PlacedProducts() {
  // The condition is that of PlacedProductSql without the part number. The two must stay alike, or
  // this read and the single query would disagree on which products are placed. The columns a
  // writer asks of FindProduct, such as DISABLED and PROPERTYGROUPID, stand in the select list
  // beside the product's key and number.
  static const db::KeyedRead kPlacedProducts{
      "SELECT PARTNUMBER, PRODUCTID, DISABLED, PROPERTYGROUPID, PRICEQUANTITY FROM PRODUCT WHERE "
      "BUSINESSPARTNERID=? AND VERSION = ? AND EXISTS (SELECT CATALOGNODE.CATALOGID FROM "
      "CATALOGNODE,PRODUCTSBYCATEGORY WHERE CATALOGNODE.CATALOGID =? AND PRODUCTSBYCATEGORY.CATEGORYID  = "
      "CATALOGNODE.CATEGORYID AND PRODUCTSBYCATEGORY.PRODUCTID = PRODUCT.PRODUCTID)",
      "PRODUCT",
      "PRODUCTID",
      "PARTNUMBER",
      {{"BUSINESSPARTNERID", 1}, {"VERSION", 2}},
      {"PRODUCT", "CATALOGNODE", "PRODUCTSBYCATEGORY"}};
  return kPlacedProducts;
}

}  // namespace

const db::LookupOf& PlacedProductLookup() {
  static const db::LookupOf kPlacedProduct(
      [](const db::SqlDialect& dialect) { return PlacedProductSql(dialect, "PRODUCTID"); },
      db::Request::Asks::PlacedProductByNumber, {"PRODUCT", "CATALOGNODE", "PRODUCTSBYCATEGORY"}, &PlacedProducts());
  return kPlacedProduct;
}

// Asks for SUPPLIERCATALOGID instead of a placement, so it also finds a row that is in no group.
// The sort decides between duplicates: of product 12 with DISABLED 1 and products 15 and 20 with
// DISABLED 0, it returns 15.
OwnProduct FindOwnProduct(ArticleRecord& article, db::Connection* connection) {
  const db::SqlDialect& dialect = DialectOf(connection);
  const HeaderValues header = ValuesOf(article.catalogHeader());
  static const db::LookupOf kOwnProduct({"PRODUCT"},
                                        {"PARTNUMBER", "BUSINESSPARTNERID", "VERSION", "SUPPLIERCATALOGID"});
  const db::ResultSet rows =
      db::Select(connection, kOwnProduct,
                 "SELECT " + dialect.FirstRowPrefix() +
                     "PRODUCTID, DISABLED FROM PRODUCT WHERE PARTNUMBER = ? AND BUSINESSPARTNERID=? AND VERSION = ? "
                     "AND SUPPLIERCATALOGID = ? ORDER BY DISABLED, PRODUCTID" +
                     dialect.FirstRowSuffix(),
                 {article.partNumber.str(), std::int64_t{header.businessPartnerId}, header.catalogVersion,
                  header.supplierCatalogId});
  OwnProduct own;
  if (rows.rows.empty() || rows.rows.front().size() < 2) return own;
  own.productId = static_cast<std::int32_t>(db::AsInteger(rows.rows.front()[0], -1));
  own.disabled = db::AsInteger(rows.rows.front()[1], 0) != 0;
  return own;
}

// Only a positive DISABLED counts, so 0, or a look-up that ends in -1, gives false.
bool IsProductDisabled(std::int32_t productId, db::Connection* connection) {
  static const db::LookupOf kDisabled({"PRODUCT"}, {"PRODUCTID"});
  return db::LookupNumber(kDisabled, "SELECT DISABLED FROM PRODUCT WHERE PRODUCTID=?", connection,
                          {std::int64_t{productId}}) > 0;
}

std::string ShownArticle(ArticleRecord& article) {
  return article.description.empty() ? article.partNumber.str() : article.description.str();
}

// The record's productId is overwritten on both paths, with -1 when nothing is found, so a number
// set earlier does not survive the call. `also` has an effect only when `alsoValues` is given.
std::int32_t FindProduct(ArticleRecord& article, db::Connection* connection, std::string_view also,
                         std::vector<db::Value>* alsoValues) {
  const db::SqlDialect& dialect = DialectOf(connection);
  const HeaderValues header = ValuesOf(article.catalogHeader());
  const db::Params params{article.partNumber.str(), std::int64_t{header.businessPartnerId}, header.catalogVersion,
                          std::int64_t{header.catalogDbId}};
  if (alsoValues == nullptr) {
    article.productId = db::LookupNumber(PlacedProductLookup(), connection, params);
    return article.productId;
  }
  // What the writer needs next of the product is read with its number: a
  // statement fewer for every article.
  static const db::LookupOf kPlacedProductWith({"PRODUCT", "CATALOGNODE", "PRODUCTSBYCATEGORY"}, PlacedProducts());
  // PRODUCTID is put in front of the wanted columns, so column 0 is the number and the rest keep
  // the order of `also`. With "DISABLED, PROPERTYGROUPID" a row has three columns and the caller
  // receives two values, which is the size UpdateProduct checks for.
  const db::ResultSet found =
      db::Select(connection, kPlacedProductWith, PlacedProductSql(dialect, "PRODUCTID, " + std::string(also)), params);
  article.productId = -1;
  alsoValues->clear();
  if (!found.rows.empty() && !found.rows.front().empty()) {
    article.productId = db::LookedUpNumber(found.rows.front()[0]);
    // The values are handed over only together with a usable number; otherwise the vector stays
    // empty and the caller cannot take them for a product's.
    if (article.productId != -1) alsoValues->assign(found.rows.front().begin() + 1, found.rows.front().end());
  }
  return article.productId;
}

// Must run before the PRODUCT row is filled, because both the insert and the rewrite copy the
// manufacturer fields and the unit code from the record. A unit that is added gets its code as its
// description too.
void PrepareProduct(ArticleRecord& article, db::Connection* connection) {
  UploadLog& log = article.log();
  if (article.manufacturerPartNumber.empty())
    article.manufacturerPartNumber.Assign(article.partNumber.str(), log, "MANUFACTURER_AID");
  // The result is not needed: when no manufacturer can be found or added, that function logs it
  // and leaves manufacturerId empty, and the product is written all the same.
  if (!article.manufacturerName.empty())
    FindOrInsertManufacturer(article.manufacturerId, article.manufacturerName.str(),
                             ValuesOf(article.catalogHeader()).supplierName, connection, log);
  // An article without ORDER_UNIT is named; there is no unit to add.
  if (article.orderUnit.empty()) log.WriteMessage(kError, kArticleWithoutOrderUnitMessage, article.partNumber.str());
  else if (!UnitExists(article.orderUnit.str(), connection))
    InsertUnitCode(article.orderUnit.str(), article.orderUnit.str(), connection, log);
}

Result InsertProduct(ArticleRecord& article, db::Connection* connection) {
  // Called only for its check of the connection; the dialect itself is not used here.
  DialectOf(connection);
  bmecat::RunValues& values = article.context().values;
  UploadLog& log = article.log();
  const HeaderValues header = ValuesOf(article.catalogHeader());

  if (values.transactionKind == bmecat::kUpdateProducts) {
    // One row per supplier article in the catalog: a product placed in the
    // catalog refuses the article, unless a delete disabled it; a row of the
    // catalog that is in none of its groups (never placed, or disabled after
    // its placements were gone) takes the article. Either row is rewritten
    // from the article and enabled, as an update would.
    std::int32_t existing = FindProduct(article, connection);
    // A disabled product passes this test and is taken over below. The refusal comes before
    // PrepareProduct, so a refused article adds no unit or manufacturer.
    if (existing > 0 && !IsProductDisabled(existing, connection)) {
      log.WriteMessage(kError, 144, article.partNumber.str(), static_cast<long>(header.catalogDbId),
                       header.supplierName);
      ++values.counters.articlesSkipped;
      return E_FAIL;
    }
    // Reached with nothing placed, so a row found here is in no group of the catalog. The warning
    // is logged for such a row whether it is enabled or disabled.
    if (existing <= 0) {
      existing = FindOwnProduct(article, connection).productId;
      if (existing > 0) log.WriteMessage(kWarning, kUnplacedProductTaken, article.partNumber.str());
    }
    if (existing > 0) {
      PrepareProduct(article, connection);
      // RewriteProduct selects its row by the record's productId, which FindProduct has left at -1
      // when the row came from FindOwnProduct. If that found product 15, the record goes from -1
      // to 15 here. The article is then counted as updated, not as inserted.
      article.productId = existing;
      return RewriteProduct(article, connection);
    }
  }

  PrepareProduct(article, connection);

  auto product = db::OpenInsertRecordset(connection, "PRODUCT");
  db::SetFieldValue(*product, "PARTNUMBER", article.partNumber.str());
  db::SetFieldValue(*product, "PRODUCTDESCRIPTION", article.description.str());
  db::SetFieldValue(*product, "UNITCODE", article.orderUnit.str());
  db::SetFieldValue(*product, "BUSINESSPARTNERID", std::int64_t{header.businessPartnerId});
  db::SetFieldValue(*product, "MFRPARTNUMBER", article.manufacturerPartNumber.str());
  // An empty id leaves the column unset in a new row, whereas RewriteProduct writes it even when
  // empty, to clear an earlier manufacturer.
  if (!article.manufacturerId.empty()) db::SetFieldValue(*product, "MANUFACTURERID", article.manufacturerId.str());
  db::SetFieldValue(*product, "MINORDERQTY", article.quantityMin);
  db::SetFieldValue(*product, "MULTIPLEOF", article.quantityInterval);
  db::SetFieldValue(*product, "DATEUPDATED", CurrentDateText());
  db::SetFieldValue(*product, "DELIVERYLEADTIME", std::int64_t{article.deliveryTime});
  db::SetFieldValue(*product, "PRICEQUANTITY", std::int64_t{article.priceQuantity});
  // VERSION and SUPPLIERCATALOGID are what FindOwnProduct compares, so they let a later article
  // find this row even if it is never placed.
  db::SetFieldValue(*product, "VERSION", header.catalogVersion);
  db::SetFieldValue(*product, "SUPPLIERCATALOGID", header.supplierCatalogId);
  if (!article.userDefinedExtension.empty())
    db::SetFieldValue(*product, "USERDEFINEDEXTENSION", article.userDefinedExtension.str());
  if (!article.imageFileName.empty()) db::SetFieldValue(*product, "IMAGEFILENAME", article.imageFileName.str());
  // No property group until the features are written (SetProductPropertyGroup);
  // a connection that still holds the new row sets the group in it.
  db::SetFieldValue(*product, "PROPERTYGROUPID", db::Value{});
  // Only the write of the row itself is caught. A refusal skips this article and returns S_OK,
  // while a database error raised by the steps further down reaches the caller.
  try {
    db::UpdateRecordset(*product);
  } catch (const db::DbError& error) {
    log.WriteMessage(kError, 145, ShownArticle(article));
    log.WriteMessage(kDetail, 291, article.partNumber.str(), error.sqlState(), error.driverText());
    db::CloseRecordset(*product);
    ++values.counters.articlesSkipped;
    return S_OK;
  }
  // PRODUCTID is not among the fields set above, so it is read back from the written row, and this
  // has to happen before the recordset is closed.
  article.productId = static_cast<std::int32_t>(db::AsInteger(db::GetFieldValue(*product, "PRODUCTID"), -1));
  db::CloseRecordset(*product);
  // No placement is written here, so the new product is noted as unplaced under its catalog's id.
  values.unplacedProducts.NoteInserted(header.catalogDbId, article.productId);
  ++values.counters.articlesInserted;

  article.priceDetails().InsertPrice(article, connection);

  // A product just inserted has no stored feature values, hence None; RewriteProduct passes
  // Removed after deleting the old ones.
  WriteProductFeatures(article, connection, EarlierFeatureValues::None);
  WriteArticleReferences(article, connection);
  return S_OK;
}

}  // namespace zorvan::articles
