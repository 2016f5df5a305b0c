#include "articles/ArticleFeatures.h"
#include "articles/ArticleRecord.h"
#include "articles/ArticleReferences.h"
#include "articles/ProductDelete.h"
#include "articles/ProductWriters.h"
#include "db/DbError.h"
#include "db/SqlLayer.h"
#include "db/TypedStatements.h"
#include "header/CatalogHeader.h"

namespace zorvan::articles {
namespace {

constexpr int kEnabledAgain = 494;

}  // namespace

Result RewriteProduct(ArticleRecord& article, db::Connection* connection, std::optional<KnownProduct> known) {
  bmecat::RunValues& values = article.context().values;
  UploadLog& log = article.log();
  const header::CatalogHeader* header = article.catalogHeader();
  const std::string catalogVersion = header ? header->catalogVersion() : std::string();
  std::unique_ptr<db::Recordset> product;
  if (known) {
    // The product was found by its number a moment ago: its row is written
    // without being read again.
    product = db::OpenKeyedRecordset(connection, "PRODUCT", article.productId);
  } else {
    try {
      static const db::LookupOf kProductOfVersion({"PRODUCT"}, {"PRODUCTID", "VERSION"});
      product = db::OpenKeysetRecordset(connection, kProductOfVersion,
                                        "SELECT * FROM PRODUCT WHERE PRODUCTID=? AND VERSION = ? ORDER BY PRODUCTID",
                                        {std::int64_t{article.productId}, catalogVersion});
    } catch (const db::DbError&) {
      // The selection is needed for everything that follows: the document stops.
      log.WriteMessage(kError, 148, ShownArticle(article));
      throw;
    }
    if (db::AtEnd(*product)) {
      log.WriteMessage(kError, 149, ShownArticle(article));
      db::CloseRecordset(*product);
      ++values.counters.articlesSkipped;
      return S_OK;
    }
  }
  // A product the record checker held at a delete is sent again: it is the
  // article's product, in use again.
  const bool wasDisabled =
      known ? known->disabled : db::AsInteger(db::GetFieldValue(*product, "DISABLED"), 0) != 0;

  // The row is rewritten from the article. VERSION selects it and stays;
  // MANUFACTURERID is written also when empty (the article names no
  // manufacturer); an empty image or extension keeps the stored one.
  db::SetFieldValue(*product, "PARTNUMBER", article.partNumber.str());
  db::SetFieldValue(*product, "PRODUCTDESCRIPTION", article.description.str());
  db::SetFieldValue(*product, "UNITCODE", article.orderUnit.str());
  db::SetFieldValue(*product, "BUSINESSPARTNERID", std::int64_t{header ? header->businessPartnerId() : 0});
  db::SetFieldValue(*product, "MFRPARTNUMBER", article.manufacturerPartNumber.str());
  db::SetFieldValue(*product, "MANUFACTURERID", article.manufacturerId.str());
  db::SetFieldValue(*product, "MINORDERQTY", article.quantityMin);
  db::SetFieldValue(*product, "MULTIPLEOF", article.quantityInterval);
  db::SetFieldValue(*product, "DATEUPDATED", CurrentDateText());
  db::SetFieldValue(*product, "DELIVERYLEADTIME", std::int64_t{article.deliveryTime});
  db::SetFieldValue(*product, "PRICEQUANTITY", std::int64_t{article.priceQuantity});
  db::SetFieldValue(*product, "SUPPLIERCATALOGID", header ? header->supplierCatalogId() : std::string());
  if (!article.imageFileName.empty()) db::SetFieldValue(*product, "IMAGEFILENAME", article.imageFileName.str());
  if (!article.userDefinedExtension.empty())
    db::SetFieldValue(*product, "USERDEFINEDEXTENSION", article.userDefinedExtension.str());
  if (wasDisabled) db::SetFieldValue(*product, "DISABLED", std::int64_t{0});
  db::UpdateRecordset(*product);
  article.productId = static_cast<std::int32_t>(db::AsInteger(db::GetFieldValue(*product, "PRODUCTID"), -1));
  db::CloseRecordset(*product);
  ++values.counters.articlesUpdated;
  log.WriteMessage(kDetail, 324, article.partNumber.str());
  if (wasDisabled) log.WriteMessage(kDetail, kEnabledAgain, article.partNumber.str());

  // Feature values: the old ones go, the article's first block is written.
  DeleteProductRows(ProductRows::FeatureValues, article.productId, connection, log);
  WriteProductFeatures(article, connection, EarlierFeatureValues::Removed, known ? known->propertyGroupId : -1);

  // The article carries the product's prices: they replace the stored ones.
  ReplaceProductPrices(article, connection);

  // References of the product: the old ones go, also those still waiting
  // from an earlier article of the document, and the article's are written.
  DeleteProductRows(ProductRows::References, article.productId, connection, log);
  values.deferredReferences.Drop(article.productId);
  WriteArticleReferences(article, connection);
  return S_OK;
}

Result UpdateProduct(ArticleRecord& article, db::Connection* connection) {
  bmecat::RunValues& values = article.context().values;
  UploadLog& log = article.log();
  if (values.transactionKind == bmecat::kNewCatalog) {
    log.WriteMessage(kWarning, 146, ShownArticle(article));
    ++values.counters.articlesSkipped;
    return S_OK;
  }

  // Units and manufacturers come first: they are added even when the
  // product is not found.
  PrepareProduct(article, connection);

  if (values.transactionKind != bmecat::kUpdateProducts) return RewriteProduct(article, connection);
  std::vector<db::Value> stored;
  if (FindProduct(article, connection, "DISABLED, PROPERTYGROUPID", &stored) != -1 && stored.size() == 2)
    return RewriteProduct(article, connection, KnownProduct{db::AsInteger(stored[0], 0) != 0,
                                                            db::LookedUpNumber(stored[1])});
  // A product that a delete disabled after its placements were gone is
  // still the catalog's row of the article: it is updated and enabled.
  const OwnProduct own = FindOwnProduct(article, connection);
  if (own.productId == -1 || !own.disabled) {
    log.WriteMessage(kError, 147, article.manufacturerPartNumber.str());
    ++values.counters.articlesSkipped;
    return E_FAIL;
  }
  article.productId = own.productId;
  return RewriteProduct(article, connection, KnownProduct{own.disabled, -1});
}

}  // namespace zorvan::articles
