// The numbers and dates of prices, and the choice among prices of one key,
// through the real `zorvan` on each backend: a price whose number or date is
// not in BMEcat's form is not written and the log names the article, the
// element and the text; of the prices of one territory, lower bound and
// effective date the one kept does not depend on the document's order.
#include <map>

#include "Update_TestSupport.h"

namespace zorvan::articles {
namespace {

using namespace sequence;

class PriceValues : public CatalogSequence {
 protected:
  // The price rows of the catalog, each as "article|territory|lower bound|
  // effective date|expiry date|price|discount|tax", sorted.
  std::vector<std::string> PriceRows() {
    std::vector<std::string> rows;
    for (const std::string& line : TableLines(Dump(), "CATALOGPRODUCTPRICE")) {
      std::map<std::string, std::string> field;
      std::size_t pos = line.find('|');
      while (pos != std::string::npos) {
        const std::size_t next = line.find('|', pos + 1);
        const std::string item = line.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
        const std::size_t equals = item.find('=');
        if (equals != std::string::npos) field[item.substr(0, equals)] = item.substr(equals + 1);
        pos = next;
      }
      // PRODUCTID shows the product by its key, the part number last.
      const std::string& product = field["PRODUCTID"];
      const std::size_t start = product.rfind("],") + 2;
      const std::string part = product.substr(start, product.size() - start - 1);
      rows.push_back(part + "|" + field["GROUPBY"] + "|" + field["QUANTITYTO"] + "|" + field["PRICEEFFECTIVEDATE"] +
                     "|" + field["PRICEEXPIRYDATE"] + "|" + field["PRICE"] + "|" + field["DISCOUNTPERC"] + "|" +
                     field["PRICETAXPERCENTAGE"]);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // The price rows of one article.
  std::vector<std::string> PriceRowsOf(const std::vector<std::string>& rows, const std::string& aid) {
    std::vector<std::string> found;
    for (const std::string& row : rows)
      if (row.rfind(aid + "|", 0) == 0) found.push_back(row);
    return found;
  }
};

std::string Article(const std::string& aid, const std::string& priceDetails, const std::string& details = "",
                    const std::string& orderDetails = "") {
  return "    <ARTICLE mode=\"new\"><SUPPLIER_AID>" + aid + "</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>Item " +
         aid + "</DESCRIPTION_SHORT>" + details + "</ARTICLE_DETAILS><ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT>" +
         orderDetails + "</ARTICLE_ORDER_DETAILS>" + priceDetails + "</ARTICLE>\n";
}

std::string Price(const std::string& type, const std::string& inner) {
  return "<ARTICLE_PRICE price_type=\"" + type + "\">" + inner + "</ARTICLE_PRICE>";
}

std::string Block(const std::string& prices, const std::string& dates = "") {
  return "<ARTICLE_PRICE_DETAILS>" + dates + prices + "</ARTICLE_PRICE_DETAILS>";
}

std::string Dates(const std::string& start, const std::string& end) {
  std::string text;
  if (!start.empty()) text += "<DATETIME type=\"valid_start_date\"><DATE>" + start + "</DATE></DATETIME>";
  if (!end.empty()) text += "<DATETIME type=\"valid_end_date\"><DATE>" + end + "</DATE></DATETIME>";
  return text;
}

const std::string kNotANumber = "' is not a number with a dot as decimal mark.";
const std::string kOutOfRange = "' is out of range.";

// A price whose number element holds a text that is not stored: no row, and
// a warning with the article, the element and the text.
struct BadNumberCase {
  const char* aid;
  const char* inner;    // the ARTICLE_PRICE's content
  const char* element;  // the element the warning names
  const char* text;     // the text the warning names
  const std::string* problem;
};

const BadNumberCase kBadNumbers[] = {
    {"N-COMMA", "<PRICE_AMOUNT>17,5</PRICE_AMOUNT>", "PRICE_AMOUNT", "17,5", &kNotANumber},
    {"N-WORD", "<PRICE_AMOUNT>abc</PRICE_AMOUNT>", "PRICE_AMOUNT", "abc", &kNotANumber},
    {"N-EMPTY", "<PRICE_AMOUNT></PRICE_AMOUNT>", "PRICE_AMOUNT", "", &kNotANumber},
    {"N-BLANK", "<PRICE_AMOUNT>  </PRICE_AMOUNT>", "PRICE_AMOUNT", "", &kNotANumber},
    {"N-UNIT", "<PRICE_AMOUNT>12 EUR</PRICE_AMOUNT>", "PRICE_AMOUNT", "12 EUR", &kNotANumber},
    {"N-THOUSANDS", "<PRICE_AMOUNT>1,234.50</PRICE_AMOUNT>", "PRICE_AMOUNT", "1,234.50", &kNotANumber},
    {"N-HUGE", "<PRICE_AMOUNT>1e400</PRICE_AMOUNT>", "PRICE_AMOUNT", "1e400", &kOutOfRange},
    {"N-TAX", "<PRICE_AMOUNT>10</PRICE_AMOUNT><TAX>0,19</TAX>", "TAX", "0,19", &kNotANumber},
    {"N-TAX-HUGE", "<PRICE_AMOUNT>10</PRICE_AMOUNT><TAX>1e37</TAX>", "TAX", "1e37", &kOutOfRange},
    {"N-FACTOR", "<PRICE_AMOUNT>10</PRICE_AMOUNT><PRICE_FACTOR>,9</PRICE_FACTOR>", "PRICE_FACTOR", ",9",
     &kNotANumber},
    {"N-FACTOR-EMPTY", "<PRICE_AMOUNT>10</PRICE_AMOUNT><PRICE_FACTOR/>", "PRICE_FACTOR", "", &kNotANumber},
    {"N-BOUND", "<PRICE_AMOUNT>10</PRICE_AMOUNT><LOWER_BOUND>1,5</LOWER_BOUND>", "LOWER_BOUND", "1,5", &kNotANumber},
    {"N-BOUND-TINY", "<PRICE_AMOUNT>10</PRICE_AMOUNT><LOWER_BOUND>1e-400</LOWER_BOUND>", "LOWER_BOUND", "1e-400",
     &kOutOfRange},
};

TEST_P(PriceValues, APriceWithANumberNotInBmecatsFormIsNotWrittenAndNamed) {
  std::string body;
  for (const BadNumberCase& c : kBadNumbers) body += Article(c.aid, Block(Price("net_list", c.inner)));
  // Good forms beside them: white space around the number, a sign, a point
  // without digits on one side, an exponent, leading zeros.
  body += Article("G-FORMS", Block(Price("net_list", "<PRICE_AMOUNT> 17.5 </PRICE_AMOUNT><TAX>+0.19</TAX>"
                                                     "<PRICE_FACTOR>.8</PRICE_FACTOR><LOWER_BOUND>1.</LOWER_BOUND>") +
                                   Price("net_list", "<PRICE_AMOUNT>1.5e2</PRICE_AMOUNT><TAX>0.07</TAX>"
                                                     "<LOWER_BOUND>0010</LOWER_BOUND>")));
  // A bad price does not take the good one of the same article with it.
  body += Article("G-BESIDE", Block(Price("net_list", "<PRICE_AMOUNT>9,99</PRICE_AMOUNT>") +
                                    Price("net_list", "<PRICE_AMOUNT>8.99</PRICE_AMOUNT><LOWER_BOUND>5</LOWER_BOUND>")));
  // A price without PRICE_AMOUNT is no price of 0.
  body += Article("N-NO-AMOUNT", Block(Price("net_customer", "<TAX>0.19</TAX>")));
  // A gross price with a tax of -100 % has no net amount.
  body += Article("N-GROSS", Block(Price("gros_list", "<PRICE_AMOUNT>10</PRICE_AMOUNT><TAX>-1</TAX>")));
  const testsupport::RunResult run = Committed(Document("T_NEW_CATALOG", body));

  const std::vector<std::string> rows = PriceRows();
  EXPECT_EQ(Joined(PriceRowsOf(rows, "G-FORMS")), Joined({"G-FORMS|DE|10|TODAY|NULL|150|0|7",
                                                          "G-FORMS|DE|1|TODAY|NULL|17.5|20|19"}));
  EXPECT_EQ(Joined(PriceRowsOf(rows, "G-BESIDE")), Joined({"G-BESIDE|DE|5|TODAY|NULL|8.99|0|0"}));
  for (const BadNumberCase& c : kBadNumbers) {
    EXPECT_TRUE(PriceRowsOf(rows, c.aid).empty()) << c.aid << "\n" << Joined(rows);
    const std::string line = "[WARNING] : Article " + std::string(c.aid) + ": a price is not loaded: " + c.element +
                             " '" + c.text + *c.problem;
    EXPECT_TRUE(LogHas(run, line)) << line << "\n" << run.log;
  }
  EXPECT_TRUE(LogHas(run, "[WARNING] : Article G-BESIDE: a price is not loaded: PRICE_AMOUNT '9,99" + kNotANumber))
      << run.log;
  EXPECT_TRUE(PriceRowsOf(rows, "N-NO-AMOUNT").empty()) << Joined(rows);
  EXPECT_TRUE(LogHas(run, "[WARNING] : Article N-NO-AMOUNT: a net_customer price without PRICE_AMOUNT is not loaded."))
      << run.log;
  EXPECT_TRUE(PriceRowsOf(rows, "N-GROSS").empty()) << Joined(rows);
  EXPECT_TRUE(LogHas(run, "[WARNING] : Article N-GROSS: a price is not loaded: TAX '-1" + kOutOfRange)) << run.log;
  // Every article is a product, with or without its prices.
  EXPECT_EQ(TableLines(Dump(), "PRODUCT").size(), std::size(kBadNumbers) + 4);
}

// A DATE of a price block that is not a calendar date in BMEcat's form: the
// prices of that block are not written; other blocks of the article are.
struct DateCase {
  const char* aid;
  const char* start;
  const char* end;
  const char* refused;  // the text the warning names; nullptr: the block loads
};

const DateCase kDates[] = {
    {"D-MONTH", "2024-13-45", "", "2024-13-45"},
    {"D-GERMAN", "31.12.2023", "", "31.12.2023"},
    {"D-NO-LEAP", "2023-02-29", "", "2023-02-29"},
    {"D-SHORT", "2024-1-5", "", "2024-1-5"},
    {"D-END", "2024-01-01", "2024-06-31", "2024-06-31"},
    {"D-WORD", "", "soon", "soon"},
    {"D-LEAP", "2024-02-29", "2024-12-31", nullptr},
    {"D-ZONE", "2024-01-01+01:00", "2024-12-31Z", nullptr},
    {"D-TIME", "2024-01-01T08:30:00", "", nullptr},
};

TEST_P(PriceValues, APriceBlockWithADateNotInBmecatsFormIsNotWrittenAndNamed) {
  std::string body;
  for (const DateCase& c : kDates)
    body += Article(c.aid, Block(Price("net_list", "<PRICE_AMOUNT>10</PRICE_AMOUNT>"), Dates(c.start, c.end)) +
                               Block(Price("net_list", "<PRICE_AMOUNT>20</PRICE_AMOUNT><LOWER_BOUND>5</LOWER_BOUND>"),
                                     Dates("2025-01-01", "")));
  // An empty DATE, and a block that names its start twice.
  body += Article("D-EMPTY", Block(Price("net_list", "<PRICE_AMOUNT>10</PRICE_AMOUNT>"),
                                   "<DATETIME type=\"valid_start_date\"><DATE/></DATETIME>"));
  body += Article("D-TWICE", Block(Price("net_list", "<PRICE_AMOUNT>10</PRICE_AMOUNT>"),
                                   Dates("2024-01-01", "") + Dates("2024-02-01", "")));
  // Dates in the wrong order refuse every price of the article, as always;
  // the log now names the article by its SUPPLIER_AID too.
  body += Article("D-REVERSED", Block(Price("net_list", "<PRICE_AMOUNT>10</PRICE_AMOUNT>"),
                                      Dates("2024-12-31", "2024-01-01")) +
                                    Block(Price("net_list", "<PRICE_AMOUNT>20</PRICE_AMOUNT>")));
  const testsupport::RunResult run = Committed(Document("T_NEW_CATALOG", body));

  const std::vector<std::string> rows = PriceRows();
  for (const DateCase& c : kDates) {
    const std::string second = std::string(c.aid) + "|DE|5|2025-01-01|NULL|20|0|0";
    if (c.refused) {
      EXPECT_EQ(Joined(PriceRowsOf(rows, c.aid)), Joined({second})) << c.aid;
      const std::string line = "[WARNING] : Article " + std::string(c.aid) +
                               ": the prices of a price block are not loaded: DATE '" + c.refused +
                               "' is not a calendar date in the form YYYY-MM-DD.";
      EXPECT_TRUE(LogHas(run, line)) << line << "\n" << run.log;
    } else {
      const std::string first = std::string(c.aid) + "|DE|0|" + c.start + "|" + (*c.end ? c.end : "NULL") + "|10|0|0";
      EXPECT_EQ(Joined(PriceRowsOf(rows, c.aid)), Joined({first, second})) << c.aid;
      EXPECT_FALSE(LogHas(run, "Article " + std::string(c.aid) + ":")) << run.log;
    }
  }
  EXPECT_TRUE(PriceRowsOf(rows, "D-EMPTY").empty()) << Joined(rows);
  EXPECT_TRUE(LogHas(run, "[WARNING] : Article D-EMPTY: the prices of a price block are not loaded: DATE '' is not a "
                          "calendar date in the form YYYY-MM-DD."))
      << run.log;
  EXPECT_TRUE(PriceRowsOf(rows, "D-TWICE").empty()) << Joined(rows);
  EXPECT_TRUE(LogHas(run, "[WARNING] : Article D-TWICE: the prices of a price block are not loaded: the block gives "
                          "its valid_start_date twice ('2024-01-01', then '2024-02-01')."))
      << run.log;
  EXPECT_TRUE(PriceRowsOf(rows, "D-REVERSED").empty()) << Joined(rows);
  EXPECT_TRUE(LogHas(run, "[ERROR] : Expiry date is early than the effective date for article Item D-REVERSED."))
      << run.log;
  EXPECT_TRUE(LogHas(run, "[ERROR] : Article D-REVERSED: none of its prices is loaded: a price block's effective date "
                          "2024-12-31 lies after its expiry date 2024-01-01."))
      << run.log;
}

// Prices of one territory, lower bound and effective date: one row, chosen
// by type whatever the order of the document.
struct ChoiceCase {
  const char* name;
  std::vector<std::string> types;  // in document order
  const char* kept;
};

// The amount each type is given, so that the row shows which price was kept.
std::string AmountOf(const std::string& type) {
  if (type == "net_customer") return "11";
  if (type == "net_list") return "12";
  if (type == "gros_list") return "119";  // with TAX 0.19: 100 net
  if (type == "nrp") return "14";
  return "15";
}

std::string NetOf(const std::string& type) { return type == "gros_list" ? "100" : AmountOf(type); }

const ChoiceCase kChoices[] = {
    {"NRP-LIST", {"nrp", "net_list"}, "net_list"},
    {"LIST-CUSTOMER", {"net_list", "net_customer"}, "net_customer"},
    {"GROS-LIST", {"gros_list", "net_list"}, "net_list"},
    {"NRP-GROS", {"nrp", "gros_list"}, "gros_list"},
    {"UDP-GROS", {"udp_special", "gros_list"}, "gros_list"},
    {"ALL", {"nrp", "gros_list", "net_list", "net_customer"}, "net_customer"},
};

TEST_P(PriceValues, OfPricesOfOneKeyTheBestTypeIsKeptInEitherOrder) {
  std::string body;
  int number = 0;
  for (const ChoiceCase& c : kChoices) {
    for (const bool reversed : {false, true}) {
      std::vector<std::string> types = c.types;
      if (reversed) std::reverse(types.begin(), types.end());
      std::string prices;
      for (const std::string& type : types)
        prices += Price(type, "<PRICE_AMOUNT>" + AmountOf(type) + "</PRICE_AMOUNT><TAX>0.19</TAX>"
                              "<TERRITORY>DE</TERRITORY><TERRITORY>AT</TERRITORY>");
      body += Article(std::string(c.name) + (reversed ? "-R" : ""), Block(prices, Dates("2024-01-01", "")));
      ++number;
    }
  }
  const testsupport::RunResult run = Committed(Document("T_NEW_CATALOG", body));

  const std::vector<std::string> rows = PriceRows();
  for (const ChoiceCase& c : kChoices) {
    for (const bool reversed : {false, true}) {
      const std::string aid = std::string(c.name) + (reversed ? "-R" : "");
      const std::string tail = "|0|2024-01-01|NULL|" + NetOf(c.kept) + "|0|19";
      EXPECT_EQ(Joined(PriceRowsOf(rows, aid)), Joined({aid + "|AT" + tail, aid + "|DE" + tail})) << aid;
      for (const std::string& type : c.types) {
        if (type == c.kept) continue;
        const std::string line = "[INFO] : Article " + aid + ": the " + type +
                                 " price for territory 'DE', 'AT' (lower bound 0) is not loaded: the " + c.kept +
                                 " price of the same territory, lower bound and effective date is loaded.";
        EXPECT_TRUE(LogHas(run, line)) << line << "\n" << run.log;
      }
    }
  }
  EXPECT_EQ(number, 2 * static_cast<int>(std::size(kChoices)));
}

TEST_P(PriceValues, PricesOfDifferentKeysAreAllWritten) {
  // Another territory, lower bound or effective date makes another row, of
  // whatever type; nothing is logged for them.
  const testsupport::RunResult run = Committed(Document(
      "T_NEW_CATALOG",
      Article("K-1", Block(Price("nrp", "<PRICE_AMOUNT>14</PRICE_AMOUNT><TERRITORY>AT</TERRITORY>") +
                           Price("net_list", "<PRICE_AMOUNT>12</PRICE_AMOUNT><TERRITORY>DE</TERRITORY>") +
                           Price("nrp", "<PRICE_AMOUNT>13</PRICE_AMOUNT><TERRITORY>DE</TERRITORY>"
                                        "<LOWER_BOUND>10</LOWER_BOUND>")) +
                     Block(Price("nrp", "<PRICE_AMOUNT>15</PRICE_AMOUNT><TERRITORY>DE</TERRITORY>"),
                           Dates("2025-01-01", "")))));
  EXPECT_EQ(Joined(PriceRows()), Joined({"K-1|AT|0|TODAY|NULL|14|0|0", "K-1|DE|0|2025-01-01|NULL|15|0|0",
                                         "K-1|DE|0|TODAY|NULL|12|0|0", "K-1|DE|10|TODAY|NULL|13|0|0"}));
  EXPECT_FALSE(LogHas(run, "Article K-1:")) << run.log;
}

TEST_P(PriceValues, PricesInTwoCurrenciesAreBothWritten) {
  // The currency is part of a price's key: a price in GBP beside one in EUR
  // for the same territory, bound and date is another row, not a second
  // price of one key.
  const testsupport::RunResult run = Committed(Document(
      "T_NEW_CATALOG",
      Article("C-1", Block(Price("net_list", "<PRICE_AMOUNT>10</PRICE_AMOUNT><PRICE_CURRENCY>EUR</PRICE_CURRENCY>"
                                             "<TERRITORY>DE</TERRITORY>") +
                           Price("net_list", "<PRICE_AMOUNT>9</PRICE_AMOUNT><PRICE_CURRENCY>GBP</PRICE_CURRENCY>"
                                             "<TERRITORY>DE</TERRITORY>")))));
  const auto lines = TableLines(Dump(), "CATALOGPRODUCTPRICE");
  ASSERT_EQ(lines.size(), 2u) << run.log;
  int euro = 0, pound = 0;
  for (const std::string& line : lines) {
    euro += line.find("|CURRENCYCODE=EUR|") != std::string::npos && line.find("|PRICE=10|") != std::string::npos;
    pound += line.find("|CURRENCYCODE=GBP|") != std::string::npos && line.find("|PRICE=9|") != std::string::npos;
  }
  EXPECT_EQ(euro, 1);
  EXPECT_EQ(pound, 1);
  EXPECT_FALSE(LogHas(run, "Article C-1:")) << run.log;
}

TEST_P(PriceValues, APriceUpdateWithAPriceThatCannotBeReadKeepsTheStoredPrices) {
  LoadBaseCatalog();
  const std::string before = Dump();
  const testsupport::RunResult run = Committed(
      Document("T_UPDATE_PRICES",
               Article("P-1", Block(Price("net_list", "<PRICE_AMOUNT>95</PRICE_AMOUNT>") +
                                    Price("net_list", "<PRICE_AMOUNT>17,5</PRICE_AMOUNT><LOWER_BOUND>10</LOWER_BOUND>"))) +
                   Article("P-3", Block(Price("net_list", "<PRICE_AMOUNT>31</PRICE_AMOUNT>"),
                                        Dates("2025-02-30", "")))),
      "prices.xml");
  EXPECT_EQ(Dump(), before);
  EXPECT_TRUE(LogHas(run, "[WARNING] : Article P-1: a price is not loaded: PRICE_AMOUNT '17,5" + kNotANumber))
      << run.log;
  EXPECT_TRUE(LogHas(run, "[WARNING] : Article P-1: its prices are not replaced, because 1 of them cannot be loaded; "
                          "the stored prices stay."))
      << run.log;
  EXPECT_TRUE(LogHas(run, "[WARNING] : Article P-3: the prices of a price block are not loaded: DATE '2025-02-30' is "
                          "not a calendar date in the form YYYY-MM-DD."))
      << run.log;
  EXPECT_TRUE(LogHas(run, "[INFO] : The prices of product P-3 were left unchanged.")) << run.log;
}

TEST_P(PriceValues, APriceUpdateChoosesAmongPricesOfOneKeyAsANewCatalogDoes) {
  LoadBaseCatalog();
  const testsupport::RunResult run =
      Committed(Document("T_UPDATE_PRICES",
                         Article("P-1", Block(Price("nrp", "<PRICE_AMOUNT>99</PRICE_AMOUNT>") +
                                              Price("net_list", "<PRICE_AMOUNT>88</PRICE_AMOUNT>"),
                                              Dates("2025-01-01", "")))),
                "prices.xml");
  EXPECT_EQ(Joined(PriceRowsOf(PriceRows(), "P-1")), Joined({"P-1|DE|0|2025-01-01|NULL|88|0|0"}));
  EXPECT_TRUE(LogHas(run, "[INFO] : Article P-1: the nrp price for territory 'DE' (lower bound 0) is not loaded: the "
                          "net_list price of the same territory, lower bound and effective date is loaded."))
      << run.log;
}

// The quantities of an article, read from their whole text like the
// numbers of a price: a text that is not a number is stored as 0 with a
// warning, never as the number it starts with.
struct QuantityCase {
  const char* aid;
  const char* details;       // inside ARTICLE_DETAILS
  const char* orderDetails;  // inside ARTICLE_ORDER_DETAILS
  const char* field;         // PRODUCT's column and the value it gets
  const char* stored;
  const char* warning;  // the warning's text after "Article <aid>: "; nullptr: none
};

const QuantityCase kQuantities[] = {
    {"Q-DAYS", "<DELIVERY_TIME>10 days</DELIVERY_TIME>", "", "DELIVERYLEADTIME", "0",
     "DELIVERY_TIME '10 days' is not a whole number in the form 12 or 12.0; 0 is stored instead."},
    {"Q-HALF-DAY", "<DELIVERY_TIME>2.5</DELIVERY_TIME>", "", "DELIVERYLEADTIME", "0",
     "DELIVERY_TIME '2.5' is not a whole number in the form 12 or 12.0; 0 is stored instead."},
    {"Q-MIN", "", "<QUANTITY_MIN>1,5</QUANTITY_MIN>", "MINORDERQTY", "0",
     "QUANTITY_MIN '1,5' is not a number with a dot as decimal mark; 0 is stored instead."},
    {"Q-INTERVAL", "", "<QUANTITY_INTERVAL>1e400</QUANTITY_INTERVAL>", "MULTIPLEOF", "0",
     "QUANTITY_INTERVAL '1e400' is out of range; 0 is stored instead."},
    {"Q-DAYS-OK", "<DELIVERY_TIME> 10 </DELIVERY_TIME>", "", "DELIVERYLEADTIME", "10", nullptr},
    {"Q-MIN-OK", "", "<QUANTITY_MIN>1.5</QUANTITY_MIN>", "MINORDERQTY", "1.5", nullptr},
    {"Q-PQ-OK", "", "<PRICE_QUANTITY>1.0</PRICE_QUANTITY>", "PRICEQUANTITY", "1", nullptr},
};

// PRICE_QUANTITY divides every price of the article: one that cannot be
// read refuses them all.
struct PriceQuantityCase {
  const char* aid;
  const char* text;
};

const PriceQuantityCase kPriceQuantities[] = {
    {"PQ-COMMA", "2,5"}, {"PQ-FRACTION", "2.5"}, {"PQ-NEGATIVE", "-2"}, {"PQ-WORD", "ten"}, {"PQ-HUGE", "1e12"},
};

TEST_P(PriceValues, AQuantityIsReadFromItsWholeText) {
  std::string body;
  for (const QuantityCase& c : kQuantities) body += Article(c.aid, "", c.details, c.orderDetails);
  const std::string prices = Block(Price("net_list", "<PRICE_AMOUNT>50</PRICE_AMOUNT>") +
                                   Price("net_list", "<PRICE_AMOUNT>40</PRICE_AMOUNT><LOWER_BOUND>10</LOWER_BOUND>"));
  for (const PriceQuantityCase& c : kPriceQuantities)
    body += Article(c.aid, prices, "", "<PRICE_QUANTITY>" + std::string(c.text) + "</PRICE_QUANTITY>");
  body += Article("PQ-OK", prices, "", "<PRICE_QUANTITY>4</PRICE_QUANTITY>");
  const testsupport::RunResult run = Committed(Document("T_NEW_CATALOG", body));

  const std::string dump = Dump();
  for (const QuantityCase& c : kQuantities) {
    const std::vector<std::string> product = TableLines(dump, "PRODUCT", "|PARTNUMBER=" + std::string(c.aid) + "|");
    ASSERT_EQ(product.size(), 1u) << c.aid;
    EXPECT_NE(product[0].find("|" + std::string(c.field) + "=" + c.stored + "|"), std::string::npos)
        << c.aid << "\n" << product[0];
    if (c.warning)
      EXPECT_TRUE(LogHas(run, "[WARNING] : Article " + std::string(c.aid) + ": " + c.warning)) << c.aid << "\n" << run.log;
    else
      EXPECT_FALSE(LogHas(run, "Article " + std::string(c.aid) + ":")) << run.log;
  }
  const std::vector<std::string> rows = PriceRows();
  for (const PriceQuantityCase& c : kPriceQuantities) {
    EXPECT_TRUE(PriceRowsOf(rows, c.aid).empty()) << c.aid << "\n" << Joined(rows);
    EXPECT_EQ(TableLines(dump, "PRODUCT", "|PARTNUMBER=" + std::string(c.aid) + "|").size(), 1u) << c.aid;
    const std::string line = "[WARNING] : Article " + std::string(c.aid) + ": PRICE_QUANTITY '" + c.text +
                             "' is not a whole number from 0 upwards in the form 12 or 12.0; the price quantity is "
                             "stored as 0 and none of the article's prices is loaded.";
    EXPECT_TRUE(LogHas(run, line)) << line << "\n" << run.log;
  }
  EXPECT_EQ(Joined(PriceRowsOf(rows, "PQ-OK")), Joined({"PQ-OK|DE|0|TODAY|NULL|12.5|0|0", "PQ-OK|DE|10|TODAY|NULL|10|0|0"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, PriceValues, testsupport::AllBackends(), testsupport::BackendParamName);

// A real export that writes some prices with a decimal comma: the price in
// BMEcat's form loads, the other is named in the log.
class PriceValuesOfARealExport : public testsupport::BackendTest {};

TEST_P(PriceValuesOfARealExport, LoadsThePriceWithADotAndNamesTheOneWithAComma) {
  testsupport::TestServer server(GetParam());
  server.AddPartner("Contorion GmbH", "");
  const std::string path =
      std::string(ZORVAN_CORPUS_DIR) + "/HenrikPilz__BMEcatConverter/testCreateBMEcatFullDataSeparatorsWrong.xml";
  const testsupport::RunResult run = server.RunZorvan({"/f", path, "/l", server.LogPath(), "/lo", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.log;
  const std::vector<std::string> prices = TableLines(Normalised(server.Dump(true)), "CATALOGPRODUCTPRICE");
  ASSERT_EQ(prices.size(), 1u);
  EXPECT_NE(prices[0].find("|QUANTITYTO=1|"), std::string::npos) << prices[0];
  EXPECT_NE(prices[0].find("|PRICE=0.105|"), std::string::npos) << prices[0];
  EXPECT_NE(prices[0].find("|PRICETAXPERCENTAGE=19"), std::string::npos) << prices[0];
  for (const char* line : {"a price is not loaded: PRICE_AMOUNT '17,5' is not a number with a dot as decimal mark.",
                           "a price is not loaded: TAX '0,19' is not a number with a dot as decimal mark."})
    EXPECT_TRUE(LogHas(run, line)) << line << "\n" << run.log;
}

INSTANTIATE_TEST_SUITE_P(Backends, PriceValuesOfARealExport, testsupport::AllBackends(),
                         testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
