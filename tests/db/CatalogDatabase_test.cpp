// The run's two connections and its one transaction, with the messages the
// log must show.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "db/CatalogDatabase.h"
#include "db/SqlLayer.h"
#include "DbTestSupport.h"

namespace zorvan::db {
namespace {

using dbtest::ConfigurationFor;
using dbtest::ConfigurationWith;
using dbtest::ScratchFolder;
using dbtest::ScratchLog;
using testsupport::AllBackends;
using testsupport::BackendParamName;
using testsupport::BackendTest;
using testsupport::ScratchDatabase;

// Drives CatalogDatabase through Open, GetConnection, Commit and Rollback and checks both the
// returned values and how often a numbered message stands in the scratch log. Open judges the
// configuration alone: it succeeds even where the databases cannot be reached, and the failure
// shows up in GetConnection. The first request for the catalog connection also starts the run's
// transaction, while the common connection has none. Tests with real databases look at the stored
// rows over a separate connection, so that uncommitted writes stay out of the count.
const char kCatalogKey[] = "LumeraConnection_ConnectionString";
const char kCommonKey[] = "OskarnConnection_ConnectionString";

TEST(CatalogDatabaseOpen, ConfigurationFailuresGiveTheirMessages) {
  struct Case {
    const char* name;
    ConfigurationFactory factory;
    int expectedMessage;
    // Messages that must not join the expected one. With both strings missing the log shows 110
    // and not 111, just as when the common string alone is missing, so 111 appears only when the
    // common string is there.
    std::vector<int> absentMessages;
  } cases[] = {
      {"no component", [] { return std::unique_ptr<Configuration>(); }, 108, {109, 110, 111}},
      {"store not loaded", ConfigurationWith({{kCatalogKey, "sqlite:/x"}, {kCommonKey, "sqlite:/y"}}, E_FAIL), 109,
       {110, 111}},
      {"no strings", ConfigurationWith({}), 110, {111}},
      {"no common string", ConfigurationWith({{kCatalogKey, "sqlite:/x"}}), 110, {111}},
      {"no catalog string", ConfigurationWith({{kCommonKey, "sqlite:/y"}}), 111, {110}},
  };
  for (Case& c : cases) {
    ScratchLog log;
    CatalogDatabase database(log.log(), c.factory);
    EXPECT_TRUE(Failed(database.Open())) << c.name;
    EXPECT_EQ(log.Count(log.MessageText(c.expectedMessage)), 1) << c.name << "\n" << log.Text();
    for (int absent : c.absentMessages) EXPECT_EQ(log.Count(log.MessageText(absent)), 0) << c.name << " " << absent;
    // Nothing is connected after a failed Open.
    EXPECT_EQ(database.GetConnection(kCatalogConnection), nullptr) << c.name;
    // 113 is what a failed attempt to connect to the catalog logs, so its absence shows that no
    // attempt is made after a failed Open.
    EXPECT_EQ(log.Count(log.MessageText(113)), 0) << c.name;
  }
}

TEST(CatalogDatabaseOpen, UnreachableCatalogDatabaseIsReportedPerAttemptAndAtRollback) {
  ScratchFolder folder;
  ScratchLog log;
  // The scratch folder exists but the folders below it do not, so SQLite cannot open the file.
  const std::string missing = "sqlite:" + folder.path() + "/no/such/folder/lumera.db";
  CatalogDatabase database(log.log(), ConfigurationFor(missing, missing));
  ASSERT_EQ(database.Open(), S_OK);
  EXPECT_EQ(database.GetConnection(kCatalogConnection), nullptr);
  EXPECT_EQ(database.GetConnection(kCatalogConnection), nullptr);
  EXPECT_EQ(database.GetConnection(kCommonConnection), nullptr);
  // A failure is not remembered: two requests make two attempts and log 113 twice, and the single
  // request for the common connection logs 114 once.
  EXPECT_EQ(log.Count(log.MessageText(113)), 2) << log.Text();
  EXPECT_EQ(log.Count(log.MessageText(114)), 1) << log.Text();
  // Without a catalog connection both ways of ending the run return E_FAIL. This differs from a
  // live connection that has no transaction left, where the failure is logged and S_OK is
  // returned.
  EXPECT_EQ(database.Rollback(), E_FAIL);
  EXPECT_EQ(log.Count(log.MessageText(120)), 1) << log.Text();
  EXPECT_EQ(database.Commit(), E_FAIL);
  EXPECT_EQ(log.Count(log.MessageText(116)), 1) << log.Text();
  EXPECT_EQ(database.GetConnection(3), nullptr);
}

TEST(CatalogDatabaseOpen, MissingSqliteFileIsNotCreated) {
  ScratchFolder folder;
  ScratchLog log;
  const std::string path = folder.path() + "/lumera.db";
  CatalogDatabase database(log.log(), ConfigurationFor("sqlite:" + path, "sqlite:" + path));
  ASSERT_EQ(database.Open(), S_OK);
  EXPECT_EQ(database.GetConnection(kCatalogConnection), nullptr);
  // The folder is there, so SQLite could have created the file. A wrong path must stay an error
  // and not turn into an empty database.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(CatalogDatabaseOpen, ConnectionStringSecretsNeverReachTheLog) {
  ScratchLog log;
  const std::string withPassword = "Driver={No Such Driver};Server=127.0.0.1;UID=admin;PWD=hunter2-secret;";
  CatalogDatabase database(log.log(), ConfigurationFor(withPassword, withPassword));
  ASSERT_EQ(database.Open(), S_OK);
  EXPECT_EQ(database.GetConnection(kCatalogConnection), nullptr);
  EXPECT_EQ(database.GetConnection(kCommonConnection), nullptr);
  // Makes sure that the failure was logged at all; on an empty log the search below would pass
  // without proving anything.
  EXPECT_EQ(log.Count(log.MessageText(113)), 1);
  EXPECT_EQ(log.Text().find("hunter2"), std::string::npos) << log.Text();
}

// Gives a test two scratch databases of the backend under test, with UNIT in the catalog one and
// CURRENCY in the common one. A statement sent over the wrong connection therefore fails for want
// of its table.
class CatalogDatabaseTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function only, so this one has
    // to stop by itself before it asks for databases.
    if (IsSkipped() || HasFatalFailure()) return;
    catalog_ = std::make_unique<ScratchDatabase>(GetParam());
    common_ = std::make_unique<ScratchDatabase>(GetParam());
    catalog_->Connect()->Execute("CREATE TABLE UNIT (UNITCODE VARCHAR(3) NOT NULL PRIMARY KEY)");
    common_->Connect()->Execute("CREATE TABLE CURRENCY (CURRENCYCODE VARCHAR(3) NOT NULL PRIMARY KEY)");
  }

