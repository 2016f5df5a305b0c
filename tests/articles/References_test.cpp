// Article references on a real database of each backend, read with the real
// libxml2 parser: when a reference is written at once, when it waits for the
// end of the document, that every reference of an article is written once,
// and what is logged for the references that are not stored.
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

TEST_P(ReferencesTest, EveryWaitingReferenceOfAnArticleIsWritten) {
  ArticleTestRun run(GetParam());
  run.AddNode("G");
  run.Feed(Doc(Article("A-1", Reference("B-1") + Reference("C-1") + Reference("D-1")) + Article("B-1") +
               Article("C-1") + Article("D-1") + Placement("A-1") + Placement("B-1") + Placement("C-1") +
               Placement("D-1")));
  EXPECT_EQ(run.values().deferredReferences.size(), 3u);
  ResolveDeferred(run);
  EXPECT_EQ(Pairs(run), (std::vector<std::string>{"A-1|B-1", "A-1|C-1", "A-1|D-1"}));
}

// The same referenced product, named twice in one article, gives one row:
// both found at once, both waiting, or one found at once and one waiting
// (the current catalog by its name and without a CATALOG_ID).
TEST_P(ReferencesTest, TheSameReferenceTwiceGivesOneRow) {
  ArticleTestRun run(GetParam());
  run.AddNode("G");
  run.header().SetValue("CATALOG_NAME", "Shop", bmecat::AttributeTable());
  run.Feed(Doc(Article("B-1") + Placement("B-1")));
  run.Feed(Doc(Article("A-1", Reference("B-1") + Reference("B-1")) +
               Article("A-2", Reference("C-1") + Reference("C-1")) +
               Article("A-3", Reference("B-1") + Reference("C-1") + Reference("B-1", "Shop") +
                                  Reference("C-1", "Shop")) +
               Article("C-1") + Placement("A-1") + Placement("A-2") + Placement("A-3") + Placement("C-1")));
  ResolveDeferred(run);
  EXPECT_EQ(Pairs(run), (std::vector<std::string>{"A-1|B-1", "A-2|C-1", "A-3|B-1", "A-3|C-1"}));
  EXPECT_EQ(run.LogText().find("ALTERNATIVEPRODUCT"), std::string::npos) << run.LogText();
}

TEST_P(ReferencesTest, AReferenceOfAnArticleToItselfIsNotStored) {
  ArticleTestRun run(GetParam());
  run.AddNode("G");
  run.Feed(Doc(Article("S-1") + Placement("S-1")));
  // Waiting for the end of the document, and found at once by an update.
  run.Feed(Doc(Article("S-2", Reference("S-2") + Reference("S-1")) + Placement("S-2")));
  run.values().transactionKind = bmecat::kUpdateProducts;
  run.Feed("<T_UPDATE_PRODUCTS><ARTICLE mode=\"update\"><SUPPLIER_AID>S-1</SUPPLIER_AID>" + Reference("S-1") +
           "</ARTICLE></T_UPDATE_PRODUCTS>");
  ResolveDeferred(run);
  EXPECT_EQ(Pairs(run), (std::vector<std::string>{"S-2|S-1"}));
  const std::string log = run.LogText();
  EXPECT_NE(log.find("[WARNING] : The reference of article S-1 to itself was not stored."), std::string::npos) << log;
  EXPECT_NE(log.find("[WARNING] : The reference of article S-2 to itself was not stored."), std::string::npos) << log;
}

TEST_P(ReferencesTest, AReferenceThatResolvesNowhereIsLoggedWithBothArticles) {
  ArticleTestRun run(GetParam());
  run.AddNode("G");
  // A product of that part number that is not placed does not count either:
  // the line then says that the article is in no group.
  run.Feed(Doc(Article("A-1", Reference("NOWHERE")) + Article("UNPLACED") + Article("B-1", Reference("UNPLACED")) +
               Placement("A-1") + Placement("B-1")));
  ResolveDeferred(run);
  EXPECT_TRUE(Pairs(run).empty());
  const std::string log = run.LogText();
  for (const char* line :
       {"[WARNING] : The reference of article A-1 to article NOWHERE was not stored: no product of that number is in "
        "a group of the catalog at the end of the document.",
        "[WARNING] : Article B-1 refers to article UNPLACED, which is in no catalog group of the catalog: the "
        "reference is not loaded."})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(log.find("GetalternativeProductIDfromDB"), std::string::npos) << log;
  EXPECT_EQ(log.find("The reference of article B-1 to article UNPLACED"), std::string::npos) << log;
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
  // What is not kept is not lost in silence.
  const std::string log = run.LogText();
  EXPECT_NE(log.find("[WARNING] : The reference of article A-3 to article B-1 was not stored: there is no catalog "
                     "'CAT-1' of version '9.9'."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("The reference of article A-4 to article B-1 was not stored: there is no catalog 'OTHER'"),
            std::string::npos)
      << log;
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
