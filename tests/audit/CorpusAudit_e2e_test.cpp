// Every document of the shared corpus (1.2 and 2005) loaded by the real
// `zorvan` on each backend: each value the tables have a place for is in the
// by-key dump afterwards, or the log names its record and element; so is
// each attribute that carries a value of its own.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <tuple>

#include "audit/DocumentAudit.h"
#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::audit {
namespace {

// The pointers refer to string literals, so the copies that the parameter generator and the tests
// make stay valid.
struct CorpusDocument {
  const char* file;  // under the corpus folder
  const char* supplierName;
  // Handed to AddPartner as it stands; it need not be digits, as rows with 'sid499' or 'SUPPLYCO'
  // show.
  const char* supplierDuns;
};

// Each row becomes one test per backend, named after its path. Paths must therefore still differ
// once every character other than a letter or digit has become '_', since the test framework
// requires unique names. The folder is part of the path, which keeps files of the same name in
// different folders apart.
const CorpusDocument kDocuments[] = {
    {"HenrikPilz__BMEcatConverter/testConvertBMEcatMissingOptions.xml", "Contorion GmbH", ""},
    {"HenrikPilz__BMEcatConverter/testCreateBMEcatFullDataSeparatorsWrong.xml", "Contorion GmbH", ""},
    {"HenrikPilz__BMEcatConverter/testCreateExcelArticleDetailsOutOfArticleException.xml", "KS Tools", "13135"},
    {"HenrikPilz__BMEcatConverter/testCreateExcelFromBMEcatFullDataDoubleEntries.xml", "Contorion GmbH", ""},
    {"HenrikPilz__BMEcatConverter/testCreateExcelFromBMEcatFullDataStrictValidation.xml", "Contorion GmbH", ""},
    {"HenrikPilz__BMEcatConverter/testCreateExcelFullDataWithCategoryTreeAndDTD.xml", "KS Tools", "13135"},
    {"HenrikPilz__BMEcatConverter/testCreateExcelFullDataWithCategoryTreeAndDTDNotExistent.xml", "KS Tools", "13135"},
    {"HenrikPilz__BMEcatConverter/testCreateExcelFullDataWithReferenceWithoutType.xml", "KS Tools", "13135"},
    {"HenrikPilz__BMEcatConverter/testCreateExcelNestedArticleDetailsException.xml", "KS Tools", "13135"},
    {"HenrikPilz__BMEcatConverter/testCreateExcelWithDateWithNotUsedType.xml", "fischerwerke_de", "fischerwerke_de"},
    {"HenrikPilz__BMEcatConverter/testCreateExcelWithPriceValidity.xml", "fischerwerke_de", "fischerwerke_de"},
    {"HenrikPilz__BMEcatConverter/testCreateExcelWithoutProductId.xml", "fischerwerke_de", "fischerwerke_de"},
    {"HenrikPilz__BMEcatConverter/testDateWithoutType.xml", "fischerwerke_de", "fischerwerke_de"},
    {"HenrikPilz__BMEcatConverter/testImportFromBMEcatFullDataPricenamesDifferent.xml", "Contorion GmbH", ""},
    {"HenrikPilz__BMEcatConverter/bmecat1.01/new_catalog_ok.xml", "Universitaet GH Essen", "UEG"},
    {"ananich__JavaAPI4BMECatXML/bmecat.xml", "Supplier 1", ""},
    {"ananich__JavaAPI4BMECatXML/bmecat2.xml", "Supplier 1", ""},
    {"b3-it__bmecat/sap_sample.xml", "Test Supplier", "sid499"},
    {"iisakovbusiness-wq__fudaut-bmecat-oci-mcp/bmecat-12-valide.xml", "Schraubenwerk Muster GmbH (Example)",
     "SUP-12-EXAMPLE"},
    {"olivere__bmecat/new_catalog.golden.xml", "SupplyCo Ltd.", "SUPPLYCO"},
    {"olivere__bmecat/new_catalog_with_blank_classification_system.golden.xml", "SupplyCo Ltd.", "SUPPLYCO"},
    {"sveneisenschmidt__bmecat/document_with_null_values.xml", "TestSupplier", "BMECAT_TEST"},
    {"sveneisenschmidt__bmecat/document_without_null_values.xml", "TestSupplier", "BMECAT_TEST"},
    {"template-provider__bmecat/document_with_null_values.xml", "TestSupplier", "BMECAT_TEST"},
    {"template-provider__bmecat/document_without_null_values.xml", "TestSupplier", "BMECAT_TEST"},
    {"bmecat2005/olivere__bmecat/new_catalog.golden.xml", "SupplyCo Ltd.", "SUPPLYCO"},
    {"bmecat2005/megabild__bmecat/bmecat.xml", "NORDWEST Handel AG", ""},
    {"bmecat2005/stephanstapel__BMECat.net/WEI_BMECat_1351590000.xml", "1", ""},
    {"bmecat2005/stephanstapel__BMECat.net/WEI_BMECat_7760056069.xml", "1", ""},
    {"bmecat2005/Naugrimm__bmecat/document_without_null_values.xml", "TestSupplier", "BMECAT_TEST"},
    {"bmecat2005/Naugrimm__bmecat/2005.1/minimal_valid_document.xml", "TestSupplier", ""},
    {"bmecat2005/Naugrimm__bmecat/2005.2/minimal_valid_document.xml", "TestSupplier", ""},
};

// The tuple follows the order of the arguments to Combine: backend first, document second. SetUp,
// the test body and CaseName all rely on it.
class CorpusAudit : public ::testing::TestWithParam<std::tuple<testsupport::TestBackend, CorpusDocument>> {
 protected:
  // A skip in SetUp keeps the test body from running, so no server is created for a backend that
  // is skipped.
  void SetUp() override { ZORVAN_SKIP_UNLESS_BACKEND(std::get<0>(GetParam())); }
};

TEST_P(CorpusAudit, EveryValueIsLoadedOrNamedByTheLog) {
  const auto& [backend, document] = GetParam();
  testsupport::TestServer server(backend);
  // The partner comes from the table and not from the document, so a new row needs the supplier
  // its file names. It is added before the load.
  server.AddPartner(document.supplierName, document.supplierDuns);
  // The file is used where it lies in the corpus folder; the loader and both readers of the audit
  // get this same path.
  const std::string path = std::string(ZORVAN_CORPUS_DIR) + "/" + document.file;
  // The exit code is not asserted, unlike in the tests with documents of their own: a run that
  // loaded nothing is still accepted if its log says why. Log option 2 is needed because the
  // default may only count repeated texts, and the audit looks for each one by name.
  const testsupport::RunResult run = server.RunZorvan({"/f", path, "/l", server.LogPath(), "/lo", "2"});
  const std::vector<GivenValue> values = GivenValues(path);
  // Taken once after the run and used for both the values and the attributes.
  const std::string dump = server.Dump(true);
  const std::vector<GivenValue> missing = Unexplained(values, dump, run.log);
  // EXPECT and not ASSERT, so that the attributes below are still checked and one run reports both
  // lists.
  EXPECT_TRUE(missing.empty()) << values.size() << " values, neither loaded nor named:\n" << Listed(missing) << run.log;
  const std::vector<GivenValue> attributes = GivenAttributes(path);
  // Attributes have their own check because the loader puts none of them into a column: for them
  // the log has to do the naming.
  const std::vector<GivenValue> unnamed = UnnamedAttributes(attributes, dump, run.log);
  EXPECT_TRUE(unnamed.empty()) << attributes.size() << " attributes, not named:\n" << Listed(unnamed) << run.log;
}

// Test names may hold only letters, digits and underscores, so "b3-it__bmecat/sap_sample.xml"
// becomes "b3_it__bmecat_sap_sample_xml" after the backend's name and a '_'.
std::string CaseName(const ::testing::TestParamInfo<CorpusAudit::ParamType>& info) {
  std::string name = testsupport::BackendName(std::get<0>(info.param)) + "_";
  // The cast to unsigned char matters for bytes above 127, which std::isalnum must not be given as
  // negative numbers.
  for (const char* p = std::get<1>(info.param).file; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// Combine crosses every backend with every row, so a row added to kDocuments is tested on all
// backends without a change here.
INSTANTIATE_TEST_SUITE_P(Documents, CorpusAudit,
                         ::testing::Combine(testsupport::AllBackends(), ::testing::ValuesIn(kDocuments)), CaseName);

}  // namespace
}  // namespace zorvan::audit
