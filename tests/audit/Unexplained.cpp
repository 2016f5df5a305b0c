// Whether a given value reached its table, or the log named it.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include "audit/AuditText.h"
#include "audit/DocumentAudit.h"

namespace zorvan::audit {
namespace {

using Row = std::map<std::string, std::string>;

// Tells a new "NAME=value" field from the rest of a value that contained a '|'. The name must be
// non-empty and made of capitals and underscores: "PRICE=3" starts a field, "red=1", "=1" and
// "plain" do not.
bool StartsField(std::string_view segment) {
  const std::size_t equals = segment.find('=');
  if (equals == 0 || equals == std::string_view::npos) return false;
  // The cast matters because std::isupper is undefined for a negative char, which a byte of UTF-8
  // text can be.
  for (char c : segment.substr(0, equals))
    if (!std::isupper(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// The dump's rows by table: "TABLE|NAME=value|..." lines; a '|' inside a
// value is kept with it.
std::map<std::string, std::vector<Row>> RowsOf(const std::string& dump) {
  std::map<std::string, std::vector<Row>> tables;
  std::istringstream lines(dump);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream segments(line);
    std::string segment;
    while (std::getline(segments, segment, '|')) {
      // Glues a segment that starts no field back onto the field before it:
      // "PRODUCT|PARTNUMBER=a|b" gives PRODUCT and "PARTNUMBER=a|b". The size check keeps the
      // first segment after the table name separate, so the table name itself is never extended.
      if (!fields.empty() && fields.size() > 1 && !StartsField(segment)) fields.back() += "|" + segment;
      else fields.push_back(segment);
    }
    // A blank line or one without a '|' has no columns and gives no row.
    if (fields.size() < 2) continue;
    Row row;
    for (std::size_t i = 1; i < fields.size(); ++i) {
      // Splits at the first '=', so a value may itself contain one.
      const std::size_t equals = fields[i].find('=');
      if (equals != std::string::npos) row[fields[i].substr(0, equals)] = fields[i].substr(equals + 1);
    }
    tables[fields.front()].push_back(std::move(row));
  }
  return tables;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The size test has to come first; without it the unsigned subtraction would wrap for a text
  // shorter than the ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A product's by-key id ends with its part number.
bool OfProduct(const Row& row, const char* column, const std::string& partNumber) {
  const auto found = row.find(column);
  // The comma and the bracket delimit the part number: P-1 matches an id ending in ",P-1]" but not
  // one ending in ",AP-1]".
  return found != row.end() && EndsWith(found->second, "," + partNumber + "]");
}

// An absent column and an empty one both come back as an empty string, so callers cannot tell them
// apart.
std::string Field(const Row& row, const std::string& column) {
  const auto found = row.find(column);
  return found == row.end() ? std::string() : found->second;
}

// Puts a whole number into its plain form before it is compared with a stored one: "05" becomes
// "5". A text with no leading number becomes "0".
std::string DecimalText(const std::string& text) { return std::to_string(std::atol(text.c_str())); }

bool PriceMatches(const GivenValue& value, const std::string& stored) {
  char* end = nullptr;
  const double amount = std::strtod(value.text.c_str(), &end);
  if (value.text.empty() || end == value.text.c_str()) return false;
  const double price = std::strtod(stored.c_str(), nullptr);
  const double net = amount / (1.0 + value.tax);
  // The stored price may be the amount as given or without tax, and for the whole price quantity
  // or for one unit, so all four are tried. An amount of 119 with tax 0.19 and quantity 100
  // accepts 119, 1.19, 100 and 1.
  for (const double candidate : {amount, amount / value.priceQuantity, net, net / value.priceQuantity})
    if (std::fabs(candidate - price) <= 1e-4 * std::max(1.0, std::fabs(candidate))) return true;
  return false;
}

// The number a text gives whole, surrounding blanks aside; none for a text
// with anything else in it (a decimal comma, a unit).
std::optional<double> WholeNumber(const std::string& text) {
  // Unlike PriceMatches, this insists that the number is the whole text: "5 " gives 5, while "1,5"
  // and "5 mm" give nothing. strtod skips leading blanks by itself, so only the trailing ones need
  // the loop.
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (text.empty() || end == text.c_str()) return std::nullopt;
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
  if (*end != '\0') return std::nullopt;
  return number;
}

bool NearlyEqual(double expected, double stored) {
  // The tolerance is relative above 1 and absolute below it: 1000 may be off by 0.1, and 0.5 by
  // 0.0001.
  return std::fabs(expected - stored) <= 1e-4 * std::max(1.0, std::fabs(expected));
}

// A numeric column holds the number the text gives, as the column keeps it.
bool NumberMatches(const std::string& column, const std::string& text, const std::string& storedText) {
  const std::optional<double> given = WholeNumber(text);
  const std::optional<double> stored = WholeNumber(storedText);
  // A column missing from the row arrives here as an empty text, which is no number, and so never
  // matches.
  if (!given || !stored) return false;
  // The document gives a factor and the column keeps the percentage taken off: 0.9 is stored as
  // 10. A factor of zero or less is expected as 0.
  if (column == "DISCOUNTPERC") return NearlyEqual(*given > 0 ? (1.0 - *given) * 100.0 : 0.0, *stored);
  // A TAX above 1 is a percentage already (19 for 0.19).
  if (column == "PRICETAXPERCENTAGE") return NearlyEqual(*given > 1.0 ? *given : *given * 100.0, *stored);
  return NearlyEqual(*given, *stored);
}

bool IsNumericColumn(const std::string& column) {
  // These columns are compared as numbers, so "5.0" matches a stored "5"; a column left out of the
  // set must match character for character. PRICE is absent because Holds sends it to
  // PriceMatches.
  static const std::set<std::string> kNumeric{"DISCOUNTPERC", "PRICETAXPERCENTAGE", "QUANTITYTO",     "MINORDERQTY",
                                              "MULTIPLEOF",   "DELIVERYLEADTIME",   "PRICEQUANTITY"};
  return kNumeric.count(column) > 0;
}

bool ColumnMatches(const Row& row, const GivenValue& value) {
  const std::string stored = Field(row, value.column);
  return IsNumericColumn(value.column) ? NumberMatches(value.column, value.text, stored) : stored == value.text;
}

class Tables {
 public:
  explicit Tables(const std::string& dump) : tables_(RowsOf(dump)) {}

  // A catalog row is the sign that the run loaded something; Unexplained uses it to recognize a
  // run that failed as a whole.
  bool Loaded() const { return !Rows("CATALOG").empty(); }

  bool HasProduct(const std::string& partNumber) const {
    for (const Row& row : Rows("PRODUCT"))
      if (Field(row, "PARTNUMBER") == partNumber) return true;
    return false;
  }

  // One matching row is enough. Each value is sought on its own, so the values of one price may be
  // found in different price rows of the product.
  bool Holds(const GivenValue& value) const {
    switch (value.place) {
      case Place::Catalog:
        for (const Row& row : Rows("CATALOG"))
          if (Field(row, value.column) == value.text) return true;
        return false;
      case Place::Node:
        for (const Row& row : Rows("CATALOGNODE")) {
          if (Field(row, "GROUPID") != value.record) continue;
          const std::string stored = Field(row, value.column);
          // SEQUENCE is compared in plain decimal form, so an order written "05" matches a stored
          // 5.
          if (value.column == "SEQUENCE" ? stored == DecimalText(value.text) : stored == value.text) return true;
        }
        return false;
      case Place::Product:
        for (const Row& row : Rows("PRODUCT")) {
          if (Field(row, "PARTNUMBER") != value.record) continue;
          // A unit counts as loaded only if it has its own UNIT row and the product refers to it
          // by the same code.
          if (value.column == "UNIT") {
            for (const Row& unit : Rows("UNIT"))
              if (Field(unit, "UNITCODE") == value.text && Field(row, "UNITCODE") == value.text) return true;
            continue;
          }
          // For MANUFACTURERID the document gives the maker's name, while the product row holds
          // only an id. The loop below follows that id to the MANUFACTURER row and compares the
          // name there.
          if (value.column != "MANUFACTURERID") {
            if (ColumnMatches(row, value)) return true;
            continue;
          }
          for (const Row& maker : Rows("MANUFACTURER"))
            if (Field(maker, "MANUFACTURERID") == Field(row, "MANUFACTURERID") &&
                Field(maker, "MANUFACTURERNAME") == value.text)
              return true;
        }
        return false;
      case Place::Price:
        for (const Row& row : Rows("CATALOGPRODUCTPRICE"))
          if (OfProduct(row, "PRODUCTID", value.record) &&
              (value.column == "PRICE" ? PriceMatches(value, Field(row, "PRICE")) : ColumnMatches(row, value)))
            return true;
        return false;
      case Place::FeatureValue:
        // A feature's name is part of a by-key id and is compared in brackets, as "[Power]";
        // anything else given for a feature is looked for in VALUE.
        for (const Row& row : Rows("PRODUCTPROPVALUE"))
          if (OfProduct(row, "PRODUCTID", value.record) &&
              (value.column == "PROPERTYID" ? Field(row, "PROPERTYID") == "[" + value.text + "]"
                                            : Field(row, "VALUE") == value.text))
            return true;
        return false;
      case Place::Reference:
        // Both ends must fit: the record is the article that gives the reference, and the value's
        // text is the part number it points to.
        for (const Row& row : Rows("ALTERNATIVEPRODUCTS"))
          if (OfProduct(row, "ORIGINALPRODUCT", value.record) && OfProduct(row, "ALTERNATIVEPRODUCT", value.text))
            return true;
        return false;
      // No table takes these values, so only a complaint in the log can account for them.
      case Place::ArticleOnly:
      case Place::GroupOnly:
      case Place::GroupSystemOnly:
      case Place::HeaderOnly:
      case Place::FeatureSystemOnly: return false;
      case Place::Placement:
        for (const Row& row : Rows("PRODUCTSBYCATEGORY")) {
          if (!OfProduct(row, "PRODUCTID", value.record)) continue;
          // The dashes keep group 2 from matching a category of group 12.
          if (Field(row, "CATEGORYID").find("-" + value.group + "-") == std::string::npos) continue;
          // An empty column asks only whether the article is placed in the group; otherwise that
          // column must hold the number too.
          if (value.column.empty() || Field(row, value.column) == DecimalText(value.text)) return true;
        }
        return false;
    }
    return false;
  }

 private:
  const std::vector<Row>& Rows(const std::string& table) const {
    // Rows returns a reference, so a table with no rows needs an empty vector that outlives the
    // call.
    static const std::vector<Row> kNone;
    const auto found = tables_.find(table);
    return found == tables_.end() ? kNone : found->second;
  }

  std::map<std::string, std::vector<Row>> tables_;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// What names a value's element in a complaint besides the element's own name.
std::vector<std::string> ElementWords(const GivenValue& value) {
  // Every word here must be lower case, because Named searches a lower-case copy of the complaint.
  std::vector<std::string> words{Lower(value.element)};
  switch (value.place) {
    case Place::Price:
      // The amount by any complaint of a price; a price's other values by
      // their element, or by a complaint that the price is not loaded.
      if (value.column == "PRICE") {
        words.push_back("price");
      } else {
        for (const char* refusal : {"price is not loaded", "prices of a price block are not loaded",
                                    "prices is loaded", "prices are not replaced", "price for territory",
                                    "price without price_amount is not loaded"})
          words.push_back(refusal);
      }
      break;
    case Place::FeatureValue: words.push_back("feature"); break;
    case Place::Reference: words.push_back("reference"); break;
    case Place::Placement: words.push_back("placement"); break;
    case Place::ArticleOnly:
    case Place::GroupOnly:
    case Place::GroupSystemOnly:
    case Place::HeaderOnly:
    case Place::FeatureSystemOnly:
      // A later image by the complaint that names the one stored; a 2005
      // INTERNATIONAL_PID of type gtin or ean by its 1.2 name.
      if (value.element == "MIME_SOURCE") words.push_back("image");
      if (value.element == "INTERNATIONAL_PID") words.push_back("ean");
      break;
    case Place::Node: words.push_back("group"); break;
    // Catalog and product values are recognized by their element's name alone.
    default: break;
  }
  return words;
}

// A complaint answers for a value if it holds the value's record and one of its element words. The
// value's text is not compared, so one complaint can answer for several values of the same element
// and record.
bool Named(const GivenValue& value, const std::vector<std::string>& complaints, bool recordMissing) {
  for (const std::string& complaint : complaints) {
    // Header values have no record, so for them the element word alone decides.
    if (!value.record.empty() && !HoldsWord(complaint, value.record)) continue;
    // A record that was not loaded at all is named as a whole.
    if (recordMissing) return true;
    const std::string lower = Lower(complaint);
    for (const std::string& word : ElementWords(value))
      if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::vector<GivenValue> Unexplained(const std::vector<GivenValue>& values, const std::string& byKeyDump,
                                    const std::string& log) {
  const Tables tables(byKeyDump);
  // A run that loaded nothing answers for every value with its error.
  if (!tables.Loaded() && log.find("[ERROR]") != std::string::npos) return {};
  const std::vector<std::string> complaints = Complaints(log);
  std::vector<GivenValue> unexplained;
  for (const GivenValue& value : values) {
    if (tables.Holds(value)) continue;
    const bool ofArticle = value.place == Place::Product || value.place == Place::Price ||
                           value.place == Place::FeatureValue || value.place == Place::Reference ||
                           value.place == Place::ArticleOnly;
    // If the product itself is absent, any complaint that holds its part number covers all its
    // values. Placements are left out of this, so they still need a complaint with a fitting word.
    const bool recordMissing = ofArticle && !tables.HasProduct(value.record);
    if (!Named(value, complaints, recordMissing)) unexplained.push_back(value);
  }
  return unexplained;
}

std::string Listed(const std::vector<GivenValue>& values) {
  std::string listed;
  for (const GivenValue& value : values)
    listed += "  " + (value.record.empty() ? std::string("header") : value.record) +
              (value.group.empty() ? "" : " in " + value.group) + ": " + value.element + " '" + value.text +
              "' (line " + std::to_string(value.line) + ")\n";
  return listed;
}

}  // namespace zorvan::audit
