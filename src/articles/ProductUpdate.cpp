#include "articles/ArticleFeatures.h"
#include "articles/ArticleRecord.h"
#include "articles/ArticleReferences.h"
#include "articles/ProductDelete.h"
#include "articles/ProductWriters.h"
#include "db/DbError.h"
#include "db/SqlLayer.h"
#include "header/CatalogHeader.h"

namespace zorvan::articles {

Result UpdateProduct(ArticleRecord& article, db::Connection* connection) {
  bmecat::RunValues& values = article.context().values;
  UploadLog& log = article.log();
  if (values.transactionKind == bmecat::kNewCatalog) {
    log.WriteMessage(kWarning, 146, article.description.str());
    ++values.counters.articlesSkipped;
    return S_OK;
  }

  // Units and manufacturers come first: they are added even when the
  // product is not found.
  PrepareProduct(article, connection);

  if (values.transactionKind == bmecat::kUpdateProducts && FindProduct(article, connection) == -1) {
    log.WriteMessage(kError, 147, article.manufacturerPartNumber.str());
    ++values.counters.articlesSkipped;
    return E_FAIL;
  }

  const header::CatalogHeader* header = article.catalogHeader();
  const std::string catalogVersion = header ? header->catalogVersion() : std::string();
  std::unique_ptr<db::Recordset> product;
  try {
    product = db::OpenKeysetRecordset(connection, "SELECT * FROM PRODUCT WHERE PRODUCTID=? AND VERSION = ? ORDER BY PRODUCTID",
                                      {std::int64_t{article.productId}, catalogVersion});
  } catch (const db::DbError&) {
    // The selection is needed for everything that follows: the document stops.
    log.WriteMessage(kError, 148, article.description.str());
    throw;
  }
  if (db::AtEnd(*product)) {
    log.WriteMessage(kError, 149, article.description.str());
    db::CloseRecordset(*product);
    ++values.counters.articlesSkipped;
    return S_OK;
  }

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
  db::UpdateRecordset(*product);
  article.productId = static_cast<std::int32_t>(db::AsInteger(db::GetFieldValue(*product, "PRODUCTID"), -1));
  db::CloseRecordset(*product);
  ++values.counters.articlesUpdated;
  log.WriteMessage(kDetail, 324, article.partNumber.str());

  // Feature values: the old ones go, the article's first block is written.
  DeleteProductRows(ProductRows::FeatureValues, article.productId, connection, log);
  WriteProductFeatures(article, connection, EarlierFeatureValues::Removed);

  // Prices are added; a price row already stored is kept as it is.
  article.priceDetails().InsertPrice(article, connection);

  // References of the product: the old ones go, the article's are written.
  DeleteProductRows(ProductRows::References, article.productId, connection, log);
  for (const auto& reference : article.references())
    InsertAlternativeProduct(article, *reference, article.productId, connection, true);
  return S_OK;
}

}  // namespace zorvan::articles
