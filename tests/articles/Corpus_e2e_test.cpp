// Every public BMEcat document of the shared corpus through the real
// `zorvan`: its supplier is registered first; documents that give what the
// registration needs (a header without CURRENCY takes that of the first
// PRICE_CURRENCY) commit with the products, prices and placements they hold,
// the others end with the message for what they lack and commit nothing, and
// the two that are not well-formed are refused with the parser's line and
// column.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::articles {
namespace {

using testsupport::RunResult;
using testsupport::TestServer;

enum class Outcome { Commits, Refused };

struct CorpusCase {
  const char* file;
  const char* supplierName;
  const char* supplierDuns;
  Outcome outcome;
  // Commits: what the document holds (prices: one row per price and
  // territory, the header's territories standing in for a price without any).
  int products, prices, placements;
  // Refused: a text the log must hold.
  const char* refusal;
};

// A document with no currency in its header or any price.
const char* const kNoCurrency = "[ERROR] : The document names no currency, neither in the header's CURRENCY nor in any "
                                "PRICE_CURRENCY";
// A catalog version longer than its column (7): cut, it would be another version.
const char* const kLongVersion =
    "[ERROR] : The catalog is not loaded: CATALOG_VERSION \"20.12.2017\" is longer than its column of 7 characters.";

const CorpusCase kCases[] = {
    {"HenrikPilz__BMEcatConverter/bmecat1.01/new_catalog_ok.xml", "Universitaet GH Essen", "UEG", Outcome::Refused,
     0, 0, 0, "The document is BMEcat version 1.01; Zorvan reads BMEcat versions 1.2 and 2005 (2005.1, 2005.2). Nothing was "
     "loaded."},
    {"HenrikPilz__BMEcatConverter/testConvertBMEcatMissingOptions.xml", "Contorion GmbH", "", Outcome::Commits, 1, 1, 1,
     nullptr},
    {"HenrikPilz__BMEcatConverter/testCreateBMEcatFullDataSeparatorsWrong.xml", "Contorion GmbH", "", Outcome::Commits,
     1, 1, 1, nullptr},
    // Its two placements name groups the document has no group system for.
    {"HenrikPilz__BMEcatConverter/testCreateExcelArticleDetailsOutOfArticleException.xml", "KS Tools", "13135",
     Outcome::Commits, 1, 1, 0, nullptr},
    {"HenrikPilz__BMEcatConverter/testCreateExcelFromBMEcatFullDataDoubleEntries.xml", "Contorion GmbH", "",
     Outcome::Commits, 1, 1, 1, nullptr},
    {"HenrikPilz__BMEcatConverter/testCreateExcelFromBMEcatFullDataStrictValidation.xml", "Contorion GmbH", "",
     Outcome::Commits, 1, 1, 1, nullptr},
    {"HenrikPilz__BMEcatConverter/testCreateExcelFullDataWithCategoryTreeAndDTD.xml", "KS Tools", "13135",
     Outcome::Commits, 1, 1, 2, nullptr},
    {"HenrikPilz__BMEcatConverter/testCreateExcelFullDataWithCategoryTreeAndDTDNotExistent.xml", "KS Tools", "13135",
     Outcome::Commits, 1, 1, 2, nullptr},
    {"HenrikPilz__BMEcatConverter/testCreateExcelFullDataWithReferenceWithoutType.xml", "KS Tools", "13135",
     Outcome::Commits, 1, 1, 2, nullptr},
    {"HenrikPilz__BMEcatConverter/testCreateExcelNestedArticleDetailsException.xml", "KS Tools", "13135",
     Outcome::Refused, 0, 0, 0, kNoCurrency},
    {"HenrikPilz__BMEcatConverter/testCreateExcelWithDateWithNotUsedType.xml", "fischerwerke_de", "fischerwerke_de",
     Outcome::Refused, 0, 0, 0, kLongVersion},
    {"HenrikPilz__BMEcatConverter/testCreateExcelWithPriceValidity.xml", "fischerwerke_de", "fischerwerke_de",
     Outcome::Refused, 0, 0, 0, kLongVersion},
    {"HenrikPilz__BMEcatConverter/testCreateExcelWithoutProductId.xml", "fischerwerke_de", "fischerwerke_de",
     Outcome::Refused, 0, 0, 0, kLongVersion},
    {"HenrikPilz__BMEcatConverter/testDateWithoutType.xml", "fischerwerke_de", "fischerwerke_de", Outcome::Refused, 0,
     0, 0, kLongVersion},
    {"HenrikPilz__BMEcatConverter/testImportFromBMEcatFullDataPricenamesDifferent.xml", "Contorion GmbH", "",
     Outcome::Commits, 1, 1, 1, nullptr},
    {"ananich__JavaAPI4BMECatXML/bmecat.xml", "Supplier 1", "", Outcome::Refused, 0, 0, 0, kNoCurrency},
    {"ananich__JavaAPI4BMECatXML/bmecat2.xml", "Supplier 1", "", Outcome::Refused, 0, 0, 0, kNoCurrency},
    {"b3-it__bmecat/sap_sample.xml", "Test Supplier", "sid499", Outcome::Commits, 4, 6, 0, nullptr},
    {"iisakovbusiness-wq__fudaut-bmecat-oci-mcp/bmecat-12-valide.xml", "Schraubenwerk Muster GmbH (Example)",
     "SUP-12-EXAMPLE", Outcome::Commits, 1, 2, 0, nullptr},
    {"olivere__bmecat/new_catalog.golden.xml", "SupplyCo Ltd.", "SUPPLYCO", Outcome::Commits, 1, 4, 0, nullptr},
    {"olivere__bmecat/new_catalog_with_blank_classification_system.golden.xml", "SupplyCo Ltd.", "SUPPLYCO",
     Outcome::Commits, 1, 4, 0, nullptr},
    {"sveneisenschmidt__bmecat/document_with_null_values.xml", "TestSupplier", "BMECAT_TEST", Outcome::Refused, 0, 0,
     0, "XML error at line 2, column 190"},
    {"sveneisenschmidt__bmecat/document_without_null_values.xml", "TestSupplier", "BMECAT_TEST", Outcome::Refused, 0,
     0, 0, "its root element is BMEcat, not BMECAT"},
    {"template-provider__bmecat/document_with_null_values.xml", "TestSupplier", "BMECAT_TEST", Outcome::Refused, 0, 0,
     0, "XML error at line 2, column 190"},
    // Three prices in EUR and three in GBP: six rows, the currency being part of a price's key.
    {"template-provider__bmecat/document_without_null_values.xml", "TestSupplier", "BMECAT_TEST", Outcome::Commits, 3,
     6, 0, nullptr},
};

std::int64_t Count(db::Connection& connection, const std::string& table) {
  return db::AsInteger(connection.Query("SELECT COUNT(*) FROM " + table).rows.at(0).at(0));
}

// One case per backend and document, each in a process of its own under ctest.
class CorpusEndToEnd : public ::testing::TestWithParam<std::tuple<testsupport::TestBackend, CorpusCase>> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_BACKEND(std::get<0>(GetParam())); }
};

