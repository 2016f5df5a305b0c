// Update-mode articles of a T_UPDATE_PRODUCTS document applied by the real
// `zorvan` to a loaded catalog on each backend: the product row rewritten
// from the article, its feature values, references and prices replaced, and
// what an article that finds no product still adds.
#include "Update_TestSupport.h"

namespace zorvan::articles {
namespace {

using namespace sequence;

class UpdateSequence : public CatalogSequence {};

// Replaces "|COLUMN=old|" by "|COLUMN=new|" in a dump line.
std::string WithColumn(std::string line, const std::string& column, const std::string& value) {
  const std::string key = "|" + column + "=";
  const auto at = line.find(key);
  EXPECT_NE(at, std::string::npos) << column << " in " << line;
  if (at == std::string::npos) return line;
  const auto end = line.find('|', at + key.size());
  line.replace(at + key.size(), (end == std::string::npos ? line.size() : end) - at - key.size(), value);
  return line;
}

const char* const kUpdates = R"(    <ARTICLE mode="update">
      <SUPPLIER_AID>P-1</SUPPLIER_AID>
      <ARTICLE_DETAILS>
        <DESCRIPTION_SHORT>Centrifugal pump, new model</DESCRIPTION_SHORT>
        <MANUFACTURER_AID>KP-1B</MANUFACTURER_AID>
        <DELIVERY_TIME>5</DELIVERY_TIME>
      </ARTICLE_DETAILS>
      <ARTICLE_FEATURES>
        <REFERENCE_FEATURE_GROUP_NAME>Pump data</REFERENCE_FEATURE_GROUP_NAME>
        <FEATURE><FNAME>Size</FNAME><FVALUE>M</FVALUE></FEATURE>
        <FEATURE><FNAME>Colour</FNAME><FVALUE>green</FVALUE></FEATURE>
      </ARTICLE_FEATURES>
      <ARTICLE_ORDER_DETAILS>
        <ORDER_UNIT>BX</ORDER_UNIT>
        <PRICE_QUANTITY>2</PRICE_QUANTITY>
      </ARTICLE_ORDER_DETAILS>
      <ARTICLE_REFERENCE type="similar"><ART_ID_TO>P-3</ART_ID_TO></ARTICLE_REFERENCE>
    </ARTICLE>
    <ARTICLE mode="update">
      <SUPPLIER_AID>V-1</SUPPLIER_AID>
      <ARTICLE_DETAILS>
        <DESCRIPTION_SHORT>Ball valve</DESCRIPTION_SHORT>
      </ARTICLE_DETAILS>
      <ARTICLE_ORDER_DETAILS>
        <ORDER_UNIT>PK</ORDER_UNIT>
      </ARTICLE_ORDER_DETAILS>
      <ARTICLE_PRICE_DETAILS>
        <ARTICLE_PRICE price_type="net_list"><PRICE_AMOUNT>35</PRICE_AMOUNT><LOWER_BOUND>5</LOWER_BOUND></ARTICLE_PRICE>
      </ARTICLE_PRICE_DETAILS>
      <MIME_INFO>
        <MIME><MIME_TYPE>image/gif</MIME_TYPE><MIME_SOURCE>v1.gif</MIME_SOURCE></MIME>
      </MIME_INFO>
      <USER_DEFINED_EXTENSIONS>brass</USER_DEFINED_EXTENSIONS>
    </ARTICLE>
    <ARTICLE mode="update">
      <SUPPLIER_AID>NOT-PLACED</SUPPLIER_AID>
      <ARTICLE_DETAILS>
        <MANUFACTURER_AID>MX-9</MANUFACTURER_AID>
        <MANUFACTURER_NAME>Neu Hersteller</MANUFACTURER_NAME>
      </ARTICLE_DETAILS>
      <ARTICLE_ORDER_DETAILS>
        <ORDER_UNIT>KGM</ORDER_UNIT>
      </ARTICLE_ORDER_DETAILS>
    </ARTICLE>
    <ARTICLE mode="update">
      <SUPPLIER_AID>GHOST</SUPPLIER_AID>
      <ARTICLE_ORDER_DETAILS>
        <ORDER_UNIT>PK</ORDER_UNIT>
      </ARTICLE_ORDER_DETAILS>
    </ARTICLE>
)";

TEST_P(UpdateSequence, RewritesTheRowAndReplacesFeatureValuesReferencesAndPrices) {
  LoadBaseCatalog();
  const std::string before = Dump();
  const testsupport::RunResult run = Committed(Document("T_UPDATE_PRODUCTS", kUpdates), "update.xml");
  const std::string after = Dump();

  const std::string p1 = TableLines(before, "PRODUCT", "|PARTNUMBER=P-1|").at(0);
  const std::string v1 = TableLines(before, "PRODUCT", "|PARTNUMBER=V-1|").at(0);
  // P-1 names no manufacturer: MANUFACTURERID becomes empty. It has no image:
  // the stored one stays. V-1 has no feature block: its group stays.
  std::string newP1 = WithColumn(p1, "PRODUCTDESCRIPTION", "Centrifugal pump, new model");
  newP1 = WithColumn(newP1, "UNITCODE", "BX");
  newP1 = WithColumn(newP1, "MFRPARTNUMBER", "KP-1B");
  newP1 = WithColumn(newP1, "MANUFACTURERID", "");
  newP1 = WithColumn(newP1, "DELIVERYLEADTIME", "5");
  newP1 = WithColumn(newP1, "PRICEQUANTITY", "2");
  std::string newV1 = WithColumn(v1, "IMAGEFILENAME", "v1.gif");
  newV1 = WithColumn(newV1, "USERDEFINEDEXTENSION", "brass");
  newV1 = WithColumn(newV1, "MANUFACTURERID", "");

  std::vector<std::string> expected{"- " + p1, "+ " + newP1, "- " + v1, "+ " + newV1};
  for (const auto& line : TableLines(before, "PRODUCTPROPVALUE", ProductKey("P-1"))) expected.push_back("- " + line);
  for (const auto& line : TableLines(before, "PRODUCTPROPVALUE", ProductKey("V-1"))) expected.push_back("- " + line);
  expected.push_back("+ PRODUCTPROPVALUE|PRODUCTID=" + ProductKey("P-1") + "|PROPERTYID=[Colour]|VALUE=green");
  expected.push_back("+ PRODUCTPROPVALUE|PRODUCTID=" + ProductKey("P-1") + "|PROPERTYID=[Size]|VALUE=M");
  // Size takes listed values; the new catalog's run made it and listed none.
  expected.push_back("+ PROPERTYENUM|PROPERTYID=[Size]|SEQUENCEID=1|VALUE=M");
  // P-1's reference to P-2 is replaced by one to P-3, placed already and so
  // written at once; V-1's reference to P-1 goes.
  expected.push_back("- ALTERNATIVEPRODUCTS|ORIGINALPRODUCT=" + ProductKey("P-1") +
                     "|ALTERNATIVEPRODUCT=" + ProductKey("P-2"));
  expected.push_back("- ALTERNATIVEPRODUCTS|ORIGINALPRODUCT=" + ProductKey("V-1") +
                     "|ALTERNATIVEPRODUCT=" + ProductKey("P-1"));
  expected.push_back("+ ALTERNATIVEPRODUCTS|ORIGINALPRODUCT=" + ProductKey("P-1") +
                     "|ALTERNATIVEPRODUCT=" + ProductKey("P-3"));
  // V-1's price replaces its old one; P-1 carries none and keeps its own.
  expected.push_back("- " + TableLines(before, "CATALOGPRODUCTPRICE", "PRODUCTID=" + ProductKey("V-1")).at(0));
  expected.push_back("+ CATALOGPRODUCTPRICE|PRICEID=[" + ProductKey("V-1") + ",DE,5,TODAY,EUR]|PRODUCTID=" +
                     ProductKey("V-1") +
                     "|GROUPBY=DE|QUANTITYTO=5|PRICEEFFECTIVEDATE=TODAY|PRICEEXPIRYDATE=NULL|CURRENCYCODE=EUR|"
                     "PRICE=35|DISCOUNTPERC=0|PRICETAXPERCENTAGE=0");
  // The articles that found no product still added their unit and manufacturer.
  expected.push_back("+ MANUFACTURER|MANUFACTURERID=Neu HeHolt|MANUFACTURERNAME=Neu Hersteller");
  expected.push_back("+ UNIT|UNITCODE=BX|UNITDESCRIPTION=BX");
  expected.push_back("+ UNIT|UNITCODE=KGM|UNITDESCRIPTION=KGM");

  std::vector<std::string> actual = Difference(before, after);
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  EXPECT_EQ(Joined(actual), Joined(expected));

  EXPECT_TRUE(LogHas(run, "[ERROR] : Product MX-9 not present. Unable to update.")) << run.log;
  EXPECT_TRUE(LogHas(run, "[ERROR] : Product GHOST not present. Unable to update.")) << run.log;
  EXPECT_TRUE(LogHas(run, "[WARNING] : The prices of article P-1 were left unchanged: the article carries no price."))
      << run.log;
}

// The product's property group is written only when the feature block
// names another one: an update in the group it has leaves the row's group as
// it is, one naming another group moves the product there.
TEST_P(UpdateSequence, AFeatureBlockOfAnotherGroupMovesTheProductThere) {
  LoadBaseCatalog();
  const std::string article = R"(    <ARTICLE mode="update">
      <SUPPLIER_AID>P-1</SUPPLIER_AID>
      <ARTICLE_DETAILS><DESCRIPTION_SHORT>Centrifugal pump</DESCRIPTION_SHORT></ARTICLE_DETAILS>
      <ARTICLE_FEATURES>
        <REFERENCE_FEATURE_GROUP_NAME>GROUP</REFERENCE_FEATURE_GROUP_NAME>
        <FEATURE><FNAME>FEATURE</FNAME><FVALUE>dark</FVALUE></FEATURE>
      </ARTICLE_FEATURES>
      <ARTICLE_ORDER_DETAILS><ORDER_UNIT>PK</ORDER_UNIT></ARTICLE_ORDER_DETAILS>
    </ARTICLE>
)";
  auto withGroup = [&](const std::string& group, const std::string& feature) {
    std::string text = article;
    text.replace(text.find("GROUP<"), 5, group);
    text.replace(text.find("FEATURE<"), 7, feature);
    return text;
  };
  const std::string pumpGroup = "|PROPERTYGROUPID=[[Holt Supply,987654321],FG-PUMP,Pump data]|";
  const std::string valveGroup = "|PROPERTYGROUPID=[[Holt Supply,987654321],FG-VALVE,Valve data]|";
  Committed(Document("T_UPDATE_PRODUCTS", withGroup("Pump data", "Colour")), "same-group.xml");
  std::string dump = Dump();
  EXPECT_NE(TableLines(dump, "PRODUCT", "|PARTNUMBER=P-1|").at(0).find(pumpGroup), std::string::npos) << dump;
  EXPECT_EQ(TableLines(dump, "PRODUCTPROPVALUE", ProductKey("P-1") + "|PROPERTYID=[Colour]|VALUE=dark").size(), 1u)
      << dump;