  // The database goes on logging after this returns, so the caller declares the log first and lets
  // it outlive the database.
  std::unique_ptr<CatalogDatabase> OpenDatabase(ScratchLog& log) {
    auto database = std::make_unique<CatalogDatabase>(
        log.log(), ConfigurationFor(catalog_->connectionString(), common_->connectionString()));
    // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(database->Open(), S_OK);
    return database;
  }

  // Counts over a fresh connection outside the run's transaction, so a row is included only once
  // it is committed.
  std::int32_t UnitsSeenByOthers() {
    return LookupNumber("SELECT COUNT(*) FROM UNIT", catalog_->Connect().get());
  }

  std::unique_ptr<ScratchDatabase> catalog_;
  std::unique_ptr<ScratchDatabase> common_;
};

// The common connection is opened beside the catalog's where both are
// libpq's; one that cannot be had is reported when it is asked for, once
// per attempt, and leaves the catalog connection and its transaction whole.
TEST_P(CatalogDatabaseTest, AnUnreachableCommonDatabaseIsReportedWhenAskedForAndSparesTheCatalog) {
  ScratchFolder folder;
  // SQLite gets a path through missing folders, PostgreSQL the name of a database that does not
  // exist, so that the common connection alone fails.
  const std::string unreachable =
      GetParam() == testsupport::TestBackend::Sqlite
          ? "sqlite:" + folder.path() + "/no/such/folder/oskarn.db"
          : testsupport::PostgresConnectionString(GetParam(), "zorvan_no_such_common_database");
  ScratchLog log;
  CatalogDatabase database(log.log(), ConfigurationFor(catalog_->connectionString(), unreachable));
  ASSERT_EQ(database.Open(), S_OK);
  Connection* catalog = database.GetConnection(kCatalogConnection);
  ASSERT_NE(catalog, nullptr) << log.Text();
  // A common connection that was tried early and failed must stay unreported until somebody asks
  // for it.
  EXPECT_EQ(log.Count(log.MessageText(114)), 0) << log.Text();
  EXPECT_EQ(database.GetConnection(kCommonConnection), nullptr);
  EXPECT_EQ(log.Count(log.MessageText(114)), 1) << log.Text();
  EXPECT_FALSE(database.ConnectFailure(kCommonConnection).empty());
  EXPECT_EQ(database.GetConnection(kCommonConnection), nullptr);
  EXPECT_EQ(log.Count(log.MessageText(114)), 2) << log.Text();
  EXPECT_EQ(log.Count(log.MessageText(113)), 0) << log.Text();
  // Written after both failed requests, so the one committed row shows that they did not end the
  // catalog's transaction.
  ExecuteStatement(catalog, "INSERT INTO UNIT (UNITCODE) VALUES (?)", {std::string("C62")});
  EXPECT_EQ(database.Commit(), S_OK);
  EXPECT_EQ(UnitsSeenByOthers(), 1);
}

