// The real `zorvan` on new catalogs whose articles are not all placed in a
// catalog group, on both backends: the end of the load says how many articles
// are in no group, and a reference to such an article is named in the log.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/SqlLayer.h"
#include "support/ServerFixture.h"

namespace zorvan::groupmap {
namespace {

using testsupport::TestServer;

const char* const kInNoGroup =
    "articles of this document are in no catalog group: later updates and deletes of the catalog and references to "
    "these articles do not find them.";

std::string Article(const std::string& aid, const std::vector<std::string>& references = {}) {
  std::string xml = "<ARTICLE mode=\"new\"><SUPPLIER_AID>" + aid +
                    "</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>Article " + aid +
                    "</DESCRIPTION_SHORT></ARTICLE_DETAILS><ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT>"
                    "</ARTICLE_ORDER_DETAILS>";
  for (const std::string& to : references)
    xml += "<ARTICLE_REFERENCE type=\"similar\"><ART_ID_TO>" + to + "</ART_ID_TO></ARTICLE_REFERENCE>";
  return xml + "</ARTICLE>\n";
}

std::string Map(const std::string& aid, const std::string& group, const std::string& mode = "") {
  return "<ARTICLE_TO_CATALOGGROUP_MAP" + (mode.empty() ? std::string() : " mode=\"" + mode + "\"") + "><ART_ID>" +
         aid + "</ART_ID><CATALOG_GROUP_ID>" + group + "</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>\n";
}

const char* const kGroups =
    "<CATALOG_GROUP_SYSTEM>"
    "<CATALOG_STRUCTURE type=\"root\"><GROUP_ID>1</GROUP_ID><PARENT_ID>0</PARENT_ID></CATALOG_STRUCTURE>"
    "<CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>2</GROUP_ID><PARENT_ID>1</PARENT_ID></CATALOG_STRUCTURE>"
    "<CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>3</GROUP_ID><PARENT_ID>1</PARENT_ID></CATALOG_STRUCTURE>"
    "</CATALOG_GROUP_SYSTEM>\n";

std::string Document(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog\">\n"
         "<HEADER><CATALOG><LANGUAGE>eng</LANGUAGE><CATALOG_ID>NOGROUP-1</CATALOG_ID>"
         "<CATALOG_VERSION>1</CATALOG_VERSION><CATALOG_NAME>No group</CATALOG_NAME><CURRENCY>EUR</CURRENCY></CATALOG>"
         "<SUPPLIER><SUPPLIER_NAME>ACME</SUPPLIER_NAME></SUPPLIER></HEADER>\n<T_NEW_CATALOG>\n" +
         body + "</T_NEW_CATALOG>\n</BMECAT>\n";
}

int Occurrences(const std::string& text, const std::string& needle) {
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

struct Case {
  const char* name;
  std::string body;
  int inNoGroup;  // 0: no such warning
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"WithoutAGroupSystem", Article("A") + Article("B") + Article("C"), 3},
      {"AllPlaced", std::string(kGroups) + Article("A") + Article("B") + Map("A", "2") + Map("B", "3"), 0},
      {"SomePlaced", std::string(kGroups) + Article("A") + Article("B") + Article("C") + Article("D") + Map("A", "2") +
                         Map("C", "3") + Map("C", "2"),
       2},
      // A placement into a group that is not there places nothing.
      {"PlacedInAMissingGroup", std::string(kGroups) + Article("A") + Article("B") + Map("A", "2") + Map("B", "9"), 1},
      // A placement removed again: the article with another one left is still placed.
      {"APlacementRemovedAgain", std::string(kGroups) + Article("A") + Article("B") + Map("A", "2") + Map("B", "2") +
                                     Map("B", "3") + Map("A", "2", "delete") + Map("B", "2", "delete"),
       1},
  };
  return cases;
}

class ProductsInNoGroupEndToEnd : public testsupport::BackendTest {
 protected:
  testsupport::RunResult Load(TestServer& server, const std::string& document,
                              const std::vector<std::string>& env = {}) {
    server.AddPartner("ACME");
    return server.RunZorvan({"/f", server.WriteFile("in.xml", document), "/l", server.LogPath(), "/lo", "2"}, env);
  }
};

TEST_P(ProductsInNoGroupEndToEnd, OneWarningCountsTheArticlesInNoGroup) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TestServer server(GetParam());
    const auto run = Load(server, Document(c.body));
    ASSERT_EQ(run.exitCode, 0) << run.log;
    if (c.inNoGroup == 0) {
      EXPECT_EQ(Occurrences(run.log, kInNoGroup), 0) << run.log;
    } else {
      EXPECT_EQ(Occurrences(run.log, "[WARNING] : " + std::to_string(c.inNoGroup) + " " + kInNoGroup), 1) << run.log;
      EXPECT_EQ(Occurrences(run.log, kInNoGroup), 1) << run.log;
    }
    // The products are loaded all the same.
    auto catalog = server.OpenCatalog();
    EXPECT_EQ(db::LookupNumber("SELECT COUNT(*) FROM PRODUCT", catalog.get()),
              Occurrences(c.body, "<ARTICLE mode=\"new\">"));
  }
}

