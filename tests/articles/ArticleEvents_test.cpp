// How the article reader sees element names and start-tag attributes: each
// name stands for exactly one thing to the record, and the dispatch state's
// attribute table holds exactly the attributes of the latest start tag,
// however the tags before it looked.
#include <gtest/gtest.h>

#include <string>

#include "articles/ArticleRecord.h"
#include "articles/ArticleTestRun.h"

namespace zorvan::articles {
namespace {

using testing::ArticleTestRun;
using testsupport::TestBackend;

// Several names may share one element: FNAME and FVALUE both give FeatureText, so the element
// alone does not tell them apart and the name is still needed for that.
TEST(ArticleElementOf, NamesAreMatchedExactly) {
  using E = ArticleElement;
  struct Case {
    const char* name;
    ArticleElement element;
  };
  // The near misses each defeat a shortcut in the matching: SUPPLIER_AIE and XUPPLIER_AID have the
  // right length but differ in the last or first letter, ARTICL and TAXES are a letter short or
  // too long, and one MIME_SOURCE carries a trailing blank.
  const Case cases[] = {
      {"ARTICLE", E::Article},
      {"ARTICLE_FEATURES", E::ArticleFeatures},
      {"FEATURE", E::Feature},
      {"ARTICLE_PRICE", E::ArticlePrice},
      {"ARTICLE_PRICE_DETAILS", E::ArticlePriceDetails},
      {"ARTICLE_REFERENCE", E::ArticleReference},
      {"SUPPLIER_AID", E::SupplierAid},
      {"DESCRIPTION_SHORT", E::DescriptionShort},
      {"MANUFACTURER_AID", E::ManufacturerAid},
      {"DELIVERY_TIME", E::DeliveryTime},
      {"REFERENCE_FEATURE_GROUP_NAME", E::FeatureText},
      {"REFERENCE_FEATURE_GROUP_ID", E::FeatureText},
      {"FNAME", E::FeatureText},
      {"FVALUE", E::FeatureText},
      {"ORDER_UNIT", E::OrderUnit},
      {"PRICE_QUANTITY", E::PriceQuantity},
      {"QUANTITY_MIN", E::QuantityMin},
      {"QUANTITY_INTERVAL", E::QuantityInterval},
      {"DATETIME", E::DateTime},
      {"DATE", E::Date},
      {"PRICE_AMOUNT", E::PriceText},
      {"PRICE_CURRENCY", E::PriceText},
      {"TAX", E::PriceText},
      {"PRICE_FACTOR", E::PriceText},
      {"LOWER_BOUND", E::PriceText},
      {"TERRITORY", E::PriceText},
      {"ART_ID_TO", E::ReferenceText},
      {"CATALOG_ID", E::ReferenceText},
      {"CATALOG_VERSION", E::ReferenceText},
      {"MANUFACTURER_NAME", E::ManufacturerName},
      {"USER_DEFINED_EXTENSIONS", E::UserDefinedExtensions},
      {"MIME_TYPE", E::MimeType},
      {"MIME_SOURCE", E::MimeSource},
      // Names the record does not look at, and near misses of those it does.
      {"", E::Other},
      {"article", E::Other},
      {"ARTICLE_", E::Other},
      {"ARTICL", E::Other},
      {"ARTICLE_DETAILS", E::Other},
      {"DESCRIPTION_LONG", E::Other},
      {"REFERENCE_FEATURE_GROUP_IDS", E::Other},
      {"REFERENCE_FEATURE_SYSTEM_NAME", E::Other},
      {"FUNIT", E::Other},
      {"TAXES", E::Other},
      {"PRICE_AMOUNTS", E::Other},
      {"MIME_SOURCE ", E::Other},
      {"SUPPLIER_AIE", E::Other},
      {"XUPPLIER_AID", E::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(ArticleElementOf(c.name), c.element) << '"' << c.name << '"';
}

// Without attributes the reader gets a pointer to an empty set, not a null pointer. The default
// set and one built in the call are temporaries, so the pointer holds only until the call's
// statement ends.
void Start(ArticleTestRun& run, const std::string& name, const bmecat::Attributes& attributes = {}) {
  run.articleReader().OnEvent(name, &attributes, bmecat::EventKind::StartElement);
}

// Adds the items in the order of the list; that order decides which value stays when two names
// become equal after the cut.
bmecat::Attributes Make(std::initializer_list<std::pair<std::string, std::string>> items) {
  bmecat::Attributes attributes;
  for (const auto& [name, value] : items) attributes.Add(name, value);
  return attributes;
}

// All steps go through one run, so each start tag meets the table left by the one before.
// SUPPLIER_AID without attributes must therefore find mode=update gone.
TEST(ArticleAttributeTable, HoldsOnlyTheLatestStartTagsAttributes) {
  ArticleTestRun run(TestBackend::Sqlite);
  // 300 units is 41 above the limit of 259, so the value has to come out shortened.
  const std::string longValue(300, 'v');
  struct Step {
    const char* element;
    bmecat::Attributes attributes;
    bmecat::AttributeTable expected;
  };
  // The two names of step Y are 301 units long and differ only in the last one, so the cut makes
  // both the same 259 letters.
  const Step steps[] = {
      {"ARTICLE", Make({{"mode", "update"}}), {{"mode", "update"}}},
      {"SUPPLIER_AID", {}, {}},
      {"DATETIME", Make({{"type", "valid_end_date"}, {"b", "2"}, {"a", "1"}}),
       {{"a", "1"}, {"b", "2"}, {"type", "valid_end_date"}}},
      {"ARTICLE_PRICE", Make({{"price_type", "nrp"}}), {{"price_type", "nrp"}}},
      // Names and values are kept to 259 units.
      {"X", Make({{"long", longValue}}), {{"long", std::string(259, 'v')}}},
      // Two names that are the same once cut: the first one's value stays.
      {"Y", Make({{std::string(300, 'n') + "1", "first"}, {std::string(300, 'n') + "2", "second"}}),
       {{std::string(259, 'n'), "first"}}},
      {"DATETIME", Make({{"type", "valid_start_date"}}), {{"type", "valid_start_date"}}},
      {"DATE", {}, {}},
  };
  for (const Step& step : steps) {
    // Names the step in a failure; DATETIME occurs twice, so its two steps are told apart by the
    // table printed.
    SCOPED_TRACE(step.element);
    // No end tag is ever sent between the steps: the start tag itself has to replace the old
    // attributes.
    Start(run, step.element, step.attributes);
    EXPECT_EQ(run.context().dispatch.attributeTable, step.expected);
    EXPECT_EQ(run.context().dispatch.currentElement, step.element);
  }
  // Stops the test here if there is no record, as the next lines dereference it.
  ASSERT_NE(run.record(), nullptr);
  // What the record took from a start tag outlives the table: the mode is still that of the first
  // step, though seven later tags replaced its attributes.
  EXPECT_EQ(run.record()->mode, kModeUpdate);
  // The last DATETIME was valid_start_date, which replaced the valid_end_date before it; the DATE
  // start after it empties the table but leaves the selector alone.
  EXPECT_EQ(run.record()->dateSelector(), 1);
}

}  // namespace
}  // namespace zorvan::articles
