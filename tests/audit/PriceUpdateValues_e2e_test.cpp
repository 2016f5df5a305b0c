// A T_UPDATE_PRICES document whose articles carry more than their prices,
// applied by the real `zorvan` to a loaded catalog on each backend: the
// product keeps what it had, and every value other than a price is named by
// the log with its article, its element and its text, saying that a price
// update loads only prices.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "audit/DocumentAudit.h"
#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::audit {
namespace {

// The load and the update share this header, so the update names the same catalog id, version and
// supplier as the catalog loaded before it. The supplier id has to stay the number that the test
// passes to AddPartner. `transaction` is pasted into both the opening and the closing tag and
// `body` goes in unescaped, so pass a bare element name and well-formed XML.
std::string Document(const std::string& transaction, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog\">\n"
         "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>PRICES-1</CATALOG_ID>"
         "<CATALOG_VERSION>1.0</CATALOG_VERSION><CATALOG_NAME>Prices</CATALOG_NAME><CURRENCY>EUR</CURRENCY>"
         "</CATALOG><SUPPLIER><SUPPLIER_ID type=\"duns\">987654321</SUPPLIER_ID><SUPPLIER_NAME>Holt Supply"
         "</SUPPLIER_NAME></SUPPLIER></HEADER>\n<" +
         transaction + ">\n" + body + "</" + transaction + ">\n</BMECAT>\n";
}

// This is the state the update must leave alone: the description is "Old " plus the id, the price
// is 3, and there is no feature and no reference. The test searches for "Old P-1" after the update
// and allows no feature or reference row at all, so giving an article either one here would break
// those checks.
std::string NewArticle(const std::string& aid) {
  return "<ARTICLE mode=\"new\"><SUPPLIER_AID>" + aid + "</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>Old " +
         aid +
         "</DESCRIPTION_SHORT></ARTICLE_DETAILS><ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT>"
         "</ARTICLE_ORDER_DETAILS><ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>3"
         "</PRICE_AMOUNT></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS></ARTICLE>\n";
}

// A new catalog whose articles are placed in a group, as a price update finds them.
std::string NewCatalogBody() {
  // P-2 is loaded too, so the accessory reference from P-1 in the first case has an existing
  // target, and so the last case has a second article to update.
  return "<CATALOG_GROUP_SYSTEM><GROUP_SYSTEM_ID>GS-1</GROUP_SYSTEM_ID><CATALOG_STRUCTURE type=\"root\">"
         "<GROUP_ID>1</GROUP_ID><GROUP_NAME>Catalog</GROUP_NAME><PARENT_ID>0</PARENT_ID></CATALOG_STRUCTURE>"
         "<CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>2</GROUP_ID><GROUP_NAME>Pumps</GROUP_NAME>"
         "<PARENT_ID>1</PARENT_ID></CATALOG_STRUCTURE></CATALOG_GROUP_SYSTEM>\n" +
         NewArticle("P-1") + NewArticle("P-2") +
         "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>P-1</ART_ID><CATALOG_GROUP_ID>2</CATALOG_GROUP_ID>"
         "</ARTICLE_TO_CATALOGGROUP_MAP><ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>P-2</ART_ID>"
         "<CATALOG_GROUP_ID>2</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>\n";
}

// 7.25 differs from the 3 of NewArticle, so finding it in the dump shows that the update was
// applied and not merely accepted.
const char* const kPrice =
    "<ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>7.25</PRICE_AMOUNT>"
    "</ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>";

// The common end of each refusal. It has no leading space; Cases() puts one in front when it joins
// this to the quoted value.
const char* const kOnlyPrices = "is not loaded: a price update loads only prices.";

struct PriceUpdateCase {
  // Becomes part of the GoogleTest test name, so it may hold only letters, digits and underscores
  // and must be unique in the list.
  const char* name;
  std::string body;                      // of the T_UPDATE_PRICES
  std::vector<std::string> logTexts;     // each in the log at the default log option
  std::vector<std::string> detailTexts;  // each in the log at log option 2
};

// Built anew on each call: for the size of the parameter range, for the test names and in the test
// body. A case is known by its index alone, so the list has to come out the same every time.
std::vector<PriceUpdateCase> Cases() {
  const std::string only = std::string(" ") + kOnlyPrices;
  // LaterValuesCounted shows how the two text lists differ. Two articles give a DESCRIPTION_SHORT:
  // 'First' of P-1 gets the warning, while 'Second' of P-2 is only part of "given 1 more times" at
  // the default option and gets its own [INFO] line at log option 2.
  return {
      {"ProductValuesFeaturesAndReferences",
       "<ARTICLE mode=\"update\"><SUPPLIER_AID>P-1</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>New text"
       "</DESCRIPTION_SHORT><MANUFACTURER_AID>M-9</MANUFACTURER_AID><KEYWORD>pump</KEYWORD></ARTICLE_DETAILS>"
       "<ARTICLE_FEATURES><REFERENCE_FEATURE_GROUP_NAME>Pumps</REFERENCE_FEATURE_GROUP_NAME><FEATURE>"
       "<FNAME>Power</FNAME><FVALUE>5</FVALUE></FEATURE></ARTICLE_FEATURES><ARTICLE_ORDER_DETAILS>"
       "<ORDER_UNIT>PCE</ORDER_UNIT><PRICE_QUANTITY>1</PRICE_QUANTITY></ARTICLE_ORDER_DETAILS>" +
           std::string(kPrice) +
           "<ARTICLE_REFERENCE type=\"accessories\"><ART_ID_TO>P-2</ART_ID_TO></ARTICLE_REFERENCE></ARTICLE>\n",
       {"[WARNING] : Article P-1: DESCRIPTION_SHORT 'New text'" + only, "Article P-1: MANUFACTURER_AID 'M-9'" + only,
        "Article P-1: KEYWORD 'pump'" + only, "Article P-1: REFERENCE_FEATURE_GROUP_NAME 'Pumps'" + only,
        "Article P-1: FNAME 'Power'" + only, "Article P-1: FVALUE '5'" + only, "Article P-1: ORDER_UNIT 'PCE'" + only,
        "Article P-1: ART_ID_TO 'P-2'" + only, "Record: article SUPPLIER_AID 'P-1', line ",
        "Article P-1: the type 'accessories' of its ARTICLE_REFERENCE to P-2" + only},
       {}},
      // The mode of a price update's article says nothing: a delete's
      // values are named too, by a key given after them.
      {"KeyGivenLastInADelete",
       "<ARTICLE mode=\"delete\"><ARTICLE_DETAILS><DESCRIPTION_SHORT>Late key</DESCRIPTION_SHORT>"
       "</ARTICLE_DETAILS>" +
           std::string(kPrice) + "<SUPPLIER_AID>P-1</SUPPLIER_AID></ARTICLE>\n",
       {"Article P-1: DESCRIPTION_SHORT 'Late key'" + only},
       {}},
      {"AttributesOfOtherValues",
       "<ARTICLE><SUPPLIER_AID>P-1</SUPPLIER_AID><ARTICLE_DETAILS><SPECIAL_TREATMENT_CLASS type=\"GGVS\">1201"
       "</SPECIAL_TREATMENT_CLASS></ARTICLE_DETAILS>" +
           std::string(kPrice) + "</ARTICLE>\n",
       {"[WARNING] : Article P-1: the attribute type 'GGVS' of SPECIAL_TREATMENT_CLASS" + only,
        "Article P-1: SPECIAL_TREATMENT_CLASS '1201'" + only},
       {}},
      {"ExtensionBlock",
       "<ARTICLE><SUPPLIER_AID>P-1</SUPPLIER_AID>" + std::string(kPrice) +
           "<USER_DEFINED_EXTENSIONS><UDX.COLOR>red</UDX.COLOR></USER_DEFINED_EXTENSIONS></ARTICLE>\n",
       {"Article P-1: USER_DEFINED_EXTENSIONS '<UDX.COLOR>red</UDX.COLOR>'" + only},
       {}},
      {"LaterValuesCounted",
       "<ARTICLE><SUPPLIER_AID>P-1</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>First</DESCRIPTION_SHORT>"
       "</ARTICLE_DETAILS>" +
           std::string(kPrice) +
           "</ARTICLE>\n<ARTICLE><SUPPLIER_AID>P-2</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>Second"
           "</DESCRIPTION_SHORT></ARTICLE_DETAILS>" +
           kPrice + "</ARTICLE>\n",
       {"[WARNING] : Article P-1: DESCRIPTION_SHORT 'First'" + only,
        "[WARNING] : Articles: DESCRIPTION_SHORT is given 1 more times and not loaded"},
       {"[INFO] : Article P-2: DESCRIPTION_SHORT 'Second'" + only}},
  };
}

class PriceUpdateValues : public ::testing::TestWithParam<std::tuple<testsupport::TestBackend, std::size_t>> {
 protected:
  // GoogleTest does not run the test body after a skip in SetUp, so the backend check belongs here
  // and not in a constructor.
  void SetUp() override { ZORVAN_SKIP_UNLESS_BACKEND(std::get<0>(GetParam())); }
};

TEST_P(PriceUpdateValues, OtherValuesAreNamedAndTheProductKeepsItsOwn) {
  const auto& [backend, index] = GetParam();
  // A copy, because Cases() returns a temporary; a reference to its element would dangle after
  // this line.
  const PriceUpdateCase c = Cases().at(index);
  // Each pass loads the catalog into a server of its own. On a shared one the second pass would
  // start with the price already at 7.25, and the check for it would prove nothing.
  for (const bool detailed : {false, true}) {
    testsupport::TestServer server(backend);
    server.AddPartner("Holt Supply", "987654321");
    const std::string loaded = server.WriteFile("new.xml", Document("T_NEW_CATALOG", NewCatalogBody()));
    const testsupport::RunResult load = server.RunZorvan({"/f", loaded, "/l", server.LogPath()});
    // Fatal, since without the loaded catalog the update has no products to keep and the later
    // checks would mislead.
    ASSERT_EQ(load.exitCode, 0) << load.log;

    const std::string path = server.WriteFile("prices.xml", Document("T_UPDATE_PRICES", c.body));
    std::vector<std::string> args{"/f", path, "/l", server.LogPath()};
    if (detailed) args.insert(args.end(), {"/lo", "2"});
    const testsupport::RunResult run = server.RunZorvan(args);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    // Cases with no detailTexts check no text in the detailed pass; the audit further down still
    // covers them there.
    for (const std::string& text : detailed ? c.detailTexts : c.logTexts)
      EXPECT_NE(run.log.find(text), std::string::npos) << text << "\n" << run.log;

    // Unexplained reads this same dump and recognizes a product by an id that ends in its part
    // number, as in ",P-1]", so the dump must be the by-key one.
    const std::string after = server.Dump(true);
    // The prices changed; the products' own values did not.
    EXPECT_NE(after.find("PRICE=7.25"), std::string::npos) << run.log;
    EXPECT_NE(after.find("PRODUCTDESCRIPTION=Old P-1"), std::string::npos) << after;
    // The table name with its '|' is how a row of that table begins, so this rules out any feature
    // row, whatever its value. It holds only because the loaded articles have no features; the
    // next check does the same for references.
    EXPECT_EQ(after.find("PRODUCTPROPVALUE|"), std::string::npos) << after;
    EXPECT_EQ(after.find("ALTERNATIVEPRODUCTS|"), std::string::npos) << after;
    // The audit wants each value named with its own record, which the default log does not give:
    // there the later values of an element are folded into a count. So it runs only on the log of
    // option 2.
    if (detailed) {
      // Only the update document is audited; the values of the first load are not asked for.
      const std::vector<GivenValue> missing = Unexplained(GivenValues(path), after, run.log);
      EXPECT_TRUE(missing.empty()) << "neither loaded nor named:\n" << Listed(missing) << run.log;
      const std::vector<GivenValue> unnamed = UnnamedAttributes(GivenAttributes(path), after, run.log);
      EXPECT_TRUE(unnamed.empty()) << "attributes not named:\n" << Listed(unnamed) << run.log;
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<PriceUpdateValues::ParamType>& info) {
  return testsupport::BackendName(std::get<0>(info.param)) + "_" + Cases().at(std::get<1>(info.param)).name;
}

// The range excludes its end, so five cases give the indices 0 to 4 on each backend, and a case
// added to Cases() is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Documents, PriceUpdateValues,
                         ::testing::Combine(testsupport::AllBackends(),
                                            ::testing::Range<std::size_t>(0, Cases().size())),
                         CaseName);

}  // namespace
}  // namespace zorvan::audit