// References of the document to articles in no group are named with both
// articles; one to an article that is placed is written, one to an article
// that is not there at all is not named as in no group.
// K-1 -> L-1 and M-1 -> K-1 name articles in no group; L-1 -> M-1 is written.
TEST_P(ProductsInNoGroupEndToEnd, AReferenceToAnArticleInNoGroupIsNamed) {
  const std::string body = std::string(kGroups) + Article("K-1", {"L-1"}) + Article("L-1", {"M-1"}) +
                           Article("M-1", {"K-1"}) + Article("N-1", {"NOWHERE"}) + Map("M-1", "2") + Map("N-1", "3");
  TestServer server(GetParam());
  const auto run = Load(server, Document(body));
  ASSERT_EQ(run.exitCode, 0) << run.log;
  EXPECT_EQ(Occurrences(run.log, "[WARNING] : Article K-1 refers to article L-1, which is in no catalog group of the "
                                 "catalog: the reference is not loaded."),
            1)
      << run.log;
  EXPECT_EQ(Occurrences(run.log, "refers to article M-1"), 0) << run.log;
  EXPECT_EQ(Occurrences(run.log, "[WARNING] : Article M-1 refers to article K-1, which is in no catalog group"), 1)
      << run.log;
  EXPECT_EQ(Occurrences(run.log, "refers to article NOWHERE"), 0) << run.log;
  EXPECT_EQ(Occurrences(run.log, "[WARNING] : 2 " + std::string(kInNoGroup)), 1) << run.log;
  auto catalog = server.OpenCatalog();
  // L-1 -> M-1 is written at the end of the document, when M-1 is placed.
  EXPECT_EQ(db::LookupNumber("SELECT COUNT(*) FROM ALTERNATIVEPRODUCTS", catalog.get()), 1);
  EXPECT_EQ(db::LookupNumber("SELECT COUNT(*) FROM ALTERNATIVEPRODUCTS A, PRODUCT O, PRODUCT T WHERE "
                             "A.ORIGINALPRODUCT = O.PRODUCTID AND A.ALTERNATIVEPRODUCT = T.PRODUCTID AND "
                             "O.PARTNUMBER = ? AND T.PARTNUMBER = ?",
                             catalog.get(), {std::string("L-1"), std::string("M-1")}),
            1);
}

// The German texts of both warnings.
TEST_P(ProductsInNoGroupEndToEnd, TheWarningsAreGermanInAGermanRun) {
  TestServer server(GetParam());
  const auto run = Load(server, Document(Article("K-1", {"L-1"}) + Article("L-1")), {"LANG=de_DE.UTF-8"});
  ASSERT_EQ(run.exitCode, 0) << run.log;
  EXPECT_EQ(Occurrences(run.log, "Artikel K-1 verweist auf Artikel L-1, der in keiner Katalogwarengruppe des Katalogs "
                                 "ist: der Verweis wird nicht geladen."),
            1)
      << run.log;
  EXPECT_EQ(Occurrences(run.log, "2 Artikel dieses Dokuments sind in keiner Katalogwarengruppe: spätere "
                                 "Aktualisierungen und Löschungen des Katalogs und Verweise auf diese Artikel finden "
                                 "sie nicht."),
            1)
      << run.log;
}

INSTANTIATE_TEST_SUITE_P(Backends, ProductsInNoGroupEndToEnd, testsupport::AllBackends(),
                         testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::groupmap
