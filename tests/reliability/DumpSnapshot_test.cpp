// `zorvan-admin dump` while a transaction commits on PostgreSQL: the dump
// reads every table in one snapshot, so it holds all of the transaction's
// rows or none, never the rows of the tables it read after the commit
// without those of the tables it read before.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ReliabilityWorld.h"
#include "db/Connection.h"

namespace zorvan::reliability {
namespace {

using testsupport::TestBackend;
using testsupport::TestServer;

class DumpSnapshot : public ::testing::Test {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_POSTGRES(); }
};

TEST_F(DumpSnapshot, ACommitDuringTheDumpShowsWhollyOrNotAtAll) {
  TestServer server(TestBackend::Postgres);
  // The dump reads the tables in name order: ICON before PROPERTY before
  // UNIT. The writer adds a row to the first and the last, and holds the
  // one between locked, so that the dump waits there until the commit.
  auto writer = server.OpenCatalog();
  writer->Execute(writer->Dialect().BeginTransaction());
  writer->Execute("INSERT INTO ICON (ICONFILENAME) VALUES (?)", {std::string("snapshot-icon.png")});
  writer->Execute("INSERT INTO UNIT (UNITCODE, UNITDESCRIPTION) VALUES (?, ?)",
                  {std::string("ZZ1"), std::string("snapshot unit")});
  writer->Execute("LOCK TABLE PROPERTY IN ACCESS EXCLUSIVE MODE");

  const std::string unused = server.Folder() + "/no.log";
  BackgroundRun dump(std::string(ZORVAN_BINARY_DIR) + "/zorvan-admin", {"dump"},
                     ZorvanEnvironment(server.ConfigPath()), unused);
  auto watcher = server.OpenCatalog();
  bool waiting = false;
  for (int i = 0; i < 3000 && !waiting && dump.Running(); ++i) {
    waiting = db::AsInteger(watcher
                                ->Query("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                        "AND wait_event_type = 'Lock'")
                                .rows.front()
                                .front(),
                            0) > 0;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(waiting) << "the dump never waited for the locked table";
  writer->Execute(writer->Dialect().CommitTransaction());
  const Ending ending = dump.Wait(std::chrono::seconds(60));

  ASSERT_EQ(ending.exitCode, 0) << ending.err;
  const bool icon = Contains(ending.out, "snapshot-icon.png");
  const bool unit = Contains(ending.out, "snapshot unit");
  EXPECT_EQ(icon, unit) << "the dump mixes the states before and after the commit:\n" << ending.out;
  // The dump's snapshot was taken before the commit.
  EXPECT_FALSE(unit) << ending.out;
}

}  // namespace
}  // namespace zorvan::reliability
