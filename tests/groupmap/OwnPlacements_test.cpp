// In a new catalog the transaction itself writes every placement into the
// catalog's nodes, so the connection answers the product look-ups of the
// references and the group map's check for an existing placement from what
// it wrote: the same answers as the database, without asking it; and the
// database is asked wherever only it can know. Real databases of each
// backend, real parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "articles/ArticleReference.h"
#include "articles/ArticleReferences.h"
#include "articles/ArticleTestRun.h"
#include "articles/ProductWriters.h"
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

// The run's writes go into one transaction, as a load's do.
void Begin(ArticleTestRun& run) {
  db::ExecuteStatement(&run.connection(), run.connection().Dialect().BeginTransaction());
}

// The reference look-up of the run for a part number, in the current catalog.
std::int32_t LookUp(ArticleTestRun& run, const std::string& partNumber) {
  articles::ReferenceScope scope;
  scope.catalogVersion = "1.0";
  scope.catalogDbId = run.catalogDbId();
  scope.businessPartnerId = ArticleTestRun::kPartnerId;
  scope.log = &run.context().log;
  scope.values = &run.values();
  articles::ArticleReference reference;
  reference.SetText("ART_ID_TO", partNumber, run.context().log);
  return articles::GetalternativeProductIDfromDB(scope, reference, run.catalogDbId(), &run.connection());
}

// The same look-up as a text that nothing describes: the database answers it
// inside the run's transaction.
std::int32_t DatabaseAnswer(ArticleTestRun& run, const std::string& partNumber) {
  const db::ResultSet rows = run.connection().Query(
      articles::PlacedProductSql(run.connection().Dialect(), "PRODUCTID") + " ",
      {partNumber, std::int64_t{ArticleTestRun::kPartnerId}, std::string("1.0"), std::int64_t{run.catalogDbId()}}, 1);
  if (rows.rows.empty() || rows.rows.front().empty()) return -1;
  return static_cast<std::int32_t>(db::AsInteger(rows.rows.front().front(), -1));
}

