// The real `zorvan` on small new catalogs and updates, on each backend: what
// a USER_DEFINED_EXTENSIONS block, several images, an unknown mode, two
// manufacturers of one generated id and a missing order unit become in the
// rows, and the log lines that name what was not stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Update_TestSupport.h"
#include "db/SqlLayer.h"
#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::articles {
namespace {

using testsupport::RunResult;
using testsupport::TestServer;

// The parts of a new catalog of supplier Holt Supply that the cases change.
struct NewCatalog {
  std::string supplierExtra;  // inside SUPPLIER, after SUPPLIER_NAME (the header's MIME_INFO)
  std::string headerExtra;    // at the end of HEADER (its USER_DEFINED_EXTENSIONS)
  std::string groupExtra;     // at the end of the leaf group G-1
  // Whole ARTICLE elements, placed after the group system and before the maps, so an article
  // stands in the document ahead of the map that places it.
  std::string articles;
  std::string maps;

  // The parts are pasted in as they are: a case escapes its own XML and ends its own lines. Parts
  // left empty still give a complete document, with the root group 1, the leaf G-1 under it
  // through PARENT_ID, and no articles. SUPPLIER_ID must stay the number that SetUp registers for
  // Holt Supply.
  std::string Text() const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog\">\n"
           "  <HEADER>\n    <CATALOG>\n      <LANGUAGE>deu</LANGUAGE>\n      <CATALOG_ID>FIELDS-1</CATALOG_ID>\n"
           "      <CATALOG_VERSION>1.0</CATALOG_VERSION>\n      <CATALOG_NAME>Fields</CATALOG_NAME>\n"
           "      <TERRITORY>DE</TERRITORY>\n      <CURRENCY>EUR</CURRENCY>\n    </CATALOG>\n"
           "    <SUPPLIER>\n      <SUPPLIER_ID type=\"duns\">987654321</SUPPLIER_ID>\n"
           "      <SUPPLIER_NAME>Holt Supply</SUPPLIER_NAME>\n" +
           supplierExtra + "    </SUPPLIER>\n" + headerExtra +
           "  </HEADER>\n  <T_NEW_CATALOG>\n    <CATALOG_GROUP_SYSTEM>\n"
           "      <CATALOG_STRUCTURE type=\"root\">\n        <GROUP_ID>1</GROUP_ID>\n"
           "        <GROUP_NAME>Catalog</GROUP_NAME>\n        <PARENT_ID>0</PARENT_ID>\n      </CATALOG_STRUCTURE>\n"
           "      <CATALOG_STRUCTURE type=\"leaf\">\n        <GROUP_ID>G-1</GROUP_ID>\n"
           "        <GROUP_NAME>Pumps</GROUP_NAME>\n        <PARENT_ID>1</PARENT_ID>\n" +
           groupExtra + "      </CATALOG_STRUCTURE>\n    </CATALOG_GROUP_SYSTEM>\n" + articles + maps +
           "  </T_NEW_CATALOG>\n</BMECAT>\n";
  }
};

// An article with an order unit, a price quantity and a price, placed in G-1
// by `maps` when the case adds it.
std::string Article(const std::string& aid, const std::string& details = "", const std::string& extra = "",
                    const std::string& startTag = "<ARTICLE mode=\"new\">") {
  // `details` lands inside ARTICLE_DETAILS, after the short description, and `extra` at the end of
  // the ARTICLE itself, so a MANUFACTURER_NAME goes into the first and a MIME_INFO or extension
  // block into the second. The fixed C62 and 10 are what the cases expect back as UNITCODE and
  // PRICEQUANTITY.
  return "    " + startTag + "\n      <SUPPLIER_AID>" + aid + "</SUPPLIER_AID>\n" +
         "      <ARTICLE_DETAILS>\n        <DESCRIPTION_SHORT>Article " + aid + "</DESCRIPTION_SHORT>\n" + details +
         "      </ARTICLE_DETAILS>\n"
         "      <ARTICLE_ORDER_DETAILS>\n        <ORDER_UNIT>C62</ORDER_UNIT>\n"
         "        <PRICE_QUANTITY>10</PRICE_QUANTITY>\n      </ARTICLE_ORDER_DETAILS>\n" +
         extra + "    </ARTICLE>\n";
}

std::string Map(const std::string& aid) {
  return "    <ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>" + aid +
         "</ART_ID><CATALOG_GROUP_ID>G-1</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>\n";
}

std::string Mime(const std::string& type, const std::string& source) {
  return "<MIME><MIME_TYPE>" + type + "</MIME_TYPE><MIME_SOURCE>" + source + "</MIME_SOURCE></MIME>";
}

