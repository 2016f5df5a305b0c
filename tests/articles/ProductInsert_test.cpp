// The product insert with its units and manufacturers, on a real database of
// each backend.
#include <gtest/gtest.h>

#include "articles/ArticleTestRun.h"
#include "articles/ProductWriters.h"
#include "articles/UnitsAndManufacturers.h"

namespace zorvan::articles {
namespace {

using testing::ArticleTestRun;
using testing::HeaderSetup;
using testsupport::BackendTest;

// startTag replaces the whole opening tag, which is how a test gives an article a mode; the
// default tag carries none. aid goes into the XML unescaped, so an apostrophe is fine but & or <
// would break the document.
std::string Article(const std::string& aid, const std::string& inner = "", const std::string& startTag = "<ARTICLE>") {
  return startTag + "<SUPPLIER_AID>" + aid + "</SUPPLIER_AID>" + inner + "</ARTICLE>";
}
// Only for new catalogs. Tests of an update write the T_UPDATE_PRODUCTS element themselves.
std::string Doc(const std::string& articles) { return "<T_NEW_CATALOG>" + articles + "</T_NEW_CATALOG>"; }

class ProductInsertTest : public BackendTest {};

// The first article fills the columns, the second has only its number and shows the defaults, and
// the third carries an apostrophe that has to survive the SQL.
TEST_P(ProductInsertTest, WritesOneRowPerNewArticleWithItsValues) {
  ArticleTestRun run(GetParam());
  // A-1 comes twice on purpose: in a new catalog a repeated number gives a second row and is not
  // merged with the first.
  run.Feed(Doc(Article("A-1",
                       "<ARTICLE_DETAILS><DESCRIPTION_SHORT>Pump</DESCRIPTION_SHORT>"
                       "<MANUFACTURER_AID>M-9</MANUFACTURER_AID><DELIVERY_TIME>3</DELIVERY_TIME></ARTICLE_DETAILS>"
                       "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT><PRICE_QUANTITY>4</PRICE_QUANTITY>"
                       "<QUANTITY_MIN>2.5</QUANTITY_MIN><QUANTITY_INTERVAL>0.5</QUANTITY_INTERVAL></ARTICLE_ORDER_DETAILS>"
                       "<USER_DEFINED_EXTENSIONS>udx text</USER_DEFINED_EXTENSIONS>"
                       "<MIME_INFO><MIME><MIME_TYPE>image/gif</MIME_TYPE><MIME_SOURCE>p.gif</MIME_SOURCE></MIME></MIME_INFO>") +
               Article("A-1") + Article("O'Neil")));
  // Rows joins the columns of a row with "|" and shows a database null as NULL, so an empty string
  // and a null stay distinguishable below.
  const auto rows = run.Rows("SELECT PARTNUMBER,PRODUCTDESCRIPTION,UNITCODE,BUSINESSPARTNERID,MFRPARTNUMBER,"
                             "MANUFACTURERID,MINORDERQTY,MULTIPLEOF,DELIVERYLEADTIME,PRICEQUANTITY,VERSION,"
                             "SUPPLIERCATALOGID,USERDEFINEDEXTENSION,IMAGEFILENAME,DISABLED FROM PRODUCT ORDER BY PRODUCTID");
  ASSERT_EQ(rows.size(), 3u);
  // MANUFACTURERID is NULL because the article has a MANUFACTURER_AID but no MANUFACTURER_NAME;
  // the number alone creates no manufacturer.
  EXPECT_EQ(rows[0], "A-1|Pump|C62|7|M-9|NULL|2.5|0.5|3|4|1.0|CAT-1|udx text|p.gif|0");
  // Without a MANUFACTURER_AID the article's own number becomes MFRPARTNUMBER. Missing description
  // and unit are stored as empty strings, missing extension and image as NULL, and missing
  // quantities as 0.
  EXPECT_EQ(rows[1], "A-1|||7|A-1|NULL|0|0|0|0|1.0|CAT-1|NULL|NULL|0");
  EXPECT_EQ(rows[2], "O'Neil|||7|O'Neil|NULL|0|0|0|0|1.0|CAT-1|NULL|NULL|0");
  EXPECT_EQ(run.Rows("SELECT DATEUPDATED FROM PRODUCT").front(), CurrentDateText());
  EXPECT_EQ(run.values().counters.articlesInserted, 3);
}

TEST_P(ProductInsertTest, EveryArticleWithAnUnknownModeIsSkipped) {
  ArticleTestRun run(GetParam());
  // Good and bad modes alternate, so a skipped article must not stop the ones after it. A-4 shows
  // that the mode is compared without regard to case.
  run.Feed(Doc(Article("A-1", "", "<ARTICLE mode=\"replace\">") + Article("A-2", "", "<ARTICLE mode=\"new\">") +
               Article("A-3", "", "<ARTICLE mode=\"replace\">") + Article("A-4", "", "<ARTICLE mode=\"NEW\">")));
  EXPECT_EQ(run.Rows("SELECT PARTNUMBER FROM PRODUCT ORDER BY PRODUCTID"), (std::vector<std::string>{"A-2", "A-4"}));
  const std::string log = run.LogText();
  for (const char* skipped : {"A-1", "A-3"})
    EXPECT_NE(log.find("The article " + std::string(skipped) + " was skipped: its mode is none of new, update and delete."),
              std::string::npos)
        << log;
  EXPECT_EQ(run.values().counters.articlesSkipped, 2);
}

TEST_P(ProductInsertTest, CreatesAMissingUnitOnce) {
  ArticleTestRun run(GetParam());
  // This unit exists before the document is read, with a description that differs from its code,
  // so an overwrite by A-3 would show.
  run.connection().Execute("INSERT INTO UNIT(UNITCODE,UNITDESCRIPTION) VALUES('C62','piece')");
  const std::string order = "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>PK</ORDER_UNIT></ARTICLE_ORDER_DETAILS>";
  // A-1 creates PK and A-2 must then find it. A created unit gets its code as its description,
  // hence "PK|PK" below.
  run.Feed(Doc(Article("A-1", order) + Article("A-2", order) +
               Article("A-3", "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT></ARTICLE_ORDER_DETAILS>")));
  EXPECT_EQ(run.Rows("SELECT UNITCODE,UNITDESCRIPTION FROM UNIT ORDER BY UNITCODE"),
            (std::vector<std::string>{"C62|piece", "PK|PK"}));
  EXPECT_EQ(run.Count("PRODUCT"), 3);
}

// An id is the first six characters of the manufacturer's name followed by the first four of the
// supplier's: "Ark Tools" and "Holt Supply" give "Ark To" + "Holt".
TEST_P(ProductInsertTest, GeneratesManufacturerIdsFromBothNames) {
  struct Case {
    std::string supplier;
    std::vector<std::string> manufacturers;   // one article each, in order
    std::vector<std::string> expectedRows;    // MANUFACTURER rows, ID|NAME
    std::vector<std::string> productIds;      // PRODUCT.MANUFACTURERID per article
  };
  // "Kessler Pumpen" and "Kessler Ventile" both lead to KessleHolt. The second name finds it taken
  // and gets KessleHol2, while the repeated "Kessler Pumpen" reuses its row. expectedRows is in id
  // order, where "2" sorts before "t"; productIds is in article order.
  const Case cases[] = {
      {"Holt Supply",
       {"Kessler Pumpen", "Ark Tools", "Ixo", "Kessler Pumpen", "Kessler Ventile", "O'Hara"},
       {"Ark ToHolt|Ark Tools", "IxoHolt|Ixo", "KessleHol2|Kessler Ventile", "KessleHolt|Kessler Pumpen",
        "O'HaraHolt|O'Hara"},
       {"KessleHolt", "Ark ToHolt", "IxoHolt", "KessleHolt", "KessleHol2", "O'HaraHolt"}},
      {"Rand", {"Ixo"}, {"IxoRand|Ixo"}, {"IxoRand"}},
  };
  for (const auto& c : cases) {
    // Each case has its own run, because the supplier's name is part of the ids and the second
    // case expects a MANUFACTURER table holding only its own row.
    HeaderSetup setup;
    setup.supplierName = c.supplier;
    ArticleTestRun run(GetParam(), setup);
    std::string articles;
    for (std::size_t i = 0; i < c.manufacturers.size(); ++i)
      articles += Article("A-" + std::to_string(i),
                          "<ARTICLE_DETAILS><MANUFACTURER_NAME>" + c.manufacturers[i] + "</MANUFACTURER_NAME></ARTICLE_DETAILS>");
    run.Feed(Doc(articles));
    EXPECT_EQ(run.Rows("SELECT MANUFACTURERID,MANUFACTURERNAME FROM MANUFACTURER ORDER BY MANUFACTURERID"),
              c.expectedRows);
    EXPECT_EQ(run.Rows("SELECT MANUFACTURERID FROM PRODUCT ORDER BY PRODUCTID"), c.productIds);
  }
}

// Both articles are sent again as new in an update. Placement in a node of the catalog decides the
// outcome: the placed A-1 is refused, the unplaced A-2 is updated.
TEST_P(ProductInsertTest, RefusesAPresentProductInAnUpdateOfProducts) {
  ArticleTestRun run(GetParam());
  const std::int32_t node = run.AddNode("G1");
  run.Feed(Doc(Article("A-1") + Article("A-2")));
  // A-1 is placed in a node of this catalog; A-2 is not placed anywhere.
  run.connection().Execute("INSERT INTO PRODUCTSBYCATEGORY(PRODUCTID,CATEGORYID,SEQUENCE) "
                           "SELECT PRODUCTID,?,1 FROM PRODUCT WHERE PARTNUMBER='A-1'",
                           {std::int64_t{node}});
  // The kind is set by hand before the second Feed, since the fed text begins at the transaction
  // element and has no header.
  run.values().transactionKind = bmecat::kUpdateProducts;
  run.Feed("<T_UPDATE_PRODUCTS>" + Article("A-1", "", "<ARTICLE mode=\"new\">") +
           Article("A-2", "", "<ARTICLE mode=\"new\">") + "</T_UPDATE_PRODUCTS>");
  // A-2 is the catalog's row of the article already: it takes the new
  // article instead of a second row beside it.
  EXPECT_EQ(run.Rows("SELECT PARTNUMBER FROM PRODUCT ORDER BY PRODUCTID"), (std::vector<std::string>{"A-1", "A-2"}));
  const std::string log = run.LogText();
  EXPECT_NE(log.find("The Product 'A-1' already exist in the catalog '" + std::to_string(run.catalogDbId()) +
                     "' for the Supplier 'Holt Supply'."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[WARNING] : Product A-2 is in the catalog without a catalog group: the new article updates "
                     "that row instead of adding a second one."),
            std::string::npos)
      << log;
  EXPECT_EQ(run.values().counters.articlesSkipped, 1);
  EXPECT_EQ(run.values().counters.articlesUpdated, 1);
}

// A product of the same part number, supplier and version in another catalog
// (another SUPPLIERCATALOGID) is not the catalog's row: the article is new.
TEST_P(ProductInsertTest, ANewArticleInAnUpdateIsInsertedBesideAnotherCatalogsRow) {
  ArticleTestRun run(GetParam());
  run.AddNode("G1");
  run.Feed(Doc(Article("A-1")));
  // Only the supplier's catalog id changes; part number, supplier and version still match the new
  // article, so that id alone must keep the rows apart.
  run.connection().Execute("UPDATE PRODUCT SET SUPPLIERCATALOGID='OTHER'");
  run.values().transactionKind = bmecat::kUpdateProducts;
  run.Feed("<T_UPDATE_PRODUCTS>" + Article("A-1", "", "<ARTICLE mode=\"new\">") + "</T_UPDATE_PRODUCTS>");
  EXPECT_EQ(run.Rows("SELECT PARTNUMBER, SUPPLIERCATALOGID FROM PRODUCT ORDER BY PRODUCTID"),
            (std::vector<std::string>{"A-1|OTHER", "A-1|CAT-1"}));
  // The counter runs on over both Feed calls: one insert from the new catalog and one from the
  // update.
  EXPECT_EQ(run.values().counters.articlesInserted, 2);
}

TEST_P(ProductInsertTest, FindProductNeedsPartNumberSupplierVersionAndANodeOfThisCatalog) {
  ArticleTestRun run(GetParam());
  const std::int32_t node = run.AddNode("G1");
  // The first O'Neil article is complete and becomes the only PRODUCT row, which the statements
  // without a WHERE below rely on. The second is left open, so record() still holds it with its
  // SUPPLIER_AID already read.
  run.Feed("<T_NEW_CATALOG>" + Article("O'Neil") + "<ARTICLE><SUPPLIER_AID>O'Neil</SUPPLIER_AID><PAD/><PAD/>", false);
  ArticleRecord& record = *run.record();
  EXPECT_EQ(FindProduct(record, &run.connection()), -1);  // not placed
  run.connection().Execute("INSERT INTO PRODUCTSBYCATEGORY(PRODUCTID,CATEGORYID,SEQUENCE) SELECT PRODUCTID,?,1 FROM PRODUCT",
                           {std::int64_t{node}});
  const auto id = db::LookupNumber("SELECT PRODUCTID FROM PRODUCT", &run.connection());
  // A hit is returned and also stored in the record's productId.
  EXPECT_EQ(FindProduct(record, &run.connection()), id);
  EXPECT_EQ(record.productId, id);
  // Another catalog's node does not count.
  run.header().SetRegisteredIds(run.catalogDbId() + 1, ArticleTestRun::kPartnerId, -1);
  EXPECT_EQ(FindProduct(record, &run.connection()), -1);
}

// S_OK does not prove that a row was written: a duplicate code returns it too and is seen only in
// the log. Just the empty code gives E_FAIL.
TEST_P(ProductInsertTest, UnitInsertRefusesAnEmptyCode) {
  ArticleTestRun run(GetParam());
  EXPECT_EQ(InsertUnitCode("", "", &run.connection(), run.context().log), E_FAIL);
  EXPECT_EQ(InsertUnitCode("PK", "PK", &run.connection(), run.context().log), S_OK);
  // A second insert of the code is refused by the database and logged; the run goes on.
  EXPECT_EQ(InsertUnitCode("PK", "PK", &run.connection(), run.context().log), S_OK);
  EXPECT_EQ(run.Count("UNIT"), 1);
  const std::string log = run.LogText();
  EXPECT_NE(log.find("Invalid pointer for InsertUnitCode."), std::string::npos) << log;
  EXPECT_NE(log.find("Insert failed in UNIT for UNITCODE PK."), std::string::npos) << log;
}

TEST(CurrentDateText, IsMonthDayYearWithoutLeadingZeros) {
  const std::string text = CurrentDateText();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // The expected text is built from local time, not UTC; tm_mon counts from 0 and tm_year from
  // 1900, hence the additions.
  localtime_r(&now, &local);
  EXPECT_EQ(text, std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday) + "/" +
                      std::to_string(local.tm_year + 1900));
  EXPECT_NE(text.front(), '0');
}

// The arguments are id, number and width. Digits take the place of the last characters only when
// the width requires it: 10 in a width of 10 keeps eight characters, "KessleHo", while the seven
// of "IxoHolt" leave room to append the 2.
TEST(NumberedManufacturerId, KeepsTheIdWithinItsWidth) {
  EXPECT_EQ(NumberedManufacturerId("KessleHolt", 2, 10), "KessleHol2");
  EXPECT_EQ(NumberedManufacturerId("KessleHolt", 10, 10), "KessleHo10");
  EXPECT_EQ(NumberedManufacturerId("IxoHolt", 2, 10), "IxoHolt2");
  // The id has ten characters but twelve bytes in UTF-8. Nine characters are kept before the 3;
  // cutting by bytes would lose more of the name.
  EXPECT_EQ(NumberedManufacturerId("MüllerÖhli", 3, 10), "MüllerÖhl3");
  // No room left for the digits.
  EXPECT_EQ(NumberedManufacturerId("KessleHolt", 123, 3), "");
}

TEST(GeneratedManufacturerId, CountsCharactersNotBytes) {
  EXPECT_EQ(GeneratedManufacturerId("Kessler Pumpen", "Holt Supply"), "KessleHolt");
  // "Müller" is six characters but seven bytes, so a cut at six bytes would drop its "r".
  EXPECT_EQ(GeneratedManufacturerId("Müller Söhne", "Öhlin AB"), "MüllerÖhli");
  EXPECT_EQ(GeneratedManufacturerId("", ""), "");
}

// The TEST_P cases run once for each backend; the plain TEST cases need no database and run once.
INSTANTIATE_TEST_SUITE_P(Backends, ProductInsertTest, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