TEST_P(CatalogDatabaseTest, CommitKeepsTheRunsWrites) {
  ScratchLog log;
  auto database = OpenDatabase(log);
  Connection* catalog = database->GetConnection(kCatalogConnection);
  ASSERT_NE(catalog, nullptr);
  ExecuteStatement(catalog, "INSERT INTO UNIT (UNITCODE) VALUES (?)", {Value("PCE")});
  EXPECT_EQ(UnitsSeenByOthers(), 0) << "the write must stay inside the run's transaction";
  EXPECT_EQ(database->Commit(), S_OK);
  EXPECT_EQ(UnitsSeenByOthers(), 1);
  EXPECT_EQ(log.Count(log.MessageText(115)), 1) << log.Text();
  // 117 is the message of a commit that failed; it must not stand beside the 115 of one that
  // succeeded.
  EXPECT_EQ(log.Count(log.MessageText(117)), 0);
}

TEST_P(CatalogDatabaseTest, RollbackDiscardsTheRunsWrites) {
  ScratchLog log;
  auto database = OpenDatabase(log);
  Connection* catalog = database->GetConnection(kCatalogConnection);
  ASSERT_NE(catalog, nullptr);
  ExecuteStatement(catalog, "INSERT INTO UNIT (UNITCODE) VALUES (?)", {Value("PCE")});
  EXPECT_EQ(database->Rollback(), S_OK);
  EXPECT_EQ(UnitsSeenByOthers(), 0);
  EXPECT_EQ(log.Count(log.MessageText(118)), 1) << log.Text();
}

TEST_P(CatalogDatabaseTest, TransactionStartsOnceHoweverOftenTheConnectionIsAskedFor) {
  ScratchLog log;
  auto database = OpenDatabase(log);
  Connection* first = database->GetConnection(kCatalogConnection);
  ASSERT_NE(first, nullptr);
  // Taken after the first request, when the transaction has already begun. An unchanged count
  // after three more requests shows that none of them sent another statement, such as a second
  // BEGIN.
  std::uint64_t statements = first->Stats().statements;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(database->GetConnection(kCatalogConnection), first);
  EXPECT_EQ(first->Stats().statements, statements);
  // Exactly one transaction is open: one commit ends it, a second finds none.
  EXPECT_EQ(database->Commit(), S_OK);
  EXPECT_EQ(log.Count(log.MessageText(115)), 1);
  EXPECT_EQ(database->Commit(), S_OK) << "a failed commit is logged, not returned";
  EXPECT_EQ(log.Count(log.MessageText(117)), 1) << log.Text();
  // Rollback treats a transaction that has already ended as Commit does: 119 in the log and S_OK
  // for the caller.
  EXPECT_EQ(database->Rollback(), S_OK);
  EXPECT_EQ(log.Count(log.MessageText(119)), 1) << log.Text();
}

