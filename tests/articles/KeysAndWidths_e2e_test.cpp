// Texts longer than their column through the real `zorvan`, on each backend:
// a key (CATALOG_ID, CATALOG_VERSION, SUPPLIER_AID, GROUP_ID, PARENT_ID,
// ART_ID_TO, ART_ID, CATALOG_GROUP_ID) is never cut into another key - the
// run or the record is refused with a line naming the element, the text and
// the width; any other text is cut with a warning that names its record and
// shows what is stored; a territory is bounded by its column on every backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::articles {
namespace {

using testsupport::AllBackends;
using testsupport::BackendParamName;
using testsupport::BackendTest;
using testsupport::RunResult;
using testsupport::TestServer;

// A new catalog with a root, two leaves, two articles (the first refers to
// the second), their placements; every text a case varies is a member.
struct Doc {
  // Each default gives a document that fits its columns, so a case changes only the text it is
  // about. The defaults also depend on each other: mapArticle has to equal firstAid and mapGroup
  // has to equal leafId, otherwise the first placement points at a record the document does not
  // define.
  std::string catalogId = "KW-1";
  std::string version = "1.0";
  std::string headerTerritory = "DE";
  std::string leafId = "PUMPS";
  // The GROUP_ID of the root written by Text(). Any other value takes the first leaf out from
  // under that root.
  std::string leafParent = "1";
  std::string leafName = "Pumps";
  std::string firstAid = "A-1";
  std::string description = "Pump";
  std::string orderUnit = "C62";
  std::string priceTerritory = "AT";
  // The second article's number is fixed in Text(), so this default points at an article of the
  // same document.
  std::string referenceTo = "A-2";
  std::string mapArticle = "A-1";
  std::string mapGroup = "PUMPS";
  std::string featureGroupName = "Pump data";

  // The members go into the XML as they stand, without escaping, so a value holding & or < would
  // give a malformed document. Only the first article's price has a TERRITORY of its own; the
  // second article's price has none and falls back to the header's, which the territory test
  // relies on.
  std::string Text() const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog\">\n"
           "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>" + catalogId + "</CATALOG_ID>"
           "<CATALOG_VERSION>" + version + "</CATALOG_VERSION><CATALOG_NAME>Keys</CATALOG_NAME>"
           "<TERRITORY>" + headerTerritory + "</TERRITORY><CURRENCY>EUR</CURRENCY></CATALOG>"
           "<SUPPLIER><SUPPLIER_NAME>Key Supply</SUPPLIER_NAME></SUPPLIER></HEADER>\n"
           "<T_NEW_CATALOG>\n"
           "<FEATURE_SYSTEM><FEATURE_GROUP><FEATURE_GROUP_ID>FG-1</FEATURE_GROUP_ID><FEATURE_GROUP_NAME>" +
           featureGroupName + "</FEATURE_GROUP_NAME><FEATURE_TEMPLATE><FT_NAME>Colour</FT_NAME></FEATURE_TEMPLATE>"
           "</FEATURE_GROUP></FEATURE_SYSTEM>\n"
           "<CATALOG_GROUP_SYSTEM>"
           "<CATALOG_STRUCTURE type=\"root\"><GROUP_ID>1</GROUP_ID><GROUP_NAME>All</GROUP_NAME>"
           "<PARENT_ID>0</PARENT_ID></CATALOG_STRUCTURE>"
           "<CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>" + leafId + "</GROUP_ID><GROUP_NAME>" + leafName +
           "</GROUP_NAME><PARENT_ID>" + leafParent + "</PARENT_ID></CATALOG_STRUCTURE>"
           "<CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>VALVES</GROUP_ID><GROUP_NAME>Valves</GROUP_NAME>"
           "<PARENT_ID>1</PARENT_ID></CATALOG_STRUCTURE>"
           "</CATALOG_GROUP_SYSTEM>\n"
           "<ARTICLE mode=\"new\"><SUPPLIER_AID>" + firstAid + "</SUPPLIER_AID>"
           "<ARTICLE_DETAILS><DESCRIPTION_SHORT>" + description + "</DESCRIPTION_SHORT></ARTICLE_DETAILS>"
           "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>" + orderUnit + "</ORDER_UNIT></ARTICLE_ORDER_DETAILS>"
           "<ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>10</PRICE_AMOUNT>"
           "<PRICE_CURRENCY>EUR</PRICE_CURRENCY><TERRITORY>" + priceTerritory + "</TERRITORY>"
           "</ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>"
           "<ARTICLE_REFERENCE type=\"accessories\"><ART_ID_TO>" + referenceTo + "</ART_ID_TO></ARTICLE_REFERENCE>"
           "</ARTICLE>\n"
           "<ARTICLE mode=\"new\"><SUPPLIER_AID>A-2</SUPPLIER_AID>"
           "<ARTICLE_DETAILS><DESCRIPTION_SHORT>Valve</DESCRIPTION_SHORT></ARTICLE_DETAILS>"
           "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT></ARTICLE_ORDER_DETAILS>"
           "<ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>20</PRICE_AMOUNT>"
           "</ARTICLE_PRICE></ARTICLE_PRICE_DETAILS></ARTICLE>\n"
           "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>" + mapArticle + "</ART_ID><CATALOG_GROUP_ID>" + mapGroup +
           "</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>\n"
           "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>A-2</ART_ID><CATALOG_GROUP_ID>VALVES</CATALOG_GROUP_ID>"
           "</ARTICLE_TO_CATALOGGROUP_MAP>\n"
           "</T_NEW_CATALOG>\n</BMECAT>\n";
  }
};

