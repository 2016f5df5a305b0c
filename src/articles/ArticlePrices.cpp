#include "articles/ArticlePrices.h"

#include <fmt/format.h>

#include "articles/ArticleNumbers.h"
#include "base/UploadLog.h"

namespace zorvan::articles {

double DecimalOfSingle(float value) {
  // The shortest decimal that reads back as the same float.
  return DecimalNumber(fmt::format("{}", value));
}

void ArticlePrice::TakePriceType(const bmecat::AttributeTable& attributes) {
  const auto found = attributes.find("price_type");
  if (found == attributes.end()) return;
  const std::string& value = found->second;
  if (value == "net_list") priceType = kNetList;
  else if (value == "gros_list") priceType = kGrossList;
  else if (value == "net_customer") priceType = kNetCustomer;
  else if (value == "nrp") priceType = kRecommendedRetail;
}

void CBMECatArticlePriceDetails::BeginBlock() {
  EndBlock();
  effectiveDate_.Clear();
  expiryDate_.Clear();
  dateSelector_ = 0;
}

void CBMECatArticlePriceDetails::EndBlock() {
  for (std::size_t i = blockStart_; i < prices_.size(); ++i)
    prices_[i]->dates = PriceDates{effectiveDate_.str(), expiryDate_.str()};
  blockStart_ = prices_.size();
}

void CBMECatArticlePriceDetails::BeginPrice() {
  currentPrice_.reset();
  currentPrice_ = std::make_unique<ArticlePrice>(currencyWidth_);
}

void CBMECatArticlePriceDetails::EndPrice() {
  if (currentPrice_) prices_.push_back(std::move(currentPrice_));
}

void CBMECatArticlePriceDetails::SetPriceText(std::string_view elementName, std::string_view text, UploadLog& log) {
  ArticlePrice* price = currentPrice_.get();
  if (!price) return;
  if (elementName == "PRICE_AMOUNT") {
    price->priceAmount = DecimalNumber(text);
  } else if (elementName == "PRICE_CURRENCY") {
    price->currency.Append(text, log, elementName);
  } else if (elementName == "TAX") {
    price->tax = static_cast<float>(DecimalNumber(text));
  } else if (elementName == "PRICE_FACTOR") {
    price->priceFactor = static_cast<float>(DecimalNumber(text));
  } else if (elementName == "LOWER_BOUND") {
    price->lowerBound = DecimalNumber(text);
  } else if (elementName == "TERRITORY") {
    price->territories.emplace_back(text);
  }
}

void CBMECatArticlePriceDetails::TakeDateType(const bmecat::AttributeTable& attributes) {
  const auto found = attributes.find("type");
  dateSelector_ = 0;
  if (found == attributes.end()) return;
  if (found->second == "valid_start_date") dateSelector_ = 1;
  else if (found->second == "valid_end_date") dateSelector_ = 2;
}

void CBMECatArticlePriceDetails::AppendDate(std::string_view text, UploadLog& log) {
  if (dateSelector_ == 1) effectiveDate_.Append(text, log, "DATE");
  else if (dateSelector_ == 2) expiryDate_.Append(text, log, "DATE");
}

void CBMECatArticlePriceDetails::Clear() {
  currentPrice_.reset();
  prices_.clear();
  blockStart_ = 0;
  effectiveDate_.Clear();
  expiryDate_.Clear();
  dateSelector_ = 0;
}

}  // namespace zorvan::articles
