// The PostgreSQL backend on libpq: which strings select it, connect
// failures without the password, a refused statement inside the run's
// transaction (guarded and optimistic), the values it reads by type, and
// the placeholders it numbers.
#include <gtest/gtest.h>

#include <string>

#include "db/Connection.h"
#include "db/PqConnectionString.h"
#include "support/Backends.h"

namespace zorvan::db {
namespace {

using testsupport::ScratchDatabase;
using testsupport::TestBackend;

TEST(LibpqConnectionString, SelectsLibpqOnlyForItsOwnForms) {
  struct Case {
    const char* text;
    bool libpq;
  } cases[] = {
      {"postgresql://zorvan@localhost:5432/catalog", true},
      {"postgres://db.example/catalog?sslmode=require", true},
      {"  POSTGRESQL://localhost/catalog", true},
      {"host=/tmp dbname=catalog", true},
      {"dbname=catalog user=zorvan", true},
      {"host='/var/run/postgresql' port=5433", true},
      {"hostaddr=127.0.0.1 user=zorvan", true},
      // ODBC's forms go to the driver manager.
      {"Driver={PostgreSQL Unicode};Servername=localhost;Database=catalog", false},
      {"DSN=catalog", false},
      {"DSN=catalog;host=x", false},
      {"Driver={ODBC Driver 18 for SQL Server};Server=tcp:db,1433;Database=catalog", false},
      {"FILEDSN=/etc/catalog.dsn", false},
      // Neither host nor dbname, or not libpq's at all.
      {"user=zorvan", false},
      {"sqlite:/tmp/catalog.db", false},
      {"", false},
      {"dbname='unterminated", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsLibpqConnectionString(c.text), c.libpq) << c.text;
    if (c.libpq) {
      EXPECT_FALSE(IsSqliteConnectionString(c.text)) << c.text;
    }
  }
}

TEST(LibpqConnectionString, FindsThePasswordOfEveryForm) {
  struct Case {
    const char* text;
    const char* secret;
  } cases[] = {
      {"host=localhost dbname=x password=s3cret-word", "s3cret-word"},
      {"host=localhost dbname=x password='with space'", "with space"},
      {"postgresql://zorvan:s3cret-word@localhost/x", "s3cret-word"},
      {"postgresql://zorvan:s3cret%40word@localhost/x", "s3cret%40word"},
  };
  for (const Case& c : cases) {
    const std::string shown = WithoutLibpqSecrets(std::string("refused: ") + c.text, c.text);
    EXPECT_EQ(shown.find(c.secret), std::string::npos) << shown;
    EXPECT_NE(shown.find("***"), std::string::npos) << shown;
  }
}

class LibpqOnServer : public ::testing::Test {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_POSTGRES(); }
};

TEST_F(LibpqOnServer, AFailedConnectNamesTheCauseButNeverThePassword) {
  const std::string secret = "zorvan-wrong-secret-4711";
  const std::string keywords =
      testsupport::LibpqConnectionString("zorvan_no_such_database") + " password='" + secret + "'";
  const std::string uri = "postgresql://nobody:" + secret + "@127.0.0.1:1/zorvan_no_such_database";
  for (const std::string& text : {keywords, uri}) {
    try {
      OpenConnection(text);
      ADD_FAILURE() << "connected with " << text;
    } catch (const DbError& error) {
      EXPECT_EQ(error.sqlState(), "08001");
      EXPECT_EQ(std::string(error.what()).find(secret), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("cannot connect"), std::string::npos) << error.what();
    }
  }
}

// Inside the run's transaction a refused statement (one never prepared
// before, and one prepared and refused by a key) is rolled back alone; the
// transaction goes on and commits the rest. A statement that goes through
// costs one round trip, its savepoint included.
TEST_F(LibpqOnServer, ARefusedStatementInTheMiddleLeavesTheTransactionGoing) {
  ScratchDatabase database(TestBackend::PostgresLibpq);
  auto connection = database.Connect();
  connection->Execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, TEXT VARCHAR(10))");
  const std::string insert = "INSERT INTO T (ID, TEXT) VALUES (?, ?)";
  connection->Execute(connection->Dialect().BeginTransaction());
  connection->Execute(insert, {std::int64_t{1}, std::string("one")});
  const std::uint64_t before = connection->Stats().roundTrips;
  connection->Execute(insert, {std::int64_t{2}, std::string("two")});
  EXPECT_EQ(connection->Stats().roundTrips, before + 1);
  EXPECT_THROW(connection->Execute("INSERT INTO NO_SUCH_TABLE (ID) VALUES (?)", {std::int64_t{3}}), DbError);
  try {
    connection->Execute(insert, {std::int64_t{1}, std::string("again")});
    ADD_FAILURE() << "a duplicate key was taken";
  } catch (const DbError& error) {
    EXPECT_EQ(error.sqlState(), "23505");
    EXPECT_EQ(error.sql(), insert);
  }
  EXPECT_THROW(connection->Execute(insert, {std::int64_t{4}, std::string("far too long a text")}), DbError);
  connection->Execute(insert, {std::int64_t{5}, std::string("five")});
  EXPECT_FALSE(connection->TransactionNeedsRedo());
  connection->Execute(connection->Dialect().CommitTransaction());
  const ResultSet rows = connection->Query("SELECT ID, TEXT FROM T ORDER BY ID");
  ASSERT_EQ(rows.rows.size(), 3u);
  EXPECT_EQ(rows.rows[0][1], Value("one"));
  EXPECT_EQ(rows.rows[1][1], Value("two"));
  EXPECT_EQ(rows.rows[2][1], Value("five"));
}

