// Delete-mode articles of a T_UPDATE_PRODUCTS document applied by the real
// `zorvan` to a loaded catalog on each backend: what the record checker lets
// go is deleted with its prices, feature values, placements and its own
// references; what it holds is disabled, and counted so.
#include "Update_TestSupport.h"

namespace zorvan::articles {
namespace {

using namespace sequence;

class DeleteSequence : public CatalogSequence {};

std::string DeleteArticle(const std::string& aid, const std::string& manufacturerAid = "") {
  std::string text = "    <ARTICLE mode=\"delete\">\n      <SUPPLIER_AID>" + aid + "</SUPPLIER_AID>\n";
  if (!manufacturerAid.empty())
    text += "      <ARTICLE_DETAILS><MANUFACTURER_AID>" + manufacturerAid + "</MANUFACTURER_AID></ARTICLE_DETAILS>\n";
  return text + "    </ARTICLE>\n";
}

// A line of the dump with DISABLED=0 turned into DISABLED=1.
std::string Disabled(std::string line) {
  const auto at = line.rfind("|DISABLED=0");
  EXPECT_NE(at, std::string::npos) << line;
  if (at != std::string::npos) line.replace(at, 11, "|DISABLED=1");
  return line;
}

TEST_P(DeleteSequence, DeletesWhatTheCheckerLetsGoWithItsOwnReferencesAndDisablesTheRest) {
  LoadBaseCatalog();
  const std::string before = Dump();
  const testsupport::RunResult run =
      Committed(Document("T_UPDATE_PRODUCTS",
                         DeleteArticle("NOWHERE-1", "M-N") + DeleteArticle("NOWHERE-2") +
                             // Nobody refers to it and it refers to nobody: gone.
                             DeleteArticle("D-1") + DeleteArticle("D-1") +
                             // P-1 refers to it: the checker holds it.
                             DeleteArticle("P-2") +
                             // Nobody refers to it; its own references to V-1 and P-1 go with it.
                             DeleteArticle("P-3", "MOTOR-3")),
                "delete.xml");
  const std::string after = Dump();

  std::vector<std::string> expected;
  for (const char* table : {"CATALOGPRODUCTPRICE", "PRODUCTPROPVALUE", "PRODUCTSBYCATEGORY"}) {
    for (const auto& line : TableLines(before, table, "PRODUCTID=" + ProductKey("D-1"))) expected.push_back("- " + line);
    for (const auto& line : TableLines(before, table, "PRODUCTID=" + ProductKey("P-3"))) expected.push_back("- " + line);
  }
  for (const auto& line : TableLines(before, "ALTERNATIVEPRODUCTS", "ORIGINALPRODUCT=" + ProductKey("P-3")))
    expected.push_back("- " + line);
  const std::string p2 = TableLines(before, "PRODUCT", "|PARTNUMBER=P-2|").at(0);
  for (const auto& line : TableLines(before, "PRODUCT", "|PARTNUMBER=D-1|")) expected.push_back("- " + line);
  for (const auto& line : TableLines(before, "PRODUCT", "|PARTNUMBER=P-3|")) expected.push_back("- " + line);
  expected.push_back("- " + p2);
  expected.push_back("+ " + Disabled(p2));
  std::vector<std::string> actual = Difference(before, after);
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  EXPECT_EQ(Joined(actual), Joined(expected));
  ASSERT_EQ(expected.size(), 12u);

  // Everything of P-2 stays, among it the reference that holds it.
  EXPECT_EQ(TableLines(after, "ALTERNATIVEPRODUCTS").size(), 3u) << after;
  EXPECT_TRUE(LogHas(run, "[ERROR] : Product M-N is not able to delete. It is not found.")) << run.log;
  // Without a manufacturer article number the message names the supplier's.
  EXPECT_TRUE(LogHas(run, "[ERROR] : Product NOWHERE-2 is not able to delete. It is not found.")) << run.log;
  // The second delete of D-1 finds nothing.
  EXPECT_TRUE(LogHas(run, "[ERROR] : Product D-1 is not able to delete. It is not found.")) << run.log;
  EXPECT_FALSE(LogHas(run, "is not able to delete. It may be in use.")) << run.log;
  EXPECT_FALSE(LogHas(run, "Product P-2 is not able to delete")) << run.log;
  // The summary counts the disabled product apart from the deleted ones.
  EXPECT_TRUE(LogHas(run, "Run summary: articles inserted 0, updated 0, deleted 2, skipped 3;")) << run.out;
  EXPECT_TRUE(LogHas(run, "Run summary: articles disabled instead of deleted 1 (still in use).")) << run.out;
}

TEST_P(DeleteSequence, ADeleteInANewCatalogChangesNothing) {
  // The base catalog holds a delete of P-3 after P-3 itself.
  const testsupport::RunResult run = LoadBaseCatalog();
  EXPECT_EQ(TableLines(Dump(), "PRODUCT", "|PARTNUMBER=P-3|").size(), 1u);
  EXPECT_TRUE(LogHas(run, "Skipping the delete of product Pump motor, gone.")) << run.log;
}

TEST_P(DeleteSequence, ADeletedProductCanBeLoadedAgainLater) {
  LoadBaseCatalog();
  Committed(Document("T_UPDATE_PRODUCTS", DeleteArticle("D-1")), "delete.xml");
  EXPECT_TRUE(TableLines(Dump(), "PRODUCT", "|PARTNUMBER=D-1|").empty());
  // A new article of the same number is not refused as present any more.
  const testsupport::RunResult run = Committed(
      Document("T_UPDATE_PRODUCTS",
               "    <ARTICLE mode=\"new\"><SUPPLIER_AID>D-1</SUPPLIER_AID>"
               "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>PK</ORDER_UNIT></ARTICLE_ORDER_DETAILS></ARTICLE>\n"
               "    <ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>D-1</ART_ID><CATALOG_GROUP_ID>PUMPS</CATALOG_GROUP_ID>"
               "</ARTICLE_TO_CATALOGGROUP_MAP>\n"),
      "again.xml");
  EXPECT_FALSE(LogHas(run, "already exist")) << run.log;
  const std::string dump = Dump();
  EXPECT_EQ(TableLines(dump, "PRODUCT", "|PARTNUMBER=D-1|").size(), 1u) << dump;
  EXPECT_EQ(TableLines(dump, "PRODUCTSBYCATEGORY", ProductKey("D-1")).size(), 1u) << dump;
}

INSTANTIATE_TEST_SUITE_P(Backends, DeleteSequence, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
