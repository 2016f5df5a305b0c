// A catalog's life on each backend with the real `zorvan`: the new catalog,
// an update of products, deletes, the deleted and disabled products sent
// again, and a price update. After each step the by-key dump must differ
// from the one before by exactly the expected rows (prices, placements,
// references, DISABLED), and the log must say what was done and not done.
#include <algorithm>

#include "Update_TestSupport.h"

namespace zorvan::articles {
namespace {

using namespace sequence;

class CatalogLifecycle : public CatalogSequence {
 protected:
  // The dump before a step is kept; the step's run must commit.
  testsupport::RunResult Step(const std::string& transaction, const std::string& body, const std::string& name) {
    before_ = Dump();
    testsupport::RunResult run = Committed(Document(transaction, body), name);
    after_ = Dump();
    return run;
  }
  // What the step changed, apart from the lines that hold `apart`.
  std::vector<std::string> Changes(const std::string& apart = "") const {
    std::vector<std::string> changes;
    for (auto& line : Difference(before_, after_))
      if (apart.empty() || line.find(apart) == std::string::npos) changes.push_back(line);
    std::sort(changes.begin(), changes.end());
    return changes;
  }
  std::string before_, after_;
};

std::string Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return Joined(lines);
}

// Replaces "|COLUMN=old" by "|COLUMN=new" in a dump line.
std::string Changed(std::string line, const std::string& column, const std::string& value) {
  const std::string key = "|" + column + "=";
  const auto at = line.find(key);
  EXPECT_NE(at, std::string::npos) << column << " in " << line;
  if (at == std::string::npos) return line;
  const auto end = line.find('|', at + key.size());
  line.replace(at + key.size(), (end == std::string::npos ? line.size() : end) - at - key.size(), value);
  return line;
}

std::string PriceLine(const std::string& aid, const std::string& quantity, const std::string& effective,
                      const std::string& price) {
  return "CATALOGPRODUCTPRICE|PRICEID=[" + ProductKey(aid) + ",DE," + quantity + "," + effective +
         ",EUR]|PRODUCTID=" + ProductKey(aid) + "|GROUPBY=DE|QUANTITYTO=" + quantity +
         "|PRICEEFFECTIVEDATE=" + effective + "|PRICEEXPIRYDATE=NULL|CURRENCYCODE=EUR|PRICE=" + price +
         "|DISCOUNTPERC=0|PRICETAXPERCENTAGE=0";
}

std::string Price(const std::string& amount, const std::string& inner = "") {
  return "<ARTICLE_PRICE_DETAILS>" + inner + "<ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>" + amount +
         "</PRICE_AMOUNT></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>";
}

std::string Placement(const std::string& aid, const std::string& group) {
  return "    <ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>" + aid + "</ART_ID><CATALOG_GROUP_ID>" + group +
         "</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>\n";
}

// Both products keep what they had, but their prices change: P-1's on the
// same day and the same quantity (the key of the stored row), V-1's with a
// start date (a row of another key).
const char* const kUpdate = R"(    <ARTICLE mode="update">
      <SUPPLIER_AID>P-1</SUPPLIER_AID>
      <ARTICLE_DETAILS>
        <DESCRIPTION_SHORT>Centrifugal pump</DESCRIPTION_SHORT>
        <MANUFACTURER_AID>KP-1</MANUFACTURER_AID>
        <MANUFACTURER_NAME>Kessler Pumpen</MANUFACTURER_NAME>
      </ARTICLE_DETAILS>
      <ARTICLE_FEATURES>
        <REFERENCE_FEATURE_GROUP_NAME>Pump data</REFERENCE_FEATURE_GROUP_NAME>
        <FEATURE><FNAME>Colour</FNAME><FVALUE>red</FVALUE></FEATURE>
        <FEATURE><FNAME>Weight</FNAME><FVALUE>5 kg</FVALUE></FEATURE>
        <FEATURE><FNAME>Width</FNAME><FVALUE>blue</FVALUE></FEATURE>
        <FEATURE><FNAME>colour</FNAME><FVALUE>blue</FVALUE></FEATURE>
      </ARTICLE_FEATURES>
      <ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT></ARTICLE_ORDER_DETAILS>
      <ARTICLE_PRICE_DETAILS>
        <ARTICLE_PRICE price_type="net_list"><PRICE_AMOUNT>120</PRICE_AMOUNT><LOWER_BOUND>1</LOWER_BOUND></ARTICLE_PRICE>
      </ARTICLE_PRICE_DETAILS>
      <ARTICLE_REFERENCE type="accessories"><ART_ID_TO>P-2</ART_ID_TO></ARTICLE_REFERENCE>
    </ARTICLE>
    <ARTICLE mode="update">
      <SUPPLIER_AID>V-1</SUPPLIER_AID>
      <ARTICLE_DETAILS><DESCRIPTION_SHORT>Ball valve</DESCRIPTION_SHORT></ARTICLE_DETAILS>
      <ARTICLE_FEATURES>
        <REFERENCE_FEATURE_GROUP_NAME>Valve data</REFERENCE_FEATURE_GROUP_NAME>
        <FEATURE><FNAME>Shade</FNAME><FVALUE>red</FVALUE></FEATURE>
      </ARTICLE_FEATURES>
      <ARTICLE_ORDER_DETAILS><ORDER_UNIT>PK</ORDER_UNIT></ARTICLE_ORDER_DETAILS>
      <ARTICLE_PRICE_DETAILS>
        <DATETIME type="valid_start_date"><DATE>2027-01-01</DATE></DATETIME>
        <ARTICLE_PRICE price_type="net_list"><PRICE_AMOUNT>45</PRICE_AMOUNT></ARTICLE_PRICE>
      </ARTICLE_PRICE_DETAILS>
      <ARTICLE_REFERENCE type="mandatory"><ART_ID_TO>P-1</ART_ID_TO></ARTICLE_REFERENCE>
    </ARTICLE>
)";

