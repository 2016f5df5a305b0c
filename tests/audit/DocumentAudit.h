#pragma once
// An audit of one load: every value a document gives that the catalog's
// tables have a place for (header, groups, articles, their prices, feature
// values and references, placements) is looked for in the by-key dump after
// the run; a value not there must be named by the run's log, by its record
// and its element (or, when the run loaded nothing, the log says why). Every
// other text of an article (one no column takes), of the header, a group or
// a feature system (a 2005 CLASSIFICATION_SYSTEM among them) must be named
// by the log.
//
//   auto values = audit::GivenValues(path);
//   auto missing = audit::Unexplained(values, server.Dump(true), run.log);
//   EXPECT_TRUE(missing.empty()) << audit::Listed(missing);
#include <string>
#include <vector>

namespace zorvan::audit {

// Where in the tables a value belongs.
enum class Place {
  Catalog,       // CATALOG, by the whole document
  Node,          // CATALOGNODE of the group `record`
  Product,       // PRODUCT of the article `record`
  Price,         // CATALOGPRODUCTPRICE of the article `record`
  FeatureValue,  // PRODUCTPROPVALUE of the article `record`
  Reference,     // ALTERNATIVEPRODUCTS from the article `record`
  Placement,     // PRODUCTSBYCATEGORY of the article `record` in `group`
  // No column takes it: the log names it by its record (the article or the
  // group `record`) and its element.
  ArticleOnly,
  GroupOnly,
  GroupSystemOnly,
  HeaderOnly,
  FeatureSystemOnly,
};

struct GivenValue {
  Place place;
  std::string record;    // SUPPLIER_AID or GROUP_ID (empty for the header)
  std::string group;     // the CATALOG_GROUP_ID of a placement
  std::string element;   // the 1.2 name of the element
  std::string column;    // the column the value goes to
  std::string text;      // trimmed
  int line = 0;          // of the element in the document
  std::string language;  // its lang attribute (2005)
  // For a price: the divisor the row's PRICE is the amount divided by.
  double priceQuantity = 1.0;
  double tax = 0.0;
};

// Reads the document with libxml2 (no network, no external entities); 1.2
// and 2005 names. Articles of mode "delete" give no values.
std::vector<GivenValue> GivenValues(const std::string& path);

// The values that are neither in the dump nor named by the log.
std::vector<GivenValue> Unexplained(const std::vector<GivenValue>& values, const std::string& byKeyDump,
                                    const std::string& log);

// The attributes of the document that carry a value of their own, each as
// a value of the element "ELEMENT@attribute" of its record: those that
// only choose how their element is read (an article's mode, a price's
// price_type, a text's lang...) are left out. Of an article or a group the
// record is its key; of the header, a group system or a feature system none.
std::vector<GivenValue> GivenAttributes(const std::string& path);

// The attributes no line of the log names by their record, element,
// attribute and value: the loader takes none of them into a column.
std::vector<GivenValue> UnnamedAttributes(const std::vector<GivenValue>& attributes, const std::string& byKeyDump,
                                          const std::string& log);

// One line per value: record, element, text and line, for a test's message.
std::string Listed(const std::vector<GivenValue>& values);

}  // namespace zorvan::audit
