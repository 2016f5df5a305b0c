// The real `zorvan` on feature system documents, against fresh databases on
// both backends; results read back from the catalog database and as dumps.
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "db/SqlLayer.h"
#include "support/ServerFixture.h"

namespace zorvan::features {
namespace {

using testsupport::TestServer;

// Each test loads one feature system document, as it stands or with texts replaced or white space
// taken out, by running the program as a process and then judges it from outside. The evidence is
// the exit code, row counts, the number of matching log lines and the text of the database dump.
// The parameterised tests share one server with two partners registered before any load. Loads
// within a test go to the same databases, so a second load meets the rows of the first.
std::string Fixture() {
  std::ifstream in(std::string(ZORVAN_SOURCE_DIR) + "/tests/fixtures/features/feature_system.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fixture with one text replaced.
std::string With(std::string document, const std::string& from, const std::string& to) {
  // Only the first occurrence is replaced, and a text that is not found leaves the document as it
  // was, without an error.
  const std::size_t at = document.find(from);
  if (at != std::string::npos) document.replace(at, from.size(), to);
  return document;
}

// Occurrences are counted without overlap, since the search goes on behind each hit. The needle
// must not be empty, or the search would stay where it is.
int Occurrences(const std::string& text, const std::string& needle) {
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

// The dump lines of the feature tables only.
std::string FeatureRows(const std::string& dump) {
  std::istringstream lines(dump);
  std::string rows;
  // The bar belongs to each prefix: without it PROPERTY would take in the PROPERTYGROUP lines too.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("PROPERTYGROUP|", 0) == 0 || line.rfind("PROPERTY|", 0) == 0 || line.rfind("PROPSBYPROPGROUP|", 0) == 0)
      rows += line + "\n";
  return rows;
}

class FeaturesEndToEndTest : public testsupport::BackendTest {
 protected:
  void SetUp() override {
    testsupport::BackendTest::SetUp();
    // A skip or failure in the base set-up returns only from that function, so it is asked for
    // here before a server is built for the backend.
    if (IsSkipped() || HasFailure()) return;
    server.emplace(GetParam());
    // Both partners are there from the start, so the test that swaps the supplier's name and
    // number needs no set-up of its own.
    server->AddPartner("ACME", "123456789");
    server->AddPartner("OTHER", "987654321");
  }
  testsupport::RunResult Load(const std::string& document) {
    return server->RunZorvan({"/f", server->WriteFile("in.xml", document), "/l", server->LogPath(), "/lo", "2"});
  }
  // Reads any single number, not only counts, through a connection opened for this call. A query
  // without rows throws at the first at(), so a missing property cannot pass as 0.
  std::int64_t Count(const std::string& sql, const db::Params& params = {}) {
    auto connection = server->OpenCatalog();
    return db::AsInteger(db::ExecuteStatement(connection.get(), sql, params).rows.at(0).at(0));
  }

  // Optional because the backend is known only once the test runs; it stays empty when the set-up
  // ends early.
  std::optional<TestServer> server;
};

TEST_P(FeaturesEndToEndTest, GroupsTemplatesAndMappingsAreWritten) {
  const auto run = Load(Fixture());
  ASSERT_EQ(run.exitCode, 0) << run.err << run.log;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PROPERTYGROUP"), 2);
  // 25 templates of the one group and 3 of the other, each with a name of its own, make 28
  // properties and as many mappings.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PROPERTY"), 28);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PROPSBYPROPGROUP"), 28);
  // 25 templates in one group: saved after the 10th, the 20th and at the
  // group's end; the later saves find the group the first one wrote.
  EXPECT_EQ(Occurrences(run.log, "Property Group: Pump data already present for supplier: ACME."), 2) << run.log;
  // The same total as for Pump data alone: the small group is saved once, at its end, and so never
  // finds itself.
  EXPECT_EQ(Occurrences(run.log, "already present for supplier"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PROPERTY WHERE DATATYPE = 1"), 2);  // Remark, Engraving
  EXPECT_EQ(Count("SELECT DATATYPE FROM PROPERTY WHERE PROPERTYNAME = ?", {std::string("Remark")}), 1);
  EXPECT_EQ(Count("SELECT DATATYPE FROM PROPERTY WHERE PROPERTYNAME = ?", {std::string("Inch 1/2'")}), 3);
  // 23 is more than a batch of ten can hold, so the sequence is not counted anew with each save.
  EXPECT_EQ(Count("SELECT SEQUENCE FROM PROPSBYPROPGROUP, PROPERTY WHERE PROPSBYPROPGROUP.PROPERTYID = "
                  "PROPERTY.PROPERTYID AND PROPERTYNAME = ?",
                  {std::string("Cable")}),
            23);
  // The apostrophe has to reach the table as part of the name and not end a text in the SQL.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PROPERTYGROUP WHERE PROPERTYGROUPNAME = ?", {std::string("O'Neil tools")}), 1);
}

TEST_P(FeaturesEndToEndTest, TheSameFeatureSystemTwiceInsertsNothingTheSecondTime) {
  ASSERT_EQ(Load(Fixture()).exitCode, 0);
  // Only the feature rows are kept for the comparison, as a second catalog version may well change
  // other tables.
  const std::string before = FeatureRows(server->Dump());
  // Two empty texts would compare as equal and prove nothing.
  ASSERT_FALSE(before.empty());
  // The supplier's next catalog version carries the same feature system.
  const auto run = Load(With(Fixture(), "<CATALOG_VERSION>1</CATALOG_VERSION>", "<CATALOG_VERSION>2</CATALOG_VERSION>"));
  ASSERT_EQ(run.exitCode, 0) << run.log;
  EXPECT_EQ(FeatureRows(server->Dump()), before);
  // The large group is now found at all three of its saves and the small one at its single save.
  // The two lines of the first load are not in this count.
  EXPECT_EQ(Occurrences(run.log, "already present for supplier: ACME."), 3 + 1);
  EXPECT_EQ(Occurrences(run.log, "PROPERTY Colour already present."), 1);
  EXPECT_EQ(Occurrences(run.log, "already mapped to the PropertyGroup."), 28);
  EXPECT_EQ(Occurrences(run.log, "PROPERTY Engraving already present."), 1);
}

TEST_P(FeaturesEndToEndTest, AnotherSupplierGetsItsOwnGroupsAndSharesTheProperties) {
  ASSERT_EQ(Load(Fixture()).exitCode, 0);
  const auto run = Load(With(With(Fixture(), "<SUPPLIER_NAME>ACME</SUPPLIER_NAME>", "<SUPPLIER_NAME>OTHER</SUPPLIER_NAME>"),
                             "123456789", "987654321"));
  ASSERT_EQ(run.exitCode, 0) << run.log;
  // Groups belong to a supplier, so 2 and 2 make 4, while the 28 properties are found by name.
  // Each supplier's groups map all of them: 28 and 28 make 56.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PROPERTYGROUP"), 4);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PROPERTY"), 28);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PROPSBYPROPGROUP"), 56);
  EXPECT_EQ(Occurrences(run.log, "PROPERTY Colour already present."), 1);
  // The properties exist already, but the groups are new, so no mapping can be there yet.
  EXPECT_EQ(Occurrences(run.log, "already mapped to the PropertyGroup."), 0);
}

TEST_P(FeaturesEndToEndTest, AMinifiedTwinGivesTheSameDump) {
  ASSERT_EQ(Load(Fixture()).exitCode, 0);
  const std::string laidOut = server->Dump();
  // The twin needs databases of its own: in the first server it would only find the rows already
  // loaded. The partners are added in the same order because the whole dumps are compared, not
  // just the feature rows.
  TestServer twinServer(GetParam());
  twinServer.AddPartner("ACME", "123456789");
  twinServer.AddPartner("OTHER", "987654321");
  const auto run = twinServer.RunZorvan(
      {"/f", twinServer.WriteFile("in.xml", testsupport::MinifyXml(Fixture())), "/l", twinServer.LogPath()});
  ASSERT_EQ(run.exitCode, 0) << run.log;
  EXPECT_EQ(twinServer.Dump(), laidOut);
}

// Not parameterised, since one test has to hold the dumps of all three backends at once.
TEST(FeaturesAcrossBackends, SqliteAndPostgresGiveTheSameDump) {
  ZORVAN_SKIP_UNLESS_POSTGRES();
  std::string dumps[3];
  int i = 0;
  // The order here fixes the index of each dump: SQLite is 0 and is compared with the two
  // PostgreSQL ones.
  for (auto backend : {testsupport::TestBackend::Sqlite, testsupport::TestBackend::Postgres,
                       testsupport::TestBackend::PostgresLibpq}) {
    TestServer server(backend);
    server.AddPartner("ACME", "123456789");
    const auto run = server.RunZorvan({"/f", server.WriteFile("in.xml", Fixture()), "/l", server.LogPath()});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    dumps[i++] = server.Dump(true);
  }
  // Guards the comparisons below against dumps that agree only because no feature was loaded.
  EXPECT_FALSE(FeatureRows(dumps[0]).empty());
  EXPECT_EQ(dumps[0], dumps[1]);
  EXPECT_EQ(dumps[0], dumps[2]);
}

INSTANTIATE_TEST_SUITE_P(Backends, FeaturesEndToEndTest, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::features
