// The real `zorvan` on group tree documents, against fresh databases on both
// backends; results read back from the catalog database and compared as dumps.
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "db/SqlLayer.h"
#include "support/ScratchFolder.h"
#include "support/ServerFixture.h"

namespace zorvan::groups {
namespace {

using testsupport::ReadFile;
using testsupport::TestServer;

std::string Fixture(const std::string& name) { return ReadFile(std::string(ZORVAN_SOURCE_DIR) + "/tests/fixtures/groups/" + name); }

int Occurrences(const std::string& text, const std::string& needle) {
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

class GroupsEndToEndTest : public testsupport::BackendTest {
 protected:
  // A server with the fixture's supplier; the run's result.
  testsupport::RunResult Load(TestServer& server, const std::string& document, const std::string& name = "in.xml") {
    const std::string path = server.WriteFile(name, document);
    return server.RunZorvan({"/f", path, "/l", server.LogPath(), "/lo", "2"});
  }
  static std::int64_t Count(TestServer& server, const std::string& sql, const db::Params& params = {}) {
    auto connection = server.OpenCatalog();
    return db::AsInteger(db::ExecuteStatement(connection.get(), sql, params).rows.at(0).at(0));
  }
};

TEST_P(GroupsEndToEndTest, TheGroupTreeBecomesCatalogNodesAndCategories) {
  TestServer server(GetParam());
  server.AddPartner("ACME", "123456789");
  const auto run = Load(server, Fixture("catalog_groups.xml"));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.log;

  auto catalog = server.OpenCatalog();
  auto node = [&](const std::string& column, const std::string& groupId) -> std::int64_t {
    const auto rows = db::ExecuteStatement(catalog.get(), "SELECT " + column + " FROM CATALOGNODE WHERE GROUPID = ?", {groupId});
    if (rows.rows.empty()) return -2;
    return db::AsInteger(rows.rows[0][0], -1);
  };
  // 25 groups: 12 names a parent that comes later and waits for it, 13 hangs
  // on 12; the second group 17 is refused, the first one stays.
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM CATALOGNODE"), 24);
  EXPECT_EQ(node("PARENTNODEID", "12"), node("NODEID", "23"));
  EXPECT_EQ(node("PARENTNODEID", "13"), node("NODEID", "12"));
  EXPECT_GT(node("CATEGORYID", "13"), 0);
  EXPECT_EQ(Occurrences(run.log, "The parent Catalog Node is not present in the catalog structure"), 0) << run.log;
  EXPECT_EQ(Occurrences(run.log, "[WARNING] : The catalog group 17 (Tools 17) is listed a second time"), 1)
      << run.log;
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM CATALOGNODE WHERE GROUPID = ?", {std::string("17")}), 1);
  // Both kinds of top node; a quoted parent id; a parent in an earlier batch.
  EXPECT_EQ(node("PARENTNODEID", "1"), -1);
  EXPECT_EQ(node("PARENTNODEID", "2"), -1);
  EXPECT_EQ(node("PARENTNODEID", "5"), node("NODEID", "O'Reilly"));
  EXPECT_EQ(node("PARENTNODEID", "11"), node("NODEID", "9"));
  EXPECT_EQ(node("PARENTNODEID", "25"), node("NODEID", "23"));
  // The leaf Pumps and its category.
  EXPECT_EQ(node("NODETYPE", "17"), 1);
  EXPECT_EQ(node("SEQUENCE", "17"), 4);
  const auto category = db::ExecuteStatement(
      catalog.get(), "SELECT CATEGORYID, VERSION, SUPPLIERCATALOGID FROM PRODUCTCATEGORY WHERE CATEGORYNAME = ?",
      {std::string("Pumps-17-ACME")});
  ASSERT_EQ(category.rows.size(), 1u);
  EXPECT_EQ(node("CATEGORYID", "17"), db::AsInteger(category.rows[0][0]));
  EXPECT_EQ(db::AsText(category.rows[0][1]), "1");
  EXPECT_EQ(db::AsText(category.rows[0][2]), "GROUPS-1");
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM PRODUCTCATEGORY"), 17);
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM CATALOGNODE WHERE NODETYPE = 1 AND CATEGORYID IS NOT NULL"), 17);
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM CATALOGNODE WHERE NODETYPE = 0 AND CATEGORYID IS NULL"), 7);
  // Only the group with images has an icon, its own row, not the catalog's:
  // the first image (a PNG), not the file names of both run together.
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM ICON"), 1);
  EXPECT_EQ(node("ICONID", "3"), db::LookupNumber("SELECT ICONID FROM ICON WHERE ICONFILENAME = ?", catalog.get(),
                                                  {std::string("fluid-small.png")}));
  EXPECT_EQ(Occurrences(run.log, "The group 3 names more than one image: fluid-small.png is stored, fluid.jpg is not."),
            1)
      << run.log;
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM CATALOGNODE WHERE ICONID IS NOT NULL"), 1);
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM CATALOGNODE WHERE USERDEFINEDEXTENSION = ?", {std::string("shelf 15")}), 1);
  // Every node belongs to the catalog the header registered.
  EXPECT_EQ(Count(server, "SELECT COUNT(DISTINCT CATALOGID) FROM CATALOGNODE"), 1);
  EXPECT_EQ(Occurrences(run.log, "Insertion of CatalogNode failed."), 0);
}

TEST_P(GroupsEndToEndTest, AMinifiedTwinGivesTheSameDump) {
  const std::string document = Fixture("catalog_groups.xml");
  TestServer laidOut(GetParam());
  laidOut.AddPartner("ACME", "123456789");
  ASSERT_EQ(Load(laidOut, document).exitCode, 0);
  TestServer minified(GetParam());
  minified.AddPartner("ACME", "123456789");
  const std::string twin = testsupport::MinifyXml(document);
  ASSERT_EQ(twin.find(">\n"), std::string::npos);
  const auto run = Load(minified, twin);
  ASSERT_EQ(run.exitCode, 0) << run.log;
  EXPECT_EQ(minified.Dump(), laidOut.Dump());
  EXPECT_EQ(Count(minified, "SELECT COUNT(*) FROM PRODUCTCATEGORY"), 17);
}

// The real supplier export of the corpus: 1,660 groups, parents always first.
const std::string kCorpusDocument =
    std::string(ZORVAN_CORPUS_DIR) + "/HenrikPilz__BMEcatConverter/testCreateExcelFullDataWithCategoryTreeAndDTD.xml";

TEST_P(GroupsEndToEndTest, TheRealCatalogLoadsAllItsGroups) {
  std::string document = ReadFile(kCorpusDocument);
  if (document.empty()) GTEST_SKIP() << "corpus document not present: " << kCorpusDocument;
  const int groups = Occurrences(document, "<CATALOG_STRUCTURE ");
  const int leaves = Occurrences(document, "<CATALOG_STRUCTURE type=\"leaf\">");
  ASSERT_EQ(groups, 1660);
  ASSERT_EQ(leaves, 1561);
  // Its header names no currency, which the registration requires.
  const std::string territory = "<TERRITORY>DE</TERRITORY>";
  const std::size_t at = document.find(territory);
  ASSERT_NE(at, std::string::npos);
  document.insert(at + territory.size(), "<CURRENCY>EUR</CURRENCY>");

  TestServer server(GetParam());
  server.AddPartner("KS Tools");
  const auto run = Load(server, document, "corpus.xml");
  ASSERT_EQ(run.exitCode, 0) << run.err << run.log.substr(0, 4000);
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM CATALOGNODE"), groups);
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM CATALOGNODE WHERE NODETYPE = 1"), leaves);
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM PRODUCTCATEGORY"), leaves);
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM CATALOGNODE WHERE PARENTNODEID IS NULL"), 1);
  EXPECT_EQ(Occurrences(run.log, "The parent Catalog Node is not present"), 0);
  EXPECT_EQ(Occurrences(run.log, "Insertion of CatalogNode failed."), 0);
  const std::string dump = server.Dump();
  EXPECT_EQ(Occurrences(dump, "CATALOGNODE|"), groups);
}

// Its header names no currency: the catalog takes that of its first price.
TEST_P(GroupsEndToEndTest, TheUnchangedRealCatalogTakesTheCurrencyOfItsFirstPrice) {
  if (ReadFile(kCorpusDocument).empty()) GTEST_SKIP() << "corpus document not present";
  TestServer server(GetParam());
  server.AddPartner("KS Tools");
  const auto run = server.RunZorvan({"/f", kCorpusDocument, "/l", server.LogPath(), "/lo", "2"});
  EXPECT_EQ(run.exitCode, 0) << run.log;
  EXPECT_EQ(Occurrences(run.log, "[WARNING] : The header names no CURRENCY: the catalog takes EUR"), 1) << run.log;
  EXPECT_EQ(Occurrences(run.log, "Currency is not available."), 0) << run.log;
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM CATALOG"), 1);
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM CATALOGNODE"), 1660);
}

// A real supplier export that lists a group before its parent: with its
// catalog version shortened to fit the column, the whole tree and the
// article's placement in the leaf under that group are loaded.
const std::string kChildrenFirstDocument =
    std::string(ZORVAN_CORPUS_DIR) + "/HenrikPilz__BMEcatConverter/testDateWithoutType.xml";

TEST_P(GroupsEndToEndTest, TheRealExportListingAChildFirstKeepsItsTreeAndPlacement) {
  std::string document = ReadFile(kChildrenFirstDocument);
  if (document.empty()) GTEST_SKIP() << "corpus document not present: " << kChildrenFirstDocument;
  const std::string version = "<CATALOG_VERSION>20.12.2017</CATALOG_VERSION>";
  const std::size_t at = document.find(version);
  ASSERT_NE(at, std::string::npos);
  document.replace(at, version.size(), "<CATALOG_VERSION>2017</CATALOG_VERSION>");
  // Gleitelemente (1001344402) comes before its parent Installationssysteme.
  ASSERT_LT(document.find("<GROUP_ID>1001344402</GROUP_ID>"), document.find("<GROUP_ID>1001344248</GROUP_ID>"));

  TestServer server(GetParam());
  server.AddPartner("fischerwerke_de", "fischerwerke_de");
  const auto run = Load(server, document, "fischer.xml");
  ASSERT_EQ(run.exitCode, 0) << run.err << run.log;
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM CATALOGNODE"), 4);
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM PRODUCTSBYCATEGORY"), 1);
  EXPECT_EQ(Occurrences(run.log, "The parent Catalog Node is not present"), 0) << run.log;
  EXPECT_EQ(Occurrences(run.log, "Inserting ProductsByCategory failed"), 0) << run.log;
  EXPECT_EQ(Occurrences(run.log, "are in no catalog group"), 0) << run.log;
}

TEST(GroupsAcrossBackends, SqliteAndPostgresGiveTheSameDump) {
  ZORVAN_SKIP_UNLESS_POSTGRES();
  const std::string document = Fixture("catalog_groups.xml");
  std::string dumps[3];
  int i = 0;
  for (auto backend : {testsupport::TestBackend::Sqlite, testsupport::TestBackend::Postgres,
                       testsupport::TestBackend::PostgresLibpq}) {
    TestServer server(backend);
    server.AddPartner("ACME", "123456789");
    const auto run = server.RunZorvan({"/f", server.WriteFile("in.xml", document), "/l", server.LogPath()});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    dumps[i++] = server.Dump(true);
  }
  EXPECT_FALSE(dumps[0].empty());
  EXPECT_EQ(dumps[0], dumps[1]);
  EXPECT_EQ(dumps[0], dumps[2]);
}

INSTANTIATE_TEST_SUITE_P(Backends, GroupsEndToEndTest, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::groups
