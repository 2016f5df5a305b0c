// In a new catalog the run itself writes every placement into the catalog's
// nodes, so the product look-ups of the references and the group map's check
// for an existing placement are answered from what it wrote: the same
// answers as the database, without asking it; and the database is asked
// wherever the run cannot know. Real databases of each backend, real parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "articles/ArticleReference.h"
#include "articles/ArticleReferences.h"
#include "articles/ArticleTestRun.h"
#include "groupmap/GroupMapRecord.h"

namespace zorvan::groupmap {
namespace {

using articles::testing::ArticleTestRun;
using articles::testing::HeaderSetup;
using testsupport::BackendTest;

std::string Article(const std::string& aid, const std::string& body = "") {
  return "<ARTICLE mode=\"new\"><SUPPLIER_AID>" + aid + "</SUPPLIER_AID>" + body + "</ARTICLE>";
}
std::string Reference(const std::string& to) {
  return "<ARTICLE_REFERENCE type=\"similar\"><ART_ID_TO>" + to + "</ART_ID_TO></ARTICLE_REFERENCE>";
}
std::string Map(const std::string& aid, const std::string& group, const std::string& mode = "") {
  return "<ARTICLE_TO_CATALOGGROUP_MAP" + (mode.empty() ? std::string() : " mode=\"" + mode + "\"") + "><ART_ID>" +
         aid + "</ART_ID><CATALOG_GROUP_ID>" + group + "</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>";
}
std::string NewCatalog(const std::string& body) { return "<T_NEW_CATALOG>" + body + "</T_NEW_CATALOG>"; }

std::uint64_t Statements(ArticleTestRun& run) { return run.connection().Stats().statements; }

// The reference look-up of the run for a part number, in the current catalog.
std::int32_t LookUp(ArticleTestRun& run, const std::string& partNumber, db::Connection& connection) {
  articles::ReferenceScope scope;
  scope.catalogVersion = "1.0";
  scope.catalogDbId = run.catalogDbId();
  scope.businessPartnerId = ArticleTestRun::kPartnerId;
  scope.log = &run.context().log;
  scope.values = &run.values();
  articles::ArticleReference reference;
  reference.SetText("ART_ID_TO", partNumber, run.context().log);
  return articles::GetalternativeProductIDfromDB(scope, reference, run.catalogDbId(), &connection);
}

void ResolveDeferred(ArticleTestRun& run) {
  run.values().deferredReferences.Drain([&](std::int32_t productId, bmecat::DeferredReference& reference) {
    reference.Resolve(productId, &run.connection());
  });
}

class OwnPlacementsTest : public BackendTest {};

// Duplicates, a product in two categories, part numbers that differ only in
// case, an unplaced product, a removed placement and a part number outside
// ASCII: every answer is the database's, and only the certain ones are given
// without asking it.
TEST_P(OwnPlacementsTest, AnswersReferenceLookUpsAsTheDatabaseDoesAndOnlyWhereCertain) {
  ArticleTestRun run(GetParam());
  run.AddNode("G1");
  run.AddNode("G2");
  run.Feed(NewCatalog(Article("A-1") + Article("A-1") + Article("B-1") + Article("C-1") + Article("c-1") +
                      Article("D-1") + Article("E-1") + Article("\xC3\x84-1")));
  run.Feed("<T>" + Map("A-1", "G1") + Map("B-1", "G1") + Map("B-1", "G2") + Map("C-1", "G1") + Map("c-1", "G2") +
           Map("E-1", "G1") + Map("E-1", "G1", "delete") + "</T>");
  ASSERT_TRUE(run.values().placements.Answering());

  struct Case {
    const char* partNumber;
    bool answeredHere;
  };
  const Case cases[] = {
      {"A-1", true},   // one of the two A-1 products is placed: that one
      {"B-1", true},   // one product, two categories
      {"D-1", true},   // a product, but not placed
      {"E-1", true},   // its placement was removed
      {"NONE", true},  // no product at all
      {"a-1", false},  // only a case-insensitive collation would take it as A-1
      {"C-1", false},  // C-1 and c-1 are both placed
      {"c-1", false},
      {"\xC3\x84-1", false},  // outside ASCII
  };
  auto plain = run.PlainConnection();
  for (const Case& c : cases) {
    const std::uint64_t before = Statements(run);
    const std::int32_t answer = LookUp(run, c.partNumber, run.connection());
    const std::uint64_t sent = Statements(run) - before;
    EXPECT_EQ(answer, LookUp(run, c.partNumber, *plain)) << c.partNumber;
    EXPECT_EQ(sent, c.answeredHere ? 0u : 1u) << c.partNumber;
  }
  EXPECT_TRUE(run.values().placements.Answering());
}

// The same document loaded with and without the optimisations writes the same
// rows; the optimised load saves the reference look-ups at the article and at
// the end of the document and the placement checks, for one query that finds
// the catalog's nodes without placements.
TEST_P(OwnPlacementsTest, ANewCatalogWritesTheSameRowsWithFewerStatements) {
  const std::string articles = Article("A-1", Reference("B-1")) + Article("B-1", Reference("C-1")) +
                               Article("C-1", Reference("A-1")) + Article("D-1", Reference("NONE"));
  const std::string maps = "<T>" + Map("A-1", "G1") + Map("B-1", "G1") + Map("C-1", "G2") + Map("D-1", "G2") +
                           Map("A-1", "G1") + "</T>";  // the last one is there already
  std::vector<std::vector<std::string>> rows;
  std::vector<std::uint64_t> statements;
  for (bool optimize : {true, false}) {
    SCOPED_TRACE(optimize ? "optimised" : "plain");
    HeaderSetup setup;
    setup.optimize = optimize;
    ArticleTestRun run(GetParam(), setup);
    run.AddNode("G1");
    run.AddNode("G2");
    const std::uint64_t before = Statements(run);
    run.Feed(NewCatalog(articles));
    run.Feed(maps);
    ResolveDeferred(run);
    statements.push_back(Statements(run) - before);
    EXPECT_EQ(run.values().placements.Answering(), optimize);
    EXPECT_EQ(run.values().placements.AnsweringProducts(), optimize);
    rows.push_back(run.Rows(
        "SELECT O.PARTNUMBER, A.PARTNUMBER FROM ALTERNATIVEPRODUCTS R, PRODUCT O, PRODUCT A "
        "WHERE O.PRODUCTID = R.ORIGINALPRODUCT AND A.PRODUCTID = R.ALTERNATIVEPRODUCT ORDER BY 1, 2"));
    const auto placements = run.Rows(
        "SELECT P.PARTNUMBER, N.GROUPID FROM PRODUCTSBYCATEGORY M, PRODUCT P, CATALOGNODE N "
        "WHERE P.PRODUCTID = M.PRODUCTID AND N.CATEGORYID = M.CATEGORYID ORDER BY 1, 2");
    EXPECT_EQ(placements, (std::vector<std::string>{"A-1|G1", "B-1|G1", "C-1|G2", "D-1|G2"}));
  }
  EXPECT_EQ(rows[0], (std::vector<std::string>{"A-1|B-1", "B-1|C-1", "C-1|A-1"}));
  EXPECT_EQ(rows[0], rows[1]);
  // Saved: 4 look-ups at the articles, 4 at the end, 5 placement checks and
  // the group map's 5 product look-ups; spent: 2 queries (placements in the
  // catalog, products of the supplier and version).
  EXPECT_EQ(statements[1] - statements[0], 4u + 4u + 5u + 5u - 2u);
}

// Where something besides the run's group map may have placed a product or
// changed one, the record is given up and the database answers.
TEST_P(OwnPlacementsTest, GivesUpWhereTheRunCannotKnow) {
  struct Case {
    const char* name;
    void (*act)(ArticleTestRun& run);
  };
  const Case cases[] = {
      {"a placement in the catalog before the first look-up",
       [](ArticleTestRun& run) {
         run.connection().Execute(
             "INSERT INTO PRODUCTSBYCATEGORY(PRODUCTID,CATEGORYID,SEQUENCE) SELECT PRODUCTID, "
             "(SELECT CATEGORYID FROM CATALOGNODE WHERE GROUPID='G1'), 1 FROM PRODUCT WHERE PARTNUMBER='B-1'");
       }},
      {"a product looked up to be updated",
       [](ArticleTestRun& run) {
         run.values().transactionKind = bmecat::kUpdateProducts;
         run.Feed("<T_UPDATE_PRODUCTS>" + Article("B-1") + "</T_UPDATE_PRODUCTS>");
         run.values().transactionKind = bmecat::kNewCatalog;
       }},
      {"another transaction kind", [](ArticleTestRun& run) { run.values().transactionKind = bmecat::kUpdatePrices; }},
      {"a placement found by a part number outside ASCII",
       [](ArticleTestRun& run) { run.Feed("<T>" + Map("\xC3\x84-1", "G1") + "</T>"); }},
      {"a placement written outside the writer's own save",
       [](ArticleTestRun& run) {
         GroupMapRecord record(run.context(), 32, 50);
         const auto product = db::LookupNumber("SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER='B-1'", &run.connection());
         const auto category = db::LookupNumber("SELECT CATEGORYID FROM CATALOGNODE WHERE GROUPID='G1'", &run.connection());
         record.InsertMapping(product, category, 1, &run.connection());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArticleTestRun run(GetParam());
    run.AddNode("G1");
    run.Feed(NewCatalog(Article("A-1") + Article("B-1") + Article("\xC3\x84-1")));
    // The knowledge starts only with a look-up; the first case places B-1 before it.
    if (std::string(c.name).rfind("a placement in the catalog", 0) != 0) {
      run.Feed("<T>" + Map("A-1", "G1") + "</T>");
      ASSERT_TRUE(run.values().placements.Answering());
    }
    c.act(run);
    auto plain = run.PlainConnection();
    LookUp(run, "A-1", run.connection());  // the first look-up after the act decides
    for (const char* partNumber : {"A-1", "B-1", "NONE"}) {
      const std::uint64_t before = Statements(run);
      EXPECT_EQ(LookUp(run, partNumber, run.connection()), LookUp(run, partNumber, *plain)) << partNumber;
      EXPECT_EQ(Statements(run) - before, 1u) << partNumber;
    }
    EXPECT_FALSE(run.values().placements.Answering());
  }
}

TEST_P(OwnPlacementsTest, WithoutTheOptimisationsEveryLookUpGoesToTheDatabase) {
  HeaderSetup setup;
  setup.optimize = false;
  ArticleTestRun run(GetParam(), setup);
  run.AddNode("G1");
  run.Feed(NewCatalog(Article("A-1")));
  run.Feed("<T>" + Map("A-1", "G1") + "</T>");
  for (const char* partNumber : {"A-1", "NONE"}) {
    const std::uint64_t before = Statements(run);
    LookUp(run, partNumber, run.connection());
    EXPECT_EQ(Statements(run) - before, 1u) << partNumber;
  }
  EXPECT_FALSE(run.values().placements.Answering());
  EXPECT_EQ(run.values().placements.Size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Backends, OwnPlacementsTest, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::groupmap