// A plain substring search. An expected text that ends in a line break therefore also proves that
// nothing follows it: 50 letters and a break do not match a line that goes on to 55.
bool LogHas(const RunResult& run, const std::string& text) { return run.log.find(text) != std::string::npos; }

// Gives each test a server on the backend named by the test parameter, with the supplier of Doc
// already known as a partner.
class KeysAndWidthsEndToEnd : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // asked for here before a server is built on a backend that may not be available.
    if (IsSkipped() || HasFatalFailure()) return;
    server_ = std::make_unique<TestServer>(GetParam());
    // The name has to be the SUPPLIER_NAME that Doc writes into the header.
    server_->AddPartner("Key Supply");
  }

  RunResult Upload(const Doc& doc) {
    return server_->RunZorvan({"/f", server_->WriteFile("in.xml", doc.Text()), "/l", server_->LogPath(), "/lo", "1"});
  }

  // Opens the catalog anew for each count and reads the first column of the first row, so the
  // statement has to be one that returns a single number. The at() calls throw on an empty result
  // instead of reading past it.
  std::int64_t Count(const std::string& sql, const db::Params& params = {}) {
    auto catalog = server_->OpenCatalog();
    return db::AsInteger(catalog->Query(sql, params).rows.at(0).at(0));
  }

  std::unique_ptr<TestServer> server_;
};

// Each of these keys is exactly one character too long, the smallest excess that must be refused.
// One repeated letter makes a wrongly cut key easy to find, since the remaining 32 letters A would
// still match LIKE 'AAAA%'.
const std::string k21(21, 'C');            // CATALOG_ID is 20 wide
const std::string k33 = std::string(33, 'A');  // SUPPLIER_AID (PARTNUMBER) is 32 wide
const std::string k51 = std::string(51, 'G');  // GROUP_ID is 50 wide

