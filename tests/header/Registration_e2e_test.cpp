// The real `zorvan` on header documents against freshly set-up databases on
// each backend, compared with the expected `zorvan-admin dump` afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::header {
namespace {

using testsupport::AllBackends;
using testsupport::BackendParamName;
using testsupport::BackendTest;
using testsupport::MinifyXml;
using testsupport::RunResult;
using testsupport::TestServer;

// Uploads header documents and judges each run by its exit code, its log and the database dump.
// Documents come from fixture files or from Doc, whose parts the cases replace one at a time. A
// supplier has to be added as a partner before the upload, because a header with an unknown
// supplier is refused. Uploads within a test share one server unless the test makes more, so later
// runs meet the catalogs of earlier ones. The dump writes keys such as [C-1,1.0] in place of
// database ids, which lets dumps of different servers be compared as text.
std::string Fixture(const std::string& name) {
  // Binary mode keeps the bytes as they are in the file. A file that cannot be opened gives an
  // empty text.
  std::ifstream in(std::string(ZORVAN_SOURCE_DIR) + "/tests/fixtures/header/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The parts of a header document that the cases vary.
struct Doc {
  // Language, version and currency hold the whole element, so an empty string removes the element
  // itself from the document.
  std::string language = "<LANGUAGE>deu</LANGUAGE>";
  // Catalog id and name hold only the text; their tags are written by Text() whatever the value.
  std::string catalogId = "C-1";
  std::string version = "<CATALOG_VERSION>1.0</CATALOG_VERSION>";
  std::string name = "Tools";
  std::string currency = "<CURRENCY>EUR</CURRENCY>";
  // The content of SUPPLIER. It can be emptied, or extended with +=, for instance by a MIME_INFO
  // block.
  std::string supplier = "<SUPPLIER_ID type=\"duns\">123456789</SUPPLIER_ID><SUPPLIER_NAME>Tool Ltd</SUPPLIER_NAME>";
  // Placed after the header, where the document names its transaction.
  std::string transaction = "<T_NEW_CATALOG/>";

  // The parts are inserted without escaping, so a case has to supply text that is already valid
  // XML.
  std::string Text() const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog\">\n"
           "<HEADER><CATALOG>" + language + "<CATALOG_ID>" + catalogId + "</CATALOG_ID>" + version +
           "<CATALOG_NAME>" + name + "</CATALOG_NAME>" + currency + "</CATALOG><SUPPLIER>" + supplier +
           "</SUPPLIER></HEADER>\n" + transaction + "\n</BMECAT>\n";
  }
};

// The dump without the seeded currencies: what the runs changed.
std::string Changed(const std::string& dump) {
  std::istringstream in(dump);
  std::string line, out;
  // rfind with position 0 tests only the start of the line, and the bar in the prefix makes the
  // table name match as a whole. Each kept line ends with a newline, which the expected texts rely
  // on.
  while (std::getline(in, line))
    if (line.rfind("CURRENCY|", 0) != 0) out += line + "\n";
  return out;
}

// A substring search, so the timestamp before the level and any text after the match do not
// matter.
bool LogHas(const RunResult& run, const std::string& text) { return run.log.find(text) != std::string::npos; }

// The dump's row for the supplier that Doc names by default. It matches only where the test added
// Tool Ltd with this DUNS number.
const char* const kSupplierPartner = "BUSINESSPARTNER|BUSINESSPARTNERID=[Tool Ltd,123456789]|NAME=Tool Ltd|DUNSNUMBER=123456789\n";

// Runs each test against the backend given as its parameter, with a server of its own.
class HeaderEndToEnd : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before a server is made for a backend that is not to be tested.
    if (IsSkipped() || HasFatalFailure()) return;
    server_ = std::make_unique<TestServer>(GetParam());
  }

  // Runs zorvan on the document with every level logged.
  RunResult Upload(const std::string& document, const std::string& name = "in.xml") {
    // Repeated uploads in a test use the same file name unless they pass another one.
    const std::string path = server_->WriteFile(name, document);
    // Log level 2 is needed for the tests that look for INFO and WARNING lines. Runs started
    // without it in this suite search the log for an error at most.
    return server_->RunZorvan({"/f", path, "/l", server_->LogPath(), "/lo", "2"});
  }

