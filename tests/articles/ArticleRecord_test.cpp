// The article reader and record, fed by the real libxml2 parser; the record
// is looked at before its save (the save of an unknown mode writes nothing).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "articles/ArticleRecord.h"
#include "articles/ArticleTestRun.h"

namespace zorvan::articles {
namespace {

using testing::ArticleTestRun;
using testsupport::TestBackend;

// Events applied one by one, as the dispatcher hands them over, for the
// cases where the pieces of one text matter.
void Start(ArticleTestRun& run, const std::string& name, const bmecat::Attributes& attributes = {}) {
  run.articleReader().OnEvent(name, &attributes, bmecat::EventKind::StartElement);
}
void Text(ArticleTestRun& run, const std::string& text) {
  run.articleReader().OnEvent(text, nullptr, bmecat::EventKind::Characters);
}
void End(ArticleTestRun& run, const std::string& name) {
  run.articleReader().OnEvent(name, nullptr, bmecat::EventKind::EndElement);
}

TEST(ArticleMode, IsTakenFromTheStartTagWithOrWithoutWhiteSpace) {
  ArticleTestRun run(TestBackend::Sqlite);
  struct Case {
    std::string startTag;
    int expected;
  };
  // Each case follows the one before: an unknown word never takes the mode
  // before (which may be delete); the article is then without a mode.
  const Case cases[] = {
      {"<ARTICLE mode=\"UPDATE\">\n", kModeUpdate},
      {"<ARTICLE>  ", kModeNew},
      {"<ARTICLE mode=\"delete\">", kModeDelete},      // minified: no text before the first child
      {"<ARTICLE mode=\"replace\">\n", kModeNotSet},   // unknown word: no mode, skipped at its save
      {"<ARTICLE mode=\"replace\">", kModeNotSet},
      {"<ARTICLE mode=\"New\">", kModeNew},
      {"<ARTICLE mode=\"update\">", kModeUpdate},
      {"<ARTICLE other=\"x\">", kModeNew},             // attributes without mode: BMEcat's default, new
  };
  for (const auto& c : cases) {
    // The document stops at the SUPPLIER_AID start: the record is not saved yet.
    run.Feed("<T>" + c.startTag + "<SUPPLIER_AID>A</SUPPLIER_AID><PAD/><PAD/>", false);
    ASSERT_NE(run.record(), nullptr);
    EXPECT_EQ(run.record()->mode, c.expected) << c.startTag;
    run.record()->Clear();
  }
}

TEST(ArticleRecord, JoinsTextPiecesAndConvertsNumbers) {
  ArticleTestRun run(TestBackend::Sqlite);
  Start(run, "ARTICLE");
  Start(run, "SUPPLIER_AID");
  Text(run, "AB");
  Text(run, "12");
  End(run, "SUPPLIER_AID");
  Text(run, "ignored: text after an end tag");
  Start(run, "DELIVERY_TIME");
  Text(run, "10 days");
  End(run, "DELIVERY_TIME");
  Start(run, "PRICE_QUANTITY");
  Text(run, "2.5");
  End(run, "PRICE_QUANTITY");
  Start(run, "QUANTITY_MIN");
  Text(run, "0.5");
  End(run, "QUANTITY_MIN");
  Start(run, "QUANTITY_INTERVAL");
  Text(run, "abc");
  End(run, "QUANTITY_INTERVAL");
  ArticleRecord& r = *run.record();
  EXPECT_EQ(r.partNumber.str(), "AB12");
  // A number is read from the whole text: one that only starts with a
  // number, or a fraction for a whole number, is 0 and named in the log.
  EXPECT_EQ(r.deliveryTime, 0);
  EXPECT_EQ(r.priceQuantity, 0);
  EXPECT_DOUBLE_EQ(r.quantityMin, 0.5);
  EXPECT_DOUBLE_EQ(r.quantityInterval, 0.0);
  const std::string log = run.LogText();
  for (const char* line : {"Article AB12: DELIVERY_TIME '10 days' is not a whole number",
                           "Article AB12: PRICE_QUANTITY '2.5' is not a whole number from 0 upwards",
                           "Article AB12: QUANTITY_INTERVAL 'abc' is not a number with a dot as decimal mark"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // A second DELIVERY_TIME of the article is named, not read.
  Start(run, "DELIVERY_TIME");
  Text(run, "10");
  End(run, "DELIVERY_TIME");
  EXPECT_EQ(r.deliveryTime, 0);
  EXPECT_NE(run.LogText().find("Article AB12: DELIVERY_TIME '10' is not loaded: an earlier DELIVERY_TIME of the "
                               "article is loaded."),
            std::string::npos)
      << run.LogText();
  // The next article's whole numbers are read.
  Start(run, "ARTICLE");
  Start(run, "DELIVERY_TIME");
  Text(run, "10");
  Start(run, "PRICE_QUANTITY");
  Text(run, "2.0");
  EXPECT_EQ(r.deliveryTime, 10);
  EXPECT_EQ(r.priceQuantity, 2);
}

TEST(ArticleRecord, TakesTheFirstImageSourceAfterItsTypeAndKeepsTheExtensionBlockApart) {
  ArticleTestRun run(TestBackend::Sqlite);
  run.Feed(R"(<T><ARTICLE><SUPPLIER_AID>A-1</SUPPLIER_AID>
    <MIME_INFO>
      <MIME><MIME_SOURCE>before-type.jpg</MIME_SOURCE><MIME_TYPE>image/jpeg</MIME_TYPE></MIME>
      <MIME><MIME_TYPE>image/jpeg</MIME_TYPE><MIME_SOURCE>a.jpg</MIME_SOURCE></MIME>
      <MIME><MIME_TYPE>application/pdf</MIME_TYPE><MIME_SOURCE>b.pdf</MIME_SOURCE></MIME>
      <MIME><MIME_TYPE>image/gif</MIME_TYPE><MIME_SOURCE>c.gif</MIME_SOURCE></MIME>
    </MIME_INFO>
    <ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT><PRICE_QUANTITY>5</PRICE_QUANTITY></ARTICLE_ORDER_DETAILS>
    <USER_DEFINED_EXTENSIONS>
      <UDX.COLOR>red</UDX.COLOR>
      <UDX.ERP><ORDER_UNIT>PCE</ORDER_UNIT><PRICE_QUANTITY>0</PRICE_QUANTITY>
        <MIME_INFO><MIME><MIME_TYPE>image/png</MIME_TYPE><MIME_SOURCE>udx.png</MIME_SOURCE></MIME></MIME_INFO></UDX.ERP>
    </USER_DEFINED_EXTENSIONS>
    <DESCRIPTION_LONG>not read</DESCRIPTION_LONG><PAD/><PAD/>)", false);
  ArticleRecord& r = *run.record();
  // The first complete image source; a later image does not join it (a.jpgc.gif).
  EXPECT_EQ(r.imageFileName.str(), "a.jpg");
  // The block's elements fill none of the article's fields.
  EXPECT_EQ(r.orderUnit.str(), "C62");
  EXPECT_EQ(r.priceQuantity, 5);
  EXPECT_EQ(r.userDefinedExtension.str(),
            "<UDX.COLOR>red</UDX.COLOR><UDX.ERP><ORDER_UNIT>PCE</ORDER_UNIT><PRICE_QUANTITY>0</PRICE_QUANTITY>"
            "<MIME_INFO><MIME><MIME_TYPE>image/png</MIME_TYPE><MIME_SOURCE>udx.png</MIME_SOURCE></MIME></MIME_INFO>"
            "</UDX.ERP>");
  EXPECT_TRUE(r.mimeIsImage);
}

TEST(ArticleRecord, JoinsThePiecesOfOneImageSource) {
  ArticleTestRun run(TestBackend::Sqlite);
  Start(run, "ARTICLE");
  Start(run, "MIME_TYPE");
  Text(run, "image/jpeg");
  End(run, "MIME_TYPE");
  Start(run, "MIME_SOURCE");
  Text(run, "pic");
  Text(run, "ture.jpg");
  End(run, "MIME_SOURCE");
  EXPECT_EQ(run.record()->imageFileName.str(), "picture.jpg");
}

TEST(ArticleRecord, IsEmptyAfterEveryArticleAndKeepsItsMode) {
  ArticleTestRun run(TestBackend::Sqlite);
  run.Feed(R"(<T><ARTICLE mode="new"><SUPPLIER_AID>A-1</SUPPLIER_AID><QUANTITY_MIN>5</QUANTITY_MIN>
    <ARTICLE_DETAILS><DESCRIPTION_SHORT>first</DESCRIPTION_SHORT></ARTICLE_DETAILS>
    <ARTICLE_FEATURES><REFERENCE_FEATURE_GROUP_NAME>G</REFERENCE_FEATURE_GROUP_NAME>
      <FEATURE><FNAME>Width</FNAME><FVALUE>3</FVALUE></FEATURE></ARTICLE_FEATURES>
    <ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type="net_list"><PRICE_AMOUNT>1</PRICE_AMOUNT></ARTICLE_PRICE>
    </ARTICLE_PRICE_DETAILS>
    <ARTICLE_REFERENCE type="similar"><ART_ID_TO>B-2</ART_ID_TO></ARTICLE_REFERENCE>
    </ARTICLE>
    <ARTICLE><SUPPLIER_AID>A-2</SUPPLIER_AID><PAD/><PAD/>)", false);
  ArticleRecord& r = *run.record();
  EXPECT_EQ(r.partNumber.str(), "A-2");
  EXPECT_EQ(r.description.str(), "");
  EXPECT_DOUBLE_EQ(r.quantityMin, 0.0);
  EXPECT_EQ(r.productId, 0);
  EXPECT_TRUE(r.featureGroups().empty());
  EXPECT_TRUE(r.references().empty());
  EXPECT_TRUE(r.priceDetails().prices().empty());
  EXPECT_EQ(r.mode, kModeNew);
  // The first article was saved with its block's features and reference listed.
  EXPECT_EQ(run.Count("PRODUCT"), 1);
}

TEST(ArticleRecord, ListsFeatureBlocksReferencesAndPricesInDocumentOrder) {
  ArticleTestRun run(TestBackend::Sqlite);
  run.Feed(R"(<T><ARTICLE><SUPPLIER_AID>A-1</SUPPLIER_AID>
    <ARTICLE_FEATURES><REFERENCE_FEATURE_GROUP_NAME>G1</REFERENCE_FEATURE_GROUP_NAME>
      <FEATURE><FNAME>Width</FNAME><FVALUE>3</FVALUE></FEATURE>
      <FEATURE><FNAME>Width</FNAME><FVALUE>4</FVALUE></FEATURE>
      <FEATURE><FNAME>colour</FNAME></FEATURE>  <!-- no FVALUE: nothing, not the value of the feature before -->
      <FEATURE><FVALUE>5</FVALUE></FEATURE>  <!-- no FNAME: not the name of the feature before -->
      <FEATURE><FNAME>Material</FNAME><FVALUE>steel</FVALUE><FVALUE></FVALUE><FVALUE>brass</FVALUE></FEATURE>
    </ARTICLE_FEATURES>
    <ARTICLE_FEATURES><REFERENCE_FEATURE_GROUP_ID>FG-2</REFERENCE_FEATURE_GROUP_ID></ARTICLE_FEATURES>
    <ARTICLE_PRICE_DETAILS>
      <ARTICLE_PRICE price_type="gros_list"><PRICE_AMOUNT>116</PRICE_AMOUNT><TERRITORY>DE</TERRITORY><TERRITORY>AT</TERRITORY></ARTICLE_PRICE>
      <ARTICLE_PRICE price_type="NET_LIST"><PRICE_AMOUNT>2</PRICE_AMOUNT><PRICE_CURRENCY>CHF</PRICE_CURRENCY></ARTICLE_PRICE>
    </ARTICLE_PRICE_DETAILS>
    <ARTICLE_REFERENCE><ART_ID_TO>B-2</ART_ID_TO><CATALOG_ID>C</CATALOG_ID><CATALOG_VERSION>2</CATALOG_VERSION></ARTICLE_REFERENCE>
    <ARTICLE_REFERENCE><ART_ID_TO>B-3</ART_ID_TO></ARTICLE_REFERENCE><PAD/><PAD/>)", false);
  ArticleRecord& r = *run.record();
  ASSERT_EQ(r.featureGroups().size(), 2u);
  EXPECT_EQ(r.featureGroups()[0]->groupName(), "G1");
  // Each feature's values in document order; a repeated name keeps the
  // first values and the repeated ones are kept aside for the log.
  const std::map<std::string, std::vector<std::string>> expected{
      {"", {"5"}}, {"Material", {"steel", "", "brass"}}, {"Width", {"3"}}};
  EXPECT_EQ(r.featureGroups()[0]->features(), expected);
  ASSERT_EQ(r.featureGroups()[0]->repeated().size(), 1u);
  EXPECT_EQ(r.featureGroups()[0]->repeated()[0].name, "Width");
  EXPECT_EQ(r.featureGroups()[0]->repeated()[0].values, (std::vector<std::string>{"4"}));
  EXPECT_EQ(r.featureGroups()[0]->ValueCount(), 6u);
  EXPECT_EQ(r.featureGroups()[0]->groupId(), "");
  EXPECT_EQ(r.featureGroups()[1]->groupName(), "");
  EXPECT_EQ(r.featureGroups()[1]->groupId(), "FG-2");
  ASSERT_EQ(r.references().size(), 2u);
  EXPECT_EQ(r.references()[0]->artIdTo(), "B-2");
  EXPECT_EQ(r.references()[0]->catalogId(), "C");
  EXPECT_EQ(r.references()[0]->catalogVersion(), "2");
  EXPECT_EQ(r.references()[1]->artIdTo(), "B-3");
  const auto& prices = r.priceDetails().prices();
  ASSERT_EQ(prices.size(), 2u);
  EXPECT_EQ(prices[0]->priceType, kGrossList);
  EXPECT_DOUBLE_EQ(prices[0]->priceAmount, 116.0);
  EXPECT_EQ(prices[0]->territories, (std::vector<std::string>{"DE", "AT"}));
  EXPECT_EQ(prices[1]->priceType, kNetList);  // other letter case counts as absent
  EXPECT_EQ(prices[1]->currency.str(), "CHF");
}

// What the record holds of an article's blocks, for comparing two readings.
std::string BlockSummary(ArticleRecord& r) {
  std::string out;
  for (const auto& group : r.featureGroups()) {
    out += "group " + group->groupName() + ":";
    for (const auto& [name, values] : group->features()) {
      out += " " + name + "=";
      for (const auto& value : values) out += value + ",";
    }
    out += "\n";
  }
  for (const auto& price : r.priceDetails().prices())
    out += "price " + std::to_string(price->priceType) + " " + std::to_string(price->priceAmount) + "\n";
  for (const auto& reference : r.references()) out += "reference " + reference->artIdTo() + "\n";
  return out;
}

// The start and end of a block reach the record as events of their own: a
// document whose text says what the words of those events once were is read
// as the same document without that text (it neither starts nor ends a block).
TEST(ArticleRecord, ABlocksTextNeverStartsOrEndsABlock) {
  const std::string blocks = R"(<ARTICLE_FEATURES>{F}<REFERENCE_FEATURE_GROUP_NAME>G1</REFERENCE_FEATURE_GROUP_NAME>
      <FEATURE>{E}<FNAME>Width</FNAME><FVALUE>3</FVALUE></FEATURE>
      <FEATURE><FNAME>Depth</FNAME><FVALUE>4</FVALUE></FEATURE></ARTICLE_FEATURES>
    <ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type="gros_list">{P}<PRICE_AMOUNT>116</PRICE_AMOUNT></ARTICLE_PRICE>
      </ARTICLE_PRICE_DETAILS>
    <ARTICLE_REFERENCE>{R}<ART_ID_TO>B-2</ART_ID_TO></ARTICLE_REFERENCE><PAD/><PAD/>)";
  const auto document = [&](const std::string& word, const std::string& slot) {
    std::string text = "<T><ARTICLE><SUPPLIER_AID>A-1</SUPPLIER_AID>" + blocks;
    for (const char* s : {"{F}", "{E}", "{P}", "{R}"})
      text.replace(text.find(s), 3, s == slot ? word : std::string());
    return text;
  };
  ArticleTestRun plain(TestBackend::Sqlite);
  plain.Feed(document("", "{F}"), false);
  const std::string expected = BlockSummary(*plain.record());
  ASSERT_EQ(expected,
            "group G1: Depth=4, Width=3,\nprice 2 116.000000\nreference B-2\n");
  const std::pair<const char*, const char*> cases[] = {
      {"BMECATSTARTTAG", "{F}"},          {"BMECatEndArticleFeaures", "{F}"}, {"BMECatEndFeatures", "{E}"},
      {"BMECATSTARTTAG", "{P}"},          {"bmeEndArticlePrice", "{P}"},      {"BMECATSTARTTAG", "{R}"},
      {"bmeEndArticleReference", "{R}"},
  };
  for (const auto& [word, slot] : cases) {
    ArticleTestRun run(TestBackend::Sqlite);
    run.Feed(document(word, slot), false);
    EXPECT_EQ(BlockSummary(*run.record()), expected) << word << " in " << slot;
    EXPECT_EQ(run.LogText(), plain.LogText()) << word << " in " << slot;
  }
}

TEST(ArticleRecord, KeepsEachPriceBlocksOwnDates) {
  ArticleTestRun run(TestBackend::Sqlite);
  run.Feed(R"(<T><ARTICLE><SUPPLIER_AID>A-1</SUPPLIER_AID>
    <ARTICLE_PRICE_DETAILS>
      <DATETIME type="valid_start_date"><DATE>2004-01-01</DATE></DATETIME>
      <DATETIME type="valid_end_date"><DATE>2004-06-30</DATE></DATETIME>
      <ARTICLE_PRICE><PRICE_AMOUNT>1</PRICE_AMOUNT></ARTICLE_PRICE>
    </ARTICLE_PRICE_DETAILS>
    <ARTICLE_PRICE_DETAILS><DATETIME type="valid_start_date"><DATE>2004-07-01</DATE></DATETIME><ARTICLE_PRICE><PRICE_AMOUNT>2</PRICE_AMOUNT></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS><PAD/><PAD/>)", false);
  const auto& prices = run.record()->priceDetails().prices();
  ASSERT_EQ(prices.size(), 2u);
  EXPECT_EQ(prices[0]->dates.effectiveDate, "2004-01-01");
  EXPECT_EQ(prices[0]->dates.expiryDate, "2004-06-30");
  EXPECT_EQ(prices[1]->dates.effectiveDate, "2004-07-01");
  EXPECT_EQ(prices[1]->dates.expiryDate, "");
}

// A text is cut with a warning that names the article; the article's key is
// never cut into another key: it is kept as given, for the refusal at the save.
TEST(ArticleRecord, CutsTextLongerThanItsFieldAndWarnsOnceButMarksAnOverlongKey) {
  ArticleTestRun run(TestBackend::Sqlite);
  const std::string longAid(40, 'X');
  run.Feed("<T><ARTICLE><SUPPLIER_AID>A-1</SUPPLIER_AID><ORDER_UNIT>PIECES</ORDER_UNIT><PAD/><PAD/>", false);
  ArticleRecord& r = *run.record();
  EXPECT_EQ(r.orderUnit.str(), "PIE");
  EXPECT_EQ(run.LogText(),
            "[WARNING] : Text of element ORDER_UNIT is longer than its field of 3 characters and was cut: PIECES\n"
            "[WARNING] : Article A-1: ORDER_UNIT was cut, and the unit PIE is made from the cut text.\n"
            "[WARNING] : Record: article SUPPLIER_AID 'A-1', line 0.\n");

  ArticleTestRun overlong(TestBackend::Sqlite);
  overlong.Feed("<T><ARTICLE><SUPPLIER_AID>" + longAid + "</SUPPLIER_AID><PAD/><PAD/>", false);
  ArticleRecord& o = *overlong.record();
  EXPECT_TRUE(o.partNumber.overlong());
  EXPECT_EQ(o.partNumber.given(), longAid);
  EXPECT_EQ(overlong.LogText(), "");
}

TEST(ArticleRecord, RefusesAnEmptyElementName) {
  ArticleTestRun run(TestBackend::Sqlite);
  Start(run, "ARTICLE");
  EXPECT_EQ(run.record()->SetArticleValue("", "x", {}), E_INVALIDARG);
}

// Each element reaches its own field, by its exact name only: names that
// differ in letter case, by a character more or less, or that share a
// length with a known name reach none.
TEST(ArticleRecord, EachElementNameReachesItsOwnFieldOnly) {
  const std::vector<std::pair<std::string, std::function<std::string(ArticleRecord&)>>> fields = {
      {"SUPPLIER_AID", [](ArticleRecord& r) { return r.partNumber.str(); }},
      {"DESCRIPTION_SHORT", [](ArticleRecord& r) { return r.description.str(); }},
      {"MANUFACTURER_AID", [](ArticleRecord& r) { return r.manufacturerPartNumber.str(); }},
      {"ORDER_UNIT", [](ArticleRecord& r) { return r.orderUnit.str(); }},
      {"MANUFACTURER_NAME", [](ArticleRecord& r) { return r.manufacturerName.str(); }},
      {"USER_DEFINED_EXTENSIONS", [](ArticleRecord& r) { return r.userDefinedExtension.str(); }},
      {"DELIVERY_TIME", [](ArticleRecord& r) { return std::to_string(r.deliveryTime); }},
      {"PRICE_QUANTITY", [](ArticleRecord& r) { return std::to_string(r.priceQuantity); }},
      {"QUANTITY_MIN", [](ArticleRecord& r) { return std::to_string(static_cast<int>(r.quantityMin)); }},
      {"QUANTITY_INTERVAL", [](ArticleRecord& r) { return std::to_string(static_cast<int>(r.quantityInterval)); }},
  };
  auto snapshot = [&](ArticleRecord& r) {
    std::vector<std::string> values;
    for (const auto& [name, read] : fields) values.push_back(read(r));
    return values;
  };
  for (std::size_t i = 0; i < fields.size(); ++i) {
    ArticleTestRun run(TestBackend::Sqlite);
    Start(run, "ARTICLE");
    const std::string& name = fields[i].first;
    Start(run, name);
    Text(run, "7");
    End(run, name);
    std::vector<std::string> values = snapshot(*run.record());
    for (std::size_t k = 0; k < fields.size(); ++k) {
      const bool numeric = k >= 6;
      EXPECT_EQ(values[k], k == i ? "7" : (numeric ? "0" : "")) << name << " reached " << fields[k].first;
    }
  }
  // Near misses of every kind reach no field.
  const char* misses[] = {"supplier_aid", "SUPPLIER_AID ", "SUPPLIER_AI", "SUPPLIER_AIDX", "SUPPLIER_AIX",
                          "DESCRIPTION_SHORX", "MANUFACTURER_NAMF", "ARTICLE_REFERENCF", "QUANTITY_MAX",
                          "PRICE_AMOUNTS", "REFERENCE_FEATURE_GROUP_IDX", "REFERENCE_FEATURE_GROUP_NAMEX",
                          "USER_DEFINED_EXTENSION", "A", "DATETIMES"};
  ArticleTestRun run(TestBackend::Sqlite);
  Start(run, "ARTICLE");
  const std::vector<std::string> empty = snapshot(*run.record());
  for (const char* miss : misses) {
    Start(run, miss);
    Text(run, "7");
    End(run, miss);
    EXPECT_EQ(snapshot(*run.record()), empty) << miss;
  }
}

}  // namespace
}  // namespace zorvan::articles
