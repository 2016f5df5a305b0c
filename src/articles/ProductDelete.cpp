#include "articles/ProductDelete.h"

#include <string>
#include <vector>

#include "articles/ArticleRecord.h"
#include "articles/ProductWriters.h"
#include "base/UploadLog.h"
#include "db/DbError.h"
#include "db/SqlLayer.h"
#include "db/TypedStatements.h"
#include "server/RecordChecker.h"

namespace zorvan::articles {
namespace {

struct RowsStatement {
  const char* table;
  const char* keyColumn;
  int failureMessage;
};

RowsStatement StatementOf(ProductRows rows) {
  switch (rows) {
    case ProductRows::FeatureValues: return {"PRODUCTPROPVALUE", "PRODUCTID", 163};
    case ProductRows::References: return {"ALTERNATIVEPRODUCTS", "ORIGINALPRODUCT", 164};
    case ProductRows::Prices: return {"CATALOGPRODUCTPRICE", "PRODUCTID", 165};
    case ProductRows::Placements: return {"PRODUCTSBYCATEGORY", "PRODUCTID", 229};
  }
  return {"", "", 0};
}

// The product as the messages name it: its manufacturer article number, or
// its supplier article number when the article has none, so that the message
// always says which product it is about.
std::string ShownProduct(ArticleRecord& article) {
  return article.manufacturerPartNumber.empty() ? article.partNumber.str() : article.manufacturerPartNumber.str();
}

// Asks the catalog server's record checker whether the product row may go.
// A checker that cannot answer stops the document: deleting on a guess could
// break another product's reference.
bool MayDeleteProduct(std::int32_t productId, db::Connection* connection) {
  if (!connection) throw db::DbError(E_POINTER, "", "no catalog connection for the record checker", "");
  bool mayDelete = false;
  const Result result =
      server::CanDeleteRecord(*connection, "PRODUCT", {"PRODUCTID"}, {db::Value{std::int64_t{productId}}}, mayDelete);
  if (Failed(result))
    throw db::DbError(result, "", "the record checker could not answer for PRODUCTID " + std::to_string(productId),
                      "CanDeleteRecord(Lumera, PRODUCT, PRODUCTID)");
  return mayDelete;
}

}  // namespace

bool DeleteProductRows(ProductRows rows, std::int32_t productId, db::Connection* connection, UploadLog& log) {
  const RowsStatement statement = StatementOf(rows);
  try {
    // An optimistic run may hold the delete and send it with those of other
    // products; a refusal then has the run done again statement by statement,
    // where it is reported here.
    db::DeleteRowsByKey(connection, statement.table, statement.keyColumn, productId);
    return true;
  } catch (const db::DbError& error) {
    log.WriteMessage(kError, statement.failureMessage, static_cast<long>(productId));
    log.WriteMessage(kDetail, 321, error.sqlState(), error.driverText());
    return false;
  }
}

bool DisableProduct(ArticleRecord& article, std::int32_t productId, db::Connection* connection) {
  try {
    static const db::LookupOf kProductRow({"PRODUCT"}, {"PRODUCTID"});
    auto product = db::OpenKeysetRecordset(connection, kProductRow, "SELECT * FROM PRODUCT WHERE PRODUCTID=?",
                                           {std::int64_t{productId}});
    db::SetFieldValue(*product, "DISABLED", std::int64_t{1});
    db::UpdateRecordset(*product);
    db::CloseRecordset(*product);
    return true;
  } catch (const db::DbError& error) {
    article.log().WriteMessage(kError, 151, ShownProduct(article));
    article.log().WriteMessage(kDetail, 321, error.sqlState(), error.driverText());
    return false;
  }
}

RowOutcome DeleteProductRow(ArticleRecord& article, std::int32_t productId, db::Connection* connection) {
  UploadLog& log = article.log();
  try {
    // Not held by an optimistic run: a product row that others still name is
    // refused here, and the product is disabled instead.
    static const db::DeleteOf kProduct("PRODUCT", {"PRODUCTID"});
    db::Write(connection, kProduct, {std::int64_t{productId}});
    log.WriteMessage(kDetail, 322, article.partNumber.str());
    return RowOutcome::Deleted;
  } catch (const db::DbError& error) {
    log.WriteMessage(kError, 151, ShownProduct(article));
    log.WriteMessage(kDetail, 321, error.sqlState(), error.driverText());
  }
  if (!DisableProduct(article, productId, connection)) return RowOutcome::Kept;
  log.WriteMessage(kDetail, 323, article.partNumber.str());
  return RowOutcome::Disabled;
}

Result DeleteProduct(ArticleRecord& article, db::Connection* connection) {
  bmecat::RunValues& values = article.context().values;
  UploadLog& log = article.log();
  if (values.transactionKind == bmecat::kNewCatalog) {
    log.WriteMessage(kWarning, 150, ShownArticle(article));
    ++values.counters.articlesSkipped;
    return S_OK;
  }
  const std::int32_t productId = FindProduct(article, connection);
  if (productId == -1) {
    log.WriteMessage(kError, 152, ShownProduct(article));
    ++values.counters.articlesSkipped;
    return S_OK;
  }
  RowOutcome outcome = RowOutcome::Kept;
  if (MayDeleteProduct(productId, connection)) {
    // Each step runs whether the one before succeeded or not. The product's
    // own references go with it (the record checker holds a product only
    // for the references that point at it).
    DeleteProductRows(ProductRows::Prices, productId, connection, log);
    DeleteProductRows(ProductRows::FeatureValues, productId, connection, log);
    DeleteProductRows(ProductRows::Placements, productId, connection, log);
    DeleteProductRows(ProductRows::References, productId, connection, log);
    outcome = DeleteProductRow(article, productId, connection);
    // References of the product still waiting for the end of the document
    // would name a product that is gone.
    if (outcome == RowOutcome::Deleted) values.deferredReferences.Drop(productId);
  } else {
    // Still another product's alternative: it stays, with all its rows, disabled.
    if (DisableProduct(article, productId, connection)) {
      outcome = RowOutcome::Disabled;
      log.WriteMessage(kDetail, 323, article.partNumber.str());
    }
  }
  // The summary tells a disabled product, still in the catalog, from a deleted one.
  switch (outcome) {
    case RowOutcome::Deleted: ++values.counters.articlesDeleted; break;
    case RowOutcome::Disabled: ++values.counters.articlesDisabled; break;
    case RowOutcome::Kept: ++values.counters.articlesSkipped; break;
  }
  return S_OK;
}

}  // namespace zorvan::articles
