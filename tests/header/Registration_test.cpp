// The catalog registration (the header's Save) against a real catalog server
// stand-in on each backend: supplier and currency look-ups in the common
// database, the rows of a new catalog, and the refusals with their messages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/SqlLayer.h"
#include "header/HeaderTestRun.h"
#include "header/InsertIcon.h"
#include "header/RegistrationError.h"
#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::header {
namespace {

using testing::HeaderTestRun;
using testsupport::AllBackends;
using testsupport::BackendParamName;
using testsupport::BackendTest;
using testsupport::TestServer;

// The values of one header, set as the reader would set them.
struct HeaderValues {
  // The defaults make up a complete header that registers once a partner called "Supplier Ltd"
  // exists, so a test sets just the fields it is about. An empty string stands for an element the
  // document does not have.
  std::string language = "deu";
  std::string catalogId = "CAT-1";
  std::string version = "1.0";
  std::string name = "Spring catalog";
  std::string currency = "EUR";
  // Both supplier ids are absent by default, which leaves the name as the way to find the
  // supplier.
  std::string duns;
  std::string buyer;
  std::string supplierName = "Supplier Ltd";
  std::string image;
  std::string extension;
};

// Empty fields are skipped rather than set to "", so a test clears a field to get a header without
// that element. A header whose element is present but empty cannot be expressed this way.
void Fill(CatalogHeader& header, const HeaderValues& v) {
  const bmecat::AttributeTable none;
  if (!v.language.empty()) header.SetValue("LANGUAGE", v.language, none);
  if (!v.catalogId.empty()) header.SetValue("CATALOG_ID", v.catalogId, none);
  if (!v.version.empty()) header.SetValue("CATALOG_VERSION", v.version, none);
  if (!v.name.empty()) header.SetValue("CATALOG_NAME", v.name, none);
  if (!v.currency.empty()) header.SetValue("CURRENCY", v.currency, none);
  // The DUNS number and the buyer id share the element name SUPPLIER_ID, and the type attribute
  // alone tells them apart. With both filled in, the header receives two SUPPLIER_ID values.
  if (!v.duns.empty()) header.SetValue("SUPPLIER_ID", v.duns, {{"type", "duns"}});
  if (!v.buyer.empty()) header.SetValue("SUPPLIER_ID", v.buyer, {{"type", "buyer"}});
  if (!v.supplierName.empty()) header.SetValue("SUPPLIER_NAME", v.supplierName, none);
  if (!v.image.empty()) {
    header.SetValue("MIME_TYPE", "image/jpeg", none);
    header.SetValue("MIME_SOURCE", v.image, none);
  }
  if (!v.extension.empty()) header.SetValue("USER_DEFINED_EXTENSIONS", v.extension, none);
}

// Spelling out NULL keeps a null column distinguishable from an empty string in the row lines that
// the tests compare.
std::string Text(const db::Value& value) { return db::IsNull(value) ? "NULL" : db::AsText(value); }

// Each test gets a server of its own on the backend given by GetParam(), so rows from one test
// cannot reach another. Within a test the two connections are shared by all registrations, and
// later ones see the rows of earlier ones.
class RegistrationTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip or fatal failure inside the base's SetUp returns from that function alone, so it has
    // to be checked here before a server is made for the backend. GoogleTest then leaves out the
    // test body, which would otherwise use null connections.
    if (IsSkipped() || HasFatalFailure()) return;
    server_ = std::make_unique<TestServer>(GetParam());
    catalog_ = server_->OpenCatalog();
    common_ = server_->OpenCommon();
  }

  // Registers a header with these values in a run of its own; returns that
  // run's log (the registration's failure, when raised, is caught and noted).
  struct Outcome {
    bool raised = false;
    // Stays 0 unless a RegistrationError was caught.
    int message = 0;
    bool runSucceeded = true;
    bool alreadyUploaded = false;
    std::int32_t catalogDbId = 0;
    std::int32_t businessPartnerId = 0;
    std::int32_t iconId = 0;
    std::string log;
  };
  // Every call has a fresh run and header, so the log and the flags belong to this registration
  // alone. The header is created outside the try block because its ids are read after a refusal
  // too. A db::DbError is not caught here and fails the calling test.
  Outcome Register(const HeaderValues& values) {
    HeaderTestRun run;
    auto header = run.NewHeader();
    Fill(*header, values);
    Outcome outcome;
    try {
      // S_OK is expected whenever Save returns at all, and that includes a catalog that was
      // already uploaded. Refusals arrive as exceptions.
      EXPECT_EQ(header->Save(catalog_.get(), common_.get()), S_OK);
    } catch (const RegistrationError& error) {
      outcome.raised = true;
      outcome.message = error.messageNumber();
    }
    outcome.runSucceeded = run.values().runSucceeded;
    outcome.alreadyUploaded = run.values().catalogAlreadyUploaded;
    outcome.catalogDbId = header->catalogDbId();
    outcome.businessPartnerId = header->businessPartnerId();
    outcome.iconId = header->iconId();
    outcome.log = run.LogText();
    return outcome;
  }

  // Rows of a query as "a|b|c" lines.
  std::vector<std::string> Rows(const std::string& sql) {
    // A row with the values 7 and null becomes "7|NULL", and a query without rows gives an empty
    // vector. The lines keep the order of the result, so a test that expects differing rows needs
    // an ORDER BY in its query.
    std::vector<std::string> lines;
    for (const auto& row : catalog_->Query(sql).rows) {
      std::string line;
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) line += '|';
        line += Text(row[i]);
      }
      lines.push_back(line);
    }
    return lines;
  }

  // Declared before the connections because members are destroyed in reverse order: both
  // connections go before the server they were opened on.
  std::unique_ptr<TestServer> server_;
  std::unique_ptr<db::Connection> catalog_;
  std::unique_ptr<db::Connection> common_;
};

