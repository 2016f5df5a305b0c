// The real `zorvan` on article documents against freshly set-up databases on
// each backend, compared with the expected `zorvan-admin dump` afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "articles/ProductWriters.h"
#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::articles {
namespace {

using testsupport::BackendTest;
using testsupport::MinifyXml;
using testsupport::RunResult;
using testsupport::TestServer;

using testsupport::ReadFile;

std::string FixturePath(const std::string& name) {
  return std::string(ZORVAN_SOURCE_DIR) + "/tests/fixtures/articles/" + name;
}

// The dump without the seeded currencies and with today's date as TODAY.
std::string Changed(const std::string& dump) {
  return testsupport::WithoutSeedsAndDate(dump, CurrentDateText());
}

// The lines of a dump that start with `prefix` and hold `part`.
int Lines(const std::string& dump, const std::string& prefix, const std::string& part) {
  std::istringstream in(dump);
  std::string line;
  int count = 0;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0 && line.find(part) != std::string::npos) ++count;
  return count;
}

bool LogHas(const RunResult& run, const std::string& text) { return run.log.find(text) != std::string::npos; }

class ArticlesEndToEnd : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    server_ = std::make_unique<TestServer>(GetParam());
    server_->AddPartner("Holt Supply", "987654321");
  }

  RunResult Upload(const std::string& document, const std::string& name = "in.xml") {
    const std::string path = server_->WriteFile(name, document);
    return server_->RunZorvan({"/f", path, "/l", server_->LogPath(), "/lo", "2"});
  }

  std::string Dump() { return Changed(server_->Dump(true)); }

  // Compares with the expected dump in the fixtures; writes what it got
  // beside the build for a look when they differ.
  void ExpectDump(const std::string& expectedName) {
    const std::string actual = Dump();
    const std::string expected = ReadFile(FixturePath(expectedName));
    if (actual != expected) {
      std::ofstream(std::string(ZORVAN_BINARY_DIR) + "/" + expectedName + ".actual", std::ios::binary) << actual;
    }
    EXPECT_EQ(actual, expected);
  }

  std::unique_ptr<TestServer> server_;
};

TEST_P(ArticlesEndToEnd, LoadsProductsUnitsManufacturersPricesAndPlacements) {
  const RunResult run = Upload(ReadFile(FixturePath("new_catalog.xml")));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err << run.log;
  ExpectDump("new_catalog.dump");
  EXPECT_TRUE(LogHas(run, "Inserting ProductsByCategory failed for partnumber NO-SUCH. ProductID not found.")) << run.log;
  EXPECT_TRUE(LogHas(run, "and group ID NO-GROUP. Group ID not available.")) << run.log;
}

TEST_P(ArticlesEndToEnd, AMinifiedDocumentGivesTheSameDump) {
  const std::string document = ReadFile(FixturePath("new_catalog.xml"));
  const RunResult run = Upload(MinifyXml(document), "minified.xml");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err << run.log;
  ExpectDump("new_catalog.dump");
}

TEST_P(ArticlesEndToEnd, AnUpdateOfProductsRefusesAProductThatIsThere) {
  ASSERT_EQ(Upload(ReadFile(FixturePath("new_catalog.xml"))).exitCode, 0);
  const RunResult run = Upload(ReadFile(FixturePath("update_products.xml")), "update.xml");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err << run.log;
  EXPECT_TRUE(LogHas(run, "The Product 'P-100' already exist in the catalog '")) << run.log;
  EXPECT_TRUE(LogHas(run, "' for the Supplier 'Holt Supply'.")) << run.log;
  const std::string dump = Dump();
  // P-100 stays one row; the new article is added and placed.
  EXPECT_EQ(Lines(dump, "PRODUCT|", "|PARTNUMBER=P-100|"), 1) << dump;
  EXPECT_EQ(Lines(dump, "PRODUCT|", "|PARTNUMBER=P-300|"), 1) << dump;
  EXPECT_EQ(Lines(dump, "PRODUCTSBYCATEGORY|", "P-300]|CATEGORYID=[PUMPS-1,1.0,[Holt Supply,987654321],Pumps-"), 1) << dump;
}

INSTANTIATE_TEST_SUITE_P(Backends, ArticlesEndToEnd, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
