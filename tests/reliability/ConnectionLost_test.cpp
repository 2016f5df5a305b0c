// The catalog session ended by the server (pg_terminate_backend from another
// session) at ten moments of an upload: the run is held still (SIGSTOP) at the
// moment, its session is ended, and the run goes on (SIGCONT). It must end at
// once with exit status 1, "rolled back", nothing committed and one clear
// error; a session ended after the server's commit leaves the catalog there,
// and the run says it committed.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include "ReliabilityWorld.h"
#include "db/Connection.h"
#include "db/ConnectionLost.h"

namespace zorvan::reliability {
namespace {

using testsupport::TestBackend;
using testsupport::TestServer;

constexpr int kGroups = 60;
constexpr int kArticles = 2000;
constexpr const char* kLostLine = "the connection to the database was lost";
constexpr const char* kCommitLine = "Catalog commit successful.";

struct LossPoint {
  const char* name;
  // Whether the log shows that the run has come this far.
  std::function<bool(const std::string& log)> reached;
  // The session may end after the server's commit.
  bool mayHaveCommitted = false;
};

std::function<bool(const std::string&)> AtLeast(const char* line, int count) {
  return [line, count](const std::string& log) { return CountOf(log, line) >= static_cast<std::size_t>(count); };
}

const LossPoint kLossPoints[] = {
    {"AfterTheHeader", AtLeast(kGroupCutLine, 1)},
    {"InsideTheGroups", AtLeast(kGroupCutLine, kGroups / 2)},
    {"AtTheFirstArticle", AtLeast(kArticleCutLine, 1)},
    {"AfterTenPercentOfTheArticles", AtLeast(kArticleCutLine, kArticles / 10)},
    {"AfterHalfOfTheArticles", AtLeast(kArticleCutLine, kArticles / 2)},
    {"AfterTheLastArticle", AtLeast(kArticleCutLine, kArticles)},
    {"AtTheStartOfTheGroupMap", AtLeast(kMissingGroupLine, 1)},
    {"InsideTheGroupMap", AtLeast(kMissingGroupLine, kArticles / 20)},
    // Three quarters into the map's 200 complaints: close enough to the end,
    // with room left for a loaded machine to stop the run before it commits.
    {"NearTheEndOfTheGroupMap", AtLeast(kMissingGroupLine, kArticles / 10 * 3 / 4)},
    // The last line before the commit: the run may be held after the server
    // has committed.
    {"JustBeforeTheCommit", AtLeast(kLastPlacementLine, 1), true},
};

CatalogShape Shape() {
  CatalogShape shape;
  shape.catalogId = "LOST-1";
  shape.groups = kGroups;
  shape.articles = kArticles;
  return shape;
}

// The [ERROR] lines of the log text that are not the generated catalog's own
// (its missing groups of the map, with their context lines and the lines
// naming their records).
std::vector<std::string> ErrorLines(const std::string& log) {
  std::vector<std::string> errors;
  for (const std::string& line : Lines(log)) {
    if (!Contains(line, "[ERROR]")) continue;
    if (Contains(line, kMissingGroupLine) || Contains(line, "group ID ") || Contains(line, "article ID ") ||
        Contains(line, "Record: placement of SUPPLIER_AID 'ART-"))
      continue;
    errors.push_back(line);
  }
  return errors;
}

// Ends every session of the database but the caller's own, waits until they
// are gone, and answers how many there were.
std::size_t EndSessions(db::Connection& connection) {
  return connection
      .Query("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity "
             "WHERE datname = current_database() AND pid <> pg_backend_pid()")
      .rows.size();
}

// The PostgreSQL backend (ODBC or libpq), the moment, and whether the run's
// optimisations are off (ZORVAN_NO_OPTIMIZE=1).
using LossCase = std::tuple<TestBackend, int, bool>;

class ConnectionLost : public ::testing::TestWithParam<LossCase> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_POSTGRES(); }
};

