// Two zorvan runs of one supplier at once against one catalog database (on
// SQLite: one file): different catalogs both commit, one after the other, and
// the supplier's shared rows are made once; the same catalog is registered by
// exactly one of them, and the other is refused as a second upload is.
#include <string>

#include <gtest/gtest.h>

#include "ReliabilityWorld.h"
#include "db/Connection.h"

namespace zorvan::reliability {
namespace {

using testsupport::BackendTest;
using testsupport::TestBackend;
using testsupport::TestServer;

constexpr const char* kRefusedLine = "T_NEW_CATALOG is illegal. Catalog already uploaded.";

CatalogShape Shape(const std::string& catalogId, int articles) {
  CatalogShape shape;
  shape.catalogId = catalogId;
  shape.groups = 20;
  shape.articles = articles;
  shape.chattyLog = false;
  shape.features = 400;
  return shape;
}

// Starts both runs as close together as two forks come, and waits for both.
std::pair<Ending, Ending> RunTogether(const TestServer& server, const std::string& firstDocument,
                                      const std::string& secondDocument) {
  const std::string firstLog = server.Folder() + "/first.log";
  const std::string secondLog = server.Folder() + "/second.log";
  const auto env = ZorvanEnvironment(server.ConfigPath());
  BackgroundRun first(ZorvanBinary(), {"/f", firstDocument, "/l", firstLog}, env, firstLog);
  BackgroundRun second(ZorvanBinary(), {"/f", secondDocument, "/l", secondLog}, env, secondLog);
  Ending a = first.Wait();
  Ending b = second.Wait();
  return {a, b};
}

// The number of CATALOG rows in the dump with this supplier catalog id.
std::size_t CatalogRows(const std::string& dump, const std::string& catalogId) {
  std::size_t rows = 0;
  for (const std::string& line : Lines(dump)) {
    if (line.rfind("CATALOG|", 0) == 0 && Contains(line, "SUPPLIERCATALOGID=" + catalogId + "|")) ++rows;
  }
  return rows;
}

class ConcurrentRuns : public BackendTest {};

TEST_P(ConcurrentRuns, TwoCatalogsAtOnceBothCommit) {
  TestServer server(GetParam());
  AddSupplier(server);
  const std::string a = server.WriteFile("a.xml", GenerateCatalog(Shape("PAR-A", 1500)));
  const std::string b = server.WriteFile("b.xml", GenerateCatalog(Shape("PAR-B", 1500)));

  const auto [first, second] = RunTogether(server, a, b);
  EXPECT_EQ(first.exitCode, 0) << first.log << first.err;
  EXPECT_EQ(second.exitCode, 0) << second.log << second.err;
  EXPECT_TRUE(Contains(first.out, "; committed; ")) << first.out;
  EXPECT_TRUE(Contains(second.out, "; committed; ")) << second.out;

  // (A unit both add at once is refused to the second one and logged; the
  // unit is there all the same.)
  EXPECT_FALSE(Contains(first.log + second.log, "Inserting in MANUFACTURER")) << first.log << second.log;

  // Everything of both catalogs is there: every product with its
  // manufacturer, price and placement.
  auto catalog = server.OpenCatalog();
  auto count = [&](const std::string& sql) { return db::AsInteger(catalog->Query(sql).rows.front().front(), -1); };
  EXPECT_EQ(count("SELECT COUNT(*) FROM PRODUCT"), 3000);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PRODUCT WHERE MANUFACTURERID IS NULL"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM CATALOGPRODUCTPRICE"), 3000);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PRODUCTSBYCATEGORY"), 3000);
  // The supplier's properties and property group, once each.
  EXPECT_EQ(count("SELECT COUNT(*) FROM PROPERTY"), 400);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PROPERTYGROUP"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM PROPSBYPROPGROUP"), 400);

  // Loads of one supplier come one after the other (SQLite's transactions
  // queue every writer; on a server a lock per supplier, taken at the
  // registration, queues them): as if loaded in one order or the other (the
  // second catalog finds the product categories, properties and property
  // groups the first one made, and makes none of them again).
  auto sequentialDump = [&](const std::string& firstDocument, const std::string& secondDocument) {
    TestServer sequential(GetParam());
    AddSupplier(sequential);
    EXPECT_EQ(sequential.RunZorvan({"/f", firstDocument}).exitCode, 0);
    EXPECT_EQ(sequential.RunZorvan({"/f", secondDocument}).exitCode, 0);
    return sequential.Dump(true);
  };
  const std::string together = server.Dump(true);
  const std::string aThenB = DumpDifference(sequentialDump(a, b), together);
  if (!aThenB.empty()) {
    EXPECT_EQ(DumpDifference(sequentialDump(b, a), together), "") << "A before B:\n" << aThenB;
  }
}

TEST_P(ConcurrentRuns, TheSameCatalogTwiceAtOnceIsRegisteredOnce) {
  TestServer server(GetParam());
  AddSupplier(server);
  // Large enough that the first run's transaction is still open when the
  // second one reads the header.
  const std::string document = server.WriteFile("same.xml", GenerateCatalog(Shape("SAME-1", 800)));

  const auto [first, second] = RunTogether(server, document, document);
  const int committed = (first.exitCode == 0) + (second.exitCode == 0);
  EXPECT_EQ(committed, 1) << "first:\n" << first.log << first.err << "\nsecond:\n" << second.log << second.err;
  const Ending& refused = first.exitCode == 0 ? second : first;
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(Contains(refused.log, kRefusedLine)) << refused.log;
  EXPECT_TRUE(Contains(refused.out, "; rolled back; ")) << refused.out;

  const std::string dump = server.Dump();
  EXPECT_EQ(CatalogRows(dump, "SAME-1"), 1u);
  TestServer clean(GetParam());
  AddSupplier(clean);
  ASSERT_EQ(clean.RunZorvan({"/f", clean.WriteFile("same.xml", ReadFileBytes(document))}).exitCode, 0);
  EXPECT_EQ(DumpDifference(clean.Dump(true), server.Dump(true)), "") << "the refused run left rows behind";
}

INSTANTIATE_TEST_SUITE_P(Backends, ConcurrentRuns, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::reliability
