// Feature values of a new catalog, loaded by the real `zorvan` into each
// backend: the first ARTICLE_FEATURES block only, in the order of the
// feature names, listed values recorded once across all properties.
#include "Update_TestSupport.h"

namespace zorvan::articles {
namespace {

using namespace sequence;

class FeaturesSequence : public CatalogSequence {};

std::string Property(const std::string& name) { return "PROPERTYID=[" + name + "]"; }

TEST_P(FeaturesSequence, TheNewCatalogGivesItsExpectedDump) {
  const testsupport::RunResult run = LoadBaseCatalog();
  // An update and a delete in a new catalog change nothing.
  EXPECT_TRUE(LogHas(run, "[WARNING] : Product update cannot happen in the T_NEW_CATALOG. Skipping the update the "
                          "product Pump housing, changed"))
      << run.log;
  EXPECT_TRUE(LogHas(run, "[WARNING] : Product delete cannot happen in the T_NEW_CATALOG. Skipping the delete of "
                          "product Pump motor, gone."))
      << run.log;
}

TEST_P(FeaturesSequence, AMinifiedTwinGivesTheSameDump) {
  const std::string document = ReadFile(FixturePath("catalog.xml"));
  Committed(testsupport::MinifyXml(document), "minified.xml");
  EXPECT_EQ(Dump(), ReadFile(FixturePath("catalog.dump")));
}

TEST_P(FeaturesSequence, WritesTheFirstBlockOnceByNameFirstValueWinning) {
  LoadBaseCatalog();
  const std::string dump = Dump();
  // P-1: colour, Width, Weight, Colour (red, then green), Unknown; Size only
  // in its second block.
  const std::vector<std::string> values = TableLines(dump, "PRODUCTPROPVALUE", ProductKey("P-1"));
  ASSERT_EQ(values.size(), 4u) << Joined(values);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"Colour", "red"}, {"Weight", "5 kg"}, {"Width", "blue"}, {"colour", "blue"}};
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(TableLines(dump, "PRODUCTPROPVALUE", ProductKey("P-1") + "|" + Property(name) + "|VALUE=" + value).size(),
              1u)
        << name << "\n" << Joined(values);
  }
  EXPECT_TRUE(TableLines(dump, "PRODUCTPROPVALUE", Property("Size")).empty()) << dump;
  // The product is attached to the block's property group; V-2 names a group
  // the supplier does not have and keeps none.
  EXPECT_NE(TableLines(dump, "PRODUCT", "|PARTNUMBER=P-1|").at(0).find(
                "|PROPERTYGROUPID=[[Holt Supply,987654321],FG-PUMP,Pump data]|"),
            std::string::npos)
      << dump;
  EXPECT_NE(TableLines(dump, "PRODUCT", "|PARTNUMBER=V-2|").at(0).find("|PROPERTYGROUPID=NULL|"), std::string::npos)
      << dump;
  EXPECT_TRUE(TableLines(dump, "PRODUCTPROPVALUE", ProductKey("V-2")).empty()) << dump;
}

TEST_P(FeaturesSequence, ListsEachValueOnceInTheOrderItFirstAppears) {
  LoadBaseCatalog();
  const std::string dump = Dump();
  // Colour: red (P-1), green (P-2), red again (P-3) is not listed again.
  // Width takes blue before colour does (W before c); Shade's red and
  // colour's blue are listed already for other properties; Weight is free.
  EXPECT_EQ(Joined(TableLines(dump, "PROPERTYENUM")),
            "PROPERTYENUM|PROPERTYID=[Colour]|SEQUENCEID=1|VALUE=red\n"
            "PROPERTYENUM|PROPERTYID=[Colour]|SEQUENCEID=2|VALUE=green\n"
            "PROPERTYENUM|PROPERTYID=[O'Ring]|SEQUENCEID=1|VALUE=it's round\n"
            "PROPERTYENUM|PROPERTYID=[Width]|SEQUENCEID=1|VALUE=blue\n");
}

INSTANTIATE_TEST_SUITE_P(Backends, FeaturesSequence, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