std::string DeleteArticle(const std::string& aid) {
  return "    <ARTICLE mode=\"delete\"><SUPPLIER_AID>" + aid + "</SUPPLIER_AID></ARTICLE>\n";
}

// P-2, disabled (P-1 refers to it), comes again as new, with 100 per 4
// units; P-3, deleted, comes again; U-1 comes twice before its placement;
// D-1, deleted, is not there to update.
const std::string kReAdd =
    "    <ARTICLE mode=\"new\"><SUPPLIER_AID>P-2</SUPPLIER_AID>"
    "<ARTICLE_DETAILS><DESCRIPTION_SHORT>Pump housing</DESCRIPTION_SHORT></ARTICLE_DETAILS>"
    "<ARTICLE_FEATURES><REFERENCE_FEATURE_GROUP_NAME>Pump data</REFERENCE_FEATURE_GROUP_NAME>"
    "<FEATURE><FNAME>Colour</FNAME><FVALUE>green</FVALUE></FEATURE>"
    "<FEATURE><FNAME>O'Ring</FNAME><FVALUE>it's round</FVALUE></FEATURE></ARTICLE_FEATURES>"
    "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT><PRICE_QUANTITY>4</PRICE_QUANTITY></ARTICLE_ORDER_DETAILS>" +
    Price("100") + "<ARTICLE_REFERENCE type=\"similar\"><ART_ID_TO>NOWHERE</ART_ID_TO></ARTICLE_REFERENCE></ARTICLE>\n"
    "    <ARTICLE mode=\"new\"><SUPPLIER_AID>P-3</SUPPLIER_AID>"
    "<ARTICLE_DETAILS><DESCRIPTION_SHORT>Pump motor</DESCRIPTION_SHORT></ARTICLE_DETAILS>"
    "<ARTICLE_FEATURES><REFERENCE_FEATURE_GROUP_NAME>Pump data</REFERENCE_FEATURE_GROUP_NAME>"
    "<FEATURE><FNAME>Colour</FNAME><FVALUE>red</FVALUE></FEATURE></ARTICLE_FEATURES>"
    "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT></ARTICLE_ORDER_DETAILS>" +
    Price("30") + "<ARTICLE_REFERENCE type=\"similar\"><ART_ID_TO>V-1</ART_ID_TO></ARTICLE_REFERENCE></ARTICLE>\n" +
    "    <ARTICLE mode=\"new\"><SUPPLIER_AID>U-1</SUPPLIER_AID>"
    "<ARTICLE_DETAILS><DESCRIPTION_SHORT>Seal kit</DESCRIPTION_SHORT></ARTICLE_DETAILS>"
    "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>PK</ORDER_UNIT></ARTICLE_ORDER_DETAILS>" + Price("5") + "</ARTICLE>\n" +
    "    <ARTICLE mode=\"new\"><SUPPLIER_AID>U-1</SUPPLIER_AID>"
    "<ARTICLE_DETAILS><DESCRIPTION_SHORT>Seal kit, second</DESCRIPTION_SHORT></ARTICLE_DETAILS>"
    "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>PK</ORDER_UNIT></ARTICLE_ORDER_DETAILS>" + Price("6") + "</ARTICLE>\n" +
    "    <ARTICLE mode=\"update\"><SUPPLIER_AID>D-1</SUPPLIER_AID>"
    "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>PK</ORDER_UNIT></ARTICLE_ORDER_DETAILS>" + Price("2") + "</ARTICLE>\n" +
    Placement("P-2", "PUMPS") + Placement("P-3", "PUMPS") + Placement("U-1", "VALVES");