// An optimistic transaction guards no statement: the first refusal spoils
// it, every later statement is refused without a round trip, the commit
// commits nothing, and the caller is told to do the run again.
TEST_F(LibpqOnServer, ARefusalSpoilsTheOptimisticTransaction) {
  ScratchDatabase database(TestBackend::PostgresLibpq);
  database.Connect()->Execute("CREATE TABLE T (ID INTEGER PRIMARY KEY)");
  OpenOptions options;
  options.optimistic = true;
  auto connection = OpenConnection(database.connectionString(), options);
  const std::string insert = "INSERT INTO T (ID) VALUES (?)";
  connection->Execute(connection->Dialect().BeginTransaction());
  const std::uint64_t before = connection->Stats().roundTrips;
  connection->Execute(insert, {std::int64_t{1}});
  EXPECT_EQ(connection->Stats().roundTrips, before + 1);
  EXPECT_FALSE(connection->TransactionNeedsRedo());
  EXPECT_THROW(connection->Execute(insert, {std::int64_t{1}}), DbError);
  EXPECT_TRUE(connection->TransactionNeedsRedo());
  const std::uint64_t spoiled = connection->Stats().roundTrips;
  try {
    connection->Execute(insert, {std::int64_t{2}});
    ADD_FAILURE() << "a statement of a spoiled transaction ran";
  } catch (const DbError& error) {
    EXPECT_EQ(error.sqlState(), "25P02");
  }
  EXPECT_THROW(connection->Execute(connection->Dialect().CommitTransaction()), DbError);
  EXPECT_EQ(connection->Stats().roundTrips, spoiled);
  connection->Execute(connection->Dialect().RollbackTransaction());
  EXPECT_FALSE(connection->TransactionNeedsRedo());
  EXPECT_EQ(connection->Query("SELECT COUNT(*) FROM T").rows[0][0], Value(std::int64_t{0}));
}

TEST_F(LibpqOnServer, ValuesAreReadByTheirColumnsType) {
  ScratchDatabase database(TestBackend::PostgresLibpq);
  auto connection = database.Connect();
  const ResultSet row = connection->Query(
      "SELECT CAST(42 AS NUMERIC(10, 0)), CAST(2.25 AS NUMERIC(10, 2)), CAST(7 AS SMALLINT), TRUE, "
      "CAST(0.1 AS REAL), COUNT(*), CAST(NULL AS INTEGER), DATE '2024-02-29', CAST(? AS DOUBLE PRECISION)",
      {Value(0.1 + 0.2)});
  ASSERT_EQ(row.rows.size(), 1u);
  const std::vector<Value>& values = row.rows[0];
  EXPECT_EQ(values[0], Value(std::int64_t{42}));
  EXPECT_EQ(values[1], Value(2.25));
  EXPECT_EQ(values[2], Value(std::int64_t{7}));
  EXPECT_EQ(values[3], Value(std::int64_t{1}));
  EXPECT_FLOAT_EQ(static_cast<float>(AsReal(values[4])), 0.1f);
  EXPECT_EQ(values[5], Value(std::int64_t{1}));
  EXPECT_TRUE(IsNull(values[6]));
  EXPECT_EQ(values[7], Value("2024-02-29"));
  // A double goes out and comes back to the last bit.
  EXPECT_EQ(values[8], Value(0.1 + 0.2));
}

// Only the '?' outside literals, quoted names and comments are values; one
// text takes values of other types on another call.
TEST_F(LibpqOnServer, PlaceholdersAreTheQuestionMarksOutsideQuotesAndComments) {
  ScratchDatabase database(TestBackend::PostgresLibpq);
  auto connection = database.Connect();
  const std::string sql = "SELECT '?''?' || CAST(? AS TEXT) AS \"why?\" /* ? */ -- ?\n, CAST(? AS TEXT)";
  ResultSet row = connection->Query(sql, {Value("x"), Value(std::int64_t{5})});
  ASSERT_EQ(row.rows.size(), 1u);
  EXPECT_EQ(row.columns[0], "why?");
  EXPECT_EQ(row.rows[0][0], Value("?'?x"));
  EXPECT_EQ(row.rows[0][1], Value("5"));
  row = connection->Query(sql, {Value(std::int64_t{7}), Value("text")});
  EXPECT_EQ(row.rows[0][0], Value("?'?7"));
  EXPECT_EQ(row.rows[0][1], Value("text"));
  EXPECT_THROW(connection->Query(sql, {Value("only one")}), DbError);
}

}  // namespace
}  // namespace zorvan::db