  // Asks the server anew at each call, so a test that compares before and after has to keep the
  // first result.
  std::string Dump() { return Changed(server_->Dump(true)); }

  // Stays null when SetUp returns early; the test body does not run in that case.
  std::unique_ptr<TestServer> server_;
};

TEST_P(HeaderEndToEnd, NewCatalogIsRegisteredWithItsLanguagePartnerAndImage) {
  // Name and DUNS number are those of the supplier in the fixture's expected rows.
  server_->AddPartner("Paper & Pens Ltd", "123456789");
  const std::string document = Fixture("new_catalog.xml");
  const RunResult run = Upload(document);
  EXPECT_EQ(run.exitCode, 0) << run.log << run.err;
  // The partner row was there before; the upload adds one row each to CATALOG, CATALOGBYLANGUAGE,
  // CATALOGNODEBYBP and ICON. The catalog's description is the name of the partner, and its icon
  // id is shown as the file name of the icon row.
  const std::string expected =
      "BUSINESSPARTNER|BUSINESSPARTNERID=[Paper & Pens Ltd,123456789]|NAME=Paper & Pens Ltd|DUNSNUMBER=123456789\n"
      "CATALOG|CATALOGID=[OFFICE-2024,001.000]|SUPPLIERCATALOGID=OFFICE-2024|VERSION=001.000|"
      "CATALOGNAME=Office supplies|CATALOGDESCRIPTION=Paper & Pens Ltd|"
      "USERDEFINEDEXTENSION=delivered weekly<UDX.NOTE>kept with the block</UDX.NOTE>|"
      "ICONID=[logo.jpg]\n"
      "CATALOGBYLANGUAGE|CATALOGID=[OFFICE-2024,001.000]|LANGUAGEID=deu\n"
      "CATALOGNODEBYBP|CATALOGID=[OFFICE-2024,001.000]|NODEID=NULL|"
      "BUSINESSPARTNERID=[Paper & Pens Ltd,123456789]\n"
      "ICON|ICONID=[logo.jpg]|ICONFILENAME=logo.jpg\n";
  EXPECT_EQ(Dump(), expected);

  // The same document without the whitespace between tags, into a fresh
  // server, gives the same dump.
  TestServer twin(GetParam());
  // The second server needs the same partner. The first one could not be used again, because it
  // would refuse the catalog as already uploaded.
  twin.AddPartner("Paper & Pens Ltd", "123456789");
  const RunResult minified =
      twin.RunZorvan({"/f", twin.WriteFile("min.xml", MinifyXml(document)), "/l", twin.LogPath()});
  EXPECT_EQ(minified.exitCode, 0) << minified.log;
  // The expected text is the one built for the first server, which works because it contains keys
  // and no generated ids.
  EXPECT_EQ(Changed(twin.Dump(true)), expected);
}

