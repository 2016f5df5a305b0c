// The nodes a run wrote into a new catalog answer the parent and category
// look-ups only where the database could not answer otherwise: a group id
// written once and asked for with exactly its text, or one never written.
// A real SQLite database holds the catalog's nodes for the starting query.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bmecat/RunNodes.h"
#include "bmecat/RunValues.h"
#include "db/Connection.h"
#include "support/ScratchFolder.h"

namespace zorvan::bmecat {
namespace {

constexpr std::int32_t kCatalog = 7;

class RunNodesTest : public ::testing::Test {
 protected:
  std::unique_ptr<db::Connection> Open(bool optimize) {
    db::OpenOptions options;
    options.createIfMissing = true;
    options.optimize = optimize;
    auto connection = db::OpenConnection("sqlite:" + folder_.File(optimize ? "fast.db" : "plain.db"), options);
    connection->Execute("CREATE TABLE IF NOT EXISTS CATALOGNODE (NODEID INTEGER PRIMARY KEY, CATALOGID INTEGER, "
                        "GROUPID VARCHAR(50))");
    return connection;
  }
  testsupport::ScratchFolder folder_;
};

TEST_F(RunNodesTest, AnswersOnlyWhereTheDatabaseCouldNotAnswerOtherwise) {
  auto connection = Open(true);
  RunNodes nodes;
  nodes.BeforeNodeWrite(kCatalog, kNewCatalog, connection.get());
  ASSERT_TRUE(nodes.Answering());
  nodes.NoteNode(kCatalog, kNewCatalog, "A", 10, 5);
  nodes.NoteNode(kCatalog, kNewCatalog, "DUP", 11, 0);
  nodes.NoteNode(kCatalog, kNewCatalog, "DUP", 12, 6);
  nodes.NoteNode(kCatalog, kNewCatalog, "b", 13, 0);
  nodes.NoteNode(kCatalog, kNewCatalog, "Tab", 14, 8);

  struct Case {
    const char* groupId;
    std::optional<std::int32_t> node;
    std::optional<std::int32_t> category;
  };
  const Case cases[] = {
      {"A", 10, 5},
      {"MISSING", -1, -1},             // never written: no row
      {"a", std::nullopt, std::nullopt},  // a case-blind collation takes it for "A"
      {"A ", std::nullopt, std::nullopt}, // trailing blanks may not count
      {"DUP", std::nullopt, std::nullopt},  // written twice: either row may come first
      {"b", 13, -1},                   // a node without a category: NULL
      {"B", std::nullopt, std::nullopt},
      {"Tab\t", std::nullopt, std::nullopt},
      {"\xC3\x84", std::nullopt, std::nullopt},  // outside ASCII: only the database can compare
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nodes.NodeOf(kCatalog, kNewCatalog, c.groupId), c.node) << c.groupId;
    EXPECT_EQ(nodes.CategoryOf(kCatalog, kNewCatalog, c.groupId), c.category) << c.groupId;
  }
  // Another catalog, another kind of document: the database is asked.
  EXPECT_EQ(nodes.NodeOf(kCatalog + 1, kNewCatalog, "A"), std::nullopt);
  EXPECT_EQ(nodes.NodeOf(kCatalog, kUpdateProducts, "A"), std::nullopt);

  // A group id outside ASCII may equal an ASCII one for the database: from
  // then on nothing is answered.
  nodes.NoteNode(kCatalog, kNewCatalog, "\xC3\x84-1", 15, 0);
  EXPECT_FALSE(nodes.Answering());
  EXPECT_EQ(nodes.NodeOf(kCatalog, kNewCatalog, "A"), std::nullopt);
  EXPECT_EQ(nodes.NodeOf(kCatalog, kNewCatalog, "MISSING"), std::nullopt);
}

TEST_F(RunNodesTest, NoAnswersWhereTheRunIsNotTheOnlyWriterOfTheCatalogsNodes) {
  // The catalog has a node already.
  {
    auto connection = Open(true);
    connection->Execute("INSERT INTO CATALOGNODE (CATALOGID, GROUPID) VALUES (?, 'OLD')", {std::int64_t{kCatalog}});
    RunNodes nodes;
    nodes.BeforeNodeWrite(kCatalog, kNewCatalog, connection.get());
    nodes.NoteNode(kCatalog, kNewCatalog, "A", 10, 5);
    EXPECT_FALSE(nodes.Answering());
    EXPECT_EQ(nodes.NodeOf(kCatalog, kNewCatalog, "OLD"), std::nullopt);
    EXPECT_EQ(nodes.NodeOf(kCatalog, kNewCatalog, "A"), std::nullopt);
  }
  // The optimisations are off, or the document is no new catalog.
  {
    auto connection = Open(false);
    RunNodes plain;
    plain.BeforeNodeWrite(kCatalog, kNewCatalog, connection.get());
    EXPECT_FALSE(plain.Answering());
  }
  {
    auto connection = Open(true);
    RunNodes update;
    update.BeforeNodeWrite(kCatalog, kUpdateProducts, connection.get());
    EXPECT_FALSE(update.Answering());
  }
  // A node of another catalog in the same run, or a failed write, ends it.
  {
    auto connection = Open(true);
    connection->Execute("DELETE FROM CATALOGNODE");
    RunNodes nodes;
    nodes.BeforeNodeWrite(kCatalog, kNewCatalog, connection.get());
    ASSERT_TRUE(nodes.Answering());
    nodes.BeforeNodeWrite(kCatalog + 1, kNewCatalog, connection.get());
    EXPECT_FALSE(nodes.Answering());
    RunNodes failed;
    failed.BeforeNodeWrite(kCatalog, kNewCatalog, connection.get());
    failed.NoteNode(kCatalog, kNewCatalog, "A", 10, 5);
    failed.Stop();
    EXPECT_EQ(failed.NodeOf(kCatalog, kNewCatalog, "A"), std::nullopt);
  }
}

}  // namespace
}  // namespace zorvan::bmecat
