// How an ARTICLE_FEATURES block finds its property group, loaded by the real
// `zorvan` into each backend: by REFERENCE_FEATURE_GROUP_NAME first, then by
// REFERENCE_FEATURE_GROUP_ID (the feature system's group id); every FVALUE of
// a feature is a row of its own; and every value the product does not get is
// named in the log with its article.
#include "Update_TestSupport.h"

namespace zorvan::articles {
namespace {

using namespace sequence;

// Adds nothing to CatalogSequence; the type of its own gives these tests their own suite name,
// which TEST_P and the instantiation at the end both refer to.
class FeatureRefs : public CatalogSequence {};

// The two groups share no property name, so a loaded value shows which group its block was given:
// Colour, Material and Weight can only come from Pump data, Shade only from Valve data. Weight is
// a free entry, so its value is expected as a product's value but not among the listed ones in
// PROPERTYENUM.
const char* const kFeatureSystem = R"(    <FEATURE_SYSTEM>
      <FEATURE_GROUP>
        <FEATURE_GROUP_ID>FG-PUMP</FEATURE_GROUP_ID>
        <FEATURE_GROUP_NAME>Pump data</FEATURE_GROUP_NAME>
        <FEATURE_TEMPLATE><FT_NAME>Colour</FT_NAME><FT_ORDER>1</FT_ORDER></FEATURE_TEMPLATE>
        <FEATURE_TEMPLATE><FT_NAME>Material</FT_NAME><FT_ORDER>2</FT_ORDER></FEATURE_TEMPLATE>
        <FEATURE_TEMPLATE type="free_entry"><FT_NAME>Weight</FT_NAME><FT_ORDER>3</FT_ORDER></FEATURE_TEMPLATE>
      </FEATURE_GROUP>
      <FEATURE_GROUP>
        <FEATURE_GROUP_ID>FG-VALVE</FEATURE_GROUP_ID>
        <FEATURE_GROUP_NAME>Valve data</FEATURE_GROUP_NAME>
        <FEATURE_TEMPLATE><FT_NAME>Shade</FT_NAME><FT_ORDER>1</FT_ORDER></FEATURE_TEMPLATE>
      </FEATURE_GROUP>
    </FEATURE_SYSTEM>
)";

// The blocks are pasted in as XML without escaping, so a caller passes finished markup from Block;
// two blocks are given by joining two results, as for MULTI.
std::string Article(const std::string& aid, const std::string& blocks) {
  return "    <ARTICLE mode=\"new\"><SUPPLIER_AID>" + aid + "</SUPPLIER_AID>" + blocks +
         "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>PK</ORDER_UNIT></ARTICLE_ORDER_DETAILS></ARTICLE>\n";
}

// A block: its group reference elements, then its features.
std::string Block(const std::string& name, const std::string& id, const std::string& features) {
  // An empty name or id leaves its element out altogether instead of writing an empty one. With
  // both empty the block has features but no reference, which is the NO-REFERENCE case.
  std::string block = "<ARTICLE_FEATURES>";
  if (!name.empty()) block += "<REFERENCE_FEATURE_GROUP_NAME>" + name + "</REFERENCE_FEATURE_GROUP_NAME>";
  if (!id.empty()) block += "<REFERENCE_FEATURE_GROUP_ID>" + id + "</REFERENCE_FEATURE_GROUP_ID>";
  return block + features + "</ARTICLE_FEATURES>";
}

// Each value becomes an FVALUE of the same FEATURE, so Material with zinc and brass is one feature
// with two values. Two calls with the same name give two FEATURE elements instead, which is how
// MULTI repeats Colour.
std::string Feature(const std::string& name, const std::vector<std::string>& values) {
  std::string feature = "<FEATURE><FNAME>" + name + "</FNAME>";
  for (const std::string& value : values) feature += "<FVALUE>" + value + "</FVALUE>";
  return feature + "</FEATURE>";
}

// Works on its own copy. Both sides of a comparison go through it, so the order of rows in the
// dump does not matter, while a missing, extra or doubled row still makes the texts differ.
std::string Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return Joined(lines);
}

// Has to equal a whole line of the dump, because the tests compare complete lines. Properties
// stand there by name and not by number: the red of P-3 ends in "|PROPERTYID=[Colour]|VALUE=red".
std::string ValueLine(const std::string& aid, const std::string& property, const std::string& value) {
  return "PRODUCTPROPVALUE|PRODUCTID=" + ProductKey(aid) + "|PROPERTYID=[" + property + "]|VALUE=" + value;
}