TEST_P(CorpusEndToEnd, CommitsWhatTheDocumentHoldsOrRefusesItWithItsReason) {
  const auto& [backend, c] = GetParam();
  TestServer server(backend);
  server.AddPartner(c.supplierName, c.supplierDuns);
  const std::string path = std::string(ZORVAN_CORPUS_DIR) + "/" + c.file;
  const RunResult run = server.RunZorvan({"/f", path, "/l", server.LogPath(), "/lo", "2"});
  auto catalog = server.OpenCatalog();
  if (c.outcome == Outcome::Commits) {
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(Count(*catalog, "CATALOG"), 1);
    EXPECT_EQ(Count(*catalog, "PRODUCT"), c.products);
    EXPECT_EQ(Count(*catalog, "CATALOGPRODUCTPRICE"), c.prices);
    EXPECT_EQ(Count(*catalog, "PRODUCTSBYCATEGORY"), c.placements);
  } else {
    EXPECT_EQ(run.exitCode, 1) << run.log;
    EXPECT_NE(run.log.find(c.refusal), std::string::npos) << run.log;
    for (const char* table : {"CATALOG", "CATALOGNODE", "PRODUCT", "CATALOGPRODUCTPRICE", "PRODUCTSBYCATEGORY"})
      EXPECT_EQ(Count(*catalog, table), 0) << table;
  }
}

std::string CaseName(const ::testing::TestParamInfo<CorpusEndToEnd::ParamType>& info) {
  std::string name = testsupport::BackendName(std::get<0>(info.param)) + "_";
  for (const char* p = std::get<1>(info.param).file; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Documents, CorpusEndToEnd,
                         ::testing::Combine(testsupport::AllBackends(), ::testing::ValuesIn(kCases)), CaseName);

}  // namespace
}  // namespace zorvan::articles
