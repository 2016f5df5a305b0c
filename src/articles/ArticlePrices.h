#pragma once
// The prices of the current article: one CBMECatArticlePriceDetails per
// article record, holding every completed ARTICLE_PRICE with the validity
// dates of its own ARTICLE_PRICE_DETAILS block, and the writer that turns
// them into CATALOGPRODUCTPRICE rows once the product row exists.
#include <cstdint>
#include <memory>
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
  // A DATE of the block is not a date, or the block gives a date twice:
  // none of its prices is written.
  bool refused = false;
};

// The number elements of a price.
enum class PriceNumber : int { kAmount = 0, kTax = 1, kFactor = 2, kLowerBound = 3 };

// A value of a price that cannot be stored, as the document gave it.
struct RefusedPriceValue {
  std::string_view element;  // one of the literal element names
  std::string text;
  bool outOfRange = false;  // a number, but not one that can be stored
};

// One ARTICLE_PRICE.
class ArticlePrice {
 public:
  explicit ArticlePrice(int currencyWidth) : currency(currencyWidth) {}

  // Sets priceType from the attribute price_type; an absent or unknown value
  // (compared case-sensitively) leaves it unchanged. The word is kept for
  // the log and for the choice among prices of one key.
  void TakePriceType(const bmecat::AttributeTable& attributes);
  // A number element starts; it counts as given with an empty text until
  // its text arrives.
  void BeginNumber(PriceNumber number);
  // The text of a number element: a number in BMEcat's form is taken, any
  // other text is kept as a refused value.
  void TakeNumber(PriceNumber number, std::string_view text);
  // The price ends: a number element that had no text is refused as empty.
  void EndNumbers();
  // Whether the price cannot be written: a value is refused, PRICE_AMOUNT is
  // missing, or a date of its block is refused.
  bool Refused() const { return !refusedValues.empty() || !amountGiven || dates.refused; }
  // The place of the price in the choice among prices of one key: net_customer,
  // net_list, gros_list, then every other type (lower comes first).
  int ChoiceRank() const;
  // The price type as the log names it.
  std::string_view TypeName() const;
  // The header's currency and territories where the price has none, and a
  // gross amount made net; done once per price.
  void TakeDefaults(ArticleRecord& article);
  // Writes the rows of this price, one per territory. Returns S_OK.
  Result WritePrice(const PriceDates& dates, db::Connection* connection, ArticleRecord& article);

  BoundedText currency;
  int priceType = kNetList;
  std::string priceTypeWord;  // the attribute's value; empty when absent
  std::vector<std::string> territories;
  float tax = 0.0f;
  float priceFactor = 0.0f;
  double lowerBound = 0.0;
  double priceAmount = 0.0;
  // PRICE_AMOUNT as the document gives it (priceAmount is made net).
  double givenAmount = 0.0;
  bool amountGiven = false;
  std::vector<RefusedPriceValue> refusedValues;
  // The dates of the block this price stands in.
  PriceDates dates;

 private:
  unsigned openNumbers_ = 0;  // number elements started and not given a text
  bool defaultsTaken_ = false;
};

class CBMECatArticlePriceDetails {
 public:
  // `territoryWidth` 0: a territory is kept whole.
  CBMECatArticlePriceDetails(int currencyWidth, int territoryWidth)
      : currencyWidth_(currencyWidth), territoryWidth_(territoryWidth) {}

  // The record the texts belong to, for the line after a cut warning.
  void SetOwner(const FieldOwner* owner) {
    owner_ = owner;
    effectiveDate_.SetOwner(owner);
    expiryDate_.SetOwner(owner);
  }

  // ARTICLE_PRICE_DETAILS starts: the block's dates start empty.
  void BeginBlock();
  // ARTICLE_PRICE_DETAILS ends: the prices of the block take its dates.
  void EndBlock();
  // ARTICLE_PRICE starts: a new current price (one not yet listed is dropped).
  void BeginPrice();
  // ARTICLE_PRICE ends: the current price is listed.
  void EndPrice();
  // A price element starts (PRICE_AMOUNT, TAX, PRICE_FACTOR, LOWER_BOUND
  // matter: an element without text is refused as empty).
  void BeginPriceText(std::string_view elementName);
  // Text of a price element (PRICE_AMOUNT, PRICE_CURRENCY, TAX, PRICE_FACTOR,
  // LOWER_BOUND, TERRITORY) for the current price; ignored without one.
  void SetPriceText(std::string_view elementName, std::string_view text, UploadLog& log);
  // DATETIME's `type` chooses which date a DATE fills.
  void TakeDateType(const bmecat::AttributeTable& attributes);
  // DATE starts: until its text arrives, the chosen date stands empty.
  void BeginDate();
  // Text of DATE: the date the last DATETIME chose. A text that is not a
  // date in BMEcat's form, or a second date of the same kind in one block,
  // refuses the block's prices.
  void AppendDate(std::string_view text, UploadLog& log);
  // Text of TIME beside a price date: the date columns hold a date only, so
  // a time other than midnight is named in the log as not loaded.
  void TakeTime(std::string_view text, ArticleRecord& article) const;