// These two texts identify the catalog as a whole, so no part of the document can be loaded
// without them: the run ends with exit code 1 and its tables stay empty.
TEST_P(KeysAndWidthsEndToEnd, AKeyOfTheCatalogLongerThanItsColumnRefusesTheRunAndCommitsNothing) {
  struct Case {
    const char* what;
    Doc doc;
    std::string error;
  };
  std::vector<Case> cases;
  {
    Doc d;
    d.catalogId = k21;
    cases.push_back({"CATALOG_ID", d,
                     "[ERROR] : The catalog is not loaded: CATALOG_ID \"" + k21 +
                         "\" is longer than its column of 20 characters."});
  }
  {
    Doc d;
    // Ten characters against seven. Cut, it would read 20.12.2, and so would 20.12.2018, so two
    // versions would fall together under one key.
    d.version = "20.12.2017";
    cases.push_back({"CATALOG_VERSION", d,
                     "[ERROR] : The catalog is not loaded: CATALOG_VERSION \"20.12.2017\" is longer than its column "
                     "of 7 characters."});
  }
  // Both cases can share the fixture's server because neither run may leave rows behind; the
  // counts after the second case would also show anything left by the first.
  for (const auto& c : cases) {
    const RunResult run = Upload(c.doc);
    EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.log;
    EXPECT_TRUE(LogHas(run, c.error)) << c.what << "\n" << run.log;
    // Covers the catalog row and the rows that hang from it, so a run that failed only after
    // storing a part would be noticed.
    for (const char* table : {"CATALOG", "CATALOGNODE", "PRODUCT", "CATALOGPRODUCTPRICE", "PRODUCTSBYCATEGORY"})
      EXPECT_EQ(Count(std::string("SELECT COUNT(*) FROM ") + table), 0) << c.what << " " << table;
  }
}

// Here the key belongs to one record, so only that record and what depends on it are left out,
// while the run still ends with exit code 0. Each case states the row counts that follow from the
// untouched document: 2 products, 3 nodes, 2 placements and 1 reference, less what the refusal
// takes away.
TEST_P(KeysAndWidthsEndToEnd, ARecordWhoseKeyIsLongerThanItsColumnIsRefusedWithItsNameAndTheRestLoads) {
  struct Case {
    const char* what;
    Doc doc;
    std::string error;
    // What must not be there (a row under the cut key or the refused record),
    // and what the rest of the document still gives.
    std::string absent;
    // Filled by position in the cases below, in this order: products, nodes, placements,
    // references.
    std::int64_t products, nodes, placements, references;
  };
  std::vector<Case> cases;
  {
    Doc d;
    d.firstAid = k33;
    // The map follows the article, so its placement is lost too. Only A-2 remains, with its place
    // in VALVES; the one reference belonged to the refused article, hence 1, 3, 1, 0.
    d.mapArticle = k33;
    cases.push_back({"SUPPLIER_AID", d,
                     "[ERROR] : Article " + k33 + " is not loaded: SUPPLIER_AID \"" + k33 +
                         "\" is longer than its column of 32 characters.",
                     "SELECT COUNT(*) FROM PRODUCT WHERE PARTNUMBER LIKE 'AAAA%'", 1, 3, 1, 0});
  }
  {
    Doc d;
    d.leafId = k51;
    // The map names the refused group, so A-1 is loaded but not placed. The root and VALVES remain
    // as nodes, and the reference to A-2 is kept: 2, 2, 1, 1.
    d.mapGroup = k51;
    cases.push_back({"GROUP_ID", d,
                     "[ERROR] : Catalog group " + k51 + " is not loaded: GROUP_ID \"" + k51 +
                         "\" is longer than its column of 50 characters.",
                     "SELECT COUNT(*) FROM CATALOGNODE WHERE GROUPID LIKE 'GGGG%'", 2, 2, 1, 1});
  }
  {
    Doc d;
    // The group's own GROUP_ID fits, yet the group is refused for its parent. The map still names
    // PUMPS, which is then absent, so A-1 loses its placement as in the case before.
    d.leafParent = k51;
    cases.push_back({"PARENT_ID", d,
                     "[ERROR] : Catalog group PUMPS is not loaded: PARENT_ID \"" + k51 +
                         "\" is longer than its column of 50 characters.",
                     "SELECT COUNT(*) FROM CATALOGNODE WHERE GROUPID = 'PUMPS'", 2, 2, 1, 1});
  }
  {
    Doc d;
    // Only the reference is dropped; the article carrying it is stored and placed, so products,
    // nodes and placements stay at 2, 3, 2.
    d.referenceTo = k33;
    cases.push_back({"ART_ID_TO", d,
                     "[ERROR] : Article A-1: a reference is not loaded: ART_ID_TO \"" + k33 +
                         "\" is longer than its column of 32 characters.",
                     "SELECT COUNT(*) FROM ALTERNATIVEPRODUCTS", 2, 3, 2, 0});
  }
  {
    Doc d;
    // Only the map entry carries the long number, so article A-1 itself is stored. The join checks
    // that it was not placed by some other way.
    d.mapArticle = k33;
    cases.push_back({"ART_ID", d,
                     "[ERROR] : Article " + k33 + " is not placed in catalog group PUMPS: ART_ID \"" + k33 +
                         "\" is longer than its column of 32 characters.",
                     "SELECT COUNT(*) FROM PRODUCTSBYCATEGORY, PRODUCT WHERE PRODUCT.PRODUCTID = "
                     "PRODUCTSBYCATEGORY.PRODUCTID AND PARTNUMBER = 'A-1'",
                     2, 3, 1, 1});
  }
  {
    Doc d;
    // The group PUMPS exists here, unlike in the GROUP_ID case; it is the map entry alone that is
    // refused, which leaves all 3 nodes and only the placement of A-2.
    d.mapGroup = k51;
    cases.push_back({"CATALOG_GROUP_ID", d,
                     "[ERROR] : Article A-1 is not placed in catalog group " + k51 + ": CATALOG_GROUP_ID \"" + k51 +
                         "\" is longer than its column of 50 characters.",
                     "SELECT COUNT(*) FROM PRODUCTSBYCATEGORY, PRODUCT WHERE PRODUCT.PRODUCTID = "
                     "PRODUCTSBYCATEGORY.PRODUCTID AND PARTNUMBER = 'A-1'",
                     2, 3, 1, 1});
  }
  for (const auto& c : cases) {
    // These runs commit what they can, so each case needs an empty database of its own; on a
    // shared one the rows of earlier cases would spoil the totals.
    TestServer server(GetParam());
    server.AddPartner("Key Supply");
    const RunResult run =
        server.RunZorvan({"/f", server.WriteFile("in.xml", c.doc.Text()), "/l", server.LogPath(), "/lo", "1"});
    EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.log;
    EXPECT_TRUE(LogHas(run, c.error)) << c.what << "\n" << run.log;
    // Never cut into a key: no cut warning for it either.
    EXPECT_FALSE(LogHas(run, "Text of element " + std::string(c.what))) << c.what << "\n" << run.log;
    auto catalog = server.OpenCatalog();
    const auto count = [&](const std::string& sql) { return db::AsInteger(catalog->Query(sql).rows.at(0).at(0)); };
    EXPECT_EQ(count(c.absent), 0) << c.what;
    EXPECT_EQ(count("SELECT COUNT(*) FROM PRODUCT"), c.products) << c.what;
    EXPECT_EQ(count("SELECT COUNT(*) FROM CATALOGNODE"), c.nodes) << c.what;
    EXPECT_EQ(count("SELECT COUNT(*) FROM PRODUCTSBYCATEGORY"), c.placements) << c.what;
    EXPECT_EQ(count("SELECT COUNT(*) FROM ALTERNATIVEPRODUCTS"), c.references) << c.what;
  }
}