TEST_P(HeaderEndToEnd, IconIsTheFirstIconRowOrNone) {
  server_->AddPartner("Tool Ltd", "123456789");
  // No image and no icon yet: the catalog has none.
  RunResult run = Upload(Doc{}.Text());
  EXPECT_EQ(run.exitCode, 0) << run.log;
  EXPECT_NE(Dump().find("CATALOG|CATALOGID=[C-1,1.0]|SUPPLIERCATALOGID=C-1|VERSION=1.0|CATALOGNAME=Tools|"
                        "CATALOGDESCRIPTION=Tool Ltd|USERDEFINEDEXTENSION=NULL|ICONID=NULL\n"),
            std::string::npos)
      << Dump();

  // A header image of a second catalog adds an icon; a third catalog without
  // an image takes the first icon there is.
  Doc withImage;
  // A new version for each upload: the same id and version with T_NEW_CATALOG would be refused.
  withImage.version = "<CATALOG_VERSION>2.0</CATALOG_VERSION>";
  // Appended to the content of SUPPLIER, so the image belongs to the header's supplier.
  withImage.supplier += "<MIME_INFO><MIME><MIME_TYPE>image/gif</MIME_TYPE><MIME_SOURCE>tools.gif</MIME_SOURCE>"
                        "</MIME></MIME_INFO>";
  run = Upload(withImage.Text());
  EXPECT_EQ(run.exitCode, 0) << run.log;
  Doc third;
  third.version = "<CATALOG_VERSION>3.0</CATALOG_VERSION>";
  run = Upload(third.Text());
  EXPECT_EQ(run.exitCode, 0) << run.log;
  // Version 1.0 keeps ICONID=NULL although an icon exists by now, so a later upload does not fill
  // it in. Version 3.0 has no image of its own and gets tools.gif, and the ICON table still has a
  // single row.
  EXPECT_EQ(Dump(),
            std::string(kSupplierPartner) +
                "CATALOG|CATALOGID=[C-1,1.0]|SUPPLIERCATALOGID=C-1|VERSION=1.0|CATALOGNAME=Tools|"
                "CATALOGDESCRIPTION=Tool Ltd|USERDEFINEDEXTENSION=NULL|ICONID=NULL\n"
                "CATALOG|CATALOGID=[C-1,2.0]|SUPPLIERCATALOGID=C-1|VERSION=2.0|CATALOGNAME=Tools|"
                "CATALOGDESCRIPTION=Tool Ltd|USERDEFINEDEXTENSION=NULL|ICONID=[tools.gif]\n"
                "CATALOG|CATALOGID=[C-1,3.0]|SUPPLIERCATALOGID=C-1|VERSION=3.0|CATALOGNAME=Tools|"
                "CATALOGDESCRIPTION=Tool Ltd|USERDEFINEDEXTENSION=NULL|ICONID=[tools.gif]\n"
                "CATALOGBYLANGUAGE|CATALOGID=[C-1,1.0]|LANGUAGEID=deu\n"
                "CATALOGBYLANGUAGE|CATALOGID=[C-1,2.0]|LANGUAGEID=deu\n"
                "CATALOGBYLANGUAGE|CATALOGID=[C-1,3.0]|LANGUAGEID=deu\n"
                "CATALOGNODEBYBP|CATALOGID=[C-1,1.0]|NODEID=NULL|BUSINESSPARTNERID=[Tool Ltd,123456789]\n"
                "CATALOGNODEBYBP|CATALOGID=[C-1,2.0]|NODEID=NULL|BUSINESSPARTNERID=[Tool Ltd,123456789]\n"
                "CATALOGNODEBYBP|CATALOGID=[C-1,3.0]|NODEID=NULL|BUSINESSPARTNERID=[Tool Ltd,123456789]\n"
                "ICON|ICONID=[tools.gif]|ICONFILENAME=tools.gif\n");
}

TEST_P(HeaderEndToEnd, SameCatalogAgainIsRefusedAndRolledBackButAnUpdateCommits) {
  server_->AddPartner("Paper & Pens Ltd", "123456789");
  const RunResult first = Upload(Fixture("new_catalog.xml"));
  // Without the first catalog nothing below would mean anything, so a failure ends the test here.
  ASSERT_EQ(first.exitCode, 0) << first.log;
  const std::string before = Dump();

  const RunResult again = Upload(Fixture("new_catalog.xml"));
  EXPECT_EQ(again.exitCode, 1) << again.log;
  // The catalog is found first and refused afterwards, so the INFO line has to stand before the
  // ERROR line.
  const auto found = again.log.find("[INFO] : Catalog already uploaded by the supplier.");
  const auto refused = again.log.find("[ERROR] : T_NEW_CATALOG is illegal. Catalog already uploaded.");
  EXPECT_NE(found, std::string::npos) << again.log;
  // Needed for the comparison below: a missing refusal would be npos, the largest position, and
  // EXPECT_LT would then pass.
  EXPECT_NE(refused, std::string::npos) << again.log;
  EXPECT_LT(found, refused) << again.log;
  EXPECT_EQ(Dump(), before);  // the header image's icon was not added again

  // The update meets the same existing catalog and logs the same INFO line, but is not refused.
  const RunResult update = Upload(Fixture("update_products.xml"));
  EXPECT_EQ(update.exitCode, 0) << update.log;
  EXPECT_TRUE(LogHas(update, "[INFO] : Catalog already uploaded by the supplier.")) << update.log;
  // Holds only if the result's log covers this run alone, since the run before did log the
  // refusal.
  EXPECT_FALSE(LogHas(update, "T_NEW_CATALOG is illegal")) << update.log;
  // The catalog that was found is used as it is: no second set of rows appears.
  EXPECT_EQ(Dump(), before);
}

