// The SQLite connection of a run with its optimisations on and off: a larger
// page cache, texts bound without a copy, statements found by a short hash and
// look-up answers keyed by the statement's number instead of its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/Connection.h"
#include "support/Backends.h"

namespace zorvan::db {
namespace {

using testsupport::ScratchDatabase;
using testsupport::TestBackend;

std::unique_ptr<Connection> Open(const ScratchDatabase& database, bool optimize) {
  OpenOptions options;
  options.optimize = optimize;
  return OpenConnection(database.connectionString(), options);
}

// SQLite's own default, in KiB (negative: a size, not a page count).
constexpr std::int64_t kDefaultCacheKiB = -2000;

TEST(SqliteRunConnection, OptimisedConnectionKeepsMorePagesInMemory) {
  ScratchDatabase database(TestBackend::Sqlite);
  const std::int64_t optimised = AsInteger(Open(database, true)->Query("PRAGMA cache_size").rows.at(0).at(0));
  const std::int64_t plain = AsInteger(Open(database, false)->Query("PRAGMA cache_size").rows.at(0).at(0));
  EXPECT_EQ(plain, kDefaultCacheKiB);
  // At least 8 MiB, at most 16 MiB: the hot index pages of a large load fit,
  // and a run of a million articles stays under its memory target of 64 MiB
  // beside the run's record of its placements.
  EXPECT_LE(optimised, -8 * 1024);
  EXPECT_GE(optimised, -16 * 1024);
}

// Texts are bound without a copy: the values a caller built for one call
// must be stored whole, and a shorter text after a longer one leaves nothing
// of the longer one behind.
TEST(SqliteRunConnection, BoundTextsAreStoredWholeAfterTheirValuesAreGone) {
  for (bool optimize : {true, false}) {
    SCOPED_TRACE(optimize);
    ScratchDatabase database(TestBackend::Sqlite);
    auto connection = Open(database, optimize);
    connection->Execute("CREATE TABLE T (N INTEGER PRIMARY KEY, V NVARCHAR(4000))");
    connection->Execute(connection->Dialect().BeginTransaction());
    const std::vector<std::string> texts = {std::string(3000, 'L'), "s", "", "Gr\xC3\xBC\xC3\x9F" "e", "a'b\"c?"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
      Params values{static_cast<std::int64_t>(i), std::string(texts[i])};
      connection->Execute("INSERT INTO T (N, V) VALUES (?, ?)", values);
      values.clear();  // the caller's values go before the next statement
      values.shrink_to_fit();
    }
    // A bound text read back by the statement itself.
    ResultSet echoed = connection->Query("SELECT ? || 'x'", {std::string("echo")});
    ASSERT_EQ(echoed.rows.size(), 1u);
    EXPECT_EQ(AsText(echoed.rows[0][0]), "echox");
    connection->Execute(connection->Dialect().CommitTransaction());

    ResultSet rows = connection->Query("SELECT N, V FROM T ORDER BY N");
    ASSERT_EQ(rows.rows.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(AsText(rows.rows[i][1]), texts[i]) << i;
  }
}

// Statement texts of the same length that share the words the statement
// cache hashes (start, middle, end) are still different statements, and their
// kept answers stay apart though their values are the same.
TEST(SqliteRunConnection, TextsThatShareTheirHashedWordsStayApart) {
  ScratchDatabase database(TestBackend::Sqlite);
  auto connection = Open(database, true);
  connection->Execute("CREATE TABLE UNIT (UNITCODE VARCHAR(3) NOT NULL PRIMARY KEY, UNITDESCRIPTION VARCHAR(80))");
  connection->Execute("INSERT INTO UNIT (UNITCODE, UNITDESCRIPTION) VALUES ('PK', 'pack')");
  connection->Execute(connection->Dialect().BeginTransaction());
  // Only byte 20 differs: it lies behind the first hashed word (bytes 8 to
  // 15) and well before the middle one.
  auto text = [](char tag) {
    return "SELECT 'pad-pad-pad-" + std::string(1, tag) +
           "-pad-pad' AS TAG, UNITDESCRIPTION FROM UNIT WHERE UNITCODE = ?";
  };
  const std::string texts[] = {text('a'), text('b'), text('c')};
  for (int round = 0; round < 2; ++round) {
    for (const std::string& sql : texts) {
      ResultSet rows = connection->Query(sql, {std::string("PK")});
      ASSERT_EQ(rows.rows.size(), 1u) << sql;
      EXPECT_EQ(AsText(rows.rows[0][0]), "pad-pad-pad-" + std::string(1, sql[20]) + "-pad-pad") << sql;
      EXPECT_EQ(AsText(rows.rows[0][1]), "pack");
    }
  }
  // The second round came from the look-up cache.
  EXPECT_EQ(connection->Stats().cachedLookups, 3u);
  connection->Execute(connection->Dialect().RollbackTransaction());
}

// The statement cache starts again after a thousand texts; a text prepared
// after that gets a number no earlier text had, so it never receives the kept
// answer of a text prepared before.
TEST(SqliteRunConnection, AnswersKeptBeforeTheStatementCacheStartsAgainAreNotReused) {
  ScratchDatabase database(TestBackend::Sqlite);
  auto connection = Open(database, true);
  connection->Execute("CREATE TABLE UNIT (UNITCODE VARCHAR(3) NOT NULL PRIMARY KEY, UNITDESCRIPTION VARCHAR(80))");
  connection->Execute("INSERT INTO UNIT (UNITCODE, UNITDESCRIPTION) VALUES ('PK', 'pack')");
  connection->Execute(connection->Dialect().BeginTransaction());
  const Params code{std::string("PK")};
  auto tagOf = [&](const std::string& tag) {
    ResultSet rows = connection->Query("SELECT '" + tag + "' FROM UNIT WHERE UNITCODE = ?", code);
    return rows.empty() ? std::string("<none>") : AsText(rows.rows[0][0]);
  };
  EXPECT_EQ(tagOf("first"), "first");
  for (int i = 0; i < 1100; ++i) ASSERT_EQ(tagOf("t" + std::to_string(i)), "t" + std::to_string(i));
  EXPECT_EQ(tagOf("after"), "after");
  EXPECT_EQ(tagOf("first"), "first");
  EXPECT_GT(connection->Stats().prepares, 1100u);
  connection->Execute(connection->Dialect().RollbackTransaction());
}

}  // namespace
}  // namespace zorvan::db