// Whether the reference look-up of a part number took a statement.
bool ReachesDatabase(ArticleTestRun& run, const std::string& partNumber) {
  const std::uint64_t before = Statements(run);
  LookUp(run, partNumber);
  return Statements(run) != before;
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
  Begin(run);
  run.AddNode("G1");
  run.AddNode("G2");
  run.Feed(NewCatalog(Article("A-1") + Article("A-1") + Article("B-1") + Article("C-1") + Article("c-1") +
                      Article("D-1") + Article("E-1") + Article("\xC3\x84-1")));
  run.Feed("<T>" + Map("A-1", "G1") + Map("B-1", "G1") + Map("B-1", "G2") + Map("C-1", "G1") + Map("c-1", "G2") +
           Map("E-1", "G1") + Map("E-1", "G1", "delete") + "</T>");

  struct Case {
    const char* partNumber;
    bool answeredHere;
  };
  const Case cases[] = {
      {"A-1", true},                          // one of the two A-1 products is placed: that one
      {"B-1", true},                          // one product, two categories
      {"D-1", true},                          // a product, but not placed
      {"E-1", true},                          // its placement was removed
      {"NONE", true},                         // no product at all
      {"a-1", false},                         // only a case-insensitive collation would take it as A-1
      {"C-1", false},                         // C-1 and c-1 are both placed
      {"c-1", false}, {"\xC3\x84-1", false},  // outside ASCII
  };
  for (const Case& c : cases) {
    const std::uint64_t before = Statements(run);
    const std::int32_t answer = LookUp(run, c.partNumber);
    const std::uint64_t sent = Statements(run) - before;
    EXPECT_EQ(answer, DatabaseAnswer(run, c.partNumber)) << c.partNumber;
    EXPECT_EQ(sent, c.answeredHere ? 0u : 1u) << c.partNumber;
  }
  // Still answering after the database was asked.
  EXPECT_FALSE(ReachesDatabase(run, "B-1"));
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
    Begin(run);
    run.AddNode("G1");
    run.AddNode("G2");
    const std::uint64_t before = Statements(run);
    const std::uint64_t cachedBefore = run.connection().Stats().cachedLookups;
    run.Feed(NewCatalog(articles));
    run.Feed(maps);
    ResolveDeferred(run);
    // Beside the look-ups the cache of small tables answers.
    statements.push_back(Statements(run) - before + run.connection().Stats().cachedLookups - cachedBefore);
    EXPECT_EQ(ReachesDatabase(run, "A-1"), !optimize);
    rows.push_back(
        run.Rows("SELECT O.PARTNUMBER, A.PARTNUMBER FROM ALTERNATIVEPRODUCTS R, PRODUCT O, PRODUCT A "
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
  // catalog, products of the supplier and version), and on a server the one
  // read of the small node table that answers the category look-ups.
  const std::uint64_t nodeTableReads = GetParam() == testsupport::TestBackend::Sqlite ? 0u : 1u;
  EXPECT_EQ(statements[1] - statements[0], 4u + 4u + 5u + 5u - 2u - nodeTableReads);
}

// Where something besides the run's group map may have placed a product or
// changed one, or a node of the catalog came after the record started, the
// record is given up and the database answers.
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
      {"a part number changed by a statement nothing describes",
       [](ArticleTestRun& run) {
         run.connection().Execute("UPDATE PRODUCT SET PARTNUMBER = ? WHERE PARTNUMBER = ?",
                                  {std::string("NONE"), std::string("B-1")});
       }},
      {"a node of the catalog written after the record started", [](ArticleTestRun& run) { run.AddNode("G2"); }},
      {"a placement found by a part number outside ASCII",
       [](ArticleTestRun& run) { run.Feed("<T>" + Map("\xC3\x84-1", "G1") + "</T>"); }},
      {"a placement written outside the writer's own save",
       [](ArticleTestRun& run) {
         GroupMapRecord record(run.context(), 32, 50);
         const auto product =
             db::LookupNumber("SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER='B-1'", &run.connection());
         const auto category =
             db::LookupNumber("SELECT CATEGORYID FROM CATALOGNODE WHERE GROUPID='G1'", &run.connection());
         record.InsertMapping(product, category, 1, &run.connection());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArticleTestRun run(GetParam());
    Begin(run);
    run.AddNode("G1");
    run.Feed(NewCatalog(Article("A-1") + Article("B-1") + Article("\xC3\x84-1")));
    // The record starts only with a look-up; the first case places B-1 before it.
    if (std::string(c.name).rfind("a placement in the catalog", 0) != 0) {
      run.Feed("<T>" + Map("A-1", "G1") + "</T>");
      ASSERT_FALSE(ReachesDatabase(run, "NONE"));
    }
    c.act(run);
    LookUp(run, "A-1");  // the first look-up after the act decides
    for (const char* partNumber : {"A-1", "B-1", "NONE"}) {
      const std::uint64_t before = Statements(run);
      EXPECT_EQ(LookUp(run, partNumber), DatabaseAnswer(run, partNumber)) << partNumber;
      EXPECT_EQ(Statements(run) - before, 2u) << partNumber;  // the look-up and the database's answer
    }
  }
}

TEST_P(OwnPlacementsTest, WithoutTheOptimisationsEveryLookUpGoesToTheDatabase) {
  HeaderSetup setup;
  setup.optimize = false;
  ArticleTestRun run(GetParam(), setup);
  Begin(run);
  run.AddNode("G1");
  run.Feed(NewCatalog(Article("A-1")));
  run.Feed("<T>" + Map("A-1", "G1") + "</T>");
  for (const char* partNumber : {"A-1", "NONE"}) EXPECT_TRUE(ReachesDatabase(run, partNumber)) << partNumber;
}

// Outside a transaction the connection cannot tell its own writes from
// those of others: the database answers.
TEST_P(OwnPlacementsTest, OutsideATransactionEveryLookUpGoesToTheDatabase) {
  ArticleTestRun run(GetParam());
  run.AddNode("G1");
  run.Feed(NewCatalog(Article("A-1")));
  run.Feed("<T>" + Map("A-1", "G1") + "</T>");
  for (const char* partNumber : {"A-1", "NONE"}) {
    EXPECT_TRUE(ReachesDatabase(run, partNumber)) << partNumber;
    EXPECT_EQ(LookUp(run, partNumber), DatabaseAnswer(run, partNumber)) << partNumber;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, OwnPlacementsTest, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::groupmap
