// A header without CURRENCY through the real `zorvan`, on each backend: the
// catalog takes the currency of the document's first PRICE_CURRENCY (one
// inside USER_DEFINED_EXTENSIONS does not count) with a warning; a document
// with no currency anywhere, or whose currency is unknown, is refused with
// message 138 and a line that says which it is and what to do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::header {
namespace {

using testsupport::AllBackends;
using testsupport::BackendParamName;
using testsupport::BackendTest;
using testsupport::RunResult;
using testsupport::TestServer;

// Two articles: the first one's price has no currency of its own, and an
// extension before it names one that is no price's.
std::string Document(const std::string& headerCurrency, const std::string& firstCurrency,
                     const std::string& secondCurrency) {
  // An empty currency leaves the PRICE_CURRENCY element out altogether instead of writing an empty
  // one, so the reader sees a price that names no currency.
  const auto price = [](const std::string& amount, const std::string& currency) {
    return "<ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>" + amount +
           "</PRICE_AMOUNT>" + (currency.empty() ? "" : "<PRICE_CURRENCY>" + currency + "</PRICE_CURRENCY>") +
           "</ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>";
  };
  // With Document("", "", "CHF") the currency codes appear in the order XXX, CHF: the extension's
  // code comes first, so a lookup that counted extensions would pick XXX.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog\">\n"
         "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>CUR-1</CATALOG_ID>"
         "<CATALOG_VERSION>1.0</CATALOG_VERSION><CATALOG_NAME>Currencies</CATALOG_NAME>" +
         (headerCurrency.empty() ? "" : "<CURRENCY>" + headerCurrency + "</CURRENCY>") +
         "</CATALOG><SUPPLIER><SUPPLIER_NAME>Coin Supply</SUPPLIER_NAME></SUPPLIER></HEADER>\n"
         "<T_NEW_CATALOG>\n"
         "<ARTICLE mode=\"new\"><SUPPLIER_AID>C-1</SUPPLIER_AID>"
         "<ARTICLE_DETAILS><DESCRIPTION_SHORT>One</DESCRIPTION_SHORT></ARTICLE_DETAILS>"
         "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT></ARTICLE_ORDER_DETAILS>" +
         price("10", firstCurrency) +
         "<USER_DEFINED_EXTENSIONS><UDX.PRICE><PRICE_CURRENCY>XXX</PRICE_CURRENCY></UDX.PRICE>"
         "</USER_DEFINED_EXTENSIONS></ARTICLE>\n"
         "<ARTICLE mode=\"new\"><SUPPLIER_AID>C-2</SUPPLIER_AID>"
         "<ARTICLE_DETAILS><DESCRIPTION_SHORT>Two</DESCRIPTION_SHORT></ARTICLE_DETAILS>"
         "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT></ARTICLE_ORDER_DETAILS>" +
         price("20", secondCurrency) + "</ARTICLE>\n"
         "</T_NEW_CATALOG>\n</BMECAT>\n";
}

// A plain substring search. Where the expected text ends in a line break, the match also pins the
// end of the log line.
bool LogHas(const RunResult& run, const std::string& text) { return run.log.find(text) != std::string::npos; }

class HeaderCurrencyEndToEnd : public BackendTest {
 protected:
  // A skip or a fatal failure in the base SetUp only leaves that function, so both are checked
  // here before a server is built for a backend that cannot be used.
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    server_ = std::make_unique<TestServer>(GetParam());
    // The same name as SUPPLIER_NAME in Document, so the uploaded catalog belongs to a known
    // partner.
    server_->AddPartner("Coin Supply");
  }

  RunResult Upload(const std::string& document) {
    return server_->RunZorvan({"/f", server_->WriteFile("in.xml", document), "/l", server_->LogPath(), "/lo", "2"});
  }

  // The amounts are 10 for the first article and 20 for the second, so ordering by PRICE gives the
  // codes in article order whatever order the rows were stored in.
  std::vector<std::string> PriceCurrencies() {
    auto catalog = server_->OpenCatalog();
    std::vector<std::string> codes;
    for (const auto& row : catalog->Query("SELECT CURRENCYCODE FROM CATALOGPRODUCTPRICE ORDER BY PRICE").rows)
      codes.push_back(db::AsText(row.at(0)));
    return codes;
  }

