// A refused statement inside the run's transaction leaves the transaction
// usable: what was written before and after it is committed.
#include <gtest/gtest.h>

#include "db/SqlLayer.h"
#include "support/Backends.h"

namespace zorvan::db {
namespace {

using testsupport::AllBackends;
using testsupport::BackendParamName;
using testsupport::BackendTest;
using testsupport::ScratchDatabase;

// On one connection, a transaction inserts PCE, has a second PCE refused, inserts MTR and commits.
// A separate connection then reads the table, so the checks see committed rows and not the
// writer's own view.
class StatementRollbackTest : public BackendTest {};

TEST_P(StatementRollbackTest, RefusedInsertKeepsTransactionUsable) {
  ScratchDatabase database(GetParam());
  auto connection = database.Connect();
  connection->Execute("CREATE TABLE UNIT (UNITCODE VARCHAR(3) NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
  ExecuteStatement(connection.get(), connection->Dialect().BeginTransaction());
  connection->Execute("INSERT INTO UNIT (UNITCODE, NAME) VALUES (?, ?)", {Value("PCE"), Value("piece")});
  // The repeated primary key makes the database itself refuse the row. PostgreSQL by default
  // rejects further statements in a transaction after an error, so the next insert passes only if
  // the failed statement alone is undone.
  EXPECT_THROW(connection->Execute("INSERT INTO UNIT (UNITCODE, NAME) VALUES (?, ?)", {Value("PCE"), Value("again")}),
               DbError);
  connection->Execute("INSERT INTO UNIT (UNITCODE, NAME) VALUES (?, ?)", {Value("MTR"), Value("metre")});
  ExecuteStatement(connection.get(), connection->Dialect().CommitTransaction());

  auto reader = database.Connect();
  ResultSet rows = reader->Query("SELECT UNITCODE, NAME FROM UNIT ORDER BY UNITCODE");
  ASSERT_EQ(rows.rows.size(), 2u);
  EXPECT_EQ(AsText(rows.rows[0][0]), "MTR");
  EXPECT_EQ(AsText(rows.rows[1][0]), "PCE");
  // The first name survives, so the refused row replaced nothing.
  EXPECT_EQ(AsText(rows.rows[1][1]), "piece");
}

INSTANTIATE_TEST_SUITE_P(Backends, StatementRollbackTest, AllBackends(), BackendParamName);

}  // namespace
}  // namespace zorvan::db