TEST_P(HeaderEndToEnd, NewVersionAddsACatalogAnotherLanguageIsRefused) {
  server_->AddPartner("Tool Ltd", "123456789");
  ASSERT_EQ(Upload(Doc{}.Text()).exitCode, 0);
  Doc next;
  // The same catalog id with another version counts as a catalog of its own.
  next.version = "<CATALOG_VERSION>1.1</CATALOG_VERSION>";
  const RunResult second = Upload(next.Text());
  EXPECT_EQ(second.exitCode, 0) << second.log;
  // Kept as the state that the refused uploads below must not change.
  const std::string twoVersions = Dump();
  EXPECT_EQ(twoVersions,
            std::string(kSupplierPartner) +
                "CATALOG|CATALOGID=[C-1,1.0]|SUPPLIERCATALOGID=C-1|VERSION=1.0|CATALOGNAME=Tools|"
                "CATALOGDESCRIPTION=Tool Ltd|USERDEFINEDEXTENSION=NULL|ICONID=NULL\n"
                "CATALOG|CATALOGID=[C-1,1.1]|SUPPLIERCATALOGID=C-1|VERSION=1.1|CATALOGNAME=Tools|"
                "CATALOGDESCRIPTION=Tool Ltd|USERDEFINEDEXTENSION=NULL|ICONID=NULL\n"
                "CATALOGBYLANGUAGE|CATALOGID=[C-1,1.0]|LANGUAGEID=deu\n"
                "CATALOGBYLANGUAGE|CATALOGID=[C-1,1.1]|LANGUAGEID=deu\n"
                "CATALOGNODEBYBP|CATALOGID=[C-1,1.0]|NODEID=NULL|BUSINESSPARTNERID=[Tool Ltd,123456789]\n"
                "CATALOGNODEBYBP|CATALOGID=[C-1,1.1]|NODEID=NULL|BUSINESSPARTNERID=[Tool Ltd,123456789]\n");

  // 1.0 is already registered and 2.0 is new. Both are refused, so the language is checked for the
  // catalog id whatever the version.
  for (const char* version : {"1.0", "2.0"}) {
    Doc english;
    english.language = "<LANGUAGE>eng</LANGUAGE>";
    english.version = std::string("<CATALOG_VERSION>") + version + "</CATALOG_VERSION>";
    const RunResult other = Upload(english.Text());
    EXPECT_EQ(other.exitCode, 1) << other.log;
    EXPECT_TRUE(LogHas(other, "[ERROR] : Catalog already present in a different language.")) << other.log;
    // For 2.0 this also shows that no row of the new version is left behind.
    EXPECT_EQ(Dump(), twoVersions) << version;
  }
}

TEST_P(HeaderEndToEnd, SupplierIsFoundByDunsByBuyerIdAndByNameAsTheLastResort) {
  struct Case {
    const char* what;
    std::string supplier;
    // Written as in the dump: name and DUNS number, with NULL for a partner without a number.
    std::string partnerKey;  // the partner the catalog is registered for
  };
  // SUPPLIER_NAME is Name Partner in each row, so a lookup that skipped the DUNS number or the
  // buyer id would end at the wrong partner and fail. The ILN row carries the DUNS number of Duns
  // Partner on purpose: if its type were ignored, that partner would be found.
  const Case cases[] = {
      {"by DUNS", "<SUPPLIER_ID type=\"duns\">111111111</SUPPLIER_ID><SUPPLIER_NAME>Name Partner</SUPPLIER_NAME>",
       "[Duns Partner,111111111]"},
      {"by buyer id", "<SUPPLIER_ID type=\"buyer\">4711</SUPPLIER_ID><SUPPLIER_NAME>Name Partner</SUPPLIER_NAME>",
       "[Buyer Partner,NULL]"},
      {"by name when the DUNS number is unknown",
       "<SUPPLIER_ID type=\"duns\">999999999</SUPPLIER_ID><SUPPLIER_NAME>Name Partner</SUPPLIER_NAME>",
       "[Name Partner,222222222]"},
      {"an ILN is no supplier id: by name",
       "<SUPPLIER_ID type=\"iln\">111111111</SUPPLIER_ID><SUPPLIER_NAME>Name Partner</SUPPLIER_NAME>",
       "[Name Partner,222222222]"},
  };
  for (const auto& c : cases) {
    // A server for each row, because all rows upload catalog C-1 in version 1.0 and a second one
    // would be refused.
    TestServer server(GetParam());
    server.AddPartner("Duns Partner", "111111111");
    // No DUNS number, only the id 4711, so this partner can be told apart in the dump as [Buyer
    // Partner,NULL].
    server.AddPartner("Buyer Partner", "", 4711);
    server.AddPartner("Name Partner", "222222222");
    Doc doc;
    doc.supplier = c.supplier;
    const RunResult run = server.RunZorvan({"/f", server.WriteFile("in.xml", doc.Text()), "/l", server.LogPath()});
    EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.log;
    // The newline after the key makes the match cover the row to its end.
    EXPECT_NE(server.Dump(true).find("CATALOGNODEBYBP|CATALOGID=[C-1,1.0]|NODEID=NULL|BUSINESSPARTNERID=" +
                                     c.partnerKey + "\n"),
              std::string::npos)
        << c.what << "\n" << Changed(server.Dump(true));
  }
}