// The group is written as its id and name with a comma between, such as "FG-PUMP,Pump data", and
// is set behind the key of the supplier Holt Supply. The bars at both ends make a search match the
// whole column and not the start of a longer one. An empty group stands for a product without one.
std::string GroupColumn(const std::string& group) {
  if (group.empty()) return "|PROPERTYGROUPID=NULL|";
  return "|PROPERTYGROUPID=[[Holt Supply,987654321]," + group + "]|";
}

// The order of the articles is part of the expectation: Colour gets red from BY-NAME as 1, blue
// from NAME-FIRST as 2 and green from MULTI as 3, so moving an article changes the numbers in
// PROPERTYENUM. Of the 16 values written here 8 are loaded and 8 are lost.
const std::string kNewCatalog = kFeatureSystem +
    Article("BY-NAME", Block("Pump data", "", Feature("Colour", {"red"}))) +
    Article("BY-ID", Block("", "FG-VALVE", Feature("Shade", {"grey"}))) +
    // Both given: the name decides (Shade is no property of Pump data).
    Article("NAME-FIRST", Block("Pump data", "FG-VALVE", Feature("Colour", {"blue"}) + Feature("Shade", {"dark"}))) +
    // A name no group has, and an id one has.
    Article("ID-AFTER-NAME", Block("Valves (old)", "FG-VALVE", Feature("Shade", {"white"}) + Feature("Size", {"5"}))) +
    Article("NEITHER", Block("No such group", "FG-NONE", Feature("Colour", {"x"}))) +
    Article("NO-REFERENCE", Block("", "", Feature("Colour", {"y"}) + Feature("Shade", {"z"}))) +
    Article("MULTI", Block("", "FG-PUMP",
                           Feature("Material", {"zinc", "brass"}) + Feature("Colour", {"green"}) +
                               Feature("Weight", {"5 kg"}) + Feature("Colour", {"black"}) +
                               Feature("Unknown", {"u"})) +
                         Block("Valve data", "", Feature("Shade", {"red"})));

