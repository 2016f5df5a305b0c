// The two backends behind the one connection interface.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "db/SqlLayer.h"
#include "DbTestSupport.h"

namespace zorvan::db {
namespace {

using dbtest::IdentityColumn;
using dbtest::ScratchFolder;
using testsupport::AllBackends;
using testsupport::BackendParamName;
using testsupport::BackendTest;
using testsupport::ScratchDatabase;
using testsupport::TestBackend;

// Puts the same statements through the SQLite and the PostgreSQL connection and expects the same
// rows, counts and DbError from both. Tests with a backend parameter work on a scratch database of
// their own and use ? as the placeholder on either side. The rest cover what belongs to one kind
// of connection: creating files, refusing a second statement and surviving a killed process for
// SQLite, and keeping passwords out of error texts for ODBC and PostgreSQL.
class ConnectionTest : public BackendTest {};

TEST_P(ConnectionTest, DialectFollowsTheDatabase) {
  ScratchDatabase database(GetParam());
  auto connection = database.Connect();
  EXPECT_TRUE(connection->IsOpen());
  EXPECT_EQ(connection->Dialect().Kind(),
            GetParam() == TestBackend::Sqlite ? DialectKind::Sqlite : DialectKind::PostgreSql);
  connection->Close();
  EXPECT_FALSE(connection->IsOpen());
  // A closed connection must refuse further use with the same exception as a failed statement, so
  // that callers need one handler for both.
  EXPECT_THROW(connection->Query("SELECT 1"), DbError);
}

TEST_P(ConnectionTest, ValuesOfEveryKindRoundTrip) {
  ScratchDatabase database(GetParam());
  auto connection = database.Connect();
  connection->Execute("CREATE TABLE ITEMS (" + IdentityColumn(GetParam(), "ID") +
                      ", N BIGINT, R DOUBLE PRECISION, T TEXT)");
  std::string longText;
  for (int i = 0; i < 3000; ++i) longText += "äx€";  // 9000 UTF-16 units, read in pieces
  // The values sit at the edges. 9007199254740993 is 2^53 + 1, which a double cannot hold, so an
  // integer that passed through one would come back as 9007199254740992. The clef lies outside the
  // basic plane and takes two UTF-16 units. The first and last rows keep zero and empty text apart
  // from null.
  struct Case {
    Value n, r, t;
  } cases[] = {
      {Value(std::int64_t{0}), Value(0.0), Value(std::string())},
      {Value(std::int64_t{-1}), Value(-2.5), Value("Grüße 𝄞")},
      {Value(std::int64_t{9007199254740993}), Value(1e-300), Value(longText)},
      {Value(), Value(), Value()},
  };
  for (const Case& c : cases) {
    // The insert itself returns the new identity, and the row is read back by that value, so a
    // wrong identity would show as a missing or different row.
    ResultSet inserted = connection->Query(
        connection->Dialect().InsertReturningIdentity("ITEMS", {"N", "R", "T"}, "ID"), {c.n, c.r, c.t});
    ASSERT_EQ(inserted.rows.size(), 1u);
    ResultSet row = connection->Query("SELECT N, R, T FROM ITEMS WHERE ID = ?", {inserted.rows[0][0]});
    ASSERT_EQ(row.rows.size(), 1u);
    EXPECT_EQ(row.rows[0][0], c.n);
    EXPECT_EQ(row.rows[0][1], c.r);
    EXPECT_EQ(row.rows[0][2], c.t);
  }
}

TEST_P(ConnectionTest, ExecuteCountsChangedRowsAndQueryStopsAtMaxRows) {
  ScratchDatabase database(GetParam());
  auto connection = database.Connect();
  connection->Execute("CREATE TABLE ITEMS (N INTEGER)");
  for (int i = 0; i < 5; ++i) connection->Execute("INSERT INTO ITEMS (N) VALUES (?)", {Value(std::int64_t{i})});
  // Of the values 0 to 4 only 3 and 4 match, so the count is 2; they become 13 and 14.
  EXPECT_EQ(connection->Execute("UPDATE ITEMS SET N = N + 10 WHERE N >= ?", {Value(std::int64_t{3})}), 2);
  EXPECT_EQ(connection->Execute("UPDATE ITEMS SET N = 0 WHERE N < 0"), 0);
  // The third argument caps the rows at 2 although five match; the call below leaves it out and
  // gets all five.
  EXPECT_EQ(connection->Query("SELECT N FROM ITEMS ORDER BY N", {}, 2).rows.size(), 2u);
  EXPECT_EQ(connection->Query("SELECT N FROM ITEMS ORDER BY N").rows.size(), 5u);
  ResultSet empty = connection->Query("SELECT N FROM ITEMS WHERE N > 100");
  EXPECT_TRUE(empty.empty());
  // The column names are there even when no row matches, so a caller can look up a column before
  // it knows whether there is data.
  ASSERT_EQ(empty.columns.size(), 1u);
}

TEST_P(ConnectionTest, BatchRunsTheStatementForEveryRow) {
  ScratchDatabase database(GetParam());
  auto connection = database.Connect();
  connection->Execute("CREATE TABLE ITEMS (N INTEGER NOT NULL PRIMARY KEY, T TEXT)");
  std::vector<Params> rows;
  for (std::int64_t i = 0; i < 50; ++i) rows.push_back({Value(i), Value("row " + std::to_string(i))});
  EXPECT_EQ(connection->ExecuteBatch("INSERT INTO ITEMS (N, T) VALUES (?, ?)", rows), 50);
  EXPECT_EQ(LookupText("SELECT T FROM ITEMS WHERE N = 49", connection.get()), "row 49");
  // Key 100 is free but key 1 was taken by the first batch, so the failure comes at the second
  // row. The test does not settle whether row 100 stays, only that the old text of row 1 does.
  std::vector<Params> clash = {{Value(std::int64_t{100}), Value("new")}, {Value(std::int64_t{1}), Value("twice")}};
  EXPECT_THROW(connection->ExecuteBatch("INSERT INTO ITEMS (N, T) VALUES (?, ?)", clash), DbError);
  EXPECT_EQ(LookupText("SELECT T FROM ITEMS WHERE N = 1", connection.get()), "row 1");
}

TEST_P(ConnectionTest, ForeignKeysAreEnforced) {
  ScratchDatabase database(GetParam());
  auto connection = database.Connect();
  // SQLite leaves foreign keys unchecked unless a connection turns them on, so this holds there
  // only because opening the connection sees to it.
  connection->Execute("CREATE TABLE PRODUCT (PRODUCTID INTEGER PRIMARY KEY)");
  connection->Execute(
      "CREATE TABLE CATALOGPRODUCTPRICE (PRODUCTID INTEGER NOT NULL REFERENCES PRODUCT (PRODUCTID))");
  connection->Execute("INSERT INTO PRODUCT (PRODUCTID) VALUES (1)");
  connection->Execute("INSERT INTO CATALOGPRODUCTPRICE (PRODUCTID) VALUES (1)");
  try {
    connection->Execute("INSERT INTO CATALOGPRODUCTPRICE (PRODUCTID) VALUES (2)");
    FAIL() << "a price of a missing product was accepted";
  } catch (const DbError& error) {
    // Class 23 is SQLSTATE's group for integrity violations. Only these two characters are
    // compared, since the rest of the code may differ between the backends.
    EXPECT_EQ(error.sqlState().substr(0, 2), "23") << error.what();
  }
  EXPECT_THROW(connection->Execute("DELETE FROM PRODUCT WHERE PRODUCTID = 1"), DbError);
}

INSTANTIATE_TEST_SUITE_P(Backends, ConnectionTest, AllBackends(), BackendParamName);

TEST(SqliteConnection, MissingFileIsAnErrorUnlessCreationIsAsked) {
  ScratchFolder folder;
  const std::string path = folder.path() + "/new.db";
  EXPECT_THROW(OpenConnection("sqlite:" + path), DbError);
  EXPECT_FALSE(std::filesystem::exists(path));
  OpenOptions create;
  create.createIfMissing = true;
  // The temporary connection closes at the end of this statement, so the next line opens a file
  // that no other connection here holds.
  OpenConnection("sqlite:" + path, create)->Execute("CREATE TABLE T (A INTEGER)");
  EXPECT_NO_THROW(OpenConnection("sqlite:" + path)->Query("SELECT * FROM T"));
  // The prefix without a path must be an error, because SQLite takes an empty file name as a
  // request for a temporary database.
  EXPECT_THROW(OpenConnection("sqlite:"), DbError);
}

// SQLite compiles one statement of a text; a second one would be dropped
// without a word, so it is refused.
TEST(SqliteConnection, SecondStatementOfATextIsRefusedNotDropped) {
  ScratchDatabase database(TestBackend::Sqlite);
  auto connection = database.Connect();
  connection->Execute("CREATE TABLE ITEMS (N INTEGER)");
  EXPECT_THROW(connection->Execute("INSERT INTO ITEMS (N) VALUES (?); DROP TABLE ITEMS", {Value(std::int64_t{1})}),
               DbError);
  // The count of 0 shows that the text was refused as a whole, before its first statement ran.
  EXPECT_EQ(LookupNumber("SELECT COUNT(*) FROM ITEMS", connection.get()), 0);
  // A closing semicolon and blanks are not a second statement and must be accepted.
  EXPECT_NO_THROW(connection->Execute("INSERT INTO ITEMS (N) VALUES (1);  "));
}

// A run killed in the middle of its transaction leaves the file intact,
// holding what was committed before and nothing of the run.
TEST(SqliteConnection, KilledRunLeavesTheFileIntact) {
  ScratchDatabase database(TestBackend::Sqlite);
  {
    // The inner scope closes this connection before the fork, because an SQLite connection must
    // not be carried into a child process.
    auto setup = database.Connect();
    setup->Execute("CREATE TABLE PRODUCT (PRODUCTID INTEGER PRIMARY KEY, PARTNUMBER NVARCHAR(32), PAD TEXT)");
    setup->Execute("INSERT INTO PRODUCT (PARTNUMBER) VALUES ('KEPT')");
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    try {
      auto connection = database.Connect();
      connection->Execute("BEGIN IMMEDIATE");
      std::string pad(2000, 'x');
      // 20000 rows of 2000 characters make about 40 MB, far more than SQLite's default page cache,
      // so that uncommitted pages can reach the disk before the kill.
      for (int i = 0; i < 20000; ++i)
        connection->Execute("INSERT INTO PRODUCT (PARTNUMBER, PAD) VALUES (?, ?)",
                            {Value("P-" + std::to_string(i)), Value(pad)});
      // Tells the parent that the rows are written. The endless updates after it keep the
      // transaction open and busy until the signal arrives.
      if (write(ready[1], "x", 1) != 1) _exit(3);
      for (;;) connection->Execute("UPDATE PRODUCT SET PAD = PAD WHERE PRODUCTID % 7 = 0");
    } catch (...) {
      // _exit ends the child at once; an ordinary return would let it run on through the parent's
      // remaining tests.
      _exit(2);
    }
  }
  // With the parent's copy of the write end closed, a child that dies early makes read return 0
  // and the test fails, where it would otherwise wait forever.
  close(ready[1]);
  char signal = 0;
  ASSERT_EQ(read(ready[0], &signal, 1), 1);
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // Proves that the signal ended the child, and not one of its own exits with 2 or 3, so the
  // transaction was really cut off.
  ASSERT_TRUE(WIFSIGNALED(status));

  // The first connection after the kill is where SQLite recovers the file, so the checks below see
  // the result of that recovery.
  auto connection = database.Connect();
  EXPECT_EQ(LookupText("PRAGMA integrity_check", connection.get()), "ok");
  EXPECT_EQ(LookupNumber("SELECT COUNT(*) FROM PRODUCT", connection.get()), 1);
  EXPECT_EQ(LookupText("SELECT PARTNUMBER FROM PRODUCT", connection.get()), "KEPT");
}

TEST(OdbcConnection, FailureToConnectNeverCarriesTheConnectionString) {
  const std::string connectionStrings[] = {
      "DSN=zorvan_no_such_dsn;UID=admin;PWD=hunter2-secret",
      "Driver={PostgreSQL Unicode};Servername=127.0.0.1;Port=1;Database=x;Username=u;Password=hunter2-secret;",
  };
  for (const std::string& connectionString : connectionStrings) {
    try {
      OpenConnection(connectionString);
      ADD_FAILURE() << "connected";
    } catch (const DbError& error) {
      EXPECT_EQ(std::string(error.what()).find("hunter2"), std::string::npos) << error.what();
      // Leaving out the connection string must not leave the error empty: the state and the
      // driver's text still have to say what went wrong.
      EXPECT_FALSE(error.sqlState().empty());
      EXPECT_FALSE(error.driverText().empty());
    }
  }
}

TEST(OdbcConnection, WrongPasswordIsRefusedWithoutShowingIt) {
  ZORVAN_SKIP_UNLESS_POSTGRES();
  ScratchDatabase database(TestBackend::Postgres);
  std::string connectionString = database.connectionString();
  // Cuts from the password to the end of the string, so that the wrong password added below is the
  // only one in it.
  std::size_t at = connectionString.find("Password=");
  if (at != std::string::npos) connectionString.erase(at);
  connectionString += "Password=wrong-hunter2;";
  try {
    OpenConnection(connectionString);
    // A server may let the user in without asking for a password. Nothing can be checked then, so
    // the test is skipped and not failed.
    GTEST_SKIP() << "the server does not ask for a password";
  } catch (const DbError& error) {
    EXPECT_EQ(std::string(error.what()).find("hunter2"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace zorvan::db
