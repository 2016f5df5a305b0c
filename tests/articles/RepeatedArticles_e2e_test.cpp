// The real `zorvan` on new catalogs of a few thousand articles, some of whose
// SUPPLIER_AIDs come again, on both backends: the end of the document names
// every article given more than once, whether the run's record of its own
// products answers the check or the database is asked (part numbers that
// differ only in case, one beyond ASCII, the optimisations off), and the
// run with optimisations names the same articles as the run without.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/SqlLayer.h"
#include "support/ServerFixture.h"

namespace zorvan::articles {
namespace {

using testsupport::TestServer;

constexpr int kArticles = 3000;  // the record's slots grow several times

std::string Aid(int index) { return "R-" + std::to_string(index); }

std::string Article(const std::string& aid) {
  return "<ARTICLE mode=\"new\"><SUPPLIER_AID>" + aid + "</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>Article " +
         aid +
         "</DESCRIPTION_SHORT></ARTICLE_DETAILS><ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT>"
         "</ARTICLE_ORDER_DETAILS></ARTICLE>\n";
}

// kArticles articles R-0 ... in order, `extra` after the one in the middle,
// each of them placed in the one leaf.
std::string Document(const std::string& extra) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog\">\n"
      "<HEADER><CATALOG><LANGUAGE>eng</LANGUAGE><CATALOG_ID>REP-1</CATALOG_ID><CATALOG_VERSION>1</CATALOG_VERSION>"
      "<CATALOG_NAME>Repeats</CATALOG_NAME><CURRENCY>EUR</CURRENCY></CATALOG>"
      "<SUPPLIER><SUPPLIER_NAME>ACME</SUPPLIER_NAME></SUPPLIER></HEADER>\n<T_NEW_CATALOG>\n<CATALOG_GROUP_SYSTEM>\n"
      "<CATALOG_STRUCTURE type=\"root\"><GROUP_ID>1</GROUP_ID><GROUP_NAME>All</GROUP_NAME><PARENT_ID>0</PARENT_ID>"
      "</CATALOG_STRUCTURE>\n<CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>L</GROUP_ID><GROUP_NAME>Leaf</GROUP_NAME>"
      "<PARENT_ID>1</PARENT_ID></CATALOG_STRUCTURE>\n</CATALOG_GROUP_SYSTEM>\n";
  for (int i = 0; i < kArticles; ++i) {
    xml += Article(Aid(i));
    if (i == kArticles / 2) xml += extra;
  }
  for (int i = 0; i < kArticles; ++i)
    xml += "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>" + Aid(i) +
           "</ART_ID><CATALOG_GROUP_ID>L</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>\n";
  return xml + "</T_NEW_CATALOG>\n</BMECAT>\n";
}

// The log's lines that name an article given more than once, in order.
std::vector<std::string> RepeatLines(const std::string& log) {
  std::vector<std::string> lines;
  for (std::size_t at = log.find("[WARNING] : Article "); at != std::string::npos;
       at = log.find("[WARNING] : Article ", at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    if (line.find("times in this new catalog") != std::string::npos) lines.push_back(line.substr(12));
  }
  return lines;
}

std::string Repeat(const std::string& aid, int times) {
  return "Article " + aid + " is given " + std::to_string(times) +
         " times in this new catalog: each made a product of its own, and updates, deletes, placements and "
         "references find only one of them.";
}

struct Case {
  const char* name;
  std::string extra;  // articles given after the one in the middle
  std::vector<std::string> expected;
  int products;
};

class RepeatedArticlesEndToEnd : public testsupport::BackendTest {};

TEST_P(RepeatedArticlesEndToEnd, NamesEveryArticleGivenAgainWithAndWithoutOptimisations) {
  const std::string last = Aid(kArticles - 1);
  const std::vector<Case> cases = {
      {"none", "", {}, kArticles},
      // The first and the last article again, the last one twice: named in
      // the order of their part numbers.
      {"first and last",
       Article(last) + Article(Aid(0)) + Article(last),
       {Repeat(Aid(0), 2), Repeat(last, 3)},
       kArticles + 3},
      // Texts the database takes as others: none given again.
      {"case only", Article("r-12") + Article("R-12 x"), {}, kArticles + 2},
      // A part number beyond ASCII ends the record's knowledge of the
      // products (only the database can compare it): the repeat that
      // follows is found by the database.
      {"after a part number beyond ASCII", Article("\xC3\x84-1") + Article(Aid(3)), {Repeat(Aid(3), 2)}, kArticles + 2},
  };
  for (const Case& c : cases) {
    const std::string document = Document(c.extra);
    for (const bool optimized : {true, false}) {
      TestServer server(GetParam());
      server.AddPartner("ACME");
      std::vector<std::string> env;
      if (!optimized) env.push_back("ZORVAN_NO_OPTIMIZE=1");
      const auto run = server.RunZorvan({"/f", server.WriteFile("in.xml", document), "/l", server.LogPath()}, env);
      ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.log;
      EXPECT_EQ(RepeatLines(run.log), c.expected) << c.name << (optimized ? "" : " (no optimisations)");
      auto catalog = server.OpenCatalog();
      EXPECT_EQ(db::AsInteger(db::ExecuteStatement(catalog.get(), "SELECT COUNT(*) FROM PRODUCT", {}).rows.at(0).at(0)),
                c.products)
          << c.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, RepeatedArticlesEndToEnd, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
