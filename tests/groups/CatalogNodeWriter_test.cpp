// The group reader and the catalog node writer on a real database (SQLite and
// PostgreSQL), fed by the real dispatcher and parser or by events directly.
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "groups/CatalogGroupReader.h"
#include "groups/Section.h"
#include "groups/WriterHarness.h"
#include "support/ServerFixture.h"

namespace zorvan::groups {
namespace {

using testsupport::EventFeeder;
using testsupport::WriterHarness;

// Runs the group reader and the node writer against a real database and checks the nodes,
// categories, counters and log lines they leave. A test registers a catalog, feeds a group system
// as XML through Parse or event by event through EventFeeder, and then queries the tables. The
// harness owns the connection, run values and log that reader, batches and checks share. Groups
// are collected in batches of ten; the section end handles the remainder and the groups still
// waiting for a parent. The catalog must be registered first, or the nodes are refused.
class GroupWriterTest : public testsupport::BackendTest {
 protected:
  void SetUp() override {
    testsupport::BackendTest::SetUp();
    // A skip or failure in the base SetUp does not end this function by itself, so without the
    // return the harness would still be built for a backend that is not usable.
    if (IsSkipped() || HasFailure()) return;
    // The harness needs the test parameter and must come after the check above, which is why it is
    // an optional filled here.
    harness.emplace(GetParam());
    // The store makes the batches of groups through this factory, so it has to be set before
    // anything is read. Without it no node is written, as a test below shows.
    harness->store().SetFactory(bmecat::kGroupsKind, MakeFactory(harness->context()));
    reader = MakeReader(harness->context());
  }

  std::int64_t Nodes() { return harness->Count("SELECT COUNT(*) FROM CATALOGNODE"); }
  // The column is pasted into the statement, since a name cannot be bound, so an expression works
  // too. The group id is bound, which lets O'Brien through unharmed. The query is not limited to
  // one catalog and only the first row counts, so a test with two catalogs must use different
  // group ids.
  std::int64_t NodeColumn(const std::string& column, const std::string& groupId) {
    const auto rows = db::ExecuteStatement(&harness->connection(),
                                           "SELECT " + column + " FROM CATALOGNODE WHERE GROUPID = ?", {groupId});
    // A missing node must differ from a NULL column: a top node is expected to give -1 for its
    // parent, and that check would otherwise pass when the node was never written.
    if (rows.rows.empty()) return -2;  // no such node
    return db::AsInteger(rows.rows[0][0], -1);  // NULL gives -1
  }
  // The document has no header, so the catalog comes from RegisterCatalog alone. Only the groups
  // reader is set.
  bool Parse(const std::string& groupSystem) {
    bmecat::SectionReaders readers;
    readers.groups = reader.get();
    return harness->Parse("<BMECAT version=\"1.2\"><T_NEW_CATALOG>" + groupSystem + "</T_NEW_CATALOG></BMECAT>",
                          readers);
  }

