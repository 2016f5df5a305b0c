// A database server that stops answering in the middle of a run: the
// catalog session's server process is held (SIGSTOP), so that the socket
// stays open and the server's machine still answers on it. With a short
// timeout in the store, the run gives the connection up, ends within the
// timeout and a few seconds with exit status 1, "rolled back" and one error
// naming the statement and the timeout; once the process goes on (SIGCONT)
// the database holds nothing of the run. At the commit the outcome is
// reported as not known, unless the server, asked after ending the session,
// says that it rolled the transaction back.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ReliabilityWorld.h"
#include "db/Connection.h"

namespace zorvan::reliability {
namespace {

using testsupport::TestBackend;
using testsupport::TestServer;

constexpr const char* kCatalogId = "FROZEN-1";
constexpr const char* kCommitLine = "Catalog commit successful.";

void SetTimeouts(const TestServer& server, int statementSeconds, int commitSeconds) {
  std::ofstream store(server.ConfigPath(), std::ios::app);
  store << "[TIMEOUTS]\nStatementTimeoutSeconds=" << statementSeconds << "\nCommitTimeoutSeconds=" << commitSeconds
        << "\n";
}

// The server process of the run's catalog session: the one session of the
// catalog database but the caller's own (0 while there is none).
long CatalogSession(db::Connection& watcher) {
  const db::ResultSet sessions = watcher.Query(
      "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() "
      "AND backend_type = 'client backend'");
  if (sessions.rows.size() != 1) return 0;
  return static_cast<long>(db::AsInteger(sessions.rows.front().front(), 0));
}

// Lets the held server process go on and waits until its session has ended.
bool Release(db::Connection& watcher, long pid) {
  ::kill(static_cast<pid_t>(pid), SIGCONT);
  for (int i = 0; i < 200; ++i) {
    const db::ResultSet left =
        watcher.Query("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?", {static_cast<std::int64_t>(pid)});
    if (db::AsInteger(left.rows.front().front(), 1) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Holds the server process and releases it when the test ends, whatever happened.
class HeldProcess {
 public:
  HeldProcess(db::Connection& watcher, long pid) : watcher_(watcher), pid_(pid) {
    ::kill(static_cast<pid_t>(pid_), SIGSTOP);
  }
  ~HeldProcess() { ReleaseNow(); }
  bool ReleaseNow() {
    if (pid_ == 0) return true;
    const bool gone = Release(watcher_, pid_);
    pid_ = 0;
    return gone;
  }

 private:
  db::Connection& watcher_;
  long pid_;
};

CatalogShape Shape(int articles) {
  CatalogShape shape;
  shape.catalogId = kCatalogId;
  shape.groups = 20;
  shape.articles = articles;
  return shape;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class FrozenServer : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_POSTGRES(); }
};

TEST_P(FrozenServer, InTheMiddleOfTheArticlesEndsTheRunAfterTheTimeout) {
  const bool plain = GetParam();
  TestServer server(TestBackend::Postgres);
  AddSupplier(server);
  SetTimeouts(server, 3, 3);
  const std::string path = server.WriteFile("catalog.xml", GenerateCatalog(Shape(6000)));
  const std::string before = server.Dump();
  const std::string logPath = server.Folder() + "/frozen.log";
  auto watcher = server.OpenCatalog();

  BackgroundRun run(ZorvanBinary(), {"/f", path, "/l", logPath, "/lo", "1"},
                    ZorvanEnvironment(server.ConfigPath(), {plain ? "ZORVAN_NO_OPTIMIZE=1" : "ZORVAN_NO_OPTIMIZE="}),
                    logPath);
  ASSERT_TRUE(run.WaitForLog([](const std::string& log) { return CountOf(log, kArticleCutLine) >= 300; }))
      << run.Log();
  const long session = CatalogSession(*watcher);
  ASSERT_NE(session, 0) << "the run's catalog session is not there";
  HeldProcess held(*watcher, session);
  const auto frozen = std::chrono::steady_clock::now();
  const Ending ending = run.Wait(std::chrono::seconds(60));
  const double seconds = SecondsSince(frozen);
  ASSERT_TRUE(held.ReleaseNow()) << "the held session did not end once released";
  ASSERT_FALSE(ending.timedOut) << "the run waited for the frozen server\n" << run.Log().substr(0, 2000);

  EXPECT_EQ(ending.exitCode, 1) << ending.err;
  EXPECT_TRUE(Contains(ending.out, "; rolled back; ")) << ending.out;
  EXPECT_FALSE(Contains(ending.log, kCommitLine));
  const std::string noAnswer = "gave no answer within 3 seconds";
  EXPECT_EQ(CountOf(ending.log, noAnswer), 1u) << ending.log.substr(ending.log.size() > 3000 ? ending.log.size() - 3000 : 0);
  EXPECT_EQ(CountOf(ending.err, noAnswer), 1u) << ending.err;
  EXPECT_TRUE(Contains(ending.err, "in statement: ")) << ending.err;
  EXPECT_LT(seconds, 3.0 + 5.0) << "the run did not end soon after the timeout";
  EXPECT_GE(seconds, 3.0) << "the run gave up before the timeout";
  EXPECT_EQ(DumpDifference(before, server.Dump()), "") << "the frozen session left rows behind";
  std::printf("ended %.2f s after the freeze: %.300s\n", seconds, ending.err.c_str());
}

INSTANTIATE_TEST_SUITE_P(Runs, FrozenServer, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& param) {
  return std::string(param.param ? "NotOptimized" : "Optimized");
});

// A commit that takes its time on the server (a deferred trigger sleeps in
// it) and a commit whose server process is held while it works on it.
class FrozenCommit : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_POSTGRES(); }
};

TEST_P(FrozenCommit, EndsTheSessionAndSaysWhatIsKnown) {
  const bool held = GetParam();
  TestServer server(TestBackend::Postgres);
  AddSupplier(server);
  SetTimeouts(server, 60, 3);
  auto watcher = server.OpenCatalog();
  watcher->Execute(
      "CREATE FUNCTION zorvan_slow_commit() RETURNS trigger LANGUAGE plpgsql AS "
      "$$ BEGIN PERFORM pg_sleep(30); RETURN NULL; END $$");
  watcher->Execute(
      "CREATE CONSTRAINT TRIGGER zorvan_slow_commit AFTER INSERT ON CATALOG DEFERRABLE INITIALLY DEFERRED "
      "FOR EACH ROW EXECUTE FUNCTION zorvan_slow_commit()");
  const std::string path = server.WriteFile("catalog.xml", GenerateCatalog(Shape(200)));
  const std::string logPath = server.Folder() + "/commit.log";
  BackgroundRun run(ZorvanBinary(), {"/f", path, "/l", logPath}, ZorvanEnvironment(server.ConfigPath()), logPath);
  long session = 0;
  for (int i = 0; i < 3000 && session == 0 && run.Running(); ++i) {
    const db::ResultSet sleeping = watcher->Query(
        "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND wait_event = 'PgSleep'");
    if (!sleeping.rows.empty()) session = static_cast<long>(db::AsInteger(sleeping.rows.front().front(), 0));
    if (session == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(session, 0) << "the run never came to its commit\n" << run.Log();
  const auto committing = std::chrono::steady_clock::now();
  std::optional<HeldProcess> holding;
  if (held) holding.emplace(*watcher, session);
  const Ending ending = run.Wait(std::chrono::seconds(60));
  const double seconds = SecondsSince(committing);
  if (holding) {
    ASSERT_TRUE(holding->ReleaseNow());
  }
  ASSERT_FALSE(ending.timedOut);

  EXPECT_EQ(ending.exitCode, 1) << ending.log << ending.err;
  EXPECT_FALSE(Contains(ending.log, kCommitLine));
  EXPECT_EQ(CountOf(ending.err, "gave no answer to the commit within 3 seconds"), 1u) << ending.err;
  if (held) {
    // Asked while the process is held, the server cannot tell.
    EXPECT_TRUE(Contains(ending.err, "is not known")) << ending.err;
    EXPECT_LT(seconds, 3.0 + 5.0 + 5.0);
  } else {
    // Ended by the run, the session rolls the transaction back, and the
    // server says so when asked.
    EXPECT_TRUE(Contains(ending.out, "; rolled back; ")) << ending.out;
    EXPECT_TRUE(Contains(ending.err, "the transaction was not committed")) << ending.err;
    EXPECT_LT(seconds, 3.0 + 5.0);
  }
  std::printf("ended %.2f s after the commit began: %.300s\n", seconds, ending.err.c_str());
  // Either way the session was ended before it could commit.
  watcher.reset();
  EXPECT_FALSE(Contains(server.Dump(), std::string("SUPPLIERCATALOGID=") + kCatalogId + "|"));
}

INSTANTIATE_TEST_SUITE_P(Commits, FrozenCommit, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& param) {
  return std::string(param.param ? "HeldProcess" : "SlowServer");
});

// Another run of the same supplier holds the supplier's lock: the wait for
// it is bounded by the commit timeout (that run's commit may take as long),
// not by the shorter statement timeout, and a wait past it ends the run
// saying what it waited for.
TEST(WaitForAnotherRun, IsBoundedByTheCommitTimeout) {
  ZORVAN_SKIP_UNLESS_POSTGRES();
  TestServer server(TestBackend::Postgres);
  const std::int64_t partner = server.AddPartner(kSupplierName, kSupplierDuns);
  SetTimeouts(server, 1, 4);
  const std::string before = server.Dump();
  auto otherRun = server.OpenCatalog();
  otherRun->Query("SELECT pg_advisory_lock(hashtext(?))", {"zorvan supplier " + std::to_string(partner)});
  const std::string path = server.WriteFile("catalog.xml", GenerateCatalog(Shape(20)));
  const auto start = std::chrono::steady_clock::now();
  const auto run = server.RunZorvan({"/f", path, "/l", server.LogPath()});
  const double seconds = SecondsSince(start);

  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(CountOf(run.err, "gave no answer within 4 seconds (the store's commit timeout) while the run waited for "
                             "another run of the same supplier"),
            1u)
      << run.err;
  EXPECT_GE(seconds, 4.0);
  EXPECT_LT(seconds, 4.0 + 5.0);
  otherRun.reset();
  EXPECT_EQ(DumpDifference(before, server.Dump()), "");
}

// A store made before the timeouts existed loads as ever; a timeout that is
// no number of seconds is named in the log, and its default is used.
TEST(TimeoutSettingsOfTheStore, ABadValueIsNamedAndTheRunGoesOn) {
  TestServer server(TestBackend::Sqlite);
  AddSupplier(server);
  {
    std::ofstream store(server.ConfigPath(), std::ios::app);
    store << "[TIMEOUTS]\nStatementTimeoutSeconds=five minutes\n";
  }
  const auto run = server.RunZorvan({"/f", server.WriteFile("catalog.xml", GenerateCatalog(Shape(20))), "/l",
                                     server.LogPath()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(CountOf(run.log, "setting StatementTimeoutSeconds = \"five minutes\" is not a number of seconds"), 1u)
      << run.log.substr(0, 2000);
  EXPECT_TRUE(Contains(server.Dump(), std::string("SUPPLIERCATALOGID=") + kCatalogId + "|"));
}

}  // namespace
}  // namespace zorvan::reliability
