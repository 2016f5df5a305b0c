// When SQLite rolls the run's transaction back by itself (here: the database
// may not grow, as on a full disk), nothing written after that may be
// committed on its own, and the run's rollback still succeeds. Also: the
// passwords of a connection string are found however it is written.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReliabilityWorld.h"
#include "db/Connection.h"
#include "db/SecretText.h"

namespace zorvan::reliability {
namespace {

std::int64_t Rows(db::Connection& connection) {
  return db::AsInteger(connection.Query("SELECT COUNT(*) FROM T").rows.front().front(), -1);
}

TEST(LostTransaction, StatementsAfterSqliteRolledBackByItselfFailAndCommitNothing) {
  ScratchFolder folder;
  const std::string file = "sqlite:" + folder.File("lost.db");
  db::OpenOptions create;
  create.createIfMissing = true;
  {
    auto setup = db::OpenConnection(file, create);
    setup->Execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, TEXT NVARCHAR(4000))");
  }
  auto connection = db::OpenConnection(file);
  const std::int64_t pages = db::AsInteger(connection->Query("PRAGMA page_count").rows.front().front(), 0);
  connection->Query("PRAGMA max_page_count = " + std::to_string(pages + 8));
  connection->Execute(connection->Dialect().BeginTransaction());

  const std::string text(3000, 'x');
  int written = 0;
  std::string failure;
  for (; written < 1000; ++written) {
    try {
      connection->Execute("INSERT INTO T (TEXT) VALUES (?)", {text});
    } catch (const db::DbError& error) {
      failure = error.driverText();
      break;
    }
  }
  ASSERT_LT(written, 1000) << "the database never filled up";
  ASSERT_TRUE(Contains(failure, "full")) << failure;

  // A writer that catches the failure goes on; its next statements fail
  // too, with the reason, instead of committing one by one.
  try {
    connection->Execute("INSERT INTO T (TEXT) VALUES (?)", {std::string("after")});
    ADD_FAILURE() << "a statement after the lost transaction ran";
  } catch (const db::DbError& error) {
    EXPECT_TRUE(Contains(error.driverText(), "rolled back")) << error.driverText();
    EXPECT_TRUE(Contains(error.driverText(), failure)) << error.driverText();
  }
  EXPECT_THROW(connection->Execute(connection->Dialect().CommitTransaction()), db::DbError);
  EXPECT_NO_THROW(connection->Execute(connection->Dialect().RollbackTransaction()));
  connection.reset();

  auto reader = db::OpenConnection(file);
  EXPECT_EQ(Rows(*reader), 0) << "rows of the lost transaction were committed";
  // The connection is usable for a new transaction.
  reader->Execute(reader->Dialect().BeginTransaction());
  reader->Execute("INSERT INTO T (TEXT) VALUES (?)", {std::string("new")});
  reader->Execute(reader->Dialect().CommitTransaction());
  EXPECT_EQ(Rows(*reader), 1);
}

TEST(ConnectionSecrets, AreFoundInEveryForm) {
  struct Case {
    std::string connectionString;
    std::string secret;
  };
  const std::vector<Case> cases = {
      {"Driver={X};Server=h;PWD=plain1;UID=u", "plain1"},
      {"Driver={X};password=lower2", "lower2"},
      {"DSN=d;Password={with;semi=colon3};UID=u", "with;semi=colon3"},
      {"Driver={X;Password=unclosed4", "unclosed4"},
      {"Driver={X};PASSWORD={unclosed brace5", "unclosed brace5"},
  };
  for (const Case& c : cases) {
    const std::string shown = db::WithoutSecrets("driver said: [" + c.connectionString + "] and " + c.secret,
                                                 c.connectionString);
    EXPECT_FALSE(Contains(shown, c.secret)) << shown;
    EXPECT_TRUE(Contains(shown, "driver said: [")) << shown;
  }
  EXPECT_EQ(db::WithoutSecrets("no secret here", "Driver={X};Server=h;"), "no secret here");
}

}  // namespace
}  // namespace zorvan::reliability