// Checks the log and the stored row against each other: what the warning shows has to be what the
// database holds.
TEST_P(KeysAndWidthsEndToEnd, ACutTextNamesItsRecordAndShowsWhatIsStored) {
  Doc doc;
  doc.description = std::string(70, 'd') + " and more text";  // 84: DESCRIPTION_SHORT is 80 wide
  // Five characters in six bytes. The width counts characters, so three of them remain in four
  // bytes; a cut after three bytes would split the u umlaut. The literal is in two pieces because
  // the c after BC would otherwise be read as a further hex digit.
  doc.orderUnit = "St\xC3\xBC" "ck";                              // ORDER_UNIT is 3 wide
  doc.leafName = std::string(55, 'n');                          // GROUP_NAME is 50 wide
  doc.featureGroupName = std::string(65, 'f');                  // FEATURE_GROUP_NAME is 60 wide
  const RunResult run = Upload(doc);
  ASSERT_EQ(run.exitCode, 0) << run.log;
  // The 70 letters leave room for ten more characters, and the tenth is the space before the last
  // word. That trailing space is part of the stored text and of the log line.
  const std::string stored = std::string(70, 'd') + " and more ";
  EXPECT_TRUE(LogHas(run, "[WARNING] : Text of element DESCRIPTION_SHORT is longer than its field of 80 characters "
                          "and was cut: "))
      << run.log;
  EXPECT_TRUE(LogHas(run, "[WARNING] : Article A-1: DESCRIPTION_SHORT is stored as: " + stored + "\n")) << run.log;
  EXPECT_TRUE(LogHas(run, "[WARNING] : Article A-1: ORDER_UNIT was cut, and the unit St\xC3\xBC is made from the cut "
                          "text.\n"))
      << run.log;
  EXPECT_TRUE(LogHas(run, "[WARNING] : Catalog group PUMPS: GROUP_NAME is stored as: " + std::string(50, 'n') + "\n"))
      << run.log;
  EXPECT_TRUE(
      LogHas(run, "[WARNING] : Feature group FG-1: FEATURE_GROUP_NAME is stored as: " + std::string(60, 'f') + "\n"))
      << run.log;
  // One count for both columns, so it is 1 only if the description and the unit were cut in the
  // same row exactly as the log says.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PRODUCT WHERE PARTNUMBER = 'A-1' AND PRODUCTDESCRIPTION = ? AND UNITCODE = ?",
                  {stored, std::string("St\xC3\xBC")}),
            1);
  // The unit made from the cut text is a row of its own, and there is just one.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM UNIT WHERE UNITCODE = ?", {std::string("St\xC3\xBC")}), 1);
}