TEST_P(FeatureRefs, ABlockFindsItsGroupByNameThenByIdAndKeepsEveryValue) {
  const testsupport::RunResult run = Committed(Document("T_NEW_CATALOG", kNewCatalog), "features.xml");
  const std::string dump = Dump();
  // The whole table is compared, so a value that should have been dropped, such as dark or black,
  // would show up as an extra line.
  EXPECT_EQ(Sorted(TableLines(dump, "PRODUCTPROPVALUE")),
            Sorted({ValueLine("BY-NAME", "Colour", "red"), ValueLine("BY-ID", "Shade", "grey"),
                    ValueLine("NAME-FIRST", "Colour", "blue"), ValueLine("ID-AFTER-NAME", "Shade", "white"),
                    ValueLine("MULTI", "Material", "zinc"), ValueLine("MULTI", "Material", "brass"),
                    ValueLine("MULTI", "Colour", "green"), ValueLine("MULTI", "Weight", "5 kg")}));
  // Listed values are numbered in the order they are written: the features
  // by name, a feature's values in document order (zinc before brass).
  EXPECT_EQ(Joined(TableLines(dump, "PROPERTYENUM")),
            "PROPERTYENUM|PROPERTYID=[Colour]|SEQUENCEID=1|VALUE=red\n"
            "PROPERTYENUM|PROPERTYID=[Colour]|SEQUENCEID=2|VALUE=blue\n"
            "PROPERTYENUM|PROPERTYID=[Colour]|SEQUENCEID=3|VALUE=green\n"
            "PROPERTYENUM|PROPERTYID=[Material]|SEQUENCEID=1|VALUE=zinc\n"
            "PROPERTYENUM|PROPERTYID=[Material]|SEQUENCEID=2|VALUE=brass\n"
            "PROPERTYENUM|PROPERTYID=[Shade]|SEQUENCEID=1|VALUE=grey\n"
            "PROPERTYENUM|PROPERTYID=[Shade]|SEQUENCEID=2|VALUE=white\n");
  // An empty group means the product itself is loaded but attached to no group. MULTI has blocks
  // for two groups and is attached to that of its first.
  const std::pair<const char*, const char*> groups[] = {
      {"BY-NAME", "FG-PUMP,Pump data"},     {"BY-ID", "FG-VALVE,Valve data"}, {"NAME-FIRST", "FG-PUMP,Pump data"},
      {"ID-AFTER-NAME", "FG-VALVE,Valve data"}, {"NEITHER", ""},            {"NO-REFERENCE", ""},
      {"MULTI", "FG-PUMP,Pump data"},
  };
  for (const auto& [aid, group] : groups) {
    const std::vector<std::string> product = TableLines(dump, "PRODUCT", "|PARTNUMBER=" + std::string(aid) + "|");
    // Stops the test here if the article is missing, since product[0] below would then read past
    // the end of an empty vector.
    ASSERT_EQ(product.size(), 1u) << aid;
    EXPECT_NE(product[0].find(GroupColumn(group)), std::string::npos) << aid << "\n" << product[0];
  }
  // Every value the document gives and the database does not get.
  const char* const warnings[] = {
      "[WARNING] : Article NEITHER: the supplier has no property group named 'No such group' "
      "(REFERENCE_FEATURE_GROUP_NAME) or with the id 'FG-NONE' (REFERENCE_FEATURE_GROUP_ID) for its "
      "ARTICLE_FEATURES block; its 1 feature values were not loaded.",
      "[WARNING] : Article NO-REFERENCE: its ARTICLE_FEATURES block names no feature group (neither "
      "REFERENCE_FEATURE_GROUP_NAME nor REFERENCE_FEATURE_GROUP_ID); its 2 feature values were not loaded.",
      "[WARNING] : Article NAME-FIRST: the value 'dark' of feature 'Shade' was not loaded: the property group "
      "'Pump data' has no property of that name.",
      "[WARNING] : Article MULTI: the value 'u' of feature 'Unknown' was not loaded: the property group 'FG-PUMP' "
      "has no property of that name.",
      // The group named by the reference that found it.
      "[WARNING] : Article ID-AFTER-NAME: the value '5' of feature 'Size' was not loaded: the property group "
      "'FG-VALVE' has no property of that name.",
      "[WARNING] : Article MULTI: the value 'black' of feature 'Colour' was not loaded: an earlier FEATURE of the "
      "block has the same FNAME, and its values are kept.",
      "[WARNING] : Article MULTI: the ARTICLE_FEATURES block for the feature group 'Valve data' was not loaded (1 "
      "values): a product takes the feature values of its first block only.",
  };
  // These seven messages account for all eight lost values, as the one for NO-REFERENCE covers
  // two.
  for (const char* warning : warnings) EXPECT_TRUE(LogHas(run, warning)) << warning << "\n" << run.log;
  // The warnings above start with the article's number and a colon, so this text finds one about a
  // fully loaded article whatever its reason.
  for (const char* loaded : {"Article BY-NAME:", "Article BY-ID:"})
    EXPECT_FALSE(LogHas(run, loaded)) << loaded << "\n" << run.log;
}