TEST_P(ConnectionLost, EndsTheRunAtOnceWithOneErrorAndNothingCommitted) {
  const LossPoint& point = kLossPoints[std::get<1>(GetParam())];
  const bool plain = std::get<2>(GetParam());
  // A run that is past its last statement before the test stops it (the
  // rest of the document takes a few milliseconds) has no session left to
  // end and tells nothing about a loss at that moment: the attempt is made
  // again on a fresh database, a few times at most.
  constexpr int kAttempts = 3;
  std::unique_ptr<TestServer> fresh;
  std::string before, atTheLoss;
  bool reached = false;
  std::size_t sessions = 0;
  std::chrono::steady_clock::time_point lost;
  Ending ending;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    fresh = std::make_unique<TestServer>(std::get<0>(GetParam()));
    AddSupplier(*fresh);
    const std::string path = fresh->WriteFile("catalog.xml", GenerateCatalog(Shape()));
    before = fresh->Dump();
    const std::string logPath = fresh->Folder() + "/lost.log";
    auto killer = fresh->OpenCatalog();

    BackgroundRun run(ZorvanBinary(), {"/f", path, "/l", logPath, "/lo", "1"},
                      ZorvanEnvironment(fresh->ConfigPath(), {plain ? "ZORVAN_NO_OPTIMIZE=1" : "ZORVAN_NO_OPTIMIZE="}),
                      logPath, BackgroundRun::Options{.logThroughPipe = true});
    reached = run.WaitForLog(point.reached);
    run.Signal(SIGSTOP);
    atTheLoss = run.Log();
    sessions = reached ? EndSessions(*killer) : 0;
    lost = std::chrono::steady_clock::now();
    run.Signal(SIGCONT);
    ending = run.Wait(std::chrono::seconds(120));
    const bool endedFirst = reached && sessions == 0 && !point.mayHaveCommitted && !ending.timedOut;
    if (!endedFirst) break;
    std::printf("attempt %d at %s: the run had no session left when it was stopped\n", attempt, point.name);
  }
  TestServer& server = *fresh;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - lost).count();
  ASSERT_TRUE(reached) << "the run never came to " << point.name << "; exit " << ending.exitCode << "\n"
                       << ending.log << ending.err;
  ASSERT_FALSE(ending.timedOut);
  // Only a run that may have ended already may have had no session left.
  if (!point.mayHaveCommitted) {
    ASSERT_EQ(sessions, 1u) << "the run's catalog session is not there";
  }
  const std::string tail = ending.log.substr(ending.log.size() > 4000 ? ending.log.size() - 4000 : 0);
  const std::string after = server.Dump();

  if (point.mayHaveCommitted && ending.exitCode == 0) {
    // The server had committed: the run says so, and the catalog is there.
    EXPECT_TRUE(Contains(ending.out, "; committed; ")) << ending.out;
    EXPECT_TRUE(Contains(after, "SUPPLIERCATALOGID=LOST-1|")) << "a commit was reported that the server never made";
    EXPECT_TRUE(Contains(ending.out, "articles inserted 2000,")) << ending.out;
    return;
  }
  EXPECT_EQ(ending.exitCode, 1) << tail << ending.err;
  EXPECT_TRUE(Contains(ending.out, "; rolled back; ")) << ending.out;
  EXPECT_FALSE(Contains(ending.log, kCommitLine)) << tail;
  EXPECT_EQ(DumpDifference(before, after), "") << "the lost session left rows behind";
  // One clear error, in the log and on standard error; nothing goes on
  // after the loss.
  const std::vector<std::string> errors = ErrorLines(ending.log.substr(atTheLoss.size()));
  std::string shown;
  for (const std::string& line : errors) shown += line.substr(0, 300) + "\n";
  EXPECT_EQ(errors.size(), 1u) << shown;
  EXPECT_EQ(CountOf(ending.log, kLostLine), 1u) << tail;
  EXPECT_EQ(CountOf(ending.err, kLostLine), 1u) << ending.err;
  EXPECT_LT(seconds, 10.0) << "the run went on after the loss";
  std::printf("%s: lost after %zu articles, %zu map errors; ended %.2f s after\n", point.name,
              CountOf(atTheLoss, kArticleCutLine), CountOf(atTheLoss, kMissingGroupLine), seconds);
}

// The session ended while the server works on the commit (a deferred
// trigger keeps it there): the answer to the commit is lost, and the server,
// asked on a new connection, says the transaction did not commit. The run
// says it is rolled back, not that the outcome is unknown.
class ConnectionLostAtTheCommit : public ::testing::TestWithParam<TestBackend> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_POSTGRES(); }
};

