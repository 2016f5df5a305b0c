// Article references on a real database of each backend, read with the real
// libxml2 parser: when a reference is written at once, when it waits for the
// end of the document, and which one of an article waits.
#include <gtest/gtest.h>

#include "articles/ArticleTestRun.h"

namespace zorvan::articles {
namespace {

using testing::ArticleTestRun;
using testsupport::BackendTest;

std::string Article(const std::string& aid, const std::string& references = "") {
  return "<ARTICLE mode=\"new\"><SUPPLIER_AID>" + aid + "</SUPPLIER_AID>" + references + "</ARTICLE>";
}
std::string Reference(const std::string& to, const std::string& catalogId = "", const std::string& version = "") {
  std::string text = "<ARTICLE_REFERENCE type=\"similar\"><ART_ID_TO>" + to + "</ART_ID_TO>";
  if (!catalogId.empty()) text += "<CATALOG_ID>" + catalogId + "</CATALOG_ID>";
  if (!version.empty()) text += "<CATALOG_VERSION>" + version + "</CATALOG_VERSION>";
  return text + "</ARTICLE_REFERENCE>";
}
std::string Placement(const std::string& aid) {
  return "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>" + aid + "</ART_ID><CATALOG_GROUP_ID>G</CATALOG_GROUP_ID>"
         "</ARTICLE_TO_CATALOGGROUP_MAP>";
}
std::string Doc(const std::string& body) { return "<T_NEW_CATALOG>" + body + "</T_NEW_CATALOG>"; }

class ReferencesTest : public BackendTest {
 protected:
  // The ALTERNATIVEPRODUCTS rows as "from>to" part numbers.
  static std::vector<std::string> Pairs(ArticleTestRun& run) {
    return run.Rows(
        "SELECT O.PARTNUMBER, A.PARTNUMBER FROM ALTERNATIVEPRODUCTS R, PRODUCT O, PRODUCT A "
        "WHERE O.PRODUCTID = R.ORIGINALPRODUCT AND A.PRODUCTID = R.ALTERNATIVEPRODUCT ORDER BY 1, 2");
  }
  // The end of the document, as the dispatcher runs it.
  static void ResolveDeferred(ArticleTestRun& run) {
    auto& deferred = run.values().deferredReferences;
    while (!deferred.empty()) {
      auto entry = deferred.extract(deferred.begin());
      entry.mapped()->Resolve(entry.key(), &run.connection());
    }
  }
};

TEST_P(ReferencesTest, AReferenceToAnArticlePlacedLaterWaitsForTheEndOfTheDocument) {
  ArticleTestRun run(GetParam());
  run.AddNode("G");
  run.Feed(Doc(Article("A-1", Reference("B-1")) + Article("B-1") + Placement("A-1") + Placement("B-1")));
  // Nothing is written while the article is saved: B-1 was not placed yet.
  EXPECT_TRUE(Pairs(run).empty());
  ASSERT_EQ(run.values().deferredReferences.size(), 1u);
  ResolveDeferred(run);
  EXPECT_EQ(Pairs(run), (std::vector<std::string>{"A-1|B-1"}));
}

TEST_P(ReferencesTest, AReferenceToAPlacedArticleIsWrittenAtOnce) {
  ArticleTestRun run(GetParam());
  run.AddNode("G");
  run.Feed(Doc(Article("B-1") + Placement("B-1")));
  run.Feed(Doc(Article("A-1", Reference("B-1"))));
  EXPECT_EQ(Pairs(run), (std::vector<std::string>{"A-1|B-1"}));
  EXPECT_TRUE(run.values().deferredReferences.empty());
}

TEST_P(ReferencesTest, OnlyTheLaterOfTwoWaitingReferencesIsTriedAgain) {
  ArticleTestRun run(GetParam());
  run.AddNode("G");
  run.Feed(Doc(Article("A-1", Reference("B-1") + Reference("C-1")) + Article("B-1") + Article("C-1") +
               Placement("A-1") + Placement("B-1") + Placement("C-1")));
  ResolveDeferred(run);
  EXPECT_EQ(Pairs(run), (std::vector<std::string>{"A-1|C-1"}));
}

TEST_P(ReferencesTest, AReferenceThatResolvesNowhereWritesAndLogsNothing) {
  ArticleTestRun run(GetParam());
  run.AddNode("G");
  // A product of that part number that is not placed does not count either.
  run.Feed(Doc(Article("A-1", Reference("NOWHERE")) + Article("UNPLACED") + Article("B-1", Reference("UNPLACED")) +
               Placement("A-1") + Placement("B-1")));
  ResolveDeferred(run);
  EXPECT_TRUE(Pairs(run).empty());
  const std::string log = run.LogText();
  EXPECT_EQ(log.find("ALTERNATIVEPRODUCT"), std::string::npos) << log;
  EXPECT_EQ(log.find("GetalternativeProductIDfromDB"), std::string::npos) << log;
}

TEST_P(ReferencesTest, ACatalogIdIsLookedUpWithItsVersionAndAnUnknownOneIsNotKept) {
  ArticleTestRun run(GetParam());
  run.AddNode("G");
  run.Feed(Doc(Article("B-1") + Article("O'Neil") + Placement("B-1") + Placement("O'Neil")));
  run.Feed(Doc(Article("A-1", Reference("B-1", "CAT-1", "1.0")) +  // the catalog's id, through CATALOG
               Article("A-2", Reference("O'Neil", "CAT-1", "1.0")) +
               Article("A-3", Reference("B-1", "CAT-1", "9.9")) +  // no catalog of that version
               Article("A-4", Reference("B-1", "OTHER", "1.0"))));
  EXPECT_EQ(Pairs(run), (std::vector<std::string>{"A-1|B-1", "A-2|O'Neil"}));
  EXPECT_TRUE(run.values().deferredReferences.empty());
}

TEST_P(ReferencesTest, AReferenceNamingTheCurrentCatalogByNameUsesItWithoutTheCatalogTable) {
  ArticleTestRun run(GetParam());
  run.AddNode("G");
  run.header().SetValue("CATALOG_NAME", "Shop", bmecat::AttributeTable());
  run.Feed(Doc(Article("B-1") + Placement("B-1")));
  // No CATALOG row has the id "Shop": only the name can find the catalog.
  run.Feed(Doc(Article("A-1", Reference("B-1", "Shop", "7.7"))));
  EXPECT_EQ(Pairs(run), (std::vector<std::string>{"A-1|B-1"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ReferencesTest, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