// P-2 is priced per its stored quantity of 4; V-1 carries no price;
// O'Neil-7's dates are reversed.
const std::string kPriceUpdate =
    "    <ARTICLE><SUPPLIER_AID>P-2</SUPPLIER_AID>" + Price("160") + "</ARTICLE>\n" +
    "    <ARTICLE><SUPPLIER_AID>V-1</SUPPLIER_AID></ARTICLE>\n" +
    "    <ARTICLE><SUPPLIER_AID>O'Neil-7</SUPPLIER_AID>" +
    Price("9",
          "<DATETIME type=\"valid_start_date\"><DATE>2027-12-31</DATE></DATETIME>"
          "<DATETIME type=\"valid_end_date\"><DATE>2027-01-01</DATE></DATETIME>") +
    "</ARTICLE>\n";

TEST_P(CatalogLifecycle, EveryStepStoresWhatTheDocumentSaysAndLogsWhatItDoesNot) {
  LoadBaseCatalog();
  const std::string base = Dump();

  // 1. Update: the prices are replaced, on the same key and on another one.
  testsupport::RunResult run = Step("T_UPDATE_PRODUCTS", kUpdate, "update.xml");
  const std::string v1 = TableLines(before_, "PRODUCT", "|PARTNUMBER=V-1|").at(0);
  EXPECT_EQ(Joined(Changes()),
            Sorted({"- " + PriceLine("P-1", "1", "TODAY", "100"), "+ " + PriceLine("P-1", "1", "TODAY", "120"),
                    "- " + PriceLine("V-1", "0", "TODAY", "40"), "+ " + PriceLine("V-1", "0", "2027-01-01", "45"),
                    "- " + v1, "+ " + Changed(v1, "MANUFACTURERID", "")}));
  EXPECT_TRUE(LogHas(run, "The prices of product P-1 were replaced.")) << run.log;
  EXPECT_TRUE(LogHas(run, "The prices of product V-1 were replaced.")) << run.log;

  // 2. Delete: P-1 refers to P-2, which is disabled; D-1 goes, and P-3 goes
  // with its own references.
  run = Step("T_UPDATE_PRODUCTS", DeleteArticle("P-2") + DeleteArticle("D-1") + DeleteArticle("P-3"), "delete.xml");
  const std::string p2 = TableLines(before_, "PRODUCT", "|PARTNUMBER=P-2|").at(0);
  std::vector<std::string> expected{"- " + p2, "+ " + Changed(p2, "DISABLED", "1")};
  for (const auto& line : LinesOf(before_))
    if (line.find(ProductKey("D-1")) != std::string::npos || line.find(ProductKey("P-3")) != std::string::npos)
      expected.push_back("- " + line);
  EXPECT_EQ(Joined(Changes()), Sorted(expected));
  EXPECT_EQ(TableLines(after_, "ALTERNATIVEPRODUCTS").size(), 3u) << after_;
  EXPECT_TRUE(LogHas(run, "Product P-2 was disabled.")) << run.log;
  EXPECT_TRUE(LogHas(run, "Run summary: articles inserted 0, updated 0, deleted 2, skipped 0;")) << run.log;
  EXPECT_TRUE(LogHas(run, "Run summary: articles disabled instead of deleted 1 (still in use).")) << run.log;
  EXPECT_FALSE(LogHas(run, "It may be in use.")) << run.log;

  // 3. Sent again: P-2 is enabled again in its own row, priced per 4 units;
  // P-3 is new again, as the new catalog had it but for its reference to P-1;
  // U-1 is one row, the second article's.
  run = Step("T_UPDATE_PRODUCTS", kReAdd, "again.xml");
  const std::string p2Now = Changed(Changed(p2, "PRICEQUANTITY", "4"), "MANUFACTURERID", "");
  expected = {"- " + Changed(p2, "DISABLED", "1"), "+ " + p2Now, "- " + PriceLine("P-2", "0", "TODAY", "20"),
              "+ " + PriceLine("P-2", "0", "TODAY", "25")};
  for (const auto& line : LinesOf(base))
    if (line.find(ProductKey("P-3")) != std::string::npos &&
        line.find("ALTERNATIVEPRODUCT=" + ProductKey("P-1")) == std::string::npos)
      expected.push_back("+ " + line);
  EXPECT_EQ(Joined(Changes(ProductKey("U-1"))), Sorted(expected));
  const auto u1 = TableLines(after_, "PRODUCT", "|PARTNUMBER=U-1|");
  ASSERT_EQ(u1.size(), 1u) << after_;
  EXPECT_NE(u1[0].find("|PRODUCTDESCRIPTION=Seal kit, second|"), std::string::npos) << u1[0];
  EXPECT_EQ(Joined(TableLines(after_, "CATALOGPRODUCTPRICE", "PRODUCTID=" + ProductKey("U-1"))),
            PriceLine("U-1", "0", "TODAY", "6") + "\n");
  EXPECT_EQ(TableLines(after_, "PRODUCTSBYCATEGORY", ProductKey("U-1")).size(), 1u) << after_;
  EXPECT_TRUE(LogHas(run, "Product P-2 was disabled and is enabled again.")) << run.log;
  EXPECT_TRUE(LogHas(run, "[WARNING] : Product U-1 is in the catalog without a catalog group: the new article "
                          "updates that row instead of adding a second one."))
      << run.log;
  EXPECT_TRUE(LogHas(run, "[ERROR] : Product D-1 not present. Unable to update.")) << run.log;
  EXPECT_TRUE(LogHas(run, "[WARNING] : The reference of article P-2 to article NOWHERE was not stored")) << run.log;
  EXPECT_FALSE(LogHas(run, "already exist")) << run.log;

  // 4. Price update: P-2's amount is per its stored quantity of 4; V-1 keeps
  // its prices; O'Neil-7 is named by its SUPPLIER_AID.
  run = Step("T_UPDATE_PRICES", kPriceUpdate, "prices.xml");
  EXPECT_EQ(Joined(Changes()),
            Sorted({"- " + PriceLine("P-2", "0", "TODAY", "25"), "+ " + PriceLine("P-2", "0", "TODAY", "40")}));
  EXPECT_TRUE(LogHas(run, "[WARNING] : The prices of article V-1 were left unchanged: the article carries no price."))
      << run.log;
  EXPECT_TRUE(LogHas(run, "[ERROR] : Expiry date is early than the effective date for article O'Neil-7.")) << run.log;
  EXPECT_FALSE(LogHas(run, "The prices of product V-1 were replaced.")) << run.log;

  // One row per supplier article in the catalog, each enabled.
  const auto products = TableLines(after_, "PRODUCT");
  EXPECT_EQ(products.size(), 7u) << after_;
  for (const auto& line : products) EXPECT_NE(line.find("|DISABLED=0"), std::string::npos) << line;
}