TEST_P(ConnectionLostAtTheCommit, IsAskedAfterAndReportedAsRolledBack) {
  TestServer server(GetParam());
  AddSupplier(server);
  {
    auto catalog = server.OpenCatalog();
    catalog->Execute(
        "CREATE FUNCTION zorvan_slow_commit() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN PERFORM pg_sleep(30); RETURN NULL; END $$");
    catalog->Execute(
        "CREATE CONSTRAINT TRIGGER zorvan_slow_commit AFTER INSERT ON CATALOG DEFERRABLE INITIALLY DEFERRED "
        "FOR EACH ROW EXECUTE FUNCTION zorvan_slow_commit()");
  }
  CatalogShape shape = Shape();
  shape.articles = 200;
  const std::string path = server.WriteFile("catalog.xml", GenerateCatalog(shape));
  const std::string logPath = server.Folder() + "/commit.log";
  BackgroundRun run(ZorvanBinary(), {"/f", path, "/l", logPath}, ZorvanEnvironment(server.ConfigPath()), logPath);
  auto killer = server.OpenCatalog();
  bool sleeping = false;
  for (int i = 0; i < 3000 && !sleeping && run.Running(); ++i) {
    sleeping = db::AsInteger(killer
                                 ->Query("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                         "AND wait_event = 'PgSleep'")
                                 .rows.front()
                                 .front(),
                             0) > 0;
    if (!sleeping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(sleeping) << "the run never came to its commit\n" << run.Log();
  EXPECT_EQ(EndSessions(*killer), 1u);
  const Ending ending = run.Wait(std::chrono::seconds(60));

  EXPECT_EQ(ending.exitCode, 1) << ending.log << ending.err;
  EXPECT_TRUE(Contains(ending.out, "; rolled back; ")) << ending.out;
  EXPECT_EQ(CountOf(ending.err, kLostLine), 1u) << ending.err;
  EXPECT_FALSE(Contains(ending.log + ending.err, "is not known")) << ending.log << ending.err;
  EXPECT_FALSE(Contains(server.Dump(), "SUPPLIERCATALOGID=LOST-1|"));
}

// On the connection itself: once the session is gone, every statement, and
// the commit above all, raises ConnectionLost (never a success), without a
// round trip after the first; the rollback succeeds, as the server has rolled
// the transaction back. With and without the optimistic transaction.
class LostSession : public ::testing::TestWithParam<std::tuple<TestBackend, bool>> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_POSTGRES(); }
};

TEST_P(LostSession, TheCommitRaisesInsteadOfReportingSuccess) {
  testsupport::ScratchDatabase database(std::get<0>(GetParam()));
  {
    auto setup = database.Connect();
    setup->Execute("CREATE TABLE T (ID SERIAL PRIMARY KEY, TEXT VARCHAR(20))");
  }
  db::OpenOptions options;
  options.optimistic = std::get<1>(GetParam());
  auto connection = db::OpenConnection(database.connectionString(), options);
  connection->Execute(connection->Dialect().BeginTransaction());
  connection->Execute("INSERT INTO T (TEXT) VALUES (?)", {std::string("before")});
  auto killer = database.Connect();
  ASSERT_EQ(EndSessions(*killer), 1u);

  // A writer that takes the first failure for a refused row goes on; the
  // loss is raised again, whatever it runs next.
  int lost = 0;
  for (int i = 0; i < 3; ++i) {
    try {
      connection->Execute("INSERT INTO T (TEXT) VALUES (?)", {std::string("after")});
      connection->Query("SELECT COUNT(*) FROM T");
    } catch (const db::ConnectionLost& loss) {
      ++lost;
      EXPECT_FALSE(loss.commitSent());
      EXPECT_TRUE(db::IsConnectionLoss(loss.cause())) << loss.cause().what();
    }
  }
  EXPECT_EQ(lost, 3);
  const std::uint64_t roundTrips = connection->Stats().roundTrips;
  EXPECT_THROW(connection->Execute(connection->Dialect().CommitTransaction()), db::ConnectionLost);
  EXPECT_EQ(connection->Stats().roundTrips, roundTrips);
  EXPECT_NO_THROW(connection->Execute(connection->Dialect().RollbackTransaction()));
  connection.reset();
  EXPECT_EQ(db::AsInteger(killer->Query("SELECT COUNT(*) FROM T").rows.front().front(), -1), 0);
}

const auto kPostgresBackends = ::testing::Values(TestBackend::Postgres, TestBackend::PostgresLibpq);

INSTANTIATE_TEST_SUITE_P(Backends, ConnectionLostAtTheCommit, kPostgresBackends, testsupport::BackendParamName);

INSTANTIATE_TEST_SUITE_P(Transactions, LostSession, ::testing::Combine(kPostgresBackends, ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<TestBackend, bool>>& param) {
                           return testsupport::BackendName(std::get<0>(param.param)) +
                                  (std::get<1>(param.param) ? "_Optimistic" : "_Guarded");
                         });

std::string CaseName(const ::testing::TestParamInfo<LossCase>& info) {
  return testsupport::BackendName(std::get<0>(info.param)) + "_" + kLossPoints[std::get<1>(info.param)].name +
         (std::get<2>(info.param) ? "_NotOptimized" : "");
}

INSTANTIATE_TEST_SUITE_P(TenMoments, ConnectionLost,
                         ::testing::Combine(kPostgresBackends,
                                            ::testing::Range(0, static_cast<int>(std::size(kLossPoints))),
                                            ::testing::Bool()),
                         CaseName);

}  // namespace
}  // namespace zorvan::reliability