TEST_P(CatalogDatabaseTest, CommonConnectionHasNoTransaction) {
  ScratchLog log;
  auto database = OpenDatabase(log);
  Connection* common = database->GetConnection(kCommonConnection);
  ASSERT_NE(common, nullptr);
  ExecuteStatement(common, "INSERT INTO CURRENCY (CURRENCYCODE) VALUES (?)", {Value("EUR")});
  // Nothing has been committed explicitly, yet another connection sees the row, so a write on the
  // common connection takes effect at once and Rollback cannot undo it.
  EXPECT_EQ(LookupNumber("SELECT COUNT(*) FROM CURRENCY", common_->Connect().get()), 1);
  EXPECT_NE(database->GetConnection(kCatalogConnection), common);
}

TEST_P(CatalogDatabaseTest, DestructionWithoutCommitLosesNothingCommittedAndKeepsNothingElse) {
  {
    // The inner scope destroys the database, and after it the log, before the rows are counted.
    // The count of 0 thus covers what the destructor does with an open transaction.
    ScratchLog log;
    auto database = OpenDatabase(log);
    ExecuteStatement(database->GetConnection(kCatalogConnection), "INSERT INTO UNIT (UNITCODE) VALUES (?)",
                     {Value("PCE")});
  }
  EXPECT_EQ(UnitsSeenByOthers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, CatalogDatabaseTest, AllBackends(), BackendParamName);

TEST(CatalogDatabaseSqlite, TwoRunsOnOneFileQueueUp) {
  ScratchDatabase catalog(testsupport::TestBackend::Sqlite);
  ScratchDatabase common(testsupport::TestBackend::Sqlite);
  catalog.Connect()->Execute("CREATE TABLE UNIT (UNITCODE VARCHAR(3) NOT NULL PRIMARY KEY)");
  ScratchLog firstLog;
  CatalogDatabase first(firstLog.log(), ConfigurationFor(catalog.connectionString(), common.connectionString()));
  ASSERT_EQ(first.Open(), S_OK);
  // This write leaves the first run's transaction open, and SQLite lets one writer at a time into
  // a file. The second run is held up until the commit further down.
  ExecuteStatement(first.GetConnection(kCatalogConnection), "INSERT INTO UNIT (UNITCODE) VALUES ('PCE')");

  auto second = std::async(std::launch::async, [&] {
    ScratchLog log;
    CatalogDatabase database(log.log(), ConfigurationFor(catalog.connectionString(), common.connectionString()));
    database.Open();
    // The clock covers GetConnection alone, because the wait has to happen where the transaction
    // starts and not at the first write. Otherwise a run could read rows that another run is about
    // to change.
    auto started = std::chrono::steady_clock::now();
    Connection* connection = database.GetConnection(kCatalogConnection);
    auto waited = std::chrono::steady_clock::now() - started;
    // Counted before this run's own insert, so the expected 1 is the PCE row of the first run; the
    // insert of MTR then makes the final count 2.
    std::int32_t seen = LookupNumber("SELECT COUNT(*) FROM UNIT", connection);
    ExecuteStatement(connection, "INSERT INTO UNIT (UNITCODE) VALUES ('MTR')");
    database.Commit();
    return std::make_pair(waited, seen);
  });
  // The first run holds its transaction for about 300 ms more, and the second must report at least
  // 200 ms of waiting. The difference of 100 ms is left for starting the thread and opening its
  // database.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(first.Commit(), S_OK);
  // get() waits for the second run to end and rethrows an exception that left it.
  auto [waited, seen] = second.get();
  EXPECT_GE(waited, std::chrono::milliseconds(200)) << "the second run must wait for the first";
  EXPECT_EQ(seen, 1) << "the second run sees what the first committed";
  EXPECT_EQ(LookupNumber("SELECT COUNT(*) FROM UNIT", catalog.Connect().get()), 2);
}

}  // namespace
}  // namespace zorvan::db
