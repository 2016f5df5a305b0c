#include "articles/ArticlePrices.h"
#include "articles/ArticleRecord.h"
#include "articles/ProductWriters.h"
#include "base/UploadLog.h"
#include "db/DbError.h"
#include "db/LenientText.h"
#include "db/SqlLayer.h"
#include "header/CatalogHeader.h"

namespace zorvan::articles {
namespace {

// A value of a single-precision column, as the decimal it shows.
double SingleColumnValue(double value) { return DecimalOfSingle(static_cast<float>(value)); }

}  // namespace

bool PriceRowExists(std::int32_t productId, std::string_view territory, double lowerBound,
                    std::string_view effectiveDate, db::Connection* connection) {
  if (!connection) throw db::DbError(E_POINTER, "", "no catalog connection", "");
  const db::SqlDialect& dialect = connection->Dialect();
  // A price without territory is stored without GROUPBY; it is looked for as such.
  const std::string territoryTest = territory.empty() ? "GROUPBY IS NULL" : "GROUPBY=?";
  const std::string sql = "SELECT " + dialect.FirstRowPrefix() +
                          "PRICEID FROM CATALOGPRODUCTPRICE WHERE PRODUCTID =? AND " + territoryTest +
                          " AND  QUANTITYTO =? AND PRICEEFFECTIVEDATE =?"
                          " ORDER BY PRODUCTID,GROUPBY,QUANTITYTO,PRICEEFFECTIVEDATE " +
                          dialect.FirstRowSuffix();
  db::Params params{std::int64_t{productId}};
  if (!territory.empty()) params.emplace_back(std::string(territory));
  params.emplace_back(lowerBound);
  params.emplace_back(std::string(effectiveDate));
  return db::LookupNumber(sql, connection, params) != -1;
}

std::optional<bool> CBMECatArticlePriceDetails::KnownRowExists(std::string_view territory, double lowerBound,
                                                               std::string_view effectiveDate) const {
  if (!keysOfNewProduct_) return std::nullopt;
  bool uncertain = false;
  for (const WrittenKey& key : *keysOfNewProduct_) {
    if (key.lowerBound != lowerBound) continue;
    if (key.territory == territory && key.effectiveDate == effectiveDate) return true;
    if (db::MayCompareEqual(key.territory, territory) && db::MayCompareEqual(key.effectiveDate, effectiveDate))
      uncertain = true;
  }
  if (uncertain) return std::nullopt;
  return false;
}

void CBMECatArticlePriceDetails::NoteRowWritten(std::string_view territory, double lowerBound,
                                                std::string_view effectiveDate) {
  if (keysOfNewProduct_)
    keysOfNewProduct_->push_back({std::string(territory), lowerBound, std::string(effectiveDate)});
}

Result CBMECatArticlePriceDetails::InsertPrice(ArticleRecord& article, db::Connection* connection,
                                               bool productCreatedNow) {
  // The rows written for a product this article has just created are known
  // here, so their look-ups need not go to the database.
  struct KeysInUse {
    std::optional<std::vector<WrittenKey>>& keys;
    ~KeysInUse() { keys.reset(); }
  } keysInUse{keysOfNewProduct_};
  if (productCreatedNow && connection && connection->Optimized()) keysOfNewProduct_.emplace();
  EndBlock();
  // Dates in BMEcat's year-month-day form order as texts. A block with only
  // one of the two dates is open-ended and valid.
  for (const auto& price : prices_) {
    const PriceDates& dates = price->dates;
    if (!dates.effectiveDate.empty() && !dates.expiryDate.empty() && dates.effectiveDate > dates.expiryDate) {
      article.log().WriteMessage(kError, 153, article.description.str());
      return E_FAIL;
    }
  }
  for (const auto& price : prices_) price->WritePrice(price->dates, connection, article);
  return S_OK;
}

Result ArticlePrice::WritePrice(const PriceDates& priceDates, db::Connection* connection, ArticleRecord& article) {
  UploadLog& log = article.log();
  const header::CatalogHeader* header = article.catalogHeader();
  if (currency.empty() && header) currency.Assign(header->currency(), log, "PRICE_CURRENCY");
  if (priceType == kGrossList && priceAmount != 0.0) priceAmount = priceAmount / (1.0 + DecimalOfSingle(tax));
  if (territories.empty() && header) territories = header->GetTerritories();
  if (territories.empty()) territories.emplace_back();

  // The effective date the row is written with, and looked for.
  const std::string effectiveDate = priceDates.effectiveDate.empty() ? CurrentDateText() : priceDates.effectiveDate;
  const double quantity = article.priceQuantity == 0 ? 1.0 : static_cast<double>(article.priceQuantity);
  const double net = priceAmount / quantity;
  const double discount = priceFactor > 0.0f ? SingleColumnValue((1.0 - DecimalOfSingle(priceFactor)) * 100.0) : 0.0;
  const double taxPercentage = SingleColumnValue(DecimalOfSingle(tax) * 100.0);

  for (const std::string& territory : territories) {
    CBMECatArticlePriceDetails& details = article.priceDetails();
    const std::optional<bool> known = details.KnownRowExists(territory, lowerBound, effectiveDate);
    if (known ? *known : PriceRowExists(article.productId, territory, lowerBound, effectiveDate, connection)) continue;
    auto row = db::OpenInsertRecordset(connection, "CATALOGPRODUCTPRICE");
    db::SetFieldValue(*row, "PRODUCTID", std::int64_t{article.productId});
    if (!territory.empty()) db::SetFieldValue(*row, "GROUPBY", territory);
    db::SetFieldValue(*row, "QUANTITYTO", lowerBound);
    db::SetFieldValue(*row, "PRICEEFFECTIVEDATE", effectiveDate);
    if (!priceDates.expiryDate.empty()) db::SetFieldValue(*row, "PRICEEXPIRYDATE", priceDates.expiryDate);
    db::SetFieldValue(*row, "CURRENCYCODE", currency.str());
    db::SetFieldValue(*row, "PRICE", net);
    if (priceFactor > 0.0f) db::SetFieldValue(*row, "DISCOUNTPERC", discount);
    else db::SetFieldValue(*row, "DISCOUNTPERC", std::int64_t{0});
    db::SetFieldValue(*row, "PRICETAXPERCENTAGE", taxPercentage);
    try {
      db::UpdateRecordset(*row);
      details.NoteRowWritten(territory, lowerBound, effectiveDate);
      ++article.context().values.counters.pricesWritten;
    } catch (const db::DbError& error) {
      // The refused row is dropped and the next territory follows; the
      // refusal is not kept from the user.
      db::CancelUpdate(*row);
      log.WriteMessage(kWarning, 292, article.partNumber.str(), territory, error.driverText());
    }
    db::CloseRecordset(*row);
  }
  return S_OK;
}

}  // namespace zorvan::articles