TEST_P(HeaderEndToEnd, RefusedHeadersLogTheirMessageAndLeaveNothing) {
  server_->AddPartner("Tool Ltd", "123456789");
  // Holds just the partner row, so any trace of a refused header shows up as a difference.
  const std::string untouched = Dump();
  struct Case {
    const char* what;
    Doc doc;
    std::string message;
  };
  // Each block starts from a default Doc, which would be accepted, and changes a single part, so
  // the message can only come from that part.
  std::vector<Case> cases;
  {
    Doc d;
    // The SUPPLIER element stays but is empty; the message then shows both values as ''.
    d.supplier = "";
    cases.push_back({"no supplier at all", d,
                     "[ERROR] : Suppplier ID (business partner name = '', duns number = '') not present in Business "
                     "Partner table."});
  }
  {
    Doc d;
    d.supplier = "<SUPPLIER_ID type=\"duns\">987654321</SUPPLIER_ID><SUPPLIER_NAME>Nobody</SUPPLIER_NAME>";
    cases.push_back({"unknown supplier", d,
                     "[ERROR] : Suppplier ID (business partner name = Nobody, duns number = 987654321) not present "
                     "in Business Partner table."});
  }
  {
    Doc d;
    d.currency = "";
    cases.push_back({"no currency", d, "[ERROR] : Currency is not available."});
  }
  {
    Doc d;
    // A currency that the database does not know gives the same message as a missing one.
    d.currency = "<CURRENCY>XYZ</CURRENCY>";
    cases.push_back({"unknown currency", d, "[ERROR] : Currency is not available."});
  }
  {
    Doc d;
    d.version = "";
    cases.push_back({"no version", d, "[ERROR] : Catalog version is missing in the xml file."});
  }
  {
    Doc d;
    // A version of spaces only is treated like a missing one.
    d.version = "<CATALOG_VERSION>  </CATALOG_VERSION>";
    cases.push_back({"a version of spaces only", d, "[ERROR] : Catalog version is missing in the xml file."});
  }
  // The rows share one server, which works only while each refusal leaves nothing behind: a row
  // that committed would make the comparisons after it fail as well.
  for (const auto& c : cases) {
    const RunResult run = Upload(c.doc.Text());
    EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.log;
    EXPECT_TRUE(LogHas(run, c.message)) << c.what << "\n" << run.log;
    EXPECT_EQ(Dump(), untouched) << c.what;
  }
}