TEST_P(RegistrationTest, NewCatalogGetsItsCatalogLanguageAndPartnerRows) {
  const auto partner = server_->AddPartner("Supplier Ltd", "123456789");
  HeaderValues values;
  values.duns = "123456789";
  values.extension = "free text";
  const Outcome outcome = Register(values);
  ASSERT_FALSE(outcome.raised) << outcome.log;
  EXPECT_TRUE(outcome.runSucceeded);
  EXPECT_FALSE(outcome.alreadyUploaded);
  EXPECT_EQ(outcome.businessPartnerId, partner);
  EXPECT_EQ(outcome.iconId, -1);  // no image, no icon in the table
  EXPECT_EQ(outcome.log, "");
  // The expected rows are built from the id the header reports, which ties that id to what was
  // stored in all three tables.
  const std::string id = std::to_string(outcome.catalogDbId);
  // The catalog is described by its supplier's name.
  EXPECT_EQ(Rows("SELECT CATALOGID, SUPPLIERCATALOGID, VERSION, CATALOGNAME, CATALOGDESCRIPTION, "
                 "USERDEFINEDEXTENSION, ICONID FROM CATALOG"),
            std::vector<std::string>{id + "|CAT-1|1.0|Spring catalog|Supplier Ltd|free text|NULL"});
  EXPECT_EQ(Rows("SELECT CATALOGID, LANGUAGEID FROM CATALOGBYLANGUAGE"), std::vector<std::string>{id + "|deu"});
  EXPECT_EQ(Rows("SELECT CATALOGID, NODEID, BUSINESSPARTNERID FROM CATALOGNODEBYBP"),
            std::vector<std::string>{id + "|NULL|" + std::to_string(partner)});
}