// Counts matches that do not overlap, since the search goes on behind the last match: "aa" is
// found twice in "aaaa". The needle must not be empty, or the search would stay at one place and
// never end.
int Occurrences(const std::string& text, const std::string& needle) {
  int count = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

// Runs `zorvan` against a server set up for the single test, where only the partner Holt Supply
// has been added, so a case can expect the complete contents of a table and not just its own rows.
class FieldsEndToEnd : public testsupport::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip or fatal failure in the base SetUp only leaves that function, so it has to be asked
    // for here; otherwise a server would still be built for a backend the test is not going to
    // use.
    if (IsSkipped() || HasFatalFailure()) return;
    server_ = std::make_unique<TestServer>(GetParam());
    // The same name and number as in the SUPPLIER element that NewCatalog writes; change them
    // together.
    server_->AddPartner("Holt Supply", "987654321");
  }

  // Writes the document to a file of the server and loads it in one run. A non-zero exit code is
  // reported with the output and the log, but the case goes on: a fatal assertion is not possible
  // in a function that returns a value.
  RunResult Committed(const std::string& document, const std::string& name = "in.xml") {
    const std::string path = server_->WriteFile(name, document);
    RunResult run = server_->RunZorvan({"/f", path, "/l", server_->LogPath(), "/lo", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err << run.log;
    return run;
  }

  // The rows of a query on the catalog database, their values joined by "|".
  std::vector<std::string> Rows(const std::string& sql) {
    // Rows keep the order the database gives them, so a query that can return more than one row
    // needs an ORDER BY to be compared with a fixed list.
    auto catalog = server_->OpenCatalog();
    std::vector<std::string> rows;
    for (const auto& row : catalog->Query(sql).rows) {
      std::string line;
      // A database null is written as NULL and an empty text as nothing, which keeps the two
      // apart: "NO-UNIT|" is an empty unit, "NO-UNIT|NULL" would be a missing one.
      for (std::size_t i = 0; i < row.size(); ++i)
        line += (i ? "|" : "") + (db::IsNull(row[i]) ? std::string("NULL") : db::AsText(row[i]));
      rows.push_back(line);
    }
    return rows;
  }

  // Stays null when SetUp returns early.
  std::unique_ptr<TestServer> server_;
};

// The blocks repeat element names that the header, the group and the article also use, but with
// other values. If the reader took one of them for a field of the record, the row would show it:
// "Not the name" for Fields or Pumps, 0 for the price quantity 10, PCE for C62.
TEST_P(FieldsEndToEnd, AnExtensionBlockIsStoredAsXmlAndFillsNoFieldOfItsRecord) {
  NewCatalog doc;
  doc.headerExtra =
      "    <USER_DEFINED_EXTENSIONS>\n      <UDX.ROOM>R09</UDX.ROOM>\n"
      "      <UDX.CATALOG><CATALOG_NAME>Not the name</CATALOG_NAME><TERRITORY>XX</TERRITORY></UDX.CATALOG>\n"
      "    </USER_DEFINED_EXTENSIONS>\n";
  // The group has no GROUP_ORDER outside this block, so the expected SEQUENCE 0 would become 99 if
  // the inner one were read.
  doc.groupExtra =
      "        <USER_DEFINED_EXTENSIONS>\n          <UDX.VISIBLE>true</UDX.VISIBLE>\n"
      "          <UDX.GROUP><GROUP_NAME>Not the name</GROUP_NAME><GROUP_ORDER>99</GROUP_ORDER></UDX.GROUP>\n"
      "        </USER_DEFINED_EXTENSIONS>\n";
  // A real export's block: its own PRICE_QUANTITY (0) and ORDER_UNIT, a
  // feature and an image, with text and attributes that need escaping.
  doc.articles =
      Article("A-1", "", "      <USER_DEFINED_EXTENSIONS>\n"
                         "        <UDX.ERP.PRICE_QUANTITY><PRICE_QUANTITY>0</PRICE_QUANTITY></UDX.ERP.PRICE_QUANTITY>\n"
                         "        <UDX.ERP.UNIT><ORDER_UNIT>PCE</ORDER_UNIT></UDX.ERP.UNIT>\n"
                         "        <UDX.NOTE lang=\"d&amp;e\" q='say \"hi\"'>Tom &amp; Jerry &lt;3</UDX.NOTE>\n"
                         "        <UDX.FEATURES><FEATURE><FNAME>Colour</FNAME><FVALUE>red</FVALUE></FEATURE>"
                         "</UDX.FEATURES>\n"
                         "        <MIME_INFO>" + Mime("image/jpeg", "udx.jpg") + "</MIME_INFO>\n"
                         "      </USER_DEFINED_EXTENSIONS>\n") +
      Article("A-2");
  doc.maps = Map("A-1") + Map("A-2");
  const RunResult run = Committed(doc.Text());

  // The stored text is the content of the block without the USER_DEFINED_EXTENSIONS tags
  // themselves and without the line breaks and indentation between its elements.
  EXPECT_EQ(Rows("SELECT CATALOGNAME, USERDEFINEDEXTENSION FROM CATALOG"),
            std::vector<std::string>{"Fields|<UDX.ROOM>R09</UDX.ROOM><UDX.CATALOG><CATALOG_NAME>Not the name"
                                     "</CATALOG_NAME><TERRITORY>XX</TERRITORY></UDX.CATALOG>"});
  EXPECT_EQ(Rows("SELECT GROUPID, NODENAME, SEQUENCE, USERDEFINEDEXTENSION FROM CATALOGNODE ORDER BY GROUPID"),
            (std::vector<std::string>{"1|Catalog|0|NULL",
                                      "G-1|Pumps|0|<UDX.VISIBLE>true</UDX.VISIBLE><UDX.GROUP><GROUP_NAME>Not the name"
                                      "</GROUP_NAME><GROUP_ORDER>99</GROUP_ORDER></UDX.GROUP>"}));
  // The attribute q comes in single quotes with bare double quotes inside; it is stored in double
  // quotes with the inner ones as &quot;, so the text remains XML. IMAGEFILENAME is NULL because
  // the only image of A-1 is inside its block.
  EXPECT_EQ(Rows("SELECT PARTNUMBER, UNITCODE, PRICEQUANTITY, IMAGEFILENAME, USERDEFINEDEXTENSION FROM PRODUCT "
                 "ORDER BY PARTNUMBER"),
            (std::vector<std::string>{
                "A-1|C62|10|NULL|<UDX.ERP.PRICE_QUANTITY><PRICE_QUANTITY>0</PRICE_QUANTITY></UDX.ERP.PRICE_QUANTITY>"
                "<UDX.ERP.UNIT><ORDER_UNIT>PCE</ORDER_UNIT></UDX.ERP.UNIT>"
                "<UDX.NOTE lang=\"d&amp;e\" q=\"say &quot;hi&quot;\">Tom &amp; Jerry &lt;3</UDX.NOTE>"
                "<UDX.FEATURES><FEATURE><FNAME>Colour</FNAME><FVALUE>red</FVALUE></FEATURE></UDX.FEATURES>"
                "<MIME_INFO><MIME><MIME_TYPE>image/jpeg</MIME_TYPE><MIME_SOURCE>udx.jpg</MIME_SOURCE></MIME>"
                "</MIME_INFO>",
                "A-2|C62|10|NULL|NULL"}));
  // The Colour feature inside the block must not become a feature value of the product.
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM PRODUCTPROPVALUE"), std::vector<std::string>{"0"});
  // PCE occurs only inside the block, so it must not be recorded as a unit either.
  EXPECT_EQ(Rows("SELECT UNITCODE FROM UNIT"), std::vector<std::string>{"C62"});
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM PRODUCTSBYCATEGORY"), std::vector<std::string>{"2"});
}

TEST_P(FieldsEndToEnd, AnExtensionBlockLongerThanItsFieldIsCutWithAWarning) {
  // The tags add 10 and 11 characters to the 1048576 x's, which makes 1048597, 21 more than the
  // field holds.
  const std::string content = "<UDX.LONG>" + std::string(1 << 20, 'x') + "</UDX.LONG>";
  NewCatalog doc;
  doc.articles = Article("A-1", "", "      <USER_DEFINED_EXTENSIONS>" + content + "</USER_DEFINED_EXTENSIONS>\n");
  const RunResult run = Committed(doc.Text());
  const auto stored = Rows("SELECT USERDEFINEDEXTENSION FROM PRODUCT");
  ASSERT_EQ(stored.size(), 1u);
  // The cut goes by characters and not by elements: the opening tag and 1048566 x's are kept, and
  // the closing tag is lost.
  EXPECT_EQ(stored[0], content.substr(0, 1 << 20));
  EXPECT_EQ(Occurrences(run.log, "Text of element USER_DEFINED_EXTENSIONS is longer than its field of 1048576 "
                                 "characters and was cut"),
            1)
      << run.log.substr(0, 4000);
}

// The first entry with an image type is stored and later images are only named in the log. The PDF
// that comes first in the group is no image, so pumps.jpg counts as the group's first.
TEST_P(FieldsEndToEnd, TheHeaderAGroupAndAnArticleTakeTheirFirstImageAndPngCounts) {
  NewCatalog doc;
  doc.supplierExtra = "      <MIME_INFO>" + Mime("image/png", "logo.png") + Mime("image/gif", "logo.gif") +
                      "</MIME_INFO>\n";
  doc.groupExtra = "        <MIME_INFO>" + Mime("application/pdf", "sheet.pdf") + Mime("image/jpg", "pumps.jpg") +
                   Mime("image/gif", "pumps.gif") + "</MIME_INFO>\n";
  doc.articles = Article("A-1", "", "      <MIME_INFO>" + Mime("image/png", "a1.png") + Mime("image/jpeg", "a1.jpg") +
                                        Mime("image/png", "a1-back.png") + "</MIME_INFO>\n") +
                 Article("A-2", "", "      <MIME_INFO>" + Mime("image/jpg", "a2.jpg") + "</MIME_INFO>\n");
  doc.maps = Map("A-1") + Map("A-2");
  const RunResult run = Committed(doc.Text());

  // Only the header and the group make ICON rows; the images of articles go into
  // PRODUCT.IMAGEFILENAME. The two queries after this one check that each icon is attached to its
  // own record.
  EXPECT_EQ(Rows("SELECT ICONFILENAME FROM ICON ORDER BY ICONFILENAME"),
            (std::vector<std::string>{"logo.png", "pumps.jpg"}));
  EXPECT_EQ(Rows("SELECT ICON.ICONFILENAME FROM CATALOG, ICON WHERE ICON.ICONID = CATALOG.ICONID"),
            std::vector<std::string>{"logo.png"});
  EXPECT_EQ(Rows("SELECT ICON.ICONFILENAME FROM CATALOGNODE, ICON WHERE ICON.ICONID = CATALOGNODE.ICONID AND "
                 "CATALOGNODE.GROUPID = 'G-1'"),
            std::vector<std::string>{"pumps.jpg"});
  EXPECT_EQ(Rows("SELECT PARTNUMBER, IMAGEFILENAME FROM PRODUCT ORDER BY PARTNUMBER"),
            (std::vector<std::string>{"A-1|a1.png", "A-2|a2.jpg"}));
  for (const char* line : {"The header names more than one image: logo.png is stored, logo.gif is not.",
                           "The group G-1 names more than one image: pumps.jpg is stored, pumps.gif is not.",
                           "The article A-1 names more than one image: a1.png is stored, a1.jpg is not.",
                           "The article A-1 names more than one image: a1.png is stored, a1-back.png is not."})
    EXPECT_EQ(Occurrences(run.log, line), 1) << line << "\n" << run.log;
  // One line for each image left out, not for each record: one for the header, one for the group
  // and two for A-1. Neither sheet.pdf nor the single image of A-2 adds a line.
  EXPECT_EQ(Occurrences(run.log, "names more than one image"), 4) << run.log;
}

// The expected ids join up to six characters of the manufacturer's name with Holt from the
// supplier's, so the three Kessler names all give KessleHolt. The number that sets a later one
// apart is appended to the short IxoHolt, giving IxoHolt2, but replaces the last character of the
// ten in KessleHolt, giving KessleHol2.
TEST_P(FieldsEndToEnd, ManufacturersWhoseNamesMakeOneIdGetAManufacturerEach) {
  // A manufacturer of another name already holds IxoHolt.
  server_->OpenCatalog()->Execute("INSERT INTO MANUFACTURER(MANUFACTURERID,MANUFACTURERNAME) VALUES(?,?)",
                                  {std::string("IxoHolt"), std::string("Ixo Werke")});
  const auto made = [](const std::string& name) {
    return "        <MANUFACTURER_NAME>" + name + "</MANUFACTURER_NAME>\n";
  };
  NewCatalog doc;
  // The order decides the numbers: Pumpen comes first and keeps the plain id, Ventile gets 2 and
  // Motoren 3. A-4, A-5 and A-7 repeat earlier names and must find the manufacturer already stored
  // instead of making another.
  doc.articles = Article("A-1", made("Kessler Pumpen")) + Article("A-2", made("Kessler Ventile")) +
                 Article("A-3", made("Kessler Motoren")) + Article("A-4", made("Kessler Ventile")) +
                 Article("A-5", made("Kessler Pumpen")) + Article("A-6", made("Ixo")) + Article("A-7", made("Ixo"));
  const RunResult run = Committed(doc.Text());

  EXPECT_EQ(Rows("SELECT MANUFACTURERID, MANUFACTURERNAME FROM MANUFACTURER ORDER BY MANUFACTURERID"),
            (std::vector<std::string>{"IxoHolt|Ixo Werke", "IxoHolt2|Ixo", "KessleHol2|Kessler Ventile",
                                      "KessleHol3|Kessler Motoren", "KessleHolt|Kessler Pumpen"}));
  EXPECT_EQ(Rows("SELECT PARTNUMBER, MANUFACTURERID FROM PRODUCT ORDER BY PARTNUMBER"),
            (std::vector<std::string>{"A-1|KessleHolt", "A-2|KessleHol2", "A-3|KessleHol3", "A-4|KessleHol2",
                                      "A-5|KessleHolt", "A-6|IxoHolt2", "A-7|IxoHolt2"}));
  // A-2 and A-4 both name Kessler Ventile, yet the line appears once, when the manufacturer is
  // stored and not when it is used again.
  EXPECT_EQ(Occurrences(run.log, "The manufacturer Kessler Ventile was stored under the id KessleHol2: the id "
                                 "KessleHolt made from its name belongs to another manufacturer."),
            1)
      << run.log;
  EXPECT_EQ(Occurrences(run.log, "The manufacturer Ixo was stored under the id IxoHolt2"), 1) << run.log;
}

TEST_P(FieldsEndToEnd, AnArticleWithoutOrderUnitIsNamed) {
  NewCatalog doc;
  // Written out by hand because Article() puts an ORDER_UNIT into its text in any case. The
  // complete A-1 behind it shows that the load goes on.
  doc.articles = "    <ARTICLE mode=\"new\">\n      <SUPPLIER_AID>NO-UNIT</SUPPLIER_AID>\n"
                 "      <ARTICLE_DETAILS><DESCRIPTION_SHORT>Loose part</DESCRIPTION_SHORT></ARTICLE_DETAILS>\n"
                 "    </ARTICLE>\n" +
                 Article("A-1");
  const RunResult run = Committed(doc.Text());
  EXPECT_EQ(Rows("SELECT PARTNUMBER, UNITCODE FROM PRODUCT ORDER BY PARTNUMBER"),
            (std::vector<std::string>{"A-1|C62", "NO-UNIT|"}));
  EXPECT_EQ(Occurrences(run.log, "The article NO-UNIT has no ORDER_UNIT: its product is stored without an order unit."),
            1)
      << run.log;
}

// A TEST_P fixture runs only for the backends it is instantiated with, so UnknownModes needs its
// own instantiation below.
INSTANTIATE_TEST_SUITE_P(Backends, FieldsEndToEnd, testsupport::AllBackends(), testsupport::BackendParamName);

// Unknown modes in an update of the loaded catalog of articles2/.
class UnknownModes : public sequence::CatalogSequence {};

// The valid delete comes first on purpose: if an unknown mode left the previous one in force, P-2
// and V-1 would be deleted or disabled as well, and their PRODUCT lines would differ from the dump
// taken before the update.
TEST_P(UnknownModes, EveryArticleWithAnUnknownModeIsSkippedAndNeverTakesTheModeBefore) {
  LoadBaseCatalog();
  const std::string before = Dump();
  const std::string body =
      "    <ARTICLE mode=\"delete\"><SUPPLIER_AID>P-1</SUPPLIER_AID></ARTICLE>\n"
      "    <ARTICLE mode=\"replace\"><SUPPLIER_AID>P-2</SUPPLIER_AID></ARTICLE>\n"
      "    <ARTICLE mode=\"REPLACE\">\n      <SUPPLIER_AID>V-1</SUPPLIER_AID>\n    </ARTICLE>\n";
  const RunResult run = Committed(sequence::Document("T_UPDATE_PRODUCTS", body), "update.xml");
  const std::string after = Dump();
  // P-1 is gone (or disabled); P-2 and V-1 are as they were.
  for (const char* kept : {"|PARTNUMBER=P-2|", "|PARTNUMBER=V-1|"})
    EXPECT_EQ(sequence::TableLines(after, "PRODUCT", kept), sequence::TableLines(before, "PRODUCT", kept)) << kept;
  // Shows that the delete really took effect; without it, an update that did nothing at all would
  // pass the comparison above.
  EXPECT_NE(sequence::TableLines(after, "PRODUCT", "|PARTNUMBER=P-1|"),
            sequence::TableLines(before, "PRODUCT", "|PARTNUMBER=P-1|"));
  for (const char* skipped : {"P-2", "V-1"})
    EXPECT_EQ(Occurrences(run.log, "The article " + std::string(skipped) +
                                       " was skipped: its mode is none of new, update and delete."),
              1)
        << run.log;
}

INSTANTIATE_TEST_SUITE_P(Backends, UnknownModes, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
