// The real `zorvan` on group systems whose groups come in another order than
// parents first, and with a group id given twice, on both backends: every
// node and every placement is there, as with the parents listed first.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/SqlLayer.h"
#include "support/ServerFixture.h"

namespace zorvan::groups {
namespace {

using testsupport::TestServer;

struct Group {
  const char* id;
  const char* parent;
  const char* type;
};

// A tree of three levels over more than one batch of ten, parents first.
const std::vector<Group> kTree = {
    {"1", "0", "root"},          {"10", "1", "node"},  {"11", "1", "node"},  {"100", "10", "node"},
    {"101", "10", "leaf"},       {"110", "11", "leaf"}, {"111", "11", "leaf"}, {"1000", "100", "leaf"},
    {"1001", "100", "leaf"},     {"1002", "100", "leaf"}, {"112", "11", "leaf"}, {"113", "11", "leaf"},
    {"O'Neil", "1", "node"},     {"O'Neil-1", "O'Neil", "leaf"},
};

// The leaves and the articles placed in them.
const std::vector<std::pair<const char*, const char*>> kPlacements = {
    {"A-1", "101"}, {"A-2", "1000"}, {"A-3", "1002"}, {"A-4", "113"}, {"A-5", "O'Neil-1"}, {"A-1", "1001"},
};

std::string Article(const std::string& aid) {
  return "<ARTICLE mode=\"new\"><SUPPLIER_AID>" + aid + "</SUPPLIER_AID><ARTICLE_DETAILS><DESCRIPTION_SHORT>Article " +
         aid +
         "</DESCRIPTION_SHORT></ARTICLE_DETAILS><ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT>"
         "</ARTICLE_ORDER_DETAILS></ARTICLE>\n";
}

std::string Document(const std::vector<Group>& groups, const std::string& extraGroups = "") {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog\">\n"
      "<HEADER><CATALOG><LANGUAGE>eng</LANGUAGE><CATALOG_ID>ORDER-1</CATALOG_ID><CATALOG_VERSION>1</CATALOG_VERSION>"
      "<CATALOG_NAME>Group order</CATALOG_NAME><CURRENCY>EUR</CURRENCY></CATALOG>"
      "<SUPPLIER><SUPPLIER_NAME>ACME</SUPPLIER_NAME></SUPPLIER></HEADER>\n"
      "<T_NEW_CATALOG>\n<CATALOG_GROUP_SYSTEM>\n";
  for (const Group& group : groups)
    xml += std::string("  <CATALOG_STRUCTURE type=\"") + group.type + "\">\n    <GROUP_ID>" + group.id +
           "</GROUP_ID>\n    <GROUP_NAME>Group " + group.id + "</GROUP_NAME>\n    <PARENT_ID>" + group.parent +
           "</PARENT_ID>\n  </CATALOG_STRUCTURE>\n";
  xml += extraGroups + "</CATALOG_GROUP_SYSTEM>\n";
  for (const char* aid : {"A-1", "A-2", "A-3", "A-4", "A-5"}) xml += Article(aid);
  for (const auto& [aid, group] : kPlacements)
    xml += std::string("<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>") + aid + "</ART_ID><CATALOG_GROUP_ID>" + group +
           "</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>\n";
  return xml + "</T_NEW_CATALOG>\n</BMECAT>\n";
}

int Occurrences(const std::string& text, const std::string& needle) {
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

class GroupOrderEndToEnd : public testsupport::BackendTest {
 protected:
  testsupport::RunResult Load(TestServer& server, const std::string& document) {
    server.AddPartner("ACME");
    return server.RunZorvan({"/f", server.WriteFile("in.xml", document), "/l", server.LogPath(), "/lo", "2"});
  }
  static std::int64_t Count(TestServer& server, const std::string& sql, const db::Params& params = {}) {
    auto connection = server.OpenCatalog();
    return db::AsInteger(db::ExecuteStatement(connection.get(), sql, params).rows.at(0).at(0));
  }
};

// Children before their parents (the tree read from the leaves up, and one
// shuffled order) give the dump of the parents-first document.
TEST_P(GroupOrderEndToEnd, ChildrenBeforeTheirParentsGiveTheSameCatalog) {
  TestServer parentsFirst(GetParam());
  const auto first = Load(parentsFirst, Document(kTree));
  ASSERT_EQ(first.exitCode, 0) << first.log;
  const std::string expected = parentsFirst.Dump(true);
  EXPECT_EQ(Count(parentsFirst, "SELECT COUNT(*) FROM CATALOGNODE"), static_cast<std::int64_t>(kTree.size()));
  EXPECT_EQ(Count(parentsFirst, "SELECT COUNT(*) FROM PRODUCTSBYCATEGORY"), static_cast<std::int64_t>(kPlacements.size()));

  const std::vector<Group> leavesUp(kTree.rbegin(), kTree.rend());
  std::vector<Group> shuffled;
  for (std::size_t i = 0; i < kTree.size(); ++i) shuffled.push_back(kTree[(i * 5 + 3) % kTree.size()]);
  for (const auto& order : {leavesUp, shuffled}) {
    TestServer server(GetParam());
    const auto run = Load(server, Document(order));
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(server.Dump(true), expected);
    EXPECT_EQ(Occurrences(run.log, "The parent Catalog Node is not present"), 0) << run.log;
    EXPECT_EQ(Occurrences(run.log, "Inserting ProductsByCategory failed"), 0) << run.log;
    EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM CATALOGNODE WHERE PARENTNODEID IS NULL"), 1);
  }
}

// A group whose parent is nowhere in the document still gets message 102,
// and its children with it; a second group of an id already read is refused
// by name, and the articles placed by that id go to the first group.
TEST_P(GroupOrderEndToEnd, AMissingParentAndARepeatedIdAreLoggedByGroup) {
  const std::string extra =
      "  <CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>X-2</GROUP_ID><PARENT_ID>X-1</PARENT_ID></CATALOG_STRUCTURE>\n"
      "  <CATALOG_STRUCTURE type=\"node\"><GROUP_ID>X-1</GROUP_ID><PARENT_ID>NOWHERE</PARENT_ID></CATALOG_STRUCTURE>\n"
      "  <CATALOG_STRUCTURE type=\"node\"><GROUP_ID>1000</GROUP_ID><GROUP_NAME>Copy</GROUP_NAME>"
      "<PARENT_ID>1</PARENT_ID></CATALOG_STRUCTURE>\n";
  TestServer server(GetParam());
  const auto run = Load(server, Document(std::vector<Group>(kTree.rbegin(), kTree.rend()), extra));
  ASSERT_EQ(run.exitCode, 0) << run.log;
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM CATALOGNODE"), static_cast<std::int64_t>(kTree.size()));
  EXPECT_EQ(Occurrences(run.log, "[ERROR] : The parent Catalog Node is not present in the catalog structure"), 2)
      << run.log;
  EXPECT_EQ(Occurrences(run.log, "Catalog group: X-2, parent group: X-1."), 1);
  EXPECT_EQ(Occurrences(run.log, "Catalog group: X-1, parent group: NOWHERE."), 1);
  EXPECT_EQ(Occurrences(run.log, "[WARNING] : The catalog group 1000 (Copy) is listed a second time in the catalog "
                                 "group system; this second group is not loaded."),
            1)
      << run.log;
  // A-2 is placed in the leaf 1000 that came first.
  EXPECT_EQ(Count(server,
                  "SELECT COUNT(*) FROM PRODUCTSBYCATEGORY P, PRODUCT R, CATALOGNODE N WHERE P.PRODUCTID = R.PRODUCTID "
                  "AND N.CATEGORYID = P.CATEGORYID AND R.PARTNUMBER = ? AND N.GROUPID = ? AND N.NODETYPE = 1",
                  {std::string("A-2"), std::string("1000")}),
            1);
  EXPECT_EQ(Count(server, "SELECT COUNT(*) FROM PRODUCTSBYCATEGORY"), static_cast<std::int64_t>(kPlacements.size()));
}

// The same documents in German: the new warning has its own text.
TEST_P(GroupOrderEndToEnd, TheRepeatedIdWarningIsGermanInAGermanRun) {
  TestServer server(GetParam());
  server.AddPartner("ACME");
  const std::string extra =
      "  <CATALOG_STRUCTURE type=\"node\"><GROUP_ID>10</GROUP_ID><GROUP_NAME>Noch einmal</GROUP_NAME>"
      "</CATALOG_STRUCTURE>\n";
  const auto run = server.RunZorvan({"/f", server.WriteFile("in.xml", Document(kTree, extra)), "/l", server.LogPath()},
                                    {"LANG=de_DE.UTF-8"});
  ASSERT_EQ(run.exitCode, 0) << run.log;
  EXPECT_EQ(Occurrences(run.log, "Die Katalogwarengruppe 10 (Noch einmal) ist ein zweites Mal im Warengruppensystem "
                                 "aufgeführt; diese zweite Warengruppe wird nicht geladen."),
            1)
      << run.log;
}

INSTANTIATE_TEST_SUITE_P(Backends, GroupOrderEndToEnd, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::groups