// An update-mode article of a disabled product enables it again: one the
// record checker held (still placed), and one left disabled without its
// placements and prices (as a delete whose row the database refused left
// it), which is found as the catalog's own row and placed again by the map.
TEST_P(CatalogLifecycle, AnUpdateOfADisabledProductEnablesItAgain) {
  LoadBaseCatalog();
  Committed(Document("T_UPDATE_PRODUCTS", DeleteArticle("P-2")), "delete.xml");
  {
    auto catalog = server_->OpenCatalog();
    const std::string d1 = "(SELECT PRODUCTID FROM PRODUCT WHERE PARTNUMBER = 'D-1')";
    catalog->Execute("DELETE FROM PRODUCTSBYCATEGORY WHERE PRODUCTID IN " + d1);
    catalog->Execute("DELETE FROM CATALOGPRODUCTPRICE WHERE PRODUCTID IN " + d1);
    catalog->Execute("UPDATE PRODUCT SET DISABLED = 1 WHERE PARTNUMBER = 'D-1'");
  }
  const std::string update =
      "    <ARTICLE mode=\"update\"><SUPPLIER_AID>P-2</SUPPLIER_AID>"
      "<ARTICLE_DETAILS><DESCRIPTION_SHORT>Pump housing</DESCRIPTION_SHORT></ARTICLE_DETAILS>"
      "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT></ARTICLE_ORDER_DETAILS>" + Price("21") + "</ARTICLE>\n" +
      "    <ARTICLE mode=\"update\"><SUPPLIER_AID>D-1</SUPPLIER_AID>"
      "<ARTICLE_DETAILS><DESCRIPTION_SHORT>Spare gasket</DESCRIPTION_SHORT></ARTICLE_DETAILS>"
      "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>PK</ORDER_UNIT></ARTICLE_ORDER_DETAILS>" + Price("3") + "</ARTICLE>\n" +
      Placement("D-1", "PUMPS");
  const testsupport::RunResult run = Step("T_UPDATE_PRODUCTS", update, "update.xml");
  for (const char* aid : {"P-2", "D-1"}) {
    const auto rows = TableLines(after_, "PRODUCT", std::string("|PARTNUMBER=") + aid + "|");
    ASSERT_EQ(rows.size(), 1u) << after_;
    EXPECT_NE(rows[0].find("|DISABLED=0"), std::string::npos) << rows[0];
    EXPECT_TRUE(LogHas(run, std::string("Product ") + aid + " was disabled and is enabled again.")) << run.log;
  }
  EXPECT_EQ(Joined(TableLines(after_, "CATALOGPRODUCTPRICE", "PRODUCTID=" + ProductKey("P-2"))),
            PriceLine("P-2", "0", "TODAY", "21") + "\n");
  EXPECT_EQ(Joined(TableLines(after_, "CATALOGPRODUCTPRICE", "PRODUCTID=" + ProductKey("D-1"))),
            PriceLine("D-1", "0", "TODAY", "3") + "\n");
  EXPECT_EQ(TableLines(after_, "PRODUCTSBYCATEGORY", "PRODUCTID=" + ProductKey("D-1")).size(), 1u) << after_;
  EXPECT_FALSE(LogHas(run, "not present. Unable to update.")) << run.log;
}