// A territory of 25 characters (GROUPBY is 20 wide) in a price and in the
// header: cut on every backend, so that both store the same rows.
TEST(KeysAndWidthsAcrossBackends, ALongTerritoryGivesTheSameRowsOnBothBackends) {
  // The comparison needs the backends side by side in a single test, so this is not one of the
  // parameterized tests and asks for PostgreSQL itself.
  ZORVAN_SKIP_UNLESS_POSTGRES();
  Doc doc;
  doc.priceTerritory = std::string(20, 'P') + "TTTTT";
  doc.headerTerritory = std::string(20, 'H') + "TTTTT";
  std::string dumps[3];
  int i = 0;
  for (auto backend : {testsupport::TestBackend::Sqlite, testsupport::TestBackend::Postgres,
                       testsupport::TestBackend::PostgresLibpq}) {
    TestServer server(backend);
    server.AddPartner("Key Supply");
    const RunResult run =
        server.RunZorvan({"/f", server.WriteFile("in.xml", doc.Text()), "/l", server.LogPath(), "/lo", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_TRUE(LogHas(run, "[WARNING] : Article A-1: TERRITORY is stored as: " + std::string(20, 'P') + "\n"))
        << run.log;
    EXPECT_TRUE(LogHas(run, "[WARNING] : Catalog header: TERRITORY is stored as: " + std::string(20, 'H') + "\n"))
        << run.log;
    // Nothing refused by the database.
    EXPECT_FALSE(LogHas(run, "[ERROR]")) << run.log;
    auto catalog = server.OpenCatalog();
    // The fixed order makes the positions below certain: H sorts before P, so the header's
    // territory comes first.
    const auto rows = catalog->Query("SELECT GROUPBY FROM CATALOGPRODUCTPRICE ORDER BY GROUPBY").rows;
    // One price per article, and each price in one territory only.
    ASSERT_EQ(rows.size(), 2u) << run.log;
    EXPECT_EQ(db::AsText(rows[0][0]), std::string(20, 'H'));  // A-2's price takes the header's territory
    EXPECT_EQ(db::AsText(rows[1][0]), std::string(20, 'P'));
    // Taken inside the loop, since the server lives only for this turn; the dumps are what is left
    // to compare afterwards.
    dumps[i++] = server.Dump(true);
  }
  // SQLite's dump is the yardstick for both PostgreSQL backends, so equality with it also makes
  // those two equal to each other.
  EXPECT_EQ(dumps[0], dumps[1]);
  EXPECT_EQ(dumps[0], dumps[2]);
}

INSTANTIATE_TEST_SUITE_P(Backends, KeysAndWidthsEndToEnd, AllBackends(), BackendParamName);

}  // namespace
}  // namespace zorvan::articles
