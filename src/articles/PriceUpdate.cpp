// An ARTICLE of a T_UPDATE_PRICES document changes only the prices of its
// product. BMEcat fixes such an article's mode to "update" in its DTD, which
// is not read, so the mode in the document says nothing here: every article
// of the document is a price update.
#include <algorithm>

#include "articles/ArticlePrices.h"
#include "articles/ArticleRecord.h"
#include "articles/ProductDelete.h"
#include "articles/ProductWriters.h"
#include "db/SqlLayer.h"

namespace zorvan::articles {
namespace {

constexpr int kNoPriceInArticle = 496;

}  // namespace

bool ReplaceProductPrices(ArticleRecord& article, db::Connection* connection) {
  UploadLog& log = article.log();
  CBMECatArticlePriceDetails& details = article.priceDetails();
  // An article without a price says nothing about the product's prices:
  // deleting them would leave the product without any.
  if (details.prices().empty()) {
    log.WriteMessage(kWarning, kNoPriceInArticle, article.partNumber.str());
    return false;
  }
  // Prices that cannot be written must not cost the product the prices it
  // has: neither reversed dates nor a price whose values cannot be stored.
  const int refused = details.ReportRefusedPrices(article);
  if (!details.DatesInOrder()) {
    details.ReportDatesOutOfOrder(article);
    log.WriteMessage(kDetail, 326, article.partNumber.str());
    return false;
  }
  if (refused > 0) {
    log.WriteMessage(kWarning, 416, article.partNumber.str(), refused);
    log.WriteMessage(kDetail, 326, article.partNumber.str());
    return false;
  }
  // A price row that cannot be deleted would stay beside the new ones: the
  // product keeps its old prices rather than mixing the two.
  if (!DeleteProductRows(ProductRows::Prices, article.productId, connection, log)) {
    log.WriteMessage(kDetail, 326, article.partNumber.str());
    return false;
  }
  details.InsertPrice(article, connection);
  log.WriteMessage(kDetail, 325, article.partNumber.str());
  return true;
}

Result UpdatePrices(ArticleRecord& article, db::Connection* connection) {
  bmecat::RunValues& values = article.context().values;
  UploadLog& log = article.log();
  if (article.manufacturerPartNumber.empty())
    article.manufacturerPartNumber.Assign(article.partNumber.str(), log, "MANUFACTURER_AID");

  std::vector<db::Value> stored;
  if (FindProduct(article, connection, "PRICEQUANTITY", &stored) == -1 || stored.size() != 1) {
    log.WriteMessage(kError, 147, article.manufacturerPartNumber.str());
    ++values.counters.articlesSkipped;
    return E_FAIL;
  }
  // A price-update article carries no order details: its amounts are per the
  // price quantity the product was stored with, as when it was loaded.
  if (article.priceQuantity == 0) article.priceQuantity = std::max(0, db::LookedUpNumber(stored.front()));
  if (!ReplaceProductPrices(article, connection)) {
    ++values.counters.articlesSkipped;
    return E_FAIL;
  }
  ++values.counters.articlesUpdated;
  return S_OK;
}

}  // namespace zorvan::articles
