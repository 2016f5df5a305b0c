// A T_UPDATE_PRICES document applied by the real `zorvan` to a loaded catalog
// on each backend: every article, whatever its mode, replaces the prices of
// its product and changes nothing else.
#include "Update_TestSupport.h"

namespace zorvan::articles {
namespace {

using namespace sequence;

// Applies price documents to the base catalog and judges them by comparing two text dumps of the
// database, one taken after the load and one after the run. The tests expect an exact list of
// removed ("- ") and added ("+ ") lines, or no change at all, so a side effect on any dumped row
// fails them too. The first dump must be taken between LoadBaseCatalog and the run, or the base
// rows themselves would count as changes. PriceLine spells out the expected price rows in the
// dump's own format.
class PriceUpdateSequence : public CatalogSequence {};

// Covers an article without a mode, with two quantity steps and a date range, one with its own
// currency and territory, and one whose product is not in the catalog. The description of P-1
// differs on purpose: if it were stored, an unexpected PRODUCT line would appear in the
// difference.
const char* const kPriceUpdates = R"(    <ARTICLE>
      <SUPPLIER_AID>P-1</SUPPLIER_AID>
      <ARTICLE_DETAILS><DESCRIPTION_SHORT>not written</DESCRIPTION_SHORT></ARTICLE_DETAILS>
      <ARTICLE_PRICE_DETAILS>
        <DATETIME type="valid_start_date"><DATE>2025-01-01</DATE></DATETIME>
        <DATETIME type="valid_end_date"><DATE>2025-12-31</DATE></DATETIME>
        <ARTICLE_PRICE price_type="net_list"><PRICE_AMOUNT>90</PRICE_AMOUNT><LOWER_BOUND>1</LOWER_BOUND></ARTICLE_PRICE>
        <ARTICLE_PRICE price_type="net_list"><PRICE_AMOUNT>80</PRICE_AMOUNT><LOWER_BOUND>10</LOWER_BOUND></ARTICLE_PRICE>
      </ARTICLE_PRICE_DETAILS>
    </ARTICLE>
    <ARTICLE mode="update">
      <SUPPLIER_AID>V-1</SUPPLIER_AID>
      <ARTICLE_PRICE_DETAILS>
        <ARTICLE_PRICE price_type="net_list">
          <PRICE_AMOUNT>44</PRICE_AMOUNT><PRICE_CURRENCY>CHF</PRICE_CURRENCY><TERRITORY>CH</TERRITORY>
        </ARTICLE_PRICE>
      </ARTICLE_PRICE_DETAILS>
    </ARTICLE>
    <ARTICLE mode="new">
      <SUPPLIER_AID>UNKNOWN</SUPPLIER_AID>
      <ARTICLE_PRICE_DETAILS>
        <ARTICLE_PRICE price_type="net_list"><PRICE_AMOUNT>1</PRICE_AMOUNT></ARTICLE_PRICE>
      </ARTICLE_PRICE_DETAILS>
    </ARTICLE>
)";

// The price line of the dump for one product, territory, quantity and price.
std::string PriceLine(const std::string& aid, const std::string& territory, const std::string& quantity,
                      const std::string& effective, const std::string& expiry, const std::string& currency,
                      const std::string& price) {
  // The text must equal the dump line character for character, column order included. PRICEID
  // repeats product, territory, quantity, start date and currency, but not the amount or the
  // expiry date. Discount and tax are fixed at 0, so this fits only prices sent without them.
  return "CATALOGPRODUCTPRICE|PRICEID=[" + ProductKey(aid) + "," + territory + "," + quantity + "," + effective + "," +
         currency + "]|PRODUCTID=" + ProductKey(aid) + "|GROUPBY=" + territory + "|QUANTITYTO=" + quantity +
         "|PRICEEFFECTIVEDATE=" + effective + "|PRICEEXPIRYDATE=" + expiry + "|CURRENCYCODE=" + currency +
         "|PRICE=" + price + "|DISCOUNTPERC=0|PRICETAXPERCENTAGE=0";
}

TEST_P(PriceUpdateSequence, ReplacesThePricesOfTheNamedProductsOnly) {
  LoadBaseCatalog();
  const std::string before = Dump();
  const testsupport::RunResult run = Committed(Document("T_UPDATE_PRICES", kPriceUpdates), "prices.xml");
  const std::string after = Dump();

  // The removed lines are taken from the first dump, and at(0) throws if the base catalog has no
  // such price. V-1 gives no lower bound and no dates, hence quantity 0, TODAY and NULL; P-1 names
  // no currency or territory, hence EUR and DE.
  std::vector<std::string> expected{
      "- " + TableLines(before, "CATALOGPRODUCTPRICE", "PRODUCTID=" + ProductKey("P-1")).at(0),
      "- " + TableLines(before, "CATALOGPRODUCTPRICE", "PRODUCTID=" + ProductKey("V-1")).at(0),
      "+ " + PriceLine("P-1", "DE", "1", "2025-01-01", "2025-12-31", "EUR", "90"),
      "+ " + PriceLine("P-1", "DE", "10", "2025-01-01", "2025-12-31", "EUR", "80"),
      "+ " + PriceLine("V-1", "CH", "0", "TODAY", "NULL", "CHF", "44"),
  };
  std::vector<std::string> actual = Difference(before, after);
  // Both lists are sorted so that the order in which Difference reports lines does not matter.
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  EXPECT_EQ(Joined(actual), Joined(expected));
  // The unknown article is only logged: the run still commits, and mode "new" adds no product.
  EXPECT_TRUE(LogHas(run, "[ERROR] : Product UNKNOWN not present. Unable to update.")) << run.log;
}

// D-1 must keep its product and placement rows although its mode says delete. Only the amount goes
// from 2 to 3, under the same PRICEID.
TEST_P(PriceUpdateSequence, ADeleteModeArticleChangesPricesAndDeletesNothing) {
  LoadBaseCatalog();
  const std::string before = Dump();
  Committed(Document("T_UPDATE_PRICES",
                     "    <ARTICLE mode=\"delete\"><SUPPLIER_AID>D-1</SUPPLIER_AID><ARTICLE_PRICE_DETAILS>"
                     "<ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>3</PRICE_AMOUNT></ARTICLE_PRICE>"
                     "</ARTICLE_PRICE_DETAILS></ARTICLE>\n"),
            "prices.xml");
  // Nothing is sorted here, so the removed line has to come before the added one.
  EXPECT_EQ(Joined(Difference(before, Dump())),
            "- " + PriceLine("D-1", "DE", "0", "TODAY", "NULL", "EUR", "2") + "\n+ " +
                PriceLine("D-1", "DE", "0", "TODAY", "NULL", "EUR", "3") + "\n");
}

// The start date, 2025-12-31, lies after the end date, 2025-01-01, so the new amount of 31 is
// refused. Equal dumps show that the old price was not lost on the way.
TEST_P(PriceUpdateSequence, PricesThatCannotBeWrittenLeaveTheStoredOnes) {
  LoadBaseCatalog();
  const std::string before = Dump();
  const testsupport::RunResult run = Committed(
      Document("T_UPDATE_PRICES",
               "    <ARTICLE><SUPPLIER_AID>P-3</SUPPLIER_AID>"
               "<ARTICLE_DETAILS><DESCRIPTION_SHORT>Pump motor</DESCRIPTION_SHORT></ARTICLE_DETAILS>"
               "<ARTICLE_PRICE_DETAILS>"
               "<DATETIME type=\"valid_start_date\"><DATE>2025-12-31</DATE></DATETIME>"
               "<DATETIME type=\"valid_end_date\"><DATE>2025-01-01</DATE></DATETIME>"
               "<ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>31</PRICE_AMOUNT></ARTICLE_PRICE>"
               "</ARTICLE_PRICE_DETAILS></ARTICLE>\n"),
      "prices.xml");
  EXPECT_EQ(Dump(), before);
  // The message names the article by its short description, which is why this document carries
  // one.
  EXPECT_TRUE(LogHas(run, "[ERROR] : Expiry date is early than the effective date for article Pump motor.")) << run.log;
}

INSTANTIATE_TEST_SUITE_P(Backends, PriceUpdateSequence, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