// Covers three updates of loaded products: P-2 with a name and an id no group has, P-3 with an id
// that is found, and D-1 with no reference at all.
TEST_P(FeatureRefs, AnUpdateWhoseGroupIsNotFoundSaysTheEarlierValuesAreGone) {
  LoadBaseCatalog();
  const std::string before = Dump();
  // Without values beforehand, the check that P-2 has none after the update would pass even if
  // nothing had been removed.
  ASSERT_EQ(TableLines(before, "PRODUCTPROPVALUE", ProductKey("P-2")).size(), 2u) << before;
  const std::string updates =
      "    <ARTICLE mode=\"update\"><SUPPLIER_AID>P-2</SUPPLIER_AID>"
      "<ARTICLE_DETAILS><DESCRIPTION_SHORT>Pump housing</DESCRIPTION_SHORT></ARTICLE_DETAILS>" +
      Block("Gone group", "FG-GONE", Feature("Colour", {"red"})) +
      "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT></ARTICLE_ORDER_DETAILS></ARTICLE>\n"
      "    <ARTICLE mode=\"update\"><SUPPLIER_AID>P-3</SUPPLIER_AID>"
      "<ARTICLE_DETAILS><DESCRIPTION_SHORT>Pump motor</DESCRIPTION_SHORT></ARTICLE_DETAILS>" +
      Block("", "FG-PUMP", Feature("Colour", {"yellow", "red"})) +
      "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT></ARTICLE_ORDER_DETAILS></ARTICLE>\n"
      "    <ARTICLE mode=\"update\"><SUPPLIER_AID>D-1</SUPPLIER_AID>"
      "<ARTICLE_DETAILS><DESCRIPTION_SHORT>Spare gasket</DESCRIPTION_SHORT></ARTICLE_DETAILS>" +
      Block("", "", Feature("Weight", {"12 g"})) +
      "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>PK</ORDER_UNIT></ARTICLE_ORDER_DETAILS></ARTICLE>\n";
  const testsupport::RunResult run = Committed(Document("T_UPDATE_PRODUCTS", updates), "update.xml");
  const std::string after = Dump();
  // P-2 keeps no feature value (and its property group, as before); P-3's
  // block names its group by id and gets both values.
  ASSERT_EQ(TableLines(before, "PRODUCTPROPVALUE", ProductKey("D-1")).size(), 1u) << before;
  EXPECT_TRUE(TableLines(after, "PRODUCTPROPVALUE", ProductKey("P-2")).empty()) << after;
  EXPECT_TRUE(TableLines(after, "PRODUCTPROPVALUE", ProductKey("D-1")).empty()) << after;
  // The reference that finds nothing does not clear the column: P-2 loses its values but stays
  // attached to the group it had.
  EXPECT_NE(TableLines(after, "PRODUCT", "|PARTNUMBER=P-2|").at(0).find(GroupColumn("FG-PUMP,Pump data")),
            std::string::npos);
  // Any earlier value of P-3 left beside the new ones would be a further line here, so this also
  // checks that the update replaces the values and does not add to them.
  EXPECT_EQ(Sorted(TableLines(after, "PRODUCTPROPVALUE", ProductKey("P-3"))),
            Sorted({ValueLine("P-3", "Colour", "yellow"), ValueLine("P-3", "Colour", "red")}));
  // Same message as for NEITHER in a new catalog, except for its ending: only here did the product
  // have earlier values to lose.
  EXPECT_TRUE(LogHas(run,
                     "[WARNING] : Article P-2: the supplier has no property group named 'Gone group' "
                     "(REFERENCE_FEATURE_GROUP_NAME) or with the id 'FG-GONE' (REFERENCE_FEATURE_GROUP_ID) for its "
                     "ARTICLE_FEATURES block; its 1 feature values were not loaded, and the product keeps none of its "
                     "earlier feature values (the update removed them)."))
      << run.log;
  EXPECT_TRUE(LogHas(run,
                     "[WARNING] : Article D-1: its ARTICLE_FEATURES block names no feature group (neither "
                     "REFERENCE_FEATURE_GROUP_NAME nor REFERENCE_FEATURE_GROUP_ID); its 1 feature values were not "
                     "loaded, and the product keeps none of its earlier feature values (the update removed them)."))
      << run.log;
  EXPECT_FALSE(LogHas(run, "Article P-3:")) << run.log;
}

TEST_P(FeatureRefs, TheSampleCatalogLoadsItsFeatureValues) {
  // The sample comes from a supplier other than the one GroupColumn writes, so that supplier is
  // registered before the load.
  server_->AddPartner("Kontorwaren Beispiel GmbH", "314159265");
  const std::string sample = std::string(ZORVAN_SOURCE_DIR) + "/examples/sample-catalog.xml";
  // The sample is a complete document and is passed as read, without the frame that Document puts
  // around the other tests' articles.
  const testsupport::RunResult run = Committed(ReadFile(sample), "sample-catalog.xml");
  const std::string dump = Dump();
  // Its blocks name their groups by REFERENCE_FEATURE_GROUP_ID alone.
  EXPECT_EQ(TableLines(dump, "PRODUCTPROPVALUE").size(), 26u) << dump;
  // No product may be left without a property group. The count of values alone would not tell
  // which product went without.
  EXPECT_TRUE(TableLines(dump, "PRODUCT", GroupColumn("")).empty()) << dump;
  // The first text occurs in the warnings about a whole block, the second in those about a single
  // value, so together they cover both ways of losing values seen in the tests above.
  for (const char* lost : {"ARTICLE_FEATURES block", "of feature"}) EXPECT_FALSE(LogHas(run, lost)) << run.log;
}

// Runs each test of the suite once per backend, with the backend's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, FeatureRefs, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
