// Small documents in the shapes real exports have, each loaded by the real
// `zorvan` on each backend after the documents before it: every value the
// tables have a place for is in the dump or named by the log, and the log
// holds what each case is about.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "audit/DocumentAudit.h"
#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::audit {
namespace {

std::string FixtureText(const std::string& name) {
  std::ifstream in(std::string(ZORVAN_SOURCE_DIR) + "/tests/fixtures/audit/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Header(const std::string& transaction, const std::string& extraCatalog = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog\">\n"
         "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>SHAPES-1</CATALOG_ID>"
         "<CATALOG_VERSION>1.0</CATALOG_VERSION><CATALOG_NAME>Shapes</CATALOG_NAME>" +
         extraCatalog +
         "<CURRENCY>EUR</CURRENCY></CATALOG>"
         "<SUPPLIER><SUPPLIER_ID type=\"duns\">987654321</SUPPLIER_ID><SUPPLIER_NAME>Holt Supply</SUPPLIER_NAME>"
         "</SUPPLIER></HEADER>\n<" +
         transaction + ">\n";
}

std::string Article(const std::string& aid, const std::string& mode = "new") {
  return "<ARTICLE mode=\"" + mode + "\"><SUPPLIER_AID>" + aid +
         "</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>Article " + aid +
         "</DESCRIPTION_SHORT></ARTICLE_DETAILS><ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT>"
         "</ARTICLE_ORDER_DETAILS><ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type=\"net_list\">"
         "<PRICE_AMOUNT>3</PRICE_AMOUNT></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS></ARTICLE>\n";
}

const char* const kGroups =
    "<CATALOG_GROUP_SYSTEM><GROUP_SYSTEM_ID>GS-1</GROUP_SYSTEM_ID>"
    "<CATALOG_STRUCTURE type=\"root\"><GROUP_ID>1</GROUP_ID><GROUP_NAME>Catalog</GROUP_NAME>"
    "<PARENT_ID>0</PARENT_ID></CATALOG_STRUCTURE>"
    "<CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>PUMPS</GROUP_ID><GROUP_NAME>Pumps</GROUP_NAME>"
    "<PARENT_ID>1</PARENT_ID></CATALOG_STRUCTURE></CATALOG_GROUP_SYSTEM>\n";

std::string Placement(const std::string& aid, const std::string& order) {
  return "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>" + aid + "</ART_ID><CATALOG_GROUP_ID>PUMPS</CATALOG_GROUP_ID>" +
         (order.empty() ? "" : "<ARTICLE_TO_CATALOGGROUP_MAP_ORDER>" + order + "</ARTICLE_TO_CATALOGGROUP_MAP_ORDER>") +
         "</ARTICLE_TO_CATALOGGROUP_MAP>\n";
}

// The update of the shapes catalog: declared ISO 8859-1, CRLF line ends, an
// update and a delete of articles the catalog does not hold.
std::string Latin1UpdateWithCrlf() {
  std::string document = Header("T_UPDATE_PRODUCTS prev_version=\"1\"") +
                         "<ARTICLE mode=\"update\"><SUPPLIER_AID>A-1</SUPPLIER_AID><ARTICLE_DETAILS>"
                         "<DESCRIPTION_SHORT>Pumpe gro\xDF</DESCRIPTION_SHORT></ARTICLE_DETAILS>"
                         "<ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT></ARTICLE_ORDER_DETAILS>"
                         "<ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>12"
                         "</PRICE_AMOUNT></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS></ARTICLE>\n" +
                         Article("GHOST-U", "update") + Article("GHOST-D", "delete") + Article("N-1") +
                         Placement("N-1", "4") + "</T_UPDATE_PRODUCTS>\n</BMECAT>\n";
  document.replace(document.find("UTF-8"), 5, "ISO-8859-1");
  document.replace(document.find("bmecat_new_catalog"), 18, "bmecat_update_products");
  std::string crlf;
  for (char c : document) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

struct AuditCase {
  const char* name;
  std::vector<std::string> documents;  // loaded in order; the last one is audited
  const char* logText;                 // what the last run's log must hold
};

std::vector<AuditCase> Cases() {
  const std::string shapes = FixtureText("new_catalog_shapes.xml");
  const std::string newCatalog = Header("T_NEW_CATALOG");
  return {
      {"RealExportShapes", {shapes}, "a product takes the feature values of its first block only"},
      // Price rows per territory and tier with their dates, currency, tax and
      // factor; order details with blanks, a unit and a decimal comma.
      {"PriceAndOrderDetailsInRealShapes",
       {FixtureText("price_details_shapes.xml")},
       "Article P-2: PRICE_QUANTITY '2.5' is not a whole number from 0 upwards in the form 12 or 12.0; the price "
       "quantity is stored as 0 and none of the article's prices is loaded."},
      // A 2005 price block's dates with their times: the date is loaded,
      // a time other than midnight is named.
      {"Bmecat2005PriceDatesWithTimes",
       {FixtureText("price_times_2005.xml")},
       "Article Q-1: TIME '06:30:00+01:00' of the price date valid_start_date is not loaded: the prices hold its DATE "
       "only."},
      {"Bmecat2005InTwoLanguages",
       {FixtureText("new_catalog_2005_languages.xml")},
       "Article X-1: the supplier has no property group named '' (REFERENCE_FEATURE_GROUP_NAME) or with the id "
       "'27-02'"},
      // Its header names the stored catalog by another CATALOG_NAME, which
      // an update does not load.
      {"UpdateOfMissingArticlesLatin1Crlf",
       {shapes, Latin1UpdateWithCrlf()},
       "The catalog SHAPES-1 of version 1.0 is stored with CATALOG_NAME 'Probe & Co'; the CATALOG_NAME 'Shapes' of "
       "this document is not loaded."},
      // A placement given twice with another order: the first stays, and
      // the order not loaded is named.
      {"RepeatedPlacementWithAnotherOrder",
       {newCatalog + kGroups + Article("A-1") + Placement("A-1", "2") + Placement("A-1", "7") +
        "</T_NEW_CATALOG>\n</BMECAT>\n"},
       "Article A-1 is placed in catalog group PUMPS already, with ARTICLE_TO_CATALOGGROUP_MAP_ORDER 2; the "
       "ARTICLE_TO_CATALOGGROUP_MAP_ORDER '7' of its placement given again is not loaded."},
      // One SUPPLIER_AID in two ARTICLE elements of a new catalog: two
      // products, of which later runs find one; the end of the document
      // names the article.
      {"ArticleGivenTwiceInANewCatalog",
       {newCatalog + kGroups + Article("A-1") + Article("A-2") + Article("A-1") + Placement("A-1", "") +
        Placement("A-2", "") + "</T_NEW_CATALOG>\n</BMECAT>\n"},
       "Article A-1 is given 2 times in this new catalog: each made a product of its own, and updates, deletes, "
       "placements and references find only one of them."},
  };
}

class AuditFixtures : public ::testing::TestWithParam<std::tuple<testsupport::TestBackend, std::size_t>> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_BACKEND(std::get<0>(GetParam())); }
};

TEST_P(AuditFixtures, EveryValueIsLoadedOrNamedByTheLog) {
  const auto& [backend, index] = GetParam();
  const AuditCase c = Cases().at(index);
  testsupport::TestServer server(backend);
  server.AddPartner("Holt Supply", "987654321");
  testsupport::RunResult run;
  std::string path;
  for (std::size_t i = 0; i < c.documents.size(); ++i) {
    path = server.WriteFile("document" + std::to_string(i) + ".xml", c.documents[i]);
    run = server.RunZorvan({"/f", path, "/l", server.LogPath(), "/lo", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.log;
  }
  const std::vector<GivenValue> values = GivenValues(path);
  EXPECT_FALSE(values.empty());
  const std::string dump = server.Dump(true);
  const std::vector<GivenValue> missing = Unexplained(values, dump, run.log);
  EXPECT_TRUE(missing.empty()) << "neither loaded nor named:\n" << Listed(missing) << run.log;
  const std::vector<GivenValue> unnamed = UnnamedAttributes(GivenAttributes(path), dump, run.log);
  EXPECT_TRUE(unnamed.empty()) << "attributes not named:\n" << Listed(unnamed) << run.log;
  EXPECT_NE(run.log.find(c.logText), std::string::npos) << run.log;
}

std::string CaseName(const ::testing::TestParamInfo<AuditFixtures::ParamType>& info) {
  return testsupport::BackendName(std::get<0>(info.param)) + "_" + Cases().at(std::get<1>(info.param)).name;
}

INSTANTIATE_TEST_SUITE_P(Documents, AuditFixtures,
                         ::testing::Combine(testsupport::AllBackends(),
                                            ::testing::Range<std::size_t>(0, Cases().size())),
                         CaseName);

}  // namespace
}  // namespace zorvan::audit
