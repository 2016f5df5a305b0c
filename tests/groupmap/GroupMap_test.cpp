// The article-to-catalog-group map: placements of the products in the
// catalog's nodes, on a real database of each backend.
#include <gtest/gtest.h>

#include "articles/ArticleTestRun.h"

namespace zorvan::groupmap {
namespace {

using articles::testing::ArticleTestRun;
using articles::testing::HeaderSetup;
using testsupport::BackendTest;

// The attributes come in with the whole start tag, so a test can give any mode or none. Without an
// order the element is left out, which is not the same input as an order of 0. The ids are
// inserted as they are; an apostrophe needs no escape in XML text.
std::string Map(const std::string& aid, const std::string& group, const std::string& startTag = "<ARTICLE_TO_CATALOGGROUP_MAP>",
                const std::string& order = "") {
  return startTag + "\n  <ART_ID>" + aid + "</ART_ID>\n  <CATALOG_GROUP_ID>" + group + "</CATALOG_GROUP_ID>" +
         (order.empty() ? "" : "<ARTICLE_TO_CATALOGGROUP_MAP_ORDER>" + order + "</ARTICLE_TO_CATALOGGROUP_MAP_ORDER>") +
         "\n</ARTICLE_TO_CATALOGGROUP_MAP>\n";
}

class GroupMapTest : public BackendTest {
 protected:
  // Products and O'Neil, and the nodes G1, G2 and G'3 of the catalog.
  void Load(ArticleTestRun& run) {
    // A placement joins a product and a node that are both in the database, so a test has to call
    // Load before it feeds a map.
    run.AddNode("G1");
    run.AddNode("G2");
    run.AddNode("G'3");
    run.Feed("<T_NEW_CATALOG><ARTICLE><SUPPLIER_AID>A-1</SUPPLIER_AID></ARTICLE><ARTICLE><SUPPLIER_AID>A-2</SUPPLIER_AID>"
             "</ARTICLE><ARTICLE><SUPPLIER_AID>O'Neil</SUPPLIER_AID></ARTICLE></T_NEW_CATALOG>");
  }
  // Each row becomes one text with bars, such as "A-1|G2|5". Product and node are joined in to
  // show the ids of the document instead of database keys, and the fixed order lets the tests
  // compare the whole list.
  static std::vector<std::string> Placements(ArticleTestRun& run) {
    return run.Rows(
        "SELECT P.PARTNUMBER,N.GROUPID,M.SEQUENCE FROM PRODUCTSBYCATEGORY M JOIN PRODUCT P ON P.PRODUCTID=M.PRODUCTID "
        "JOIN CATALOGNODE N ON N.CATEGORYID=M.CATEGORYID ORDER BY P.PARTNUMBER,N.GROUPID");
  }
};

TEST_P(GroupMapTest, PlacesRemovesAndKeepsByMode) {
  ArticleTestRun run(GetParam());
  Load(run);
  // One feed with six maps, of which four write a row: the repeated A-1 in G1 and the update add
  // nothing. A missing order and an order of 0 both give SEQUENCE 1, while 5 is kept.
  run.Feed("<T>" + Map("A-1", "G1") +                                                   // no attributes: placed
           Map("A-1", "G2", "<ARTICLE_TO_CATALOGGROUP_MAP mode=\"NEW\">", "5") +          // NEW
           Map("A-2", "G1", "<ARTICLE_TO_CATALOGGROUP_MAP mode=\"new\">", "0") +          // order 0: SEQUENCE 1
           Map("A-1", "G1") +                                                             // twice: one row
           Map("O'Neil", "G'3") +                                                         // quotes in both ids
           Map("A-2", "G2", "<ARTICLE_TO_CATALOGGROUP_MAP mode=\"update\">") +            // update writes nothing
           "</T>");
  EXPECT_EQ(Placements(run), (std::vector<std::string>{"A-1|G1|1", "A-1|G2|5", "A-2|G1|1", "O'Neil|G'3|1"}));
  // The counter follows the rows written and not the maps read, so the repeated one is not
  // counted.
  EXPECT_EQ(run.values().counters.placementsWritten, 4);

  run.Feed("<T>" + Map("A-1", "G2", "<ARTICLE_TO_CATALOGGROUP_MAP mode=\"delete\">") +
           // An unknown mode keeps the mode before: delete.
           Map("A-2", "G1", "<ARTICLE_TO_CATALOGGROUP_MAP mode=\"remove\">") + "</T>");
  // A-2 is gone from G1 although "remove" is no known mode. Had it fallen back to placing, the row
  // would still be there.
  EXPECT_EQ(Placements(run), (std::vector<std::string>{"A-1|G1|1", "O'Neil|G'3|1"}));
}

TEST_P(GroupMapTest, TakesTheModeAlsoWithoutWhiteSpaceBetweenTags) {
  ArticleTestRun run(GetParam());
  Load(run);
  // Written out by hand because Map puts line breaks behind the start tag and between the
  // elements. Here no text comes between the start tag and ART_ID, so the mode has to be taken
  // from the tag itself.
  run.Feed("<T><ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>A-1</ART_ID><CATALOG_GROUP_ID>G1</CATALOG_GROUP_ID>"
           "</ARTICLE_TO_CATALOGGROUP_MAP><ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>A-2</ART_ID><CATALOG_GROUP_ID>G1"
           "</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP></T>");
  run.Feed("<T><ARTICLE_TO_CATALOGGROUP_MAP mode=\"delete\"><ART_ID>A-1</ART_ID><CATALOG_GROUP_ID>G1"
           "</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP></T>");
  // A-1 was placed by the first feed and removed by the second; A-2 shows that the delete takes
  // only the pair it names.
  EXPECT_EQ(Placements(run), (std::vector<std::string>{"A-2|G1|1"}));
}

TEST_P(GroupMapTest, LogsAnUnknownArticleOrGroupAndWritesNothing) {
  ArticleTestRun run(GetParam());
  Load(run);
  // The good map stands last, to show that the two refused ones do not stop those behind them.
  run.Feed("<T>" + Map("NOPE", "G1") + Map("A-1", "NO-GROUP") + Map("A-2", "G2") + "</T>");
  EXPECT_EQ(Placements(run), (std::vector<std::string>{"A-2|G2|1"}));
  // The message names the product by its database key, which the test cannot know beforehand.
  const auto productId = db::LookupNumber("SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER='A-1'", &run.connection());
  const std::string log = run.LogText();
  // With an unknown article there is no product id to report, so the part number is logged. With
  // an unknown group the product has already been found, and its id is logged instead.
  EXPECT_NE(log.find("Inserting ProductsByCategory failed for partnumber NOPE. ProductID not found."), std::string::npos)
      << log;
  EXPECT_NE(log.find("Inserting ProductsByCategory failed for product ID " + std::to_string(productId) +
                     " and group ID NO-GROUP. Group ID not available."),
            std::string::npos)
      << log;
}

TEST_P(GroupMapTest, FindsProductsOnlyOfThisSupplierAndVersion) {
  // The products are changed behind the writers' back, which the run's record
  // of its own products cannot see: the database answers every look-up.
  HeaderSetup plain;
  // Switched off so that products are not answered from the run's own record, which would still
  // find the two changed below.
  plain.optimize = false;
  ArticleTestRun run(GetParam(), plain);
  Load(run);
  // Each update breaks one condition of the look-up: the version for A-1, the partner for A-2. In
  // SQL a comparison with NULL is never true, so A-2 matches no supplier. O'Neil is left alone and
  // shows that the look-up still works.
  run.connection().Execute("UPDATE PRODUCT SET VERSION='9.9' WHERE PARTNUMBER='A-1'");
  run.connection().Execute("UPDATE PRODUCT SET BUSINESSPARTNERID=NULL WHERE PARTNUMBER='A-2'");
  run.Feed("<T>" + Map("A-1", "G1") + Map("A-2", "G1") + Map("O'Neil", "G1") + "</T>");
  EXPECT_EQ(Placements(run), (std::vector<std::string>{"O'Neil|G1|1"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, GroupMapTest, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::groupmap
