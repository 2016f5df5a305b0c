#include "articles/ArticlePrices.h"

#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "articles/ArticleDates.h"
#include "articles/ArticleNumbers.h"
#include "articles/ArticleRecord.h"
#include "base/UploadLog.h"
#include "base/Unicode.h"

namespace zorvan::articles {
namespace {

constexpr int kNotANumberMessage = 410;     // article, element, text
constexpr int kOutOfRangeMessage = 411;     // article, element, text
constexpr int kNoAmountMessage = 412;       // article, price type
constexpr int kNotADateMessage = 413;       // article, text
constexpr int kDateTwiceMessage = 414;      // article, date kind, first text, second text
constexpr int kTimeNotLoadedMessage = 860;  // article, time text, date kind
constexpr int kTaxAsPercentMessage = 861;   // article, text, percentage

constexpr std::string_view kNumberElements[] = {"PRICE_AMOUNT", "TAX", "PRICE_FACTOR", "LOWER_BOUND"};

// How much of a refused text the log shows: enough to recognise it, not a
// whole document's worth.
constexpr std::size_t kShownTextBytes = 80;

std::string ShownText(std::string_view text) {
  if (text.size() <= kShownTextBytes) return std::string(text);
  return std::string(text.substr(0, PrefixWithinBytes(text, kShownTextBytes))) + "...";
}

std::string_view WithoutBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool FitsSingle(double value) { return std::fabs(value) <= std::numeric_limits<float>::max(); }

// Whether a number read for `number` can be kept: TAX and PRICE_FACTOR are
// held in single precision, and so are the percentages made of them.
bool InRange(PriceNumber number, double value) {
  switch (number) {
    case PriceNumber::kTax: return FitsSingle(value * 100.0);
    case PriceNumber::kFactor: return FitsSingle(value) && FitsSingle((1.0 - value) * 100.0);
    case PriceNumber::kAmount:
    case PriceNumber::kLowerBound: return true;
  }
  return true;
}

unsigned Bit(PriceNumber number) { return 1u << static_cast<int>(number); }

}  // namespace

double DecimalOfSingle(float value) {
  // The shortest decimal that reads back as the same float.
  return DecimalNumber(fmt::format("{}", value));
}

void ArticlePrice::TakePriceType(const bmecat::AttributeTable& attributes) {
  const auto found = attributes.find("price_type");
  if (found == attributes.end()) return;
  const std::string& value = found->second;
  priceTypeWord = value;
  if (value == "net_list") priceType = kNetList;
  else if (value == "gros_list") priceType = kGrossList;
  else if (value == "net_customer") priceType = kNetCustomer;
  else if (value == "nrp") priceType = kRecommendedRetail;
}

int ArticlePrice::ChoiceRank() const {
  // A type the reader does not know (another letter case among them) keeps
  // priceType 1 for writing, but is not taken for a net list price here.
  if (!priceTypeWord.empty() && priceTypeWord != "net_list" && priceTypeWord != "gros_list" &&
      priceTypeWord != "net_customer")
    return 3;
  switch (priceType) {
    case kNetCustomer: return 0;
    case kNetList: return 1;
    case kGrossList: return 2;
    default: return 3;
  }
}

std::string_view ArticlePrice::TypeName() const {
  if (!priceTypeWord.empty()) return priceTypeWord;
  return "net_list";
}

void ArticlePrice::BeginNumber(PriceNumber number) {
  openNumbers_ |= Bit(number);
  if (number == PriceNumber::kAmount) amountGiven = true;
}

void ArticlePrice::TakeNumber(PriceNumber number, std::string_view text) {
  openNumbers_ &= ~Bit(number);
  if (number == PriceNumber::kAmount) amountGiven = true;
  const WholeNumber read = ReadWholeNumber(text);
  const std::string_view element = kNumberElements[static_cast<int>(number)];
  if (read.reading != NumberReading::kNumber || !InRange(number, read.value)) {
    refusedValues.push_back({element, ShownText(text), read.reading != NumberReading::kNotANumber});
    return;
  }
  switch (number) {
    case PriceNumber::kAmount: priceAmount = givenAmount = read.value; break;
    case PriceNumber::kTax: tax = static_cast<float>(read.value); break;
    case PriceNumber::kFactor: priceFactor = static_cast<float>(read.value); break;
    case PriceNumber::kLowerBound: lowerBound = read.value; break;
  }
}

void ArticlePrice::EndNumbers() {
  for (int i = 0; i < 4; ++i) {
    if (openNumbers_ & (1u << i)) refusedValues.push_back({kNumberElements[i], std::string(), false});
  }
  openNumbers_ = 0;
  // A gross price is made net by its tax: with a tax of -100 % (or one near
  // it, for a large amount) there is no net amount to store.
  if (priceType == kGrossList && refusedValues.empty() && priceAmount != 0.0 &&
      !std::isfinite(priceAmount / (1.0 + DecimalOfSingle(tax))))
    refusedValues.push_back({"TAX", fmt::format("{}", tax), true});
}

void CBMECatArticlePriceDetails::BeginBlock() {
  EndBlock();
  effectiveDate_.Clear();
  expiryDate_.Clear();
  dateSelector_ = 0;
}

void CBMECatArticlePriceDetails::EndBlock() {
  if (dateOpen_) {
    dateOpen_ = false;
    RefuseBlockDate(kNotADateMessage, "", "");
  }
  for (DateProblem& problem : dateProblems_) {
    if (!problem.open) continue;
    problem.open = false;
    problem.prices = prices_.size() - blockStart_;
  }
  for (std::size_t i = blockStart_; i < prices_.size(); ++i)
    prices_[i]->dates = PriceDates{effectiveDate_.str(), expiryDate_.str(), blockRefused_};
  blockStart_ = prices_.size();
  blockRefused_ = false;
  // A DATE after the block belongs to none of its dates.
  dateSelector_ = 0;
}

void CBMECatArticlePriceDetails::BeginPrice() {
  currentPrice_.reset();
  currentPrice_ = std::make_unique<ArticlePrice>(currencyWidth_);
  currentPrice_->currency.SetOwner(owner_);
}

void CBMECatArticlePriceDetails::EndPrice() {
  if (!currentPrice_) return;
  currentPrice_->EndNumbers();
  prices_.push_back(std::move(currentPrice_));
}

namespace {

// The number element a price element's name stands for, if it is one.
std::optional<PriceNumber> NumberOf(std::string_view elementName) {
  if (elementName == "PRICE_AMOUNT") return PriceNumber::kAmount;
  if (elementName == "TAX") return PriceNumber::kTax;
  if (elementName == "PRICE_FACTOR") return PriceNumber::kFactor;
  if (elementName == "LOWER_BOUND") return PriceNumber::kLowerBound;
  return std::nullopt;
}

}  // namespace

void CBMECatArticlePriceDetails::BeginPriceText(std::string_view elementName) {
  ArticlePrice* price = currentPrice_.get();
  if (!price) return;
  if (const auto number = NumberOf(elementName)) price->BeginNumber(*number);
}

void CBMECatArticlePriceDetails::SetPriceText(std::string_view elementName, std::string_view text, UploadLog& log) {
  ArticlePrice* price = currentPrice_.get();
  if (!price) return;
  if (const auto number = NumberOf(elementName)) {
    price->TakeNumber(*number, text);
    // BMEcat gives the tax as a fraction (0.19); exports that give it as a
    // percentage (19) would otherwise store 1900 % and net a gross price by
    // a twentieth.
    if (*number == PriceNumber::kTax && price->tax > 1.0f) {
      price->tax /= 100.0f;
      const std::string record = owner_ != nullptr && owner_->recordKey != nullptr ? *owner_->recordKey : "";
      log.WriteMessageAbout("TAX", kWarning, kTaxAsPercentMessage, record, ShownText(WithoutBlanks(text)),
                            fmt::format("{}", DecimalOfSingle(price->tax * 100.0f)));
    }
  } else if (elementName == "PRICE_CURRENCY") {
    price->currency.Append(text, log, elementName);
  } else if (elementName == "TERRITORY") {
    // Bounded by its column as every text is, so that every database
    // stores the same rows.
    BoundedText territory(territoryWidth_ > 0 ? territoryWidth_ : BoundedText::kUnlimited);
    territory.SetOwner(owner_);
    territory.Append(text, log, elementName);
    price->territories.push_back(territory.str());
  }
}

void CBMECatArticlePriceDetails::TakeDateType(const bmecat::AttributeTable& attributes) {
  if (dateOpen_) {
    dateOpen_ = false;
    RefuseBlockDate(kNotADateMessage, "", "");
  }
  const auto found = attributes.find("type");
  dateSelector_ = 0;
  if (found == attributes.end()) return;
  if (found->second == "valid_start_date") dateSelector_ = 1;
  else if (found->second == "valid_end_date") dateSelector_ = 2;
}

void CBMECatArticlePriceDetails::BeginDate() {
  if (dateSelector_ != 0) dateOpen_ = true;
}

void CBMECatArticlePriceDetails::AppendDate(std::string_view text, UploadLog& log) {
  if (dateSelector_ == 0) return;
  dateOpen_ = false;
  BoundedText& date = dateSelector_ == 1 ? effectiveDate_ : expiryDate_;
  if (!date.empty()) {
    RefuseBlockDate(kDateTwiceMessage, text, date.str());
  } else if (!IsBmecatDate(text)) {
    RefuseBlockDate(kNotADateMessage, text, "");
  } else {
    date.Append(text, log, "DATE");
  }
}

namespace {

// 00:00, 00:00:00 or 00:00:00.000, blanks around it aside: a time that adds
// nothing to its date.
bool IsMidnight(std::string_view text) {
  bool digit = false;
  for (const char c : text) {
    if (c == '0') digit = true;
    else if (c != ':' && c != '.' && c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return digit;
}

}  // namespace

void CBMECatArticlePriceDetails::TakeTime(std::string_view text, ArticleRecord& article) const {
  if (dateSelector_ == 0 || IsMidnight(text)) return;
  article.log().WriteMessageAbout("TIME", kWarning, kTimeNotLoadedMessage, article.partNumber.str(),
                                  ShownText(WithoutBlanks(text)), dateSelector_ == 2 ? "valid_end_date" : "valid_start_date");
}

void CBMECatArticlePriceDetails::RefuseBlockDate(int message, std::string_view text, std::string_view firstText) {
  blockRefused_ = true;
  dateProblems_.push_back({message, dateSelector_ == 2 ? "valid_end_date" : "valid_start_date", ShownText(text),
                           ShownText(firstText), 0, true});
}

int CBMECatArticlePriceDetails::ReportRefusedPrices(ArticleRecord& article) {
  EndBlock();
  if (priceQuantityRefused_) return static_cast<int>(prices_.size());
  int refused = 0;
  for (const auto& price : prices_)
    if (price->Refused()) ++refused;
  if (refusalsReported_ || refused == 0) return refused;
  refusalsReported_ = true;

  UploadLog& log = article.log();
  const std::string& part = article.partNumber.str();
  for (const DateProblem& problem : dateProblems_) {
    // A block without prices loses nothing by its date.
    if (problem.prices == 0) continue;
    if (problem.message == kDateTwiceMessage)
      log.WriteMessage(kWarning, kDateTwiceMessage, part, problem.which, problem.firstText, problem.text);
    else
      log.WriteMessage(kWarning, kNotADateMessage, part, problem.text);
  }
  for (const auto& price : prices_) {
    for (const RefusedPriceValue& value : price->refusedValues)
      log.WriteMessageAbout(value.element, kWarning, value.outOfRange ? kOutOfRangeMessage : kNotANumberMessage, part,
                            value.element, value.text);
    if (!price->amountGiven) log.WriteMessageAbout("PRICE_AMOUNT", kWarning, kNoAmountMessage, part, price->TypeName());
  }
  return refused;
}

void CBMECatArticlePriceDetails::Clear() {
  currentPrice_.reset();
  prices_.clear();
  blockStart_ = 0;
  effectiveDate_.Clear();
  expiryDate_.Clear();
  dateSelector_ = 0;
  dateOpen_ = false;
  dateProblems_.clear();
  blockRefused_ = false;
  refusalsReported_ = false;
  priceQuantityRefused_ = false;
}

}  // namespace zorvan::articles