  Committed(Document("T_UPDATE_PRODUCTS", withGroup("Valve data", "Shade")), "other-group.xml");
  dump = Dump();
  EXPECT_NE(TableLines(dump, "PRODUCT", "|PARTNUMBER=P-1|").at(0).find(valveGroup), std::string::npos) << dump;
  EXPECT_EQ(TableLines(dump, "PRODUCTPROPVALUE", ProductKey("P-1")).size(), 1u) << dump;
  EXPECT_EQ(TableLines(dump, "PRODUCTPROPVALUE", ProductKey("P-1") + "|PROPERTYID=[Shade]|VALUE=dark").size(), 1u)
      << dump;
}

TEST_P(UpdateSequence, AnUpdateInANewCatalogChangesNothing) {
  const testsupport::RunResult run = LoadBaseCatalog();
  EXPECT_EQ(TableLines(Dump(), "PRODUCT", "|PRODUCTDESCRIPTION=Pump housing|").size(), 1u);
  EXPECT_TRUE(LogHas(run, "[WARNING] : Product update cannot happen in the T_NEW_CATALOG.")) << run.log;
}

TEST_P(UpdateSequence, AMinifiedUpdateGivesTheSameDump) {
  LoadBaseCatalog();
  Committed(testsupport::MinifyXml(Document("T_UPDATE_PRODUCTS", kUpdates)), "minified.xml");
  const std::string minified = Dump();

  CatalogSequence::SetUp();  // a fresh server for the laid-out twin
  LoadBaseCatalog();
  Committed(Document("T_UPDATE_PRODUCTS", kUpdates), "update.xml");
  EXPECT_EQ(Dump(), minified);
}

INSTANTIATE_TEST_SUITE_P(Backends, UpdateSequence, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