TEST_P(HeaderEndToEnd, PiecesQuotesAndOverlongTextsAreStoredAsReadAndTheRunCommits) {
  // Known by its buyer id 4711 and without a DUNS number, so its key in the dump is [Fasteners
  // Inc,NULL].
  server_->AddPartner("Fasteners Inc", "", 4711);
  const RunResult run = Upload(Fixture("pieces.xml"));
  EXPECT_EQ(run.exitCode, 0) << run.log;
  // The name is read as one text across its entity, CDATA section and
  // character reference, and cut at the column's 100 characters.
  const std::string name =
      "Nuts & Bolts <Premium> \xE2\x80\x93 \"Special\" edition, sorted by size and by material, with every fastener "
      "we m";
  // The expected name is exactly 100 characters but 102 bytes, because its dash takes three bytes
  // in UTF-8. The cut therefore counts characters and falls inside a word, after "we m".
  EXPECT_EQ(Dump(),
            "BUSINESSPARTNER|BUSINESSPARTNERID=[Fasteners Inc,NULL]|NAME=Fasteners Inc|DUNSNUMBER=NULL\n"
            "CATALOG|CATALOGID=[O'Brien's,2.0]|SUPPLIERCATALOGID=O'Brien's|VERSION=2.0|CATALOGNAME=" + name +
                "|CATALOGDESCRIPTION=Fasteners Inc|USERDEFINEDEXTENSION=NULL|ICONID=NULL\n"
                "CATALOGBYLANGUAGE|CATALOGID=[O'Brien's,2.0]|LANGUAGEID=deu\n"
                "CATALOGNODEBYBP|CATALOGID=[O'Brien's,2.0]|NODEID=NULL|BUSINESSPARTNERID=[Fasteners Inc,NULL]\n");
  // Of two LANGUAGE elements the first is the catalog's; the second is named.
  EXPECT_TRUE(LogHas(run, "[WARNING] : Catalog header: LANGUAGE 'eng' is not loaded: an earlier LANGUAGE of the "
                          "header is loaded."))
      << run.log;
  // The search text ends before the quoted excerpt, so only the element and its width are checked.
  EXPECT_TRUE(LogHas(run, "[WARNING] : Text of element CATALOG_NAME is longer than its field of 100 characters"))
      << run.log;

  // The catalog id with its apostrophe is found again.
  const RunResult again = Upload(Fixture("pieces.xml"));
  // Exit code 1 alone could have another cause; the message below shows that the lookup matched
  // the stored id with its apostrophe.
  EXPECT_EQ(again.exitCode, 1) << again.log;
  EXPECT_TRUE(LogHas(again, "Catalog already uploaded by the supplier.")) << again.log;
}

// The counterpart to the update of a known catalog: the same fixture on a database holding only
// the partner.
TEST_P(HeaderEndToEnd, UpdateOfAnUnknownCatalogRegistersIt) {
  server_->AddPartner("Paper & Pens Ltd", "123456789");
  const RunResult run = Upload(Fixture("update_products.xml"));
  EXPECT_EQ(run.exitCode, 0) << run.log;
  // The language row refers to the catalog by its key, so finding it shows that the catalog and
  // its language were both stored.
  EXPECT_NE(Dump().find("CATALOGBYLANGUAGE|CATALOGID=[OFFICE-2024,001.000]|LANGUAGEID=deu\n"), std::string::npos);
}

TEST_P(HeaderEndToEnd, GermanRunLogsTheGermanTexts) {
  server_->AddPartner("Tool Ltd", "123456789");
  Doc doc;
  // A missing currency is used because it is refused with a message that has a German text.
  doc.currency = "";
  // LC_ALL outranks LANG when it is set and not empty, so it is cleared to let LANG decide,
  // whatever the environment of the test run says.
  const RunResult run = server_->RunZorvan(
      {"/f", server_->WriteFile("in.xml", doc.Text()), "/l", server_->LogPath()}, {"LANG=de_DE.UTF-8", "LC_ALL="});
  EXPECT_EQ(run.exitCode, 1) << run.log;
  // The level word is translated as well as the message. The escapes are the UTF-8 bytes of the
  // two umlauts, so the encoding of the log is checked too.
  EXPECT_TRUE(LogHas(run, "[FEHLER] : Die W\xC3\xA4hrung ist nicht verf\xC3\xBCgbar.")) << run.log;
}

// Creates the tests for each backend that AllBackends() lists and names them by BackendParamName;
// the TEST_P bodies above do not run without it.
INSTANTIATE_TEST_SUITE_P(Backends, HeaderEndToEnd, AllBackends(), BackendParamName);

}  // namespace
}  // namespace zorvan::header