  std::optional<WriterHarness> harness;
  // Declared after the harness, so it is destroyed first: it was made from the harness's context.
  std::unique_ptr<bmecat::SectionReader> reader;
};

// One laid-out group as the feeder hands it over: white space before the
// first child arrives as an empty text of the group itself.
void FeedGroup(EventFeeder& feed, int number, const char* type = "node", const std::string& parent = "0") {
  feed.Start("CATALOG_STRUCTURE", {{"type", type}});
  // This text brings no type attribute, and the type given at the start tag has to survive it.
  // Otherwise the leaves would become inner nodes and get no category.
  feed.Text("");
  feed.Element("GROUP_ID", std::to_string(number));
  feed.Element("GROUP_NAME", "Group " + std::to_string(number));
  feed.Element("PARENT_ID", parent);
  feed.End("CATALOG_STRUCTURE");
}

TEST_P(GroupWriterTest, GroupsAreWrittenAfterEveryTenthAndAtTheSectionEnd) {
  harness->RegisterCatalog("ACME", 1);
  EventFeeder feed(*reader);
  feed.Start("CATALOG_GROUP_SYSTEM");
  feed.Element("GROUP_SYSTEM_ID", "system");  // before the first group: dropped
  std::vector<std::int64_t> written;
  for (int i = 1; i <= 25; ++i) {
    FeedGroup(feed, i, i == 1 ? "root" : "leaf", i == 1 ? "0" : "1");
    // Counting after every group shows when a batch is written; index i - 1 holds the count after
    // group i.
    written.push_back(Nodes());
  }
  feed.End("CATALOG_GROUP_SYSTEM");
  // After the ninth group nothing is written, and the tenth writes all ten at once. The last five
  // of the 25 stay in memory until the section end.
  EXPECT_EQ(written[8], 0);
  EXPECT_EQ(written[9], 10);
  EXPECT_EQ(written[18], 10);
  EXPECT_EQ(written[19], 20);
  EXPECT_EQ(written[24], 20);
  EXPECT_EQ(Nodes(), 25);
  EXPECT_EQ(harness->values().counters.groupsWritten, 25);
  // Each leaf gets a category, the root does not: 25 - 1 = 24.
  EXPECT_EQ(harness->Count("SELECT COUNT(*) FROM PRODUCTCATEGORY"), 24);
  EXPECT_EQ(harness->LogLinesWith("[ERROR]"), 0) << harness->LogText();
}

TEST_P(GroupWriterTest, AFullLastBatchLeavesNothingForTheSectionEnd) {
  harness->RegisterCatalog("ACME", 1);
  EventFeeder feed(*reader);
  feed.Start("CATALOG_GROUP_SYSTEM");
  for (int i = 1; i <= 20; ++i) FeedGroup(feed, i);
  // Both batches of ten are written before the section ends, so the end meets an empty batch and
  // must not save the old records a second time.
  EXPECT_EQ(Nodes(), 20);
  feed.End("CATALOG_GROUP_SYSTEM");
  EXPECT_EQ(Nodes(), 20);
  EXPECT_EQ(harness->values().counters.groupsWritten, 20);
}

TEST_P(GroupWriterTest, AReusedRecordDoesNotKeepTheEarlierGroupsImage) {
  // The icon row has to exist before the catalog is registered, because its id is handed over as
  // the catalog's icon.
  db::ExecuteStatement(&harness->connection(), "INSERT INTO ICON (ICONFILENAME) VALUES (?)", {std::string("header.gif")});
  const std::int32_t headerIcon =
      db::LookupNumber("SELECT ICONID FROM ICON WHERE ICONFILENAME = ?", &harness->connection(), {std::string("header.gif")});
  harness->RegisterCatalog("ACME", 1, "CAT-1", "1", headerIcon);
  EventFeeder feed(*reader);
  feed.Start("CATALOG_GROUP_SYSTEM");
  feed.Start("CATALOG_STRUCTURE", {{"type", "node"}});
  feed.Element("GROUP_ID", "1");
  feed.Start("MIME_INFO");
  feed.Start("MIME");
  feed.Element("MIME_TYPE", "image/gif");
  feed.Element("MIME_SOURCE", "own.gif");
  feed.End("MIME");
  feed.End("MIME_INFO");
  feed.End("CATALOG_STRUCTURE");
  // Groups 1 to 10 fill the first batch, so group 11 lands in the record that held own.gif. If
  // that image were kept, the node would get the wrong icon.
  for (int i = 2; i <= 11; ++i) FeedGroup(feed, i);  // group 11 reuses the first record
  feed.End("CATALOG_GROUP_SYSTEM");

  const std::int32_t ownIcon =
      db::LookupNumber("SELECT ICONID FROM ICON WHERE ICONFILENAME = ?", &harness->connection(), {std::string("own.gif")});
  EXPECT_GT(ownIcon, 0);
  EXPECT_NE(ownIcon, headerIcon);
  EXPECT_EQ(NodeColumn("ICONID", "1"), ownIcon);
  // A group without an image of its own takes the icon of the catalog.
  EXPECT_EQ(NodeColumn("ICONID", "2"), headerIcon);
  EXPECT_EQ(NodeColumn("ICONID", "11"), headerIcon);
  // The writer adds a row for own.gif only; the nodes with the catalog's icon share the existing
  // row.
  EXPECT_EQ(harness->Count("SELECT COUNT(*) FROM ICON"), 2);
}

TEST_P(GroupWriterTest, WithoutAnyIconNodesGetNone) {
  harness->RegisterCatalog("ACME", 1);
  ASSERT_TRUE(Parse("<CATALOG_GROUP_SYSTEM><CATALOG_STRUCTURE type=\"root\"><GROUP_ID>1</GROUP_ID>"
                    "<PARENT_ID>0</PARENT_ID></CATALOG_STRUCTURE></CATALOG_GROUP_SYSTEM>"));
  // With neither a group image nor a catalog icon the column stays NULL, which the helper gives as
  // -1.
  EXPECT_EQ(NodeColumn("ICONID", "1"), -1);
}

// Eight groups are fewer than a batch, so all are written at the section end. Group 3 stands
// before its parent 4, and group 5 hangs on 3, so both must wait. The white space between the tags
// matters: one test reads the tree as it is, another with it removed.
constexpr const char* kTree = R"(<CATALOG_GROUP_SYSTEM>
  <GROUP_SYSTEM_ID>GS</GROUP_SYSTEM_ID>
  <CATALOG_STRUCTURE type="root">
    <GROUP_ID>1</GROUP_ID>
    <GROUP_NAME>Root</GROUP_NAME>
    <PARENT_ID>0</PARENT_ID>
  </CATALOG_STRUCTURE>
  <CATALOG_STRUCTURE type="node">
    <GROUP_ID>2</GROUP_ID>
    <GROUP_NAME>Top without parent</GROUP_NAME>
  </CATALOG_STRUCTURE>
  <CATALOG_STRUCTURE type="leaf">
    <GROUP_ID>17</GROUP_ID>
    <GROUP_NAME>Pumps</GROUP_NAME>
    <GROUP_DESCRIPTION>All pumps</GROUP_DESCRIPTION>
    <PARENT_ID>1</PARENT_ID>
    <GROUP_ORDER>12</GROUP_ORDER>
  </CATALOG_STRUCTURE>
  <CATALOG_STRUCTURE type="leaf">
    <GROUP_ID>3</GROUP_ID>
    <GROUP_NAME>Early child</GROUP_NAME>
    <PARENT_ID>4</PARENT_ID>
  </CATALOG_STRUCTURE>
  <CATALOG_STRUCTURE type="node">
    <GROUP_ID>4</GROUP_ID>
    <GROUP_NAME>Late parent</GROUP_NAME>
    <PARENT_ID>1</PARENT_ID>
  </CATALOG_STRUCTURE>
  <CATALOG_STRUCTURE type="leaf">
    <GROUP_ID>5</GROUP_ID>
    <GROUP_NAME>Grandchild of a late parent</GROUP_NAME>
    <PARENT_ID>3</PARENT_ID>
  </CATALOG_STRUCTURE>
  <CATALOG_STRUCTURE type="node">
    <GROUP_ID>O'Brien</GROUP_ID>
    <GROUP_NAME>Quoted</GROUP_NAME>
    <PARENT_ID>2</PARENT_ID>
  </CATALOG_STRUCTURE>
  <CATALOG_STRUCTURE type="leaf">
    <GROUP_ID>6</GROUP_ID>
    <GROUP_NAME>Under the quote</GROUP_NAME>
    <PARENT_ID>O'Brien</PARENT_ID>
    <USER_DEFINED_EXTENSIONS>extra</USER_DEFINED_EXTENSIONS>
  </CATALOG_STRUCTURE>
</CATALOG_GROUP_SYSTEM>)";

TEST_P(GroupWriterTest, ParentsCategoriesAndGroupsBeforeTheirParents) {
  harness->RegisterCatalog("ACME", 7, "CAT-9", "2.1");
  ASSERT_TRUE(Parse(kTree));

  EXPECT_EQ(Nodes(), 8);
  EXPECT_EQ(harness->values().counters.groupsWritten, 8);
  // Top nodes: PARENT_ID 0 and no PARENT_ID at all.
  EXPECT_EQ(NodeColumn("PARENTNODEID", "1"), -1);
  EXPECT_EQ(NodeColumn("PARENTNODEID", "2"), -1);
  // Parents are linked by the generated NODEID, not by the group id of the document, so a parent
  // has to be written before its children.
  EXPECT_EQ(NodeColumn("PARENTNODEID", "17"), NodeColumn("NODEID", "1"));
  EXPECT_EQ(NodeColumn("PARENTNODEID", "O'Brien"), NodeColumn("NODEID", "2"));
  EXPECT_EQ(NodeColumn("PARENTNODEID", "6"), NodeColumn("NODEID", "O'Brien"));
  // A group whose parent comes later waits for it, and so do its own children.
  EXPECT_GT(NodeColumn("NODEID", "4"), 0);
  // Two missing nodes would both give -2 and compare as equal, so the check that group 4 has a
  // real node id stands before this one.
  EXPECT_EQ(NodeColumn("PARENTNODEID", "3"), NodeColumn("NODEID", "4"));
  EXPECT_EQ(NodeColumn("PARENTNODEID", "5"), NodeColumn("NODEID", "3"));
  // Waiting for a parent must not cost a leaf its category.
  EXPECT_GT(NodeColumn("CATEGORYID", "3"), 0);
  EXPECT_GT(NodeColumn("CATEGORYID", "5"), 0);
  EXPECT_EQ(harness->LogLinesWith("The parent Catalog Node is not present in the catalog structure"), 0)
      << harness->LogText();

  // The leaf's category, tied to its node.
  const auto category = db::ExecuteStatement(
      &harness->connection(),
      "SELECT CATEGORYID, CATEGORYNAME, CATEGORYCLASSIFICATION, UNSPSCCODE, VERSION, BUSINESSPARTNERID, "
      "SUPPLIERCATALOGID FROM PRODUCTCATEGORY WHERE CATEGORYNAME = ?",
      {std::string("Pumps-17-ACME")});
  // The category's name is put together from group name, group id and supplier: Pumps, 17 and ACME
  // give Pumps-17-ACME.
  ASSERT_EQ(category.rows.size(), 1u);
  EXPECT_EQ(db::AsText(category.rows[0][2]), "");
  EXPECT_EQ(db::AsText(category.rows[0][3]), "");
  // Version, partner and catalog id come from the registered catalog, not from the group.
  EXPECT_EQ(db::AsText(category.rows[0][4]), "2.1");
  EXPECT_EQ(db::AsInteger(category.rows[0][5]), 7);
  EXPECT_EQ(db::AsText(category.rows[0][6]), "CAT-9");
  EXPECT_EQ(NodeColumn("CATEGORYID", "17"), db::AsInteger(category.rows[0][0]));
  EXPECT_EQ(NodeColumn("CATEGORYID", "1"), -1);  // not a leaf
  EXPECT_EQ(harness->Count("SELECT COUNT(*) FROM PRODUCTCATEGORY"), 4);  // 17, 3, 5 and 6

  // Leaves are stored as 1, root and inner nodes as 0.
  EXPECT_EQ(NodeColumn("NODETYPE", "17"), 1);
  EXPECT_EQ(NodeColumn("NODETYPE", "1"), 0);
  EXPECT_EQ(NodeColumn("SEQUENCE", "17"), 12);
  // A group without GROUP_ORDER gets sequence 0.
  EXPECT_EQ(NodeColumn("SEQUENCE", "1"), 0);
  const auto texts = db::ExecuteStatement(
      &harness->connection(), "SELECT NODENAME, NODEDESCRIPTION, USERDEFINEDEXTENSION FROM CATALOGNODE WHERE GROUPID = ?",
      {std::string("6")});
  ASSERT_EQ(texts.rows.size(), 1u);
  EXPECT_EQ(db::AsText(texts.rows[0][0]), "Under the quote");
  EXPECT_EQ(db::AsText(texts.rows[0][1]), "");
  EXPECT_EQ(db::AsText(texts.rows[0][2]), "extra");
  // The condition is passed as the column, so 1 means true on both backends. It proves that a
  // group without extensions stores NULL and not an empty text.
  EXPECT_EQ(NodeColumn("USERDEFINEDEXTENSION IS NULL", "1"), 1);
}

TEST_P(GroupWriterTest, AParentOfAnotherCatalogIsNotTaken) {
  harness->RegisterCatalog("ACME", 1, "OTHER", "1");
  ASSERT_TRUE(Parse("<CATALOG_GROUP_SYSTEM><CATALOG_STRUCTURE type=\"root\"><GROUP_ID>1</GROUP_ID>"
                    "<PARENT_ID>0</PARENT_ID></CATALOG_STRUCTURE></CATALOG_GROUP_SYSTEM>"));
  harness->RegisterCatalog("ACME", 1, "MINE", "1");
  // The same reader now reads a second catalog. Group 1 exists only in the first one, so neither
  // the database nor anything remembered from the earlier section may supply it as the parent.
  ASSERT_TRUE(Parse("<CATALOG_GROUP_SYSTEM><CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>2</GROUP_ID>"
                    "<PARENT_ID>1</PARENT_ID></CATALOG_STRUCTURE></CATALOG_GROUP_SYSTEM>"));
  // -2 means that the group was not written at all, not even as a top node.
  EXPECT_EQ(NodeColumn("NODEID", "2"), -2);
  EXPECT_EQ(harness->LogLinesWith("The parent Catalog Node is not present"), 1) << harness->LogText();
}

TEST_P(GroupWriterTest, WithoutWhiteSpaceBetweenTagsLeavesStayLeaves) {
  const std::string minified = testsupport::MinifyXml(kTree);
  // Makes sure the white space is really gone; otherwise this test would only repeat the one on
  // the laid-out tree.
  ASSERT_EQ(minified.find(">\n"), std::string::npos);
  harness->RegisterCatalog("ACME", 7);
  ASSERT_TRUE(Parse(minified));
  EXPECT_EQ(Nodes(), 8);
  // No text of the group itself comes between its start tag and its first child here, so the type
  // has to be taken from the start tag.
  EXPECT_EQ(NodeColumn("NODETYPE", "17"), 1);
  EXPECT_EQ(NodeColumn("NODETYPE", "6"), 1);
  EXPECT_EQ(harness->Count("SELECT COUNT(*) FROM PRODUCTCATEGORY"), 4);
  EXPECT_GT(NodeColumn("CATEGORYID", "17"), 0);
}

TEST_P(GroupWriterTest, AFailedCategoryStillWritesTheNode) {
  harness->RegisterCatalog("ACME", 1);
  harness->DropTable("PRODUCTCATEGORY");  // every category insert fails
  ASSERT_TRUE(Parse("<CATALOG_GROUP_SYSTEM><CATALOG_STRUCTURE type=\"leaf\"><GROUP_ID>17</GROUP_ID>"
                    "<GROUP_NAME>Pumps</GROUP_NAME></CATALOG_STRUCTURE></CATALOG_GROUP_SYSTEM>"));
  EXPECT_EQ(harness->LogLinesWith("Unable to insert record PRODUCTCATEGORY where nodename is Pumps."), 1)
      << harness->LogText();
  // The node is kept with a NULL category and still counts as a leaf.
  EXPECT_EQ(NodeColumn("CATEGORYID", "17"), -1);
  EXPECT_EQ(NodeColumn("NODETYPE", "17"), 1);
  // A category that cannot be written is logged but does not fail the run.
  EXPECT_TRUE(harness->values().runSucceeded);
}

TEST_P(GroupWriterTest, AFailedNodeIsLoggedAndTheRunGoesOn) {
  harness->RegisterCatalog("ACME", 1);
  harness->DropTable("CATALOGNODE");
  ASSERT_TRUE(Parse("<CATALOG_GROUP_SYSTEM><CATALOG_STRUCTURE type=\"root\"><GROUP_ID>1</GROUP_ID></CATALOG_STRUCTURE>"
                    "<CATALOG_STRUCTURE type=\"node\"><GROUP_ID>2</GROUP_ID><PARENT_ID>1</PARENT_ID>"
                    "</CATALOG_STRUCTURE></CATALOG_GROUP_SYSTEM>"));
  // One line for each group: group 2 ends with the same message although its parent could not be
  // written either.
  EXPECT_EQ(harness->LogLinesWith("Insertion of CatalogNode failed."), 2) << harness->LogText();
  EXPECT_EQ(harness->LogLinesWith("CATALOGNODE"), 2) << harness->LogText();  // the statements are named
  // Only nodes that reached the table are counted, not attempts.
  EXPECT_EQ(harness->values().counters.groupsWritten, 0);
  EXPECT_TRUE(harness->values().runSucceeded);
}

TEST_P(GroupWriterTest, WithoutACatalogHeaderGroupsAreRefusedNotWritten) {
  // No catalog is registered here, so there is nothing the node could belong to. The document is
  // still read to its end.
  ASSERT_TRUE(Parse("<CATALOG_GROUP_SYSTEM><CATALOG_STRUCTURE type=\"root\"><GROUP_ID>1</GROUP_ID>"
                    "</CATALOG_STRUCTURE></CATALOG_GROUP_SYSTEM>"));
  EXPECT_EQ(Nodes(), 0);
  EXPECT_EQ(harness->LogLinesWith("Insertion of CatalogNode failed."), 1) << harness->LogText();
}

TEST_P(GroupWriterTest, WithoutABatchTheSectionEndSavesNothingElse) {
  harness->RegisterCatalog("ACME", 1);
  // An empty factory replaces the one from SetUp, so the reader has to cope without a batch when
  // the group starts and again when the section ends.
  harness->store().SetFactory(bmecat::kGroupsKind, {});  // the batch cannot be made
  EventFeeder feed(*reader);
  EXPECT_NO_THROW({
    feed.Start("CATALOG_GROUP_SYSTEM");
    FeedGroup(feed, 1);
    feed.End("CATALOG_GROUP_SYSTEM");
  });
  EXPECT_EQ(harness->Count("SELECT COUNT(*) FROM CATALOG"), 1);  // the header was not saved again
  EXPECT_EQ(Nodes(), 0);
}

TEST_P(GroupWriterTest, AGroupInsideAFullBatchDoesNotOverrunIt) {
  harness->RegisterCatalog("ACME", 1);
  EventFeeder feed(*reader);
  feed.Start("CATALOG_GROUP_SYSTEM");
  for (int i = 1; i <= 9; ++i) FeedGroup(feed, i);
  // Nine groups are in the batch and this is the tenth. It is still open when group 11 starts, so
  // the full batch has not been written by a normal group end yet.
  feed.Start("CATALOG_STRUCTURE", {{"type", "node"}});
  feed.Element("GROUP_ID", "10");
  FeedGroup(feed, 11);  // not valid BMEcat: a group inside a group
  feed.End("CATALOG_STRUCTURE");
  feed.End("CATALOG_GROUP_SYSTEM");
  // Both the outer and the inner group are written: 9 + 2 = 11.
  EXPECT_EQ(Nodes(), 11);
}

// Groups listed before their parents: each waits until its parent has been
// written, in a later batch or at the section end.
TEST_P(GroupWriterTest, AChainListedFromTheLeafUpIsWrittenWhole) {
  harness->RegisterCatalog("ACME", 1);
  EventFeeder feed(*reader);
  feed.Start("CATALOG_GROUP_SYSTEM");
  // 25 groups over three batches: group i hangs on group i+1, 25 is the top.
  for (int i = 1; i < 25; ++i) FeedGroup(feed, i, i == 1 ? "leaf" : "node", std::to_string(i + 1));
  // The top comes last, so no group of the first two batches can be written when its batch fills
  // up: group 10 needs 11, group 20 needs 21, and so on up to 25. The whole chain is therefore
  // resolved at the section end, from 25 down to 1.
  FeedGroup(feed, 25, "root", "0");
  feed.End("CATALOG_GROUP_SYSTEM");
  // This count also supports the comparisons below, which would hold for two missing nodes as
  // well.
  EXPECT_EQ(Nodes(), 25);
  EXPECT_EQ(harness->values().counters.groupsWritten, 25);
  for (int i = 1; i < 25; ++i)
    EXPECT_EQ(NodeColumn("PARENTNODEID", std::to_string(i)), NodeColumn("NODEID", std::to_string(i + 1))) << i;
  EXPECT_EQ(NodeColumn("PARENTNODEID", "25"), -1);
  EXPECT_GT(NodeColumn("CATEGORYID", "1"), 0);
  // Only group 1 is a leaf, however long it had to wait.
  EXPECT_EQ(harness->Count("SELECT COUNT(*) FROM PRODUCTCATEGORY"), 1);
  EXPECT_EQ(harness->LogLinesWith("The parent Catalog Node is not present"), 0) << harness->LogText();
}

// What still waits when the group system ends has no parent: each such group
// is reported, in document order, and nothing of it is written.
TEST_P(GroupWriterTest, GroupsWhoseParentNeverComesAreReportedAtTheSectionEnd) {
  harness->RegisterCatalog("ACME", 1);
  // Three ways to wait: D hangs on C, whose parent is never listed; A and B name each other; E
  // only comes before its parent R. The first two can never be resolved, and the circle must not
  // keep the section end from finishing.
  ASSERT_TRUE(Parse(R"(<CATALOG_GROUP_SYSTEM>
  <CATALOG_STRUCTURE type="leaf"><GROUP_ID>D</GROUP_ID><PARENT_ID>C</PARENT_ID></CATALOG_STRUCTURE>
  <CATALOG_STRUCTURE type="node"><GROUP_ID>C</GROUP_ID><PARENT_ID>missing</PARENT_ID></CATALOG_STRUCTURE>
  <CATALOG_STRUCTURE type="node"><GROUP_ID>A</GROUP_ID><PARENT_ID>B</PARENT_ID></CATALOG_STRUCTURE>
  <CATALOG_STRUCTURE type="node"><GROUP_ID>B</GROUP_ID><PARENT_ID>A</PARENT_ID></CATALOG_STRUCTURE>
  <CATALOG_STRUCTURE type="leaf"><GROUP_ID>E</GROUP_ID><PARENT_ID>R</PARENT_ID></CATALOG_STRUCTURE>
  <CATALOG_STRUCTURE type="root"><GROUP_ID>R</GROUP_ID><PARENT_ID>0</PARENT_ID></CATALOG_STRUCTURE>
</CATALOG_GROUP_SYSTEM>)"));
  // Only R and E are written.
  EXPECT_EQ(Nodes(), 2);
  EXPECT_EQ(NodeColumn("PARENTNODEID", "E"), NodeColumn("NODEID", "R"));
  EXPECT_EQ(harness->Count("SELECT COUNT(*) FROM PRODUCTCATEGORY"), 1);  // E only
  // D is reported too: its parent C is in the document but never becomes a node.
  EXPECT_EQ(harness->LogLinesWith("The parent Catalog Node is not present in the catalog structure"), 4);
  const std::string log = harness->LogText();
  const std::size_t d = log.find("Catalog group: D, parent group: C.");
  const std::size_t c = log.find("Catalog group: C, parent group: missing.");
  const std::size_t a = log.find("Catalog group: A, parent group: B.");
  const std::size_t b = log.find("Catalog group: B, parent group: A.");
  // Checking the last position is enough. A text that is not found gives npos, the largest value,
  // so if any of the others were missing, one of the comparisons below would fail.
  ASSERT_NE(b, std::string::npos) << log;
  EXPECT_LT(d, c);
  EXPECT_LT(c, a);
  EXPECT_LT(a, b);
}

// A group id read a second time would make a node that nothing finds: the
// second group is refused with a warning, the first stays as it was.
TEST_P(GroupWriterTest, ASecondGroupOfAnIdIsRefused) {
  harness->RegisterCatalog("ACME", 1);
  // All six groups fit into one batch, so a repeated id has to be noticed among groups that are
  // not in the database yet. The second 9 also arrives while 8 is waiting for a parent of that id.
  ASSERT_TRUE(Parse(R"(<CATALOG_GROUP_SYSTEM>
  <CATALOG_STRUCTURE type="root"><GROUP_ID>1</GROUP_ID><GROUP_NAME>Root</GROUP_NAME></CATALOG_STRUCTURE>
  <CATALOG_STRUCTURE type="leaf"><GROUP_ID>7</GROUP_ID><GROUP_NAME>First</GROUP_NAME><PARENT_ID>1</PARENT_ID></CATALOG_STRUCTURE>
  <CATALOG_STRUCTURE type="node"><GROUP_ID>7</GROUP_ID><GROUP_NAME>Second</GROUP_NAME><PARENT_ID>0</PARENT_ID></CATALOG_STRUCTURE>
  <CATALOG_STRUCTURE type="leaf"><GROUP_ID>8</GROUP_ID><GROUP_NAME>Late</GROUP_NAME><PARENT_ID>9</PARENT_ID></CATALOG_STRUCTURE>
  <CATALOG_STRUCTURE type="node"><GROUP_ID>9</GROUP_ID><GROUP_NAME>Parent</GROUP_NAME><PARENT_ID>1</PARENT_ID></CATALOG_STRUCTURE>
  <CATALOG_STRUCTURE type="node"><GROUP_ID>9</GROUP_ID><GROUP_NAME>Parent again</GROUP_NAME><PARENT_ID>0</PARENT_ID></CATALOG_STRUCTURE>
</CATALOG_GROUP_SYSTEM>)"));
  // Six groups are listed and two refused, which leaves 1, 7, 8 and 9.
  EXPECT_EQ(Nodes(), 4);
  EXPECT_EQ(harness->Count("SELECT COUNT(*) FROM CATALOGNODE WHERE NODENAME IN ('Second', 'Parent again')"), 0);
  // The second group 7 is an inner node at the top, so parent 1 and the leaf type show that it
  // changed nothing in the first.
  EXPECT_EQ(NodeColumn("PARENTNODEID", "7"), NodeColumn("NODEID", "1"));
  EXPECT_EQ(NodeColumn("NODETYPE", "7"), 1);
  // The waiting group is tied to the first 9, the only one that has a node.
  EXPECT_EQ(NodeColumn("PARENTNODEID", "8"), NodeColumn("NODEID", "9"));
  EXPECT_EQ(harness->LogLinesWith(
                "[WARNING] : The catalog group 7 (Second) is listed a second time in the catalog group system; "
                "this second group is not loaded."),
            1)
      << harness->LogText();
  EXPECT_EQ(harness->LogLinesWith("The catalog group 9 (Parent again) is listed a second time"), 1);
  EXPECT_EQ(harness->values().counters.groupsWritten, 4);
}

// Runs every test of the fixture once for each backend, with the backend in the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, GroupWriterTest, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::groups
