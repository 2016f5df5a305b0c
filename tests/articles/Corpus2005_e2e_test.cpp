// Every BMEcat 2005 document of the shared corpus through the real `zorvan`,
// with its supplier registered first: those whose header carries what the
// registration needs commit their products, prices, groups, placements,
// feature values and references as counted in the document, and the log
// names each value the database did not get; the others end with the
// message for what they lack and commit nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::articles {
namespace {

using testsupport::RunResult;
using testsupport::TestServer;

enum class Outcome { Commits, Refused };

struct Corpus2005Case {
  const char* file;
  const char* supplierName;
  const char* supplierDuns;
  Outcome outcome;
  // Commits: what the document holds that the tables store (prices: one row
  // per price and territory, of the prices of one key the best type; feature
  // values and references: those whose property group or product is there).
  int products, prices, nodes, placements, featureValues, references;
  // Property groups: the CLASSIFICATION_GROUPs of the document's CLASSIFICATION_SYSTEM.
  int propertyGroups;
  // Prices that end (PRICEEXPIRYDATE): DATETIME valid_end_date or VALID_END_DATE.
  int endingPrices;
  // Texts the log must hold: what was not loaded, or why nothing was.
  const char* logText;
  const char* alsoLogged = "";
};

const Corpus2005Case kCases[] = {
    // Two tiers in DE and AT; the features name ECLASS groups the supplier does
    // not have, and the one reference names a product not in the document.
    // The five groups of its CLASSIFICATION_SYSTEM are property groups.
    {"olivere__bmecat/new_catalog.golden.xml", "SupplyCo Ltd.", "SUPPLYCO", Outcome::Commits, 1, 4, 0, 0, 0, 0, 5, 4,
     "Article 1000: the supplier has no property group named '' (REFERENCE_FEATURE_GROUP_NAME) or with the id "
     "'19010203'",
     "The reference of article 1000 to article 2000 was not stored: no product of that number is in a group"},
    // 30 products with three price types each, valid from VALID_START_DATE to
    // VALID_END_DATE (two products' blocks end before they start: their prices
    // are refused); 70 groups, 30 placements.
    {"megabild__bmecat/bmecat.xml", "NORDWEST Handel AG", "", Outcome::Commits, 30, 28, 70, 30, 0, 0, 0, 28,
     "Article 4000350062: the supplier has no property group named '' (REFERENCE_FEATURE_GROUP_NAME) or with the id "
     "'Kabel-/Schlauchbruecke'",
     "Article 4000370343: none of its prices is loaded: a price block's effective date 2021-09-25 lies after its "
     "expiry date 2021-06-30."},
    {"stephanstapel__BMECat.net/WEI_BMECat_1351590000.xml", "1", "", Outcome::Commits, 1, 0, 0, 0, 0, 0, 0, 0,
     "Article 1351590000: a net_customer price without PRICE_AMOUNT is not loaded."},
    {"stephanstapel__BMECat.net/WEI_BMECat_7760056069.xml", "1", "", Outcome::Commits, 1, 0, 0, 0, 0, 0, 0, 0,
     "Article 7760056069: a net_customer price without PRICE_AMOUNT is not loaded.",
     "The reference of article 7760056069 to article 7760056106 was not stored"},
    // The header names its supplier only by SUPPLIER_IDREF, and has no PARTIES.
    {"Naugrimm__bmecat/document_without_null_values.xml", "TestSupplier", "BMECAT_TEST", Outcome::Refused, 0, 0, 0,
     0, 0, 0, 0, 0, "not present in Business Partner table",
     "The header names its supplier by SUPPLIER_IDREF 'BMECAT_TEST', but no PARTY of the header's PARTIES has that "
     "PARTY_ID"},
    {"Naugrimm__bmecat/2005.1/minimal_valid_document.xml", "TestSupplier", "", Outcome::Refused, 0, 0, 0, 0, 0, 0, 0, 0,
     "Currency is not available."},
    {"Naugrimm__bmecat/2005.2/minimal_valid_document.xml", "TestSupplier", "", Outcome::Refused, 0, 0, 0, 0, 0, 0, 0, 0,
     "Currency is not available."},
};

std::int64_t Count(db::Connection& connection, const std::string& table) {
  return db::AsInteger(connection.Query("SELECT COUNT(*) FROM " + table).rows.at(0).at(0));
}

class Corpus2005EndToEnd : public ::testing::TestWithParam<std::tuple<testsupport::TestBackend, Corpus2005Case>> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_BACKEND(std::get<0>(GetParam())); }
};

