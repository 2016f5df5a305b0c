#pragma once
// The prices of the current article: one CBMECatArticlePriceDetails per
// article record, holding every completed ARTICLE_PRICE with the validity
// dates of its own ARTICLE_PRICE_DETAILS block, and the writer that turns
// them into CATALOGPRODUCTPRICE rows once the product row exists.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/BoundedText.h"
#include "base/Result.h"
#include "bmecat/Attributes.h"

namespace zorvan {
class UploadLog;
}
namespace zorvan::db {
class Connection;
}

namespace zorvan::articles {

class ArticleRecord;

// Capacity of a date text.
inline constexpr int kPriceDateCapacity = 19;

enum PriceType : int { kNetList = 1, kGrossList = 2, kNetCustomer = 3, kRecommendedRetail = 4 };

// The validity dates of one ARTICLE_PRICE_DETAILS block.
struct PriceDates {
  std::string effectiveDate;
  std::string expiryDate;
};

// One ARTICLE_PRICE.
class ArticlePrice {
 public:
  explicit ArticlePrice(int currencyWidth) : currency(currencyWidth) {}

  // Sets priceType from the attribute price_type; an absent or unknown value
  // (compared case-sensitively) leaves it unchanged.
  void TakePriceType(const bmecat::AttributeTable& attributes);
  // Writes the rows of this price, one per territory. Returns S_OK.
  Result WritePrice(const PriceDates& dates, db::Connection* connection, ArticleRecord& article);

  BoundedText currency;
  int priceType = kNetList;
  std::vector<std::string> territories;
  float tax = 0.0f;
  float priceFactor = 0.0f;
  double lowerBound = 0.0;
  double priceAmount = 0.0;
  // The dates of the block this price stands in.
  PriceDates dates;
};

class CBMECatArticlePriceDetails {
 public:
  explicit CBMECatArticlePriceDetails(int currencyWidth) : currencyWidth_(currencyWidth) {}

  // ARTICLE_PRICE_DETAILS starts: the block's dates start empty.
  void BeginBlock();
  // ARTICLE_PRICE_DETAILS ends: the prices of the block take its dates.
  void EndBlock();
  // ARTICLE_PRICE starts: a new current price (one not yet listed is dropped).
  void BeginPrice();
  // ARTICLE_PRICE ends: the current price is listed.
  void EndPrice();
  // Text of a price element (PRICE_AMOUNT, PRICE_CURRENCY, TAX, PRICE_FACTOR,
  // LOWER_BOUND, TERRITORY) for the current price; ignored without one.
  void SetPriceText(std::string_view elementName, std::string_view text, UploadLog& log);
  // DATETIME's `type` chooses which date a DATE fills.
  void TakeDateType(const bmecat::AttributeTable& attributes);
  // Text of DATE: appended to the date the last DATETIME chose.
  void AppendDate(std::string_view text, UploadLog& log);

  // Checks the dates and writes every price of the article. E_FAIL when a
  // block's effective date lies after its expiry date: then nothing is written.
  // `productCreatedNow`: the product row was inserted by this article, so no
  // price row can hang on it but those written here.
  Result InsertPrice(ArticleRecord& article, db::Connection* connection, bool productCreatedNow = false);
  // For a product created by this article (with the optimisations on): whether
  // a price row of that key was written here, when that is certain; nullopt
  // when the database has to be asked.
  std::optional<bool> KnownRowExists(std::string_view territory, double lowerBound,
                                     std::string_view effectiveDate) const;
  void NoteRowWritten(std::string_view territory, double lowerBound, std::string_view effectiveDate);

  // Empties the record after an article.
  void Clear();

  ArticlePrice* currentPrice() { return currentPrice_.get(); }
  const std::vector<std::unique_ptr<ArticlePrice>>& prices() const { return prices_; }
  const std::string& effectiveDate() const { return effectiveDate_.str(); }
  const std::string& expiryDate() const { return expiryDate_.str(); }
  int dateSelector() const { return dateSelector_; }

 private:
  int currencyWidth_;
  BoundedText effectiveDate_{kPriceDateCapacity};
  BoundedText expiryDate_{kPriceDateCapacity};
  int dateSelector_ = 0;  // 0 none, 1 effective date, 2 expiry date
  std::unique_ptr<ArticlePrice> currentPrice_;
  std::vector<std::unique_ptr<ArticlePrice>> prices_;
  std::size_t blockStart_ = 0;  // first price of the open block
  // The keys written for a product created by this article, while
  // InsertPrice runs for it with the optimisations on.
  struct WrittenKey {
    std::string territory;
    double lowerBound;
    std::string effectiveDate;
  };
  std::optional<std::vector<WrittenKey>> keysOfNewProduct_;
};

// True when CATALOGPRODUCTPRICE holds a row of that product, territory,
// quantity and effective date.
bool PriceRowExists(std::int32_t productId, std::string_view territory, double lowerBound,
                    std::string_view effectiveDate, db::Connection* connection);

// A single-precision value as the decimal it shows (0.16f gives 0.16), so
// that arithmetic on it gives the decimal result (116 / 1.16 = 100).
double DecimalOfSingle(float value);

}  // namespace zorvan::articles