TEST_P(RegistrationTest, IconIsTheHeaderImageOrElseTheFirstIconRow) {
  server_->AddPartner("Supplier Ltd");
  // No image and an empty ICON table: no icon, and no extension stored.
  Outcome none = Register({});
  // This registration has to come before the InsertIcon calls, as it needs the ICON table empty.
  // The three headers of this test differ in version, so each one becomes a catalog of its own.
  ASSERT_FALSE(none.raised) << none.log;
  EXPECT_EQ(Rows("SELECT ICONID, USERDEFINEDEXTENSION FROM CATALOG"), std::vector<std::string>{"NULL|NULL"});

  // Two icons are needed to tell "the first row" from "the latest row" or "the one row there is".
  const std::int32_t first = InsertIcon("first.gif", catalog_.get());
  const std::int32_t second = InsertIcon("second.gif", catalog_.get());
  // The check for a new icon further down relies on ids that rise with each insert.
  ASSERT_LT(first, second);
  HeaderValues v2;
  v2.version = "2.0";
  const Outcome fromTable = Register(v2);
  ASSERT_FALSE(fromTable.raised) << fromTable.log;
  EXPECT_EQ(fromTable.iconId, first);

  HeaderValues v3;
  v3.version = "3.0";
  v3.image = "logo.jpg";
  const Outcome fromImage = Register(v3);
  ASSERT_FALSE(fromImage.raised) << fromImage.log;
  // An id above the second icon's shows that the header image got a new row instead of reusing one
  // of the two existing icons.
  EXPECT_GT(fromImage.iconId, second);
  EXPECT_EQ(Rows("SELECT ICONFILENAME FROM ICON WHERE ICONID = " + std::to_string(fromImage.iconId)),
            std::vector<std::string>{"logo.jpg"});
  // Reading all three catalogs also shows that version 1.0 keeps its null icon after icons have
  // appeared in the table.
  EXPECT_EQ(Rows("SELECT VERSION, ICONID FROM CATALOG ORDER BY VERSION"),
            (std::vector<std::string>{"1.0|NULL", "2.0|" + std::to_string(first),
                                      "3.0|" + std::to_string(fromImage.iconId)}));
}

TEST_P(RegistrationTest, SupplierIsFoundByDunsThenBuyerIdThenName) {
  // Each partner can be reached by a different key, so the id that comes back tells which look-up
  // matched. The DUNS number of "Name Partner" is used in no case, leaving its name as the one way
  // to it.
  const auto byDuns = server_->AddPartner("Duns Partner", "111111111");
  const auto byBuyer = server_->AddPartner("Buyer Partner", "", 4711);
  const auto byName = server_->AddPartner("Name Partner", "222222222");
  struct Case {
    const char* what;
    std::string duns, buyer, name;
    std::int32_t expected;
  };
  // A key that is given but unknown does not end the search. With "999999999", "5000" and "Name
  // Partner" the first two find nothing and the name decides; if that fails as well, the result is
  // -1.
  const Case cases[] = {
      {"DUNS first, over buyer id and name", "111111111", "4711", "Name Partner", static_cast<std::int32_t>(byDuns)},
      {"unknown DUNS: the buyer id", "999999999", "4711", "Name Partner", static_cast<std::int32_t>(byBuyer)},
      {"unknown DUNS and buyer id: the name as the last resort", "999999999", "5000", "Name Partner",
       static_cast<std::int32_t>(byName)},
      {"name alone", "", "", "Name Partner", static_cast<std::int32_t>(byName)},
      {"buyer id alone", "", "4711", "", static_cast<std::int32_t>(byBuyer)},
      {"nothing matches", "999999999", "5000", "Nobody", -1},
      {"nothing given", "", "", "", -1},
      {"the name is compared exactly", "", "", "name partner", -1},
  };
  for (const auto& c : cases) {
    HeaderTestRun run;
    auto header = run.NewHeader();
    HeaderValues values;
    values.duns = c.duns;
    values.buyer = c.buyer;
    values.supplierName = c.name;
    Fill(*header, values);
    // Calling the look-up directly, without Save, registers no catalog, so all cases can run
    // against the same three partners.
    EXPECT_EQ(header->FindBusinessPartner(common_.get()), c.expected) << c.what;
  }
}

TEST_P(RegistrationTest, CurrencyMustBeInTheCurrencyTable) {
  struct Case {
    std::string currency;
    int expected;
  };
  // 0 means the currency was found and 9 that it is absent or unknown. "eur" gives 9 although
  // "EUR" is known, so the comparison is case-sensitive on every backend.
  for (const Case& c : {Case{"EUR", 0}, Case{"USD", 0}, Case{"", 9}, Case{"XYZ", 9}, Case{"eur", 9}}) {
    HeaderTestRun run;
    auto header = run.NewHeader();
    if (!c.currency.empty()) header->SetValue("CURRENCY", c.currency, {});
    EXPECT_EQ(header->CheckCurrency(common_.get()), c.expected) << "'" << c.currency << "'";
  }
}

