// Article prices: reading the price blocks and writing CATALOGPRODUCTPRICE,
// on a real database of each backend.
#include <gtest/gtest.h>

#include "articles/ArticleTestRun.h"
#include "articles/ProductWriters.h"

namespace zorvan::articles {
namespace {

using testing::ArticleTestRun;
using testing::HeaderSetup;
using testsupport::BackendTest;

// Every test here runs once per backend: it feeds a small T_NEW_CATALOG text through an
// ArticleTestRun and then checks the stored rows by SQL, so parsing, price computation and writing
// are tested together.
class PricesTest : public BackendTest {
 protected:
  // The order text lands inside ARTICLE_ORDER_DETAILS, where PRICE_QUANTITY belongs, and inner
  // follows it as a sibling, which is the place for price blocks. Nothing is escaped, so aid and
  // both fragments must already be valid XML. The short description "Desc <aid>" matters too: the
  // reversed dates test looks for it in the log.
  static std::string Article(const std::string& aid, const std::string& inner, const std::string& order = "") {
    return "<ARTICLE><SUPPLIER_AID>" + aid + "</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>Desc " + aid +
           "</DESCRIPTION_SHORT></ARTICLE_DETAILS><ARTICLE_ORDER_DETAILS>" + order + "</ARTICLE_ORDER_DETAILS>" + inner +
           "</ARTICLE>";
  }
  static std::string Doc(const std::string& articles) { return "<T_NEW_CATALOG>" + articles + "</T_NEW_CATALOG>"; }
  // Ordering by PRICEID lets the expected lists below state one fixed row order; without it the
  // database could return the rows in another order on each backend.
  static const char* Columns() {
    return "SELECT P.PARTNUMBER,C.GROUPBY,C.QUANTITYTO,C.PRICEEFFECTIVEDATE,C.PRICEEXPIRYDATE,C.CURRENCYCODE,"
           "C.PRICE,C.DISCOUNTPERC,C.PRICETAXPERCENTAGE FROM CATALOGPRODUCTPRICE C JOIN PRODUCT P ON "
           "P.PRODUCTID=C.PRODUCTID ORDER BY C.PRICEID";
  }
};

TEST_P(PricesTest, WritesOneRowPerPriceAndTerritoryWithTheComputedValues) {
  HeaderSetup setup;
  // Two header territories make a price without its own TERRITORY produce two rows, while a price
  // that names one gets only that one.
  setup.territories = {"DE", "AT"};
  ArticleTestRun run(GetParam(), setup);
  // A block without valid_start_date is stored with the current date as its effective date, so the
  // expected text has to be computed at run time.
  const std::string today = CurrentDateText();
  run.Feed(Doc(
      // Header territories and currency as defaults.
      Article("A-1", R"(<ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type="net_list"><PRICE_AMOUNT>10</PRICE_AMOUNT>
        </ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>)") +
      // Gross to net, tax percentage, per price quantity, discount, own territory with a quote.
      Article("A-2", R"(<ARTICLE_PRICE_DETAILS>
          <DATETIME type="valid_start_date"><DATE>2004-01-01</DATE></DATETIME>
          <DATETIME type="valid_end_date"><DATE>2004-12-31</DATE></DATETIME>
          <ARTICLE_PRICE price_type="gros_list"><PRICE_AMOUNT>116</PRICE_AMOUNT><PRICE_CURRENCY>CHF</PRICE_CURRENCY>
            <TAX>0.16</TAX><PRICE_FACTOR>0.8</PRICE_FACTOR><LOWER_BOUND>1</LOWER_BOUND><TERRITORY>C'H</TERRITORY></ARTICLE_PRICE>
          <ARTICLE_PRICE price_type="nrp"><PRICE_AMOUNT>116</PRICE_AMOUNT><TAX>0.16</TAX><PRICE_FACTOR>-1</PRICE_FACTOR>
            <LOWER_BOUND>10</LOWER_BOUND><TERRITORY>DE</TERRITORY></ARTICLE_PRICE>
        </ARTICLE_PRICE_DETAILS>)",
              "<PRICE_QUANTITY>4</PRICE_QUANTITY>") +
      // An open-ended price (effective date, no expiry) is valid.
      Article("A-3", R"(<ARTICLE_PRICE_DETAILS><DATETIME type="valid_start_date"><DATE>2005-02-01</DATE></DATETIME>
          <ARTICLE_PRICE><PRICE_AMOUNT>5</PRICE_AMOUNT><TERRITORY>DE</TERRITORY></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>)") +
      // No price at all.
      Article("A-4", "")));
  // A-2's gross price: 116 / 1.16 = 100 net, / 4 for the price quantity = 25; factor 0.8 gives a
  // discount of 20 and tax 0.16 is stored as 16. Its nrp price is not reduced by the tax: 116 / 4
  // = 29, and the factor of -1 ends as discount 0. A-3's price has no price_type and is still
  // written.
  EXPECT_EQ(run.Rows(Columns()), (std::vector<std::string>{
                                     "A-1|DE|0|" + today + "|NULL|EUR|10|0|0",
                                     "A-1|AT|0|" + today + "|NULL|EUR|10|0|0",
                                     "A-2|C'H|1|2004-01-01|2004-12-31|CHF|25|20|16",
                                     "A-2|DE|10|2004-01-01|2004-12-31|EUR|29|0|16",
                                     "A-3|DE|0|2005-02-01|NULL|EUR|5|0|0",
                                 }));
  // The counter counts rows, not price elements: A-1's single price adds two, one per territory.
  EXPECT_EQ(run.values().counters.pricesWritten, 5);
}

// With neither a TERRITORY nor header territories, the price must still be stored, once, with a
// NULL GROUPBY.
TEST_P(PricesTest, WithoutAnyTerritoryWritesOneRowWithoutGroupBy) {
  ArticleTestRun run(GetParam());
  run.Feed(Doc(Article("A-1", "<ARTICLE_PRICE_DETAILS><ARTICLE_PRICE><PRICE_AMOUNT>7.5</PRICE_AMOUNT>"
                              "</ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>",
                       "<PRICE_QUANTITY>1</PRICE_QUANTITY>")));
  EXPECT_EQ(run.Rows(Columns()), (std::vector<std::string>{"A-1|NULL|0|" + CurrentDateText() + "|NULL|EUR|7.5|0|0"}));
}

// One reversed block refuses the whole article: the second block has no dates of its own, yet its
// price of 2 must not appear either. A-2 shows that the refusal ends with the article.
TEST_P(PricesTest, RefusesEveryPriceOfAnArticleWhoseDatesAreReversed) {
  ArticleTestRun run(GetParam());
  run.Feed(Doc(Article("A-1", R"(<ARTICLE_PRICE_DETAILS>
      <DATETIME type="valid_start_date"><DATE>2004-01-01</DATE></DATETIME>
      <DATETIME type="valid_end_date"><DATE>2003-12-31</DATE></DATETIME>
      <ARTICLE_PRICE><PRICE_AMOUNT>1</PRICE_AMOUNT></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>
      <ARTICLE_PRICE_DETAILS><ARTICLE_PRICE><PRICE_AMOUNT>2</PRICE_AMOUNT></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>)") +
               Article("A-2", "<ARTICLE_PRICE_DETAILS><ARTICLE_PRICE><PRICE_AMOUNT>3</PRICE_AMOUNT>"
                              "</ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>")));
  EXPECT_EQ(run.Rows("SELECT PRICE FROM CATALOGPRODUCTPRICE"), (std::vector<std::string>{"3"}));
  const std::string log = run.LogText();
  // This message names the article by its short description, not by its SUPPLIER_AID.
  EXPECT_NE(log.find("Expiry date is early than the effective date for article Desc A-1."), std::string::npos) << log;
  // Only the prices are refused; both articles are still stored as products.
  EXPECT_EQ(run.Count("PRODUCT"), 2);
}

// Each block's dates must stay with its own prices; dates kept once per article would give both
// rows the same period.
TEST_P(PricesTest, KeepsTheDatesOfEachPriceBlock) {
  ArticleTestRun run(GetParam());
  run.Feed(Doc(Article("A-1", R"(<ARTICLE_PRICE_DETAILS>
      <DATETIME type="valid_start_date"><DATE>2004-01-01</DATE></DATETIME>
      <DATETIME type="valid_end_date"><DATE>2004-06-30</DATE></DATETIME>
      <ARTICLE_PRICE><PRICE_AMOUNT>1</PRICE_AMOUNT></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>
      <ARTICLE_PRICE_DETAILS>
      <DATETIME type="valid_start_date"><DATE>2004-07-01</DATE></DATETIME>
      <DATETIME type="valid_end_date"><DATE>2004-12-31</DATE></DATETIME>
      <ARTICLE_PRICE><PRICE_AMOUNT>2</PRICE_AMOUNT></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>)")));
  EXPECT_EQ(run.Rows("SELECT PRICEEFFECTIVEDATE,PRICEEXPIRYDATE,PRICE FROM CATALOGPRODUCTPRICE ORDER BY PRICEID"),
            (std::vector<std::string>{"2004-01-01|2004-06-30|1", "2004-07-01|2004-12-31|2"}));
}

TEST_P(PricesTest, SkipsAPriceThatIsStoredAlreadyAlsoWithoutDates) {
  ArticleTestRun run(GetParam());
  // The same article saved twice under one product: the second pass writes nothing new.
  const std::string prices = R"(<ARTICLE_PRICE_DETAILS><ARTICLE_PRICE><PRICE_AMOUNT>1</PRICE_AMOUNT><TERRITORY>DE</TERRITORY>
      </ARTICLE_PRICE><ARTICLE_PRICE><PRICE_AMOUNT>2</PRICE_AMOUNT></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>
      <ARTICLE_PRICE_DETAILS><DATETIME type="valid_start_date"><DATE>2004-01-01</DATE></DATETIME>
      <ARTICLE_PRICE><PRICE_AMOUNT>3</PRICE_AMOUNT><TERRITORY>DE</TERRITORY></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>)";
  // The first, complete A-1 creates the product row. The second ARTICLE is deliberately left open,
  // so its record, with the three prices read, is still there for the direct InsertPrice calls
  // below.
  run.Feed("<T_NEW_CATALOG>" + Article("A-1", "") + "<ARTICLE><SUPPLIER_AID>A-1</SUPPLIER_AID>" + prices + "<PAD/><PAD/>",
           false);
  ArticleRecord& record = *run.record();
  // The open article has not been through saving, so the test sets the product id itself; PRODUCT
  // holds a single row, which makes the lookup unambiguous.
  record.productId = static_cast<std::int32_t>(db::LookupNumber("SELECT PRODUCTID FROM PRODUCT", &run.connection()));
  // All three prices are written: the first and third share territory DE and lower bound 0 but
  // differ in effective date, and the second has no territory.
  EXPECT_EQ(record.priceDetails().InsertPrice(record, &run.connection()), S_OK);
  EXPECT_EQ(run.Count("CATALOGPRODUCTPRICE"), 3);
  // The repeat must also recognise the row whose territory is NULL. In SQL a plain comparison with
  // NULL never matches, so a check built on equality alone would insert that price again.
  record.priceDetails().InsertPrice(record, &run.connection());
  EXPECT_EQ(run.Count("CATALOGPRODUCTPRICE"), 3);
  // The first lookup matches the stored dated price; each later one changes a single part of the
  // key, and that alone must make it miss.
  EXPECT_TRUE(PriceRowExists(record.productId, "DE", 0.0, "2004-01-01", "EUR", &run.connection()));
  EXPECT_FALSE(PriceRowExists(record.productId, "AT", 0.0, "2004-01-01", "EUR", &run.connection()));
  EXPECT_FALSE(PriceRowExists(record.productId, "DE", 1.0, "2004-01-01", "EUR", &run.connection()));
  EXPECT_FALSE(PriceRowExists(record.productId, "DE", 0.0, "2004-01-01", "GBP", &run.connection()))
      << "another currency is another row";
}

// The float nearest to 0.16 widens to about 0.1599999964, which would surface in a stored
// percentage; DecimalOfSingle has to give back the double that the text itself parses to.
TEST(DecimalOfSingle, ShowsTheDecimalTheTextHad) {
  for (const char* text : {"0.16", "0.8", "0.19", "0.07", "1", "0"}) {
    const double decimal = std::stod(text);
    EXPECT_DOUBLE_EQ(DecimalOfSingle(static_cast<float>(decimal)), decimal) << text;
  }
}

// Only the TEST_P cases are repeated per backend; the DecimalOfSingle test needs no database and
// runs once.
INSTANTIATE_TEST_SUITE_P(Backends, PricesTest, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