// A second catalog of the same supplier and version: its articles are placed
// as its own products, and the first catalog's stay as they were.
TEST_P(CatalogLifecycle, TheGroupMapPlacesTheProductsOfTheCurrentCatalog) {
  LoadBaseCatalog();
  before_ = Dump();
  const std::string groups =
      "    <CATALOG_GROUP_SYSTEM>\n"
      "      <CATALOG_STRUCTURE type=\"root\"><GROUP_ID>1</GROUP_ID><GROUP_NAME>Catalog</GROUP_NAME>"
      "<PARENT_ID>0</PARENT_ID></CATALOG_STRUCTURE>\n"
      "      <CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>PUMPS</GROUP_ID><GROUP_NAME>Pumps</GROUP_NAME>"
      "<PARENT_ID>1</PARENT_ID></CATALOG_STRUCTURE>\n"
      "    </CATALOG_GROUP_SYSTEM>\n";
  const testsupport::RunResult run = Committed(
      Document("T_NEW_CATALOG",
               groups +
                   "    <ARTICLE mode=\"new\"><SUPPLIER_AID>P-1</SUPPLIER_AID>"
                   "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT></ARTICLE_ORDER_DETAILS>" +
                   Price("99") + "</ARTICLE>\n" + Placement("P-1", "PUMPS"),
               "PUMPS-2"),
      "second.xml");
  after_ = Dump();
  for (const auto& line : Changes()) {
    EXPECT_EQ(line.rfind("+ ", 0), 0u) << "the first catalog changed: " << line;
    if (line.find("PUMPS-1,") != std::string::npos && line.find("PUMPS-2") == std::string::npos)
      ADD_FAILURE() << "a row of the first catalog: " << line;
  }
  const auto placements = TableLines(after_, "PRODUCTSBYCATEGORY", "PRODUCTID=" + ProductKey("P-1", "PUMPS-2"));
  ASSERT_EQ(placements.size(), 1u) << after_;
  EXPECT_NE(placements[0].find("CATEGORYID=[PUMPS-2,"), std::string::npos) << placements[0];
  EXPECT_EQ(TableLines(after_, "PRODUCTSBYCATEGORY", "PRODUCTID=" + ProductKey("P-1")).size(), 1u) << after_;
  EXPECT_FALSE(LogHas(run, "ProductID not found")) << run.log;
}

INSTANTIATE_TEST_SUITE_P(Backends, CatalogLifecycle, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
