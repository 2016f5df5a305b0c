/*
 * Writes the additional parts of a rich article: identifiers, details, tiered prices, files and
 * references. The functions expect the caller to have opened the ARTICLE element, and for
 * identifiers and details also ARTICLE_DETAILS. Identifiers, details and prices draw from the
 * article's random sequence, so the order of these calls shapes the values; files and references
 * depend only on their arguments.
 */
#include "RichShape.h"

#include <initializer_list>
#include <utility>

namespace bench {

namespace {

std::string Ean(Random& random) {
  // 12 digits and their check digit.
  std::string digits = "400";
  while (digits.size() < 12) digits += static_cast<char>('0' + random.Below(10));
  int sum = 0;
  // Weights alternate between 1 and 3 from the left: 400123456789 sums to 99, so the check digit
  // is 1.
  for (std::size_t i = 0; i < 12; ++i) sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
  // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
  digits += static_cast<char>('0' + (10 - sum % 10) % 10);
  return digits;
}

std::string Amount(std::uint64_t cents) {
  return Format("%llu.%02llu", static_cast<unsigned long long>(cents / 100),
                static_cast<unsigned long long>(cents % 100));
}

void Period(Writer& w, std::string_view start, std::string_view end) {
  w.Open("DATETIME", "type=\"valid_start_date\"");
  w.Leaf("DATE", start);
  w.Close("DATETIME");
  w.Open("DATETIME", "type=\"valid_end_date\"");
  w.Leaf("DATE", end);
  w.Close("DATETIME");
}

// The price applies from lowerBound units upwards; each territory becomes an element of its own.
void Price(Writer& w, std::uint64_t cents, std::string_view currency, std::uint64_t lowerBound,
           std::initializer_list<std::string_view> territories) {
  w.Open("ARTICLE_PRICE", "price_type=\"net_customer\"");
  w.Leaf("PRICE_AMOUNT", Amount(cents));
  w.Leaf("PRICE_CURRENCY", currency);
  w.Leaf("TAX", "0.19");
  w.Leaf("LOWER_BOUND", std::to_string(lowerBound));
  for (std::string_view territory : territories) w.Leaf("TERRITORY", territory);
  w.Close("ARTICLE_PRICE");
}

}  // namespace

void RichIdentifiers(Writer& w, Random& random, std::string_view id) {
  w.Leaf("EAN", Ean(random));
  w.Leaf("SUPPLIER_ALT_AID", Format("ALT-%s", std::string(id).c_str()));
  w.Leaf("BUYER_AID", Format("K-%llu", static_cast<unsigned long long>(random.Below(1000000))),
         "type=\"buyer_specific\"");
}

void RichDetails(Writer& w, Random& random) {
  w.Leaf("DELIVERY_TIME", std::to_string(1 + random.Below(20)));
  w.Leaf("KEYWORD", "Büro");
  w.Leaf("KEYWORD", "Werkstatt");
  w.Leaf("KEYWORD", Format("Serie %llu", static_cast<unsigned long long>(random.Below(50))));
  w.Leaf("REMARKS", "Nur solange der Vorrat reicht; Abbildung kann vom Original abweichen.");
}

void RichPrices(Writer& w, Random& random, std::uint64_t revision) {
  // One draw serves both periods and all tiers, so they stay in proportion to each other.
  std::uint64_t net = 100 + random.Below(50000) + revision * 7;
  constexpr std::pair<std::string_view, std::string_view> kPeriods[] = {{"2026-01-01", "2026-06-30"},
                                                                      {"2026-07-01", "2026-12-31"}};
  std::uint64_t step = 0;
  for (const auto& [start, end] : kPeriods) {
    w.Open("ARTICLE_PRICE_DETAILS");
    Period(w, start, end);
    // The second period costs 5 cents more than the first.
    std::uint64_t base = net + step++ * 5;
    Price(w, base, "EUR", 1, {"DE", "AT"});
    // Integer division drops fractions of a cent: a base of 1005 gives 954 here, 904 from 100
    // units and 1085 in CHF.
    Price(w, base * 95 / 100, "EUR", 10, {"DE", "AT"});
    Price(w, base * 90 / 100, "EUR", 100, {"DE", "AT"});
    Price(w, base * 108 / 100, "CHF", 1, {"CH"});
    w.Close("ARTICLE_PRICE_DETAILS");
  }
}

void RichMime(Writer& w, std::string_view id) {
  const std::string name(id);
  struct File {
    const char* type;
    const char* suffix;
    const char* purpose;
  };
  constexpr File kFiles[] = {{"image/jpeg", ".jpg", "normal"},
                             {"image/jpeg", "_thumb.jpg", "thumbnail"},
                             {"application/pdf", ".pdf", "data_sheet"}};
  w.Open("MIME_INFO");
  for (const File& file : kFiles) {
    w.Open("MIME");
    w.Leaf("MIME_TYPE", file.type);
    w.Leaf("MIME_SOURCE", name + file.suffix);
    w.Leaf("MIME_DESCR", Format("%s %s", file.purpose, name.c_str()));
    w.Leaf("MIME_PURPOSE", file.purpose);
    w.Close("MIME");
  }
  w.Close("MIME_INFO");
}

void RichReferences(Writer& w, const std::vector<std::string>& targets) {
  constexpr std::string_view kTypes[] = {"type=\"accessories\"", "type=\"similar\"", "type=\"sparepart\""};
  std::size_t next = 0;
  for (const std::string& target : targets) {
    // The type follows the position and starts over after three, so a target drawn twice in a list
    // of three still gets two different types.
    w.Open("ARTICLE_REFERENCE", kTypes[next++ % std::size(kTypes)]);
    w.Leaf("ART_ID_TO", target);
    w.Close("ARTICLE_REFERENCE");
  }
}

}  // namespace bench