  // The table name goes into the SQL as it is, so pass only fixed names. COUNT(*) gives one row
  // even for an empty table, which is why the first cell can be read without a check.
  std::int64_t Count(const std::string& table) {
    auto catalog = server_->OpenCatalog();
    return db::AsInteger(catalog->Query("SELECT COUNT(*) FROM " + table).rows.at(0).at(0));
  }

  std::unique_ptr<TestServer> server_;
};

TEST_P(HeaderCurrencyEndToEnd, WithoutCurrencyTheCatalogTakesTheFirstPriceCurrencyWithAWarning) {
  const RunResult run = Upload(Document("", "", "CHF"));
  ASSERT_EQ(run.exitCode, 0) << run.log;
  EXPECT_TRUE(LogHas(run, "[WARNING] : The header names no CURRENCY: the catalog takes CHF, the currency of the "
                          "document's first PRICE_CURRENCY.\n"))
      << run.log;
  // This is the text of message 138: taking the currency from a price must warn, not refuse.
  EXPECT_FALSE(LogHas(run, "Currency is not available.")) << run.log;
  // The price without a currency of its own takes the catalog's.
  EXPECT_EQ(PriceCurrencies(), (std::vector<std::string>{"CHF", "CHF"}));
  EXPECT_EQ(Count("PRODUCT"), 2);
}

// CHF stands in the second price, so there is a price currency to find. The first price falls back
// to the header's EUR and the second keeps its own CHF.
TEST_P(HeaderCurrencyEndToEnd, AHeaderCurrencyIsKeptAndNoFirstLookIsMade) {
  const RunResult run = Upload(Document("EUR", "", "CHF"));
  ASSERT_EQ(run.exitCode, 0) << run.log;
  EXPECT_FALSE(LogHas(run, "The header names no CURRENCY")) << run.log;
  EXPECT_EQ(PriceCurrencies(), (std::vector<std::string>{"EUR", "CHF"}));
}

TEST_P(HeaderCurrencyEndToEnd, ACurrencyThatCannotBeUsedIsRefusedWithWhatToDo) {
  struct Case {
    const char* what;
    std::string document;
    std::string explanation;
  };
  // The later EUR in the DEM and Euro cases is there on purpose: a usable code further on must not
  // rescue a header code that is unknown or a first PRICE_CURRENCY that is too long, here 4
  // characters against 3.
  const Case cases[] = {
      {"no currency anywhere (the extension's does not count)", Document("", "", ""),
       "[ERROR] : The document names no currency, neither in the header's CURRENCY nor in any PRICE_CURRENCY: give "
       "the catalog's currency in CURRENCY in the header.\n"},
      {"an unknown code in the header", Document("DEM", "", "EUR"),
       "[ERROR] : The currency DEM is not in the CURRENCY table: add it with \"zorvan-admin currency add DEM\", or "
       "give a known currency in the header's CURRENCY.\n"},
      {"an unknown code in the first PRICE_CURRENCY", Document("", "", "ZZZ"),
       "[ERROR] : The currency ZZZ is not in the CURRENCY table: add it with \"zorvan-admin currency add ZZZ\", or "
       "give a known currency in the header's CURRENCY.\n"},
      {"a first PRICE_CURRENCY that is no code", Document("", "Euro", "EUR"),
       "[ERROR] : The currency \"Euro\" of the document's first PRICE_CURRENCY is longer than its column of 3 "
       "characters: it is no currency code.\n"},
  };
  // The cases share one server and its database, so the zero counts below also rely on each
  // earlier refusal having stored nothing.
  for (const auto& c : cases) {
    const RunResult run = Upload(c.document);
    EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.log;
    // Message 138 first, then the line that explains it.
    const auto refused = run.log.find("[ERROR] : Currency is not available.\n");
    // Stops the test when the message is missing, because its position is where the next search
    // starts.
    ASSERT_NE(refused, std::string::npos) << c.what << "\n" << run.log;
    // Searching from the position of message 138 proves the order: an explanation logged before it
    // would not be found.
    EXPECT_NE(run.log.find(c.explanation, refused), std::string::npos) << c.what << "\n" << run.log;
    // A refused document must leave no catalog row behind, nor any of its products or prices.
    for (const char* table : {"CATALOG", "PRODUCT", "CATALOGPRODUCTPRICE"}) EXPECT_EQ(Count(table), 0) << c.what;
  }
}

// Runs each test once per backend; the backend arrives through GetParam in SetUp.
INSTANTIATE_TEST_SUITE_P(Backends, HeaderCurrencyEndToEnd, AllBackends(), BackendParamName);

}  // namespace
}  // namespace zorvan::header
