// How long a statement may wait for the database. PostgreSQL: a session
// whose server process is held (SIGSTOP) gets no answer; the connection is
// given up after the timeout and every statement raises ConnectionLost
// naming the timeout, and the server keeps nothing of the transaction.
// SQLite: the wait for another writer's lock ends after the timeout. The
// store's settings: absent gives the defaults, a bad value is named.
#include <signal.h>

#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "db/Connection.h"
#include "db/ConnectionLost.h"
#include "db/TimeoutSettings.h"
#include "support/Backends.h"

namespace zorvan::db {
namespace {

using testsupport::ScratchDatabase;
using testsupport::TestBackend;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The PostgreSQL backend (ODBC or libpq), and whether the transaction is
// optimistic.
using HeldCase = std::tuple<TestBackend, bool>;

class HeldSession : public ::testing::TestWithParam<HeldCase> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_POSTGRES(); }
};

TEST_P(HeldSession, IsGivenUpAfterTheTimeout) {
  ScratchDatabase database(std::get<0>(GetParam()));
  auto setup = database.Connect();
  setup->Execute("CREATE TABLE T (ID SERIAL PRIMARY KEY, TEXT VARCHAR(20))");
  OpenOptions options;
  options.optimistic = std::get<1>(GetParam());
  options.timeouts = {std::chrono::seconds(2), std::chrono::seconds(2)};
  auto connection = OpenConnection(database.connectionString(), options);
  const auto pid = static_cast<pid_t>(AsInteger(connection->Query("SELECT pg_backend_pid()").rows.front().front(), 0));
  ASSERT_GT(pid, 0);
  connection->Execute(connection->Dialect().BeginTransaction());
  connection->Execute("INSERT INTO T (TEXT) VALUES (?)", {std::string("held")});

  ::kill(pid, SIGSTOP);
  const auto held = std::chrono::steady_clock::now();
  bool timedOut = false;
  try {
    connection->Query("SELECT COUNT(*) FROM T");
  } catch (const ConnectionLost& lost) {
    timedOut = lost.TimedOut();
    EXPECT_EQ(lost.noAnswer().seconds, 2);
    EXPECT_FALSE(lost.noAnswer().toCommit);
    EXPECT_EQ(lost.noAnswer().session, pid);
    EXPECT_NE(lost.cause().sql().find("SELECT COUNT(*) FROM T"), std::string::npos) << lost.cause().sql();
  }
  const double seconds = SecondsSince(held);
  EXPECT_TRUE(timedOut);
  EXPECT_GE(seconds, 2.0);
  EXPECT_LT(seconds, 4.0);
  // Every statement after, the commit above all, raises at once.
  EXPECT_THROW(connection->Execute(connection->Dialect().CommitTransaction()), ConnectionLost);
  EXPECT_NO_THROW(connection->Execute(connection->Dialect().RollbackTransaction()));
  connection.reset();
  ::kill(pid, SIGCONT);
  for (int i = 0; i < 100; ++i) {
    if (AsInteger(setup->Query("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?", {std::int64_t{pid}})
                      .rows.front()
                      .front(),
                  1) == 0)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(AsInteger(setup->Query("SELECT COUNT(*) FROM T").rows.front().front(), -1), 0);
}

INSTANTIATE_TEST_SUITE_P(Transactions, HeldSession,
                         ::testing::Combine(::testing::Values(TestBackend::Postgres, TestBackend::PostgresLibpq),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<HeldCase>& param) {
                           return testsupport::BackendName(std::get<0>(param.param)) +
                                  (std::get<1>(param.param) ? "_Optimistic" : "_Guarded");
                         });

// Another connection holds the file's write lock: the run's BEGIN IMMEDIATE
// waits the statement timeout, not longer.
TEST(SqliteBusyWait, EndsAfterTheStatementTimeout) {
  ScratchDatabase database(TestBackend::Sqlite);
  auto holder = database.Connect();
  holder->Execute("CREATE TABLE T (ID INTEGER PRIMARY KEY)");
  holder->Execute(holder->Dialect().BeginTransaction());
  holder->Execute("INSERT INTO T (ID) VALUES (1)");
  OpenOptions options;
  options.timeouts = {std::chrono::seconds(1), std::chrono::seconds(1)};
  auto waiting = OpenConnection(database.connectionString(), options);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(waiting->Execute(waiting->Dialect().BeginTransaction()), DbError);
  const double seconds = SecondsSince(start);
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 5.0);
  holder->Execute(holder->Dialect().RollbackTransaction());
}

// A store's settings as a run reads them.
class Settings final : public Configuration {
 public:
  explicit Settings(std::map<std::string, std::string> values) : values_(std::move(values)) {}
  Result LoadStore(std::string_view, int) override { return S_OK; }
  std::optional<std::string> GetSetting(std::string_view section, std::string_view key) override {
    if (section != kTimeoutsSection) return std::nullopt;
    const auto found = values_.find(std::string(key));
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::string, std::string> values_;
};

TEST(TimeoutSettings, AbsentGivesTheDefaultsAndABadValueIsNamed) {
  std::vector<BadTimeoutSetting> bad;
  Settings old({});
  const StatementTimeouts defaults = ReadTimeouts(old, bad);
  EXPECT_EQ(defaults.statement, std::chrono::seconds(300));
  EXPECT_EQ(defaults.commit, std::chrono::seconds(1800));
  EXPECT_TRUE(bad.empty());

  Settings set({{kStatementTimeoutKey, "0"}, {kCommitTimeoutKey, "thirty"}});
  const StatementTimeouts read = ReadTimeouts(set, bad);
  EXPECT_EQ(read.statement, std::chrono::seconds(0));
  EXPECT_EQ(read.commit, std::chrono::seconds(1800));
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(std::string(bad.front().key), kCommitTimeoutKey);
  EXPECT_EQ(bad.front().value, "thirty");
}

}  // namespace
}  // namespace zorvan::db
