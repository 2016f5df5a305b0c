// A zorvan process killed with SIGKILL at ten moments of an upload leaves the
// catalog database as it was before the run, and the next upload of the same
// document commits. Only a kill during the commit itself may find the whole
// catalog committed instead, never a part of it.
#include <signal.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ReliabilityWorld.h"

namespace zorvan::reliability {
namespace {

using testsupport::TestBackend;
using testsupport::TestServer;

constexpr int kGroups = 60;
constexpr int kArticles = 1000;

struct CrashPoint {
  const char* name;
  // Whether the log shows that the run has come this far.
  std::function<bool(const std::string& log)> reached;
  // A kill at this moment may come after the commit reached the database.
  bool mayHaveCommitted = false;
};

std::function<bool(const std::string&)> AtLeast(const char* line, int count) {
  return [line, count](const std::string& log) { return CountOf(log, line) >= static_cast<std::size_t>(count); };
}

const CrashPoint kCrashPoints[] = {
    {"AfterTheHeader", AtLeast(kGroupCutLine, 1)},
    {"AfterTheFirstTenGroups", AtLeast(kGroupCutLine, 11)},
    {"InsideTheGroups", AtLeast(kGroupCutLine, kGroups / 2)},
    {"AtTheFirstArticle", AtLeast(kArticleCutLine, 1)},
    {"AfterTenPercentOfTheArticles", AtLeast(kArticleCutLine, kArticles / 10)},
    {"AfterHalfOfTheArticles", AtLeast(kArticleCutLine, kArticles / 2)},
    {"AfterNinetyPercentOfTheArticles", AtLeast(kArticleCutLine, kArticles * 9 / 10)},
    {"AfterTheLastArticle", AtLeast(kArticleCutLine, kArticles)},
    // A quarter into the map's 100 complaints, so that a loaded machine
    // still kills the run before it commits.
    {"InsideTheGroupMap", AtLeast(kMissingGroupLine, kArticles / 40)},
    {"DuringTheCommit", AtLeast(kLastPlacementLine, 1), true},
};

CatalogShape Shape() {
  CatalogShape shape;
  shape.catalogId = "CRASH-1";
  shape.groups = kGroups;
  shape.articles = kArticles;
  return shape;
}

// The by-key dump of a clean upload of the document on a server of its own.
std::string ReferenceDump(TestBackend backend, const std::string& document) {
  TestServer server(backend);
  AddSupplier(server);
  const std::string path = server.WriteFile("catalog.xml", document);
  const auto run = server.RunZorvan({"/f", path, "/l", server.LogPath()});
  EXPECT_EQ(run.exitCode, 0) << run.log << run.err;
  return server.Dump(true);
}

using CrashCase = std::tuple<TestBackend, int>;

class CrashConsistency : public ::testing::TestWithParam<CrashCase> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_BACKEND(std::get<0>(GetParam())); }
};

TEST_P(CrashConsistency, KilledRunLeavesTheDatabaseAsItWasAndTheNextRunCommits) {
  const TestBackend backend = std::get<0>(GetParam());
  const CrashPoint& point = kCrashPoints[std::get<1>(GetParam())];
  const std::string document = GenerateCatalog(Shape());

  // A run that finishes before the kill reaches it tells nothing about a kill
  // at that moment: the attempt is made again on a fresh database, a few
  // times at most.
  constexpr int kAttempts = 3;
  std::unique_ptr<TestServer> fresh;
  std::string path, before;
  Ending ending;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    fresh = std::make_unique<TestServer>(backend);
    AddSupplier(*fresh);
    path = fresh->WriteFile("catalog.xml", document);
    before = fresh->Dump();
    const std::string logPath = fresh->Folder() + "/killed.log";
    // The log goes through a pipe, so that the run waits at the moment
    // until the kill comes, however late the test gets to send it.
    BackgroundRun run(ZorvanBinary(), {"/f", path, "/l", logPath, "/lo", "1"}, ZorvanEnvironment(fresh->ConfigPath()),
                      logPath, BackgroundRun::Options{.logThroughPipe = true});
    const bool reached = run.WaitForLog(point.reached);
    run.Signal(SIGKILL);
    ending = run.Wait();
    ASSERT_TRUE(reached) << "the run never came to " << point.name << "; exit " << ending.exitCode << "\n"
                         << ending.log << ending.err;
    const bool endedFirst = ending.exitCode == 0 && !point.mayHaveCommitted;
    if (!endedFirst) break;
    std::printf("attempt %d at %s: the run ended before the kill\n", attempt, point.name);
  }
  TestServer& server = *fresh;
  const bool killed = ending.exitCode == 128 + SIGKILL;
  // Where the kill came, for the record of the run.
  const std::string where = std::to_string(CountOf(ending.log, kGroupCutLine)) + " groups, " +
                            std::to_string(CountOf(ending.log, kArticleCutLine)) + " articles, " +
                            std::to_string(CountOf(ending.log, kMissingGroupLine)) + " map errors logged; exit " +
                            std::to_string(ending.exitCode);
  RecordProperty("killed_at", where);
  std::printf("killed at %s: %s\n", point.name, where.c_str());
  if (!point.mayHaveCommitted) {
    ASSERT_TRUE(killed) << "the run ended before the kill: exit " << ending.exitCode << "\n" << ending.log;
    EXPECT_FALSE(Contains(ending.log, "Catalog commit successful.")) << ending.log;
  } else {
    ASSERT_TRUE(killed || ending.exitCode == 0) << ending.exitCode << "\n" << ending.log << ending.err;
  }

  const std::string afterKill = server.Dump();
  const std::string reference = ReferenceDump(backend, document);
  if (afterKill != before) {
    // Only a commit that had reached the database may show: then all of it.
    ASSERT_TRUE(point.mayHaveCommitted) << "a killed run left rows behind at " << point.name << ":\n"
                                        << DumpDifference(before, afterKill);
    EXPECT_EQ(DumpDifference(reference, server.Dump(true)), "") << "a part of the catalog was committed";
    return;
  }

  const std::string logAgain = server.Folder() + "/again.log";
  const auto again = server.RunZorvan({"/f", path, "/l", logAgain});
  EXPECT_EQ(again.exitCode, 0) << again.log << again.err;
  EXPECT_TRUE(Contains(again.out, "; committed; ")) << again.out;
  EXPECT_EQ(DumpDifference(reference, server.Dump(true)), "") << "the upload after the kill differs from a clean upload";
}

std::string CaseName(const ::testing::TestParamInfo<CrashCase>& info) {
  return testsupport::BackendName(std::get<0>(info.param)) + "_" + kCrashPoints[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(TenMoments, CrashConsistency,
                         ::testing::Combine(testsupport::AllBackends(),
                                            ::testing::Range(0, static_cast<int>(std::size(kCrashPoints)))),
                         CaseName);

}  // namespace
}  // namespace zorvan::reliability
