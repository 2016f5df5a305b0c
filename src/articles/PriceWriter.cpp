#include <fmt/format.h>

#include "articles/ArticlePrices.h"
#include "articles/ArticleRecord.h"
#include "articles/ProductWriters.h"
#include "base/UploadLog.h"
#include "db/DbError.h"
#include "db/SqlLayer.h"
#include "db/TypedStatements.h"
#include "header/CatalogHeader.h"

namespace zorvan::articles {
namespace {

// article, type, amount, currency, territories, lower bound, type loaded
constexpr int kPriceOfSameKeyNotLoaded = 890;

// A value of a single-precision column, as the decimal it shows.
double SingleColumnValue(double value) { return DecimalOfSingle(static_cast<float>(value)); }

}  // namespace

namespace {
// The look-up of a price row by its key, with a territory or without one
// (GROUPBY NULL); it answers the row's product.
std::string PriceLookupSql(const db::SqlDialect& dialect, bool withTerritory) {
  return "SELECT " + dialect.FirstRowPrefix() + "PRODUCTID FROM CATALOGPRODUCTPRICE WHERE PRODUCTID =? AND " +
         (withTerritory ? "GROUPBY=?" : "GROUPBY IS NULL") +
         " AND  QUANTITYTO =? AND PRICEEFFECTIVEDATE =? AND CURRENCYCODE =?"
         " ORDER BY PRODUCTID,GROUPBY,QUANTITYTO,PRICEEFFECTIVEDATE " +
         dialect.FirstRowSuffix();
}
}  // namespace

bool PriceRowExists(std::int32_t productId, std::string_view territory, double lowerBound,
                    std::string_view effectiveDate, std::string_view currency, db::Connection* connection) {
  if (!connection) throw db::DbError(E_POINTER, "", "no catalog connection", "");
  static const db::LookupOf kPriceOfTerritory([](const db::SqlDialect& dialect) { return PriceLookupSql(dialect, true); },
                                              {"CATALOGPRODUCTPRICE"},
                                              {"PRODUCTID", "GROUPBY", "QUANTITYTO", "PRICEEFFECTIVEDATE", "CURRENCYCODE"},
                                              {"PRODUCTID"});
  static const db::LookupOf kPriceWithoutTerritory(
      [](const db::SqlDialect& dialect) { return PriceLookupSql(dialect, false); }, {"CATALOGPRODUCTPRICE"},
      {"PRODUCTID", "QUANTITYTO", "PRICEEFFECTIVEDATE", "CURRENCYCODE"}, {"PRODUCTID"}, {"GROUPBY"});
  db::Params params;
  params.reserve(5);
  params.emplace_back(std::int64_t{productId});
  if (!territory.empty()) params.emplace_back(std::string(territory));
  params.emplace_back(lowerBound);
  params.emplace_back(std::string(effectiveDate));
  params.emplace_back(std::string(currency));
  return db::LookupNumber(territory.empty() ? kPriceWithoutTerritory : kPriceOfTerritory, connection, params) != -1;
}

const ArticlePrice* CBMECatArticlePriceDetails::WrittenFor(std::string_view territory, double lowerBound,
                                                           std::string_view effectiveDate,
                                                           std::string_view currency) const {
  for (const ChosenKey& key : chosen_)
    if (key.price->lowerBound == lowerBound && *key.territory == territory &&
        key.price->dates.effectiveDate == effectiveDate && key.price->currency.str() == currency)
      return key.price;
  return nullptr;
}

void CBMECatArticlePriceDetails::NoteChosen(const ArticlePrice& price, const std::string& territory) {
  chosen_.push_back({&price, &territory});
}

const PriceDates* CBMECatArticlePriceDetails::DatesOutOfOrder() {
  EndBlock();
  // A block whose dates are refused is not written and not compared.
  for (const auto& price : prices_) {
    const PriceDates& dates = price->dates;
    if (dates.refused) continue;
    if (!dates.effectiveDate.empty() && !dates.expiryDate.empty() && dates.effectiveDate > dates.expiryDate)
      return &dates;
  }
  return nullptr;
}

bool CBMECatArticlePriceDetails::DatesInOrder() { return DatesOutOfOrder() == nullptr; }

void CBMECatArticlePriceDetails::ReportDatesOutOfOrder(ArticleRecord& article) {
  const PriceDates* dates = DatesOutOfOrder();
  if (!dates) return;
  UploadLog& log = article.log();
  // Without a short description (a price-update article has none) the
  // article is named by its SUPPLIER_AID.
  log.WriteLeadingMessage(kError, 153, ShownArticle(article));
  // The description may be shared by several articles.
  log.WriteMessage(kError, 421, article.partNumber.str(), dates->effectiveDate, dates->expiryDate);
}

Result CBMECatArticlePriceDetails::InsertPrice(ArticleRecord& article, db::Connection* connection) {
  // The rows written by this article's prices are known only while it runs.
  struct ChosenInUse {
    std::vector<ChosenKey>& chosen;
    ~ChosenInUse() { chosen.clear(); }
  } chosenInUse{chosen_};
  const int refused = ReportRefusedPrices(article);
  if (!DatesInOrder()) {
    ReportDatesOutOfOrder(article);
    return E_FAIL;
  }
  // The prices are written best type first, so that of the prices of one
  // key the one kept does not depend on the order of the document; within
  // a type the document's order holds. An article has a handful of prices:
  // they are put in place one by one, without a sort's scratch memory.
  writeOrder_.clear();
  if (refused == static_cast<int>(prices_.size())) return S_OK;
  for (const auto& price : prices_) {
    if (price->Refused()) continue;
    const int rank = price->ChoiceRank();
    auto at = writeOrder_.end();
    while (at != writeOrder_.begin() && (*(at - 1))->ChoiceRank() > rank) --at;
    writeOrder_.insert(at, price.get());
  }
  for (ArticlePrice* price : writeOrder_) price->TakeDefaults(article);
  for (ArticlePrice* price : writeOrder_) price->WritePrice(price->dates, connection, article);
  return S_OK;
}

void ArticlePrice::TakeDefaults(ArticleRecord& article) {
  if (defaultsTaken_) return;
  defaultsTaken_ = true;
  UploadLog& log = article.log();
  const header::CatalogHeader* header = article.catalogHeader();
  if (currency.empty() && header) currency.Assign(header->currency(), log, "PRICE_CURRENCY");
  if (priceType == kGrossList && priceAmount != 0.0) priceAmount = priceAmount / (1.0 + DecimalOfSingle(tax));
  if (territories.empty() && header) territories = header->GetTerritories();
  if (territories.empty()) territories.emplace_back();
}

Result ArticlePrice::WritePrice(const PriceDates& priceDates, db::Connection* connection, ArticleRecord& article) {
  UploadLog& log = article.log();
  TakeDefaults(article);

  // The effective date the row is written with, and looked for.
  const std::string effectiveDate = priceDates.effectiveDate.empty() ? CurrentDateText() : priceDates.effectiveDate;
  const double quantity = article.priceQuantity == 0 ? 1.0 : static_cast<double>(article.priceQuantity);
  const double net = priceAmount / quantity;
  const double discount = priceFactor > 0.0f ? SingleColumnValue((1.0 - DecimalOfSingle(priceFactor)) * 100.0) : 0.0;
  const double taxPercentage = SingleColumnValue(DecimalOfSingle(tax) * 100.0);

  CBMECatArticlePriceDetails& details = article.priceDetails();
  // The territories for which another price of the article was chosen.
  std::string notChosen;
  const ArticlePrice* chosenPrice = nullptr;
  for (const std::string& territory : territories) {
    if (const ArticlePrice* written =
            details.WrittenFor(territory, lowerBound, priceDates.effectiveDate, currency.str())) {
      // A territory named twice in one price is the same row, not another price.
      if (written != this) {
        if (!notChosen.empty()) notChosen += "', '";
        notChosen += territory;
        if (!chosenPrice) chosenPrice = written;
      }
      continue;
    }
    if (PriceRowExists(article.productId, territory, lowerBound, effectiveDate, currency.str(), connection)) continue;
    // Nothing reads a price row's identity.
    auto row = db::OpenInsertRecordset(connection, "CATALOGPRODUCTPRICE", db::NewRowKey::NotRead);
    db::SetFieldValue(*row, "PRODUCTID", std::int64_t{article.productId});
    // Without a territory GROUPBY is NULL, written as the look-up asks for it.
    db::SetFieldValue(*row, "GROUPBY", territory.empty() ? db::Value() : db::Value(territory));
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
      details.NoteChosen(*this, territory);
      ++article.context().values.counters.pricesWritten;
    } catch (const db::DbError& error) {
      // The refused row is dropped and the next territory follows; the
      // refusal is not kept from the user.
      db::CancelUpdate(*row);
      log.WriteMessage(kWarning, 292, article.partNumber.str(), territory, error.driverText());
    }
    db::CloseRecordset(*row);
  }
  if (chosenPrice) {
    if (log.Accepts(kDetail))
      log.WriteMessage(kDetail, 415, article.partNumber.str(), TypeName(), notChosen, fmt::format("{}", lowerBound),
                       chosenPrice->TypeName());
    // A price not loaded names its amount and currency: the first as a
    // warning, the rest at log option 2 and in the count at the end (a
    // catalog may give two types of every price).
    const int level =
        article.context().values.unloadedValues.LevelToWrite(log, bmecat::UnloadedRecord::Article, "PRICE_AMOUNT");
    if (level >= 0)
      log.WriteMessageAbout("PRICE_AMOUNT", level, kPriceOfSameKeyNotLoaded, article.partNumber.str(), TypeName(),
                            fmt::format("{}", givenAmount), currency.str(), notChosen, fmt::format("{}", lowerBound),
                            chosenPrice->TypeName());
  }
  return S_OK;
}

}  // namespace zorvan::articles