TEST_P(RegistrationTest, RefusalsAreLoggedAndRaised) {
  server_->AddPartner("Supplier Ltd", "123456789");
  struct Case {
    const char* what;
    HeaderValues values;
    int message;
    std::string log;
  };
  // Each set departs from the defaults in one respect, so that a single check can be the cause of
  // the refusal. The currency cases, for example, keep a supplier that is found.
  HeaderValues noVersion;
  noVersion.version = "";
  HeaderValues nobody;
  nobody.supplierName = "";
  HeaderValues unknown;
  unknown.supplierName = "Unknown Ltd";
  // The name and the DUNS number must both be unknown here, since either one matching the partner
  // above would let the supplier be found.
  unknown.duns = "987654321";
  HeaderValues noCurrency;
  noCurrency.currency = "";
  HeaderValues badCurrency;
  badCurrency.currency = "XYZ";
  // The logs are compared whole, so an extra or missing line fails the case. In message 135 empty
  // values appear as '' while others are printed without quotes.
  const Case cases[] = {
      {"no version", noVersion, 134, "[ERROR] : Catalog version is missing in the xml file.\n"},
      {"no supplier id and no name", nobody, 135,
       "[ERROR] : Suppplier ID (business partner name = '', duns number = '') not present in Business Partner "
       "table.\n"},
      {"unknown supplier", unknown, 135,
       "[ERROR] : Suppplier ID (business partner name = Unknown Ltd, duns number = 987654321) not present in "
       "Business Partner table.\n"},
      {"no currency", noCurrency, 138,
       "[ERROR] : Currency is not available.\n"
       "[ERROR] : The document names no currency, neither in the header's CURRENCY nor in any PRICE_CURRENCY: give "
       "the catalog's currency in CURRENCY in the header.\n"},
      {"unknown currency", badCurrency, 138,
       "[ERROR] : Currency is not available.\n"
       "[ERROR] : The currency XYZ is not in the CURRENCY table: add it with \"zorvan-admin currency add XYZ\", or "
       "give a known currency in the header's CURRENCY.\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Register(c.values);
    EXPECT_TRUE(outcome.raised) << c.what;
    EXPECT_EQ(outcome.message, c.message) << c.what;
    EXPECT_FALSE(outcome.runSucceeded) << c.what;
    EXPECT_FALSE(outcome.alreadyUploaded) << c.what;
    EXPECT_EQ(outcome.log, c.log) << c.what;
  }
  // Checked once after all cases: none of the refusals may have left a CATALOG row behind.
  EXPECT_TRUE(Rows("SELECT CATALOGID FROM CATALOG").empty());
}

TEST_P(RegistrationTest, SameCatalogAgainByVersionAndLanguage) {
  const auto partner = server_->AddPartner("Supplier Ltd");
  const Outcome first = Register({});
  ASSERT_FALSE(first.raised) << first.log;

  // Same version and language: found, nothing registered, not raised.
  const Outcome again = Register({});
  EXPECT_FALSE(again.raised);
  // The run counts as unsuccessful here just as after a refusal, so a caller has to look at
  // alreadyUploaded to tell the two apart.
  EXPECT_FALSE(again.runSucceeded);
  EXPECT_TRUE(again.alreadyUploaded);
  EXPECT_EQ(again.catalogDbId, first.catalogDbId);
  EXPECT_EQ(again.businessPartnerId, partner);
  EXPECT_EQ(again.log, "[INFO] : Catalog already uploaded by the supplier.\n");

  // Another language, in the same or in a new version: refused.
  for (const char* version : {"1.0", "2.0"}) {
    // Version 2.0 does not exist yet when English asks for it, and it is refused all the same. The
    // language is therefore held against the supplier's other versions of this catalog id too, not
    // just against the same version.
    HeaderValues english;
    english.language = "eng";
    english.version = version;
    const Outcome other = Register(english);
    EXPECT_TRUE(other.raised) << version;
    EXPECT_EQ(other.message, 136) << version;
    EXPECT_FALSE(other.runSucceeded);
    EXPECT_EQ(other.log, "[ERROR] : Catalog already present in a different language.\n");
  }

  // A new version in the same language: a second catalog.
  HeaderValues next;
  next.version = "2.0";
  const Outcome second = Register(next);
  ASSERT_FALSE(second.raised) << second.log;
  EXPECT_TRUE(second.runSucceeded);
  EXPECT_NE(second.catalogDbId, first.catalogDbId);
  // Five registrations ran in this test, yet two rows remain: the repeated one and the two refused
  // English ones added nothing.
  EXPECT_EQ(Rows("SELECT SUPPLIERCATALOGID, VERSION FROM CATALOG ORDER BY VERSION"),
            (std::vector<std::string>{"CAT-1|1.0", "CAT-1|2.0"}));
  EXPECT_EQ(Rows("SELECT LANGUAGEID FROM CATALOGBYLANGUAGE"), (std::vector<std::string>{"deu", "deu"}));
}

TEST_P(RegistrationTest, SameCatalogIdOfAnotherSupplierIsANewCatalog) {
  server_->AddPartner("Supplier Ltd");
  const auto other = server_->AddPartner("Other Ltd");
  // Both headers share catalog id, version and language, so the supplier is all that separates the
  // two catalogs.
  ASSERT_FALSE(Register({}).raised);
  HeaderValues theirs;
  theirs.supplierName = "Other Ltd";
  const Outcome outcome = Register(theirs);
  ASSERT_FALSE(outcome.raised) << outcome.log;
  EXPECT_EQ(outcome.businessPartnerId, other);
  EXPECT_EQ(Rows("SELECT CATALOGDESCRIPTION FROM CATALOG ORDER BY CATALOGDESCRIPTION"),
            (std::vector<std::string>{"Other Ltd", "Supplier Ltd"}));
}

TEST_P(RegistrationTest, QuotesInValuesAreLookedUpAndStoredIntact) {
  server_->AddPartner("O'Neil & Sons");
  // A single quote would end an SQL string literal early if the value were pasted into a statement
  // as it is. The catalog id, version, name, supplier and language each carry one, so every column
  // they reach is covered.
  HeaderValues values;
  values.catalogId = "O'Brien";
  values.version = "1'0";
  values.name = "Bob's \"best\"";
  values.supplierName = "O'Neil & Sons";
  values.language = "d'u";
  const Outcome first = Register(values);
  ASSERT_FALSE(first.raised) << first.log;
  EXPECT_EQ(Rows("SELECT SUPPLIERCATALOGID, VERSION, CATALOGNAME, CATALOGDESCRIPTION FROM CATALOG"),
            std::vector<std::string>{"O'Brien|1'0|Bob's \"best\"|O'Neil & Sons"});
  EXPECT_EQ(Rows("SELECT LANGUAGEID FROM CATALOGBYLANGUAGE"), std::vector<std::string>{"d'u"});
  // ... and found again by those values.
  const Outcome again = Register(values);
  EXPECT_TRUE(again.alreadyUploaded) << again.log;
  EXPECT_EQ(again.catalogDbId, first.catalogDbId);
}

TEST_P(RegistrationTest, DatabaseFailuresAreLoggedAndRaised) {
  server_->AddPartner("Supplier Ltd");
  // Without a catalog connection the check of the catalog itself fails.
  HeaderTestRun run;
  // Save is called directly because these failures are db::DbError, which Register does not catch.
  auto header = run.NewHeader();
  Fill(*header, {});
  EXPECT_THROW(header->Save(nullptr, common_.get()), db::DbError);
  EXPECT_THROW(header->Save(catalog_.get(), nullptr), db::DbError);

  // A CATALOGBYLANGUAGE table that refuses the row: message 141, raised.
  catalog_->Execute("DROP TABLE CATALOGBYLANGUAGE");
  // EXTRA may not be null and has no default, so an insert that fills just the two usual columns
  // is rejected by the database. The table stays like this for the rest of the test, which is why
  // this step comes last.
  catalog_->Execute(
      "CREATE TABLE CATALOGBYLANGUAGE (CATALOGID INTEGER NOT NULL, LANGUAGEID VARCHAR(3), EXTRA INTEGER NOT NULL)");
  const Outcome outcome = Register({});
  EXPECT_TRUE(outcome.raised);
  EXPECT_EQ(outcome.message, 141);
  EXPECT_EQ(outcome.log, "[ERROR] : Insertion of Catalog by language failed.\n");
}

// A new TEST_P of this fixture needs no entry here: it runs once for each backend that
// AllBackends() yields.
INSTANTIATE_TEST_SUITE_P(Backends, RegistrationTest, AllBackends(), BackendParamName);

}  // namespace
}  // namespace zorvan::header
