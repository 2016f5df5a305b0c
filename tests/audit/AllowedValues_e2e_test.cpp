// The allowed values of a 2005 classification system that no feature of the
// document refers to, loaded by the real `zorvan` on each backend: each is
// named by the log with its id and name, and the tables hold what they hold
// without it.
#include <gtest/gtest.h>

#include <string>

#include "audit/DocumentAudit.h"
#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::audit {
namespace {

// A system whose template F-1 lists `values`, and a product whose FEATURE
// gives F-1 the value AV-1 by reference.
std::string Document(const std::string& values) {
  // The argument goes unchanged into the system's ALLOWED_VALUES, so it has to be made of complete
  // ALLOWED_VALUE elements, one of them with the id AV-1 that the product's VALUE_IDREF names. The
  // ids form a chain: the product names group G-1, G-1 names template F-1, and the product's
  // FEATURE names F-1 again. Change one end of a link and the other has to follow.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BMECAT version=\"2005\" "
         "xmlns=\"http://www.bmecat.org/bmecat/2005\">"
         "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>VALUES-1</CATALOG_ID><CATALOG_VERSION>1.0"
         "</CATALOG_VERSION><CATALOG_NAME>Werte</CATALOG_NAME><CURRENCY>EUR</CURRENCY></CATALOG>"
         "<SUPPLIER><SUPPLIER_ID type=\"duns\">987654321</SUPPLIER_ID><SUPPLIER_NAME>Holt Supply</SUPPLIER_NAME>"
         "</SUPPLIER></HEADER><T_NEW_CATALOG><CLASSIFICATION_SYSTEM>"
         "<CLASSIFICATION_SYSTEM_NAME>Holt-1</CLASSIFICATION_SYSTEM_NAME><ALLOWED_VALUES>" +
         values +
         "</ALLOWED_VALUES><CLASSIFICATION_SYSTEM_FEATURE_TEMPLATES><CLASSIFICATION_SYSTEM_FEATURE_TEMPLATE>"
         "<FT_ID>F-1</FT_ID><FT_NAME>Farbe</FT_NAME></CLASSIFICATION_SYSTEM_FEATURE_TEMPLATE>"
         "</CLASSIFICATION_SYSTEM_FEATURE_TEMPLATES><CLASSIFICATION_GROUPS><CLASSIFICATION_GROUP>"
         "<CLASSIFICATION_GROUP_ID>G-1</CLASSIFICATION_GROUP_ID><CLASSIFICATION_GROUP_NAME>Pumpen"
         "</CLASSIFICATION_GROUP_NAME><CLASSIFICATION_GROUP_FEATURE_TEMPLATES><CLASSIFICATION_GROUP_FEATURE_TEMPLATE>"
         "<FT_IDREF>F-1</FT_IDREF></CLASSIFICATION_GROUP_FEATURE_TEMPLATE></CLASSIFICATION_GROUP_FEATURE_TEMPLATES>"
         "</CLASSIFICATION_GROUP></CLASSIFICATION_GROUPS></CLASSIFICATION_SYSTEM>"
         "<CATALOG_GROUP_SYSTEM><CATALOG_STRUCTURE type=\"root\"><GROUP_ID>1</GROUP_ID><GROUP_NAME>Katalog"
         "</GROUP_NAME><PARENT_ID>0</PARENT_ID></CATALOG_STRUCTURE><CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>2"
         "</GROUP_ID><GROUP_NAME>Pumpen</GROUP_NAME><PARENT_ID>1</PARENT_ID></CATALOG_STRUCTURE>"
         "</CATALOG_GROUP_SYSTEM>"
         "<PRODUCT mode=\"new\"><SUPPLIER_PID>B-1</SUPPLIER_PID><PRODUCT_DETAILS><DESCRIPTION_SHORT>Pumpe"
         "</DESCRIPTION_SHORT></PRODUCT_DETAILS><PRODUCT_FEATURES><REFERENCE_FEATURE_GROUP_ID>G-1"
         "</REFERENCE_FEATURE_GROUP_ID><FEATURE><FT_IDREF>F-1</FT_IDREF><VALUE_IDREF>AV-1</VALUE_IDREF></FEATURE>"
         "</PRODUCT_FEATURES><PRODUCT_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT></PRODUCT_ORDER_DETAILS>"
         "<PRODUCT_PRICE_DETAILS><PRODUCT_PRICE price_type=\"net_list\"><PRICE_AMOUNT>3</PRICE_AMOUNT>"
         "</PRODUCT_PRICE></PRODUCT_PRICE_DETAILS></PRODUCT>"
         "<PRODUCT_TO_CATALOGGROUP_MAP><PROD_ID>B-1</PROD_ID><CATALOG_GROUP_ID>2</CATALOG_GROUP_ID>"
         "</PRODUCT_TO_CATALOGGROUP_MAP></T_NEW_CATALOG></BMECAT>\n";
}

// AV-1 is the id the product's FEATURE refers to, so its name 'rot' is the text the test looks for
// in the dump as VALUE=rot.
const char* const kReferred =
    "<ALLOWED_VALUE><ALLOWED_VALUE_ID>AV-1</ALLOWED_VALUE_ID><ALLOWED_VALUE_NAME>rot</ALLOWED_VALUE_NAME>"
    "</ALLOWED_VALUE>";
// Two values, not one, and their order matters: the expected log quotes the first (AV-2, 'blau')
// and covers the second (AV-3, 'gelb') with the count "1 more times". Another value here would
// change that count.
const char* const kUnreferred =
    "<ALLOWED_VALUE><ALLOWED_VALUE_ID>AV-2</ALLOWED_VALUE_ID><ALLOWED_VALUE_NAME>blau</ALLOWED_VALUE_NAME>"
    "</ALLOWED_VALUE><ALLOWED_VALUE><ALLOWED_VALUE_ID>AV-3</ALLOWED_VALUE_ID><ALLOWED_VALUE_NAME>gelb"
    "</ALLOWED_VALUE_NAME></ALLOWED_VALUE>";

// Adds nothing to BackendTest; it gives the suite a name of its own to instantiate, and GetParam()
// hands each test its backend.
class UnreferredAllowedValues : public testsupport::BackendTest {};

// Three loads on one backend, each with its own TestServer: both kinds of value at the default log
// option, the referred value alone, then both again at log option 2. The dump of the first load is
// the yardstick for the second.
TEST_P(UnreferredAllowedValues, AreNamedAndChangeNoRow) {
  testsupport::TestServer server(GetParam());
  // Name and number repeat SUPPLIER_NAME and the duns SUPPLIER_ID that Document writes into the
  // header; the partner is added before the run that loads the document.
  server.AddPartner("Holt Supply", "987654321");
  const std::string path = server.WriteFile("values.xml", Document(std::string(kReferred) + kUnreferred));
  // No "/lo" is passed, unlike in the two later runs, because the shortened form of the log is
  // wanted here: the first value in full, the further ones as a count.
  const testsupport::RunResult run = server.RunZorvan({"/f", path, "/l", server.LogPath()});
  ASSERT_EQ(run.exitCode, 0) << run.log;
  const char* const kNotLoaded = "is not loaded: the catalog's tables have no place for it.";
  for (const std::string& text :
       {"[WARNING] : Feature system: ALLOWED_VALUE/ALLOWED_VALUE_NAME 'blau' " + std::string(kNotLoaded),
        "[WARNING] : Feature system: ALLOWED_VALUE/ALLOWED_VALUE_ID 'AV-2' " + std::string(kNotLoaded),
        std::string("[WARNING] : Feature system: ALLOWED_VALUE/ALLOWED_VALUE_NAME is given 1 more times and not loaded")})
    EXPECT_NE(run.log.find(text), std::string::npos) << text << "\n" << run.log;
  // The value referred to is loaded, and named by no line.
  EXPECT_EQ(run.log.find("'rot'"), std::string::npos) << run.log;
  // Kept until the second server has loaded its document, where it is compared as a whole.
  const std::string dump = server.Dump(true);
  EXPECT_NE(dump.find("VALUE=rot"), std::string::npos) << dump;

  // The same document without the values no feature refers to loads the same rows.
  testsupport::TestServer without(GetParam());
  without.AddPartner("Holt Supply", "987654321");
  const std::string plain = without.WriteFile("values.xml", Document(kReferred));
  // Log option 2 makes the later check for silence stricter, as this is the setting at which even
  // 'gelb' gets a line of its own.
  const testsupport::RunResult plainRun = without.RunZorvan({"/f", plain, "/l", without.LogPath(), "/lo", "2"});
  ASSERT_EQ(plainRun.exitCode, 0) << plainRun.log;
  // Comparing the complete dumps catches an extra, missing or altered row in whichever table the
  // dump shows, not just among the feature values.
  EXPECT_EQ(without.Dump(true), dump);
  EXPECT_EQ(plainRun.log.find("ALLOWED_VALUE"), std::string::npos) << plainRun.log;

  // At log option 2 every text the document gives is loaded or named.
  testsupport::TestServer detailed(GetParam());
  detailed.AddPartner("Holt Supply", "987654321");
  const std::string again = detailed.WriteFile("values.xml", Document(std::string(kReferred) + kUnreferred));
  const testsupport::RunResult all = detailed.RunZorvan({"/f", again, "/l", detailed.LogPath(), "/lo", "2"});
  ASSERT_EQ(all.exitCode, 0) << all.log;
  // The name that the first run only counted now has its own line, at INFO and not WARNING. The
  // text stops after the closing quote and a blank, so the wording that follows is left open.
  EXPECT_NE(all.log.find("[INFO] : Feature system: ALLOWED_VALUE/ALLOWED_VALUE_NAME 'gelb' "), std::string::npos)
      << all.log;
  // The document is read again from disk and its values are held against this run's dump and log,
  // which also covers texts the test does not spell out, such as the id AV-3.
  const std::vector<GivenValue> missing = Unexplained(GivenValues(again), detailed.Dump(true), all.log);
  EXPECT_TRUE(missing.empty()) << "neither loaded nor named:\n" << Listed(missing) << all.log;
}

INSTANTIATE_TEST_SUITE_P(Backends, UnreferredAllowedValues, testsupport::AllBackends(),
                         testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::audit