  // PRICE_QUANTITY cannot be read: no price of the article can be written
  // (the reader has logged it).
  void RefusePriceQuantity() { priceQuantityRefused_ = true; }

  // Logs, once per article, every price that cannot be written and why
  // (article names the record), and returns how many prices that are.
  int ReportRefusedPrices(ArticleRecord& article);
  // Whether every block whose dates are read has its effective date on or
  // before its expiry date (dates in BMEcat's year-month-day form order as
  // texts; a block with one date only is open-ended).
  bool DatesInOrder();
  // When the dates are not in order: logs message 153 (with the article's
  // description, as it always has) and a line naming the article and the
  // two dates.
  void ReportDatesOutOfOrder(ArticleRecord& article);
  // Checks the dates and writes every price of the article that can be
  // written. E_FAIL when a block's effective date lies after its expiry
  // date: then nothing is written. Of the prices of one territory, lower
  // bound, effective date and currency, one row is written: the first of net_customer,
  // net_list, gros_list and the other types, in document order within a
  // type; each price not written for it is logged.
  Result InsertPrice(ArticleRecord& article, db::Connection* connection);
  // The price of this article already written for that key while
  // InsertPrice runs, or nullptr.
  const ArticlePrice* WrittenFor(std::string_view territory, double lowerBound, std::string_view effectiveDate,
                                 std::string_view currency) const;
  void NoteChosen(const ArticlePrice& price, const std::string& territory);

  // Empties the record after an article.
  void Clear();

  ArticlePrice* currentPrice() { return currentPrice_.get(); }
  const std::vector<std::unique_ptr<ArticlePrice>>& prices() const { return prices_; }
  const std::string& effectiveDate() const { return effectiveDate_.str(); }
  const std::string& expiryDate() const { return expiryDate_.str(); }
  int dateSelector() const { return dateSelector_; }

 private:
  // A DATE of a block that refuses the block's prices.
  struct DateProblem {
    int message;              // 413 not a date, 414 given twice
    std::string_view which;   // valid_start_date or valid_end_date
    std::string text;         // the refused text
    std::string firstText;    // for a date given twice: the first one
    std::size_t prices = 0;   // prices of the block, known when it ends
    bool open = true;         // its block has not ended yet
  };
  void RefuseBlockDate(int message, std::string_view text, std::string_view firstText);
  // The dates of the first block whose effective date lies after its expiry
  // date, or nullptr.
  const PriceDates* DatesOutOfOrder();

  int currencyWidth_;
  int territoryWidth_;
  const FieldOwner* owner_ = nullptr;
  BoundedText effectiveDate_{kPriceDateCapacity};
  BoundedText expiryDate_{kPriceDateCapacity};
  int dateSelector_ = 0;  // 0 none, 1 effective date, 2 expiry date
  bool dateOpen_ = false;  // a DATE started and has not had its text
  std::vector<DateProblem> dateProblems_;
  bool blockRefused_ = false;  // the open block has a refused date
  bool refusalsReported_ = false;
  bool priceQuantityRefused_ = false;
  std::unique_ptr<ArticlePrice> currentPrice_;
  std::vector<std::unique_ptr<ArticlePrice>> prices_;
  std::size_t blockStart_ = 0;  // first price of the open block
  // The rows written by this article's prices while InsertPrice runs; the
  // vectors keep their room from article to article.
  struct ChosenKey {
    const ArticlePrice* price;
    const std::string* territory;
  };
  std::vector<ChosenKey> chosen_;
  std::vector<ArticlePrice*> writeOrder_;
};

// True when CATALOGPRODUCTPRICE holds a row of that product, territory,
// quantity, effective date and currency. Prices in two currencies are two
// rows: the table's key holds the currency.
bool PriceRowExists(std::int32_t productId, std::string_view territory, double lowerBound,
                    std::string_view effectiveDate, std::string_view currency, db::Connection* connection);

// A single-precision value as the decimal it shows (0.16f gives 0.16), so
// that arithmetic on it gives the decimal result (116 / 1.16 = 100).
double DecimalOfSingle(float value);

}  // namespace zorvan::articles
