// The non-portable pieces of SQL, checked as text; the SQL Server dialect
// cannot run here.
#include <gtest/gtest.h>

#include <algorithm>

#include "db/SqlDialect.h"
#include "db/SqlLayer.h"
#include "support/Backends.h"

namespace zorvan::db {
namespace {

// Checks the SQL texts that differ between SQLite, PostgreSQL and SQL Server. The first four tests
// work on text alone: MakeDialect builds the dialect for a DialectKind, and what it answers is
// compared with the text written in the case, so no database is opened. The parameterised fixture
// at the end then runs the index hint and the first-row pieces through a real connection, once for
// each backend the test support lists.
TEST(SqlDialect, TransactionStatements) {
  struct Case {
    DialectKind kind;
    const char* begin;
    const char* commit;
    const char* rollback;
  } cases[] = {
      {DialectKind::Sqlite, "BEGIN IMMEDIATE", "COMMIT", "ROLLBACK"},
      {DialectKind::PostgreSql, "BEGIN", "COMMIT", "ROLLBACK"},
      {DialectKind::SqlServer, "BEGIN  TRANSACTION", "COMMIT TRANSACTION", "ROLLBACK TRANSACTION"},
  };
  for (const Case& c : cases) {
    auto dialect = MakeDialect(c.kind);
    EXPECT_EQ(dialect->Kind(), c.kind);
    EXPECT_EQ(dialect->BeginTransaction(), c.begin);
    EXPECT_EQ(dialect->CommitTransaction(), c.commit);
    EXPECT_EQ(dialect->RollbackTransaction(), c.rollback);
  }
}

// The row limit sits in a different place in each syntax, so a query has to carry both pieces: SQL
// Server answers TOP 1 as the prefix, while SQLite and PostgreSQL answer LIMIT 1 as the suffix.
// The PostgreSQL query carries no hint, so the index name leaves no trace in its text.
TEST(SqlDialect, FirstRowAndIndexHint) {
  struct Case {
    DialectKind kind;
    const char* query;
  } cases[] = {
      {DialectKind::Sqlite,
       "SELECT NODEID FROM CATALOGNODE INDEXED BY IDX_CATALOGNODE_1 WHERE CATALOGID = ? AND GROUPID = ? LIMIT 1"},
      {DialectKind::PostgreSql, "SELECT NODEID FROM CATALOGNODE WHERE CATALOGID = ? AND GROUPID = ? LIMIT 1"},
      {DialectKind::SqlServer,
       "SELECT TOP 1 NODEID FROM CATALOGNODE WITH (index (IDX_CATALOGNODE_1)) WHERE CATALOGID = ? AND GROUPID = ?"},
  };
  for (const Case& c : cases) {
    auto d = MakeDialect(c.kind);
    std::string sql = "SELECT " + d->FirstRowPrefix() + "NODEID FROM " +
                      d->TableWithIndex("CATALOGNODE", "IDX_CATALOGNODE_1") +
                      " WHERE CATALOGID = ? AND GROUPID = ?" + d->FirstRowSuffix();
    EXPECT_EQ(sql, c.query);
  }
}

// The insert itself answers the new identity: RETURNING stands after the values, but SQL Server's
// OUTPUT INSERTED stands before them. Without columns there is no tuple to write, and the text
// switches to DEFAULT VALUES.
TEST(SqlDialect, InsertAnsweringTheIdentity) {
  struct Case {
    DialectKind kind;
    std::vector<std::string> columns;
    const char* identity;
    const char* sql;
  } cases[] = {
      {DialectKind::Sqlite, {"A", "B"}, "CATALOGID", "INSERT INTO CATALOG (A, B) VALUES (?, ?) RETURNING CATALOGID"},
      {DialectKind::PostgreSql, {"A"}, "CATALOGID", "INSERT INTO CATALOG (A) VALUES (?) RETURNING CATALOGID"},
      {DialectKind::SqlServer, {"A", "B"}, "CATALOGID",
       "INSERT INTO CATALOG (A, B) OUTPUT INSERTED.CATALOGID VALUES (?, ?)"},
      {DialectKind::SqlServer, {}, "CATALOGID", "INSERT INTO CATALOG OUTPUT INSERTED.CATALOGID DEFAULT VALUES"},
      {DialectKind::Sqlite, {}, "", "INSERT INTO CATALOG DEFAULT VALUES"},
      {DialectKind::SqlServer, {"A"}, "", "INSERT INTO CATALOG (A) VALUES (?)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeDialect(c.kind)->InsertReturningIdentity("CATALOG", c.columns, c.identity), c.sql);
}

TEST(SqlDialect, ColumnListingTakesTheTableAsItsOneParameter) {
  for (DialectKind kind : {DialectKind::Sqlite, DialectKind::PostgreSql, DialectKind::SqlServer}) {
    std::string sql = MakeDialect(kind)->ColumnListing();
    // Exactly one placeholder in each text lets a caller bind the table name the same way
    // whichever dialect is in use.
    EXPECT_EQ(std::count(sql.begin(), sql.end(), '?'), 1) << sql;
  }
  EXPECT_EQ(MakeDialect(DialectKind::SqlServer)->ColumnListing(), "EXEC sp_columns @table_name = ?");
}

// The hint each dialect gives is accepted by its database.
class DialectOnItsDatabase : public testsupport::BackendTest {};

TEST_P(DialectOnItsDatabase, IndexHintAndFirstRowRun) {
  testsupport::ScratchDatabase database(GetParam());
  auto connection = database.Connect();
  connection->Execute("CREATE TABLE CATALOGNODE (NODEID INTEGER, CATALOGID INTEGER, GROUPID VARCHAR(50))");
  connection->Execute("CREATE INDEX IDX_CATALOGNODE_1 ON CATALOGNODE (CATALOGID, GROUPID)");
  // Both rows match the query below, so a row limit that did not work would show as two rows.
  connection->Execute("INSERT INTO CATALOGNODE VALUES (5, 1, 'G'), (6, 1, 'G')");
  const SqlDialect& d = connection->Dialect();
  // ORDER BY has to stand before the suffix, since LIMIT comes after it in the statement; it also
  // makes 5 rather than 6 the certain answer.
  std::string sql = "SELECT " + d.FirstRowPrefix() + "NODEID FROM " + d.TableWithIndex("CATALOGNODE", "IDX_CATALOGNODE_1") +
                    " WHERE CATALOGID = ? AND GROUPID = ? ORDER BY NODEID" + d.FirstRowSuffix();
  ResultSet rows = connection->Query(sql, {Value(std::int64_t{1}), Value("G")});
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(AsInteger(rows.rows[0][0]), 5);
}

INSTANTIATE_TEST_SUITE_P(Backends, DialectOnItsDatabase, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::db