TEST_P(Corpus2005EndToEnd, CommitsWhatTheDocumentHoldsOrRefusesItWithItsReason) {
  const auto& [backend, c] = GetParam();
  const std::string path = std::string(ZORVAN_CORPUS_DIR) + "/bmecat2005/" + c.file;
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus document " << path;
  TestServer server(backend);
  server.AddPartner(c.supplierName, c.supplierDuns);
  const RunResult run = server.RunZorvan({"/f", path, "/l", server.LogPath(), "/lo", "2"});
  auto catalog = server.OpenCatalog();
  EXPECT_NE(run.log.find(c.logText), std::string::npos) << run.log;
  EXPECT_NE(run.log.find(c.alsoLogged), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("Zorvan reads BMEcat"), std::string::npos) << run.log;
  if (c.outcome == Outcome::Commits) {
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(Count(*catalog, "CATALOG"), 1);
    EXPECT_EQ(Count(*catalog, "PRODUCT"), c.products);
    EXPECT_EQ(Count(*catalog, "CATALOGPRODUCTPRICE"), c.prices);
    EXPECT_EQ(Count(*catalog, "CATALOGNODE"), c.nodes);
    EXPECT_EQ(Count(*catalog, "PRODUCTSBYCATEGORY"), c.placements);
    EXPECT_EQ(Count(*catalog, "PRODUCTPROPVALUE"), c.featureValues);
    EXPECT_EQ(Count(*catalog, "ALTERNATIVEPRODUCTS"), c.references);
    EXPECT_EQ(Count(*catalog, "PROPERTYGROUP"), c.propertyGroups);
    EXPECT_EQ(Count(*catalog, "CATALOGPRODUCTPRICE WHERE PRICEEXPIRYDATE IS NOT NULL"), c.endingPrices);
  } else {
    EXPECT_EQ(run.exitCode, 1) << run.log;
    for (const char* table : {"CATALOG", "CATALOGNODE", "PRODUCT", "CATALOGPRODUCTPRICE", "PRODUCTSBYCATEGORY"})
      EXPECT_EQ(Count(*catalog, table), 0) << table;
  }
}

// Every 2005 document of the corpus has its case above.
TEST(Corpus2005, EveryDocumentHasItsCase) {
  const std::filesystem::path folder = std::filesystem::path(ZORVAN_CORPUS_DIR) / "bmecat2005";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no BMEcat 2005 corpus";
  std::vector<std::string> documents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.path().extension() == ".xml") documents.push_back(std::filesystem::relative(entry.path(), folder).string());
  EXPECT_GE(documents.size(), 7u);
  for (const std::string& document : documents) {
    const bool listed = std::any_of(std::begin(kCases), std::end(kCases),
                                    [&](const Corpus2005Case& c) { return document == c.file; });
    EXPECT_TRUE(listed) << document;
  }
}

// `/x` with a BMEcat 2005 schema validates a 2005 document of its namespace:
// the documents the official schemas accept pass, and one they do not is
// refused with the schema's errors.
TEST(Corpus2005, ValidatesAgainstA2005Schema) {
  const std::string corpus = std::string(ZORVAN_CORPUS_DIR) + "/bmecat2005/";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no BMEcat 2005 corpus";
  struct Case {
    const char* document;
    const char* schema;
    int exitCode;
    const char* logText;
  };
  const Case cases[] = {
      {"Naugrimm__bmecat/document_without_null_values.xml", "Naugrimm__bmecat/xsd_2005.1/bmecat_2005_1.xsd", 0,
       "The xml file is validated."},
      {"Naugrimm__bmecat/2005.1/minimal_valid_document.xml", "Naugrimm__bmecat/xsd_2005.1/bmecat_2005_1.xsd", 0,
       "The xml file is validated."},
      {"Naugrimm__bmecat/2005.2/minimal_valid_document.xml", "Naugrimm__bmecat/xsd_2005.2/bmecat_2005_2.xsd", 0,
       "The xml file is validated."},
      // The UDX content, two udf_ names and two units the schema does not allow.
      {"olivere__bmecat/new_catalog.golden.xml", "Naugrimm__opentrans/xsd_2005_opentrans/bmecat_2005.xsd", 1,
       "USER_DEFINED_EXTENSIONS"},
      // A 2005.2 document is not of the 2005.1 schema's namespace.
      {"Naugrimm__bmecat/2005.2/minimal_valid_document.xml", "Naugrimm__bmecat/xsd_2005.1/bmecat_2005_1.xsd", 1,
       "BMECAT"},
  };
  TestServer server(testsupport::TestBackend::Sqlite);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.document) + " " + c.schema);
    const RunResult run =
        server.RunZorvan({"/f", corpus + c.document, "/x", corpus + c.schema, "/v", "/l", server.LogPath()});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.log;
    EXPECT_NE(run.log.find(c.logText), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("cannot be added"), std::string::npos) << run.log;
  }
}

std::string CaseName(const ::testing::TestParamInfo<Corpus2005EndToEnd::ParamType>& info) {
  std::string name = testsupport::BackendName(std::get<0>(info.param)) + "_";
  for (const char* p = std::get<1>(info.param).file; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Documents, Corpus2005EndToEnd,
                         ::testing::Combine(testsupport::AllBackends(), ::testing::ValuesIn(kCases)), CaseName);

}  // namespace
}  // namespace zorvan::articles
