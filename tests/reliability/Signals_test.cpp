// SIGTERM, SIGINT and SIGHUP in the middle of an upload: the run is rolled
// back, and the log says so (an error record naming the signal, the summary
// "rolled back", END); exit status 1; the database as it was before.
#include <signal.h>

#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "ReliabilityWorld.h"

namespace zorvan::reliability {
namespace {

using testsupport::TestBackend;
using testsupport::TestServer;

struct SignalCase {
  const char* name;
  int signal;
  const char* signalName;
  bool plain;  // with ZORVAN_NO_OPTIMIZE=1 (the parse on the loading thread)
};

const SignalCase kSignalCases[] = {
    {"Term", SIGTERM, "SIGTERM", false},
    {"Int", SIGINT, "SIGINT", false},
    {"Hup", SIGHUP, "SIGHUP", false},
    {"TermNotOptimized", SIGTERM, "SIGTERM", true},
};

using SignalParam = std::tuple<TestBackend, int>;

class StoppedBySignal : public ::testing::TestWithParam<SignalParam> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_BACKEND(std::get<0>(GetParam())); }
};

TEST_P(StoppedBySignal, RollsBackAndSaysSoInTheLog) {
  const SignalCase& c = kSignalCases[std::get<1>(GetParam())];
  TestServer server(std::get<0>(GetParam()));
  AddSupplier(server);
  CatalogShape shape;
  shape.catalogId = "SIGNAL-1";
  shape.groups = 20;
  shape.articles = 6000;
  const std::string path = server.WriteFile("catalog.xml", GenerateCatalog(shape));
  const std::string before = server.Dump();
  const std::string logPath = server.Folder() + "/signal.log";

  BackgroundRun run(ZorvanBinary(), {"/f", path, "/l", logPath, "/lo", "1"},
                    ZorvanEnvironment(server.ConfigPath(), {c.plain ? "ZORVAN_NO_OPTIMIZE=1" : "ZORVAN_NO_OPTIMIZE="}),
                    logPath);
  ASSERT_TRUE(run.WaitForLog([](const std::string& log) { return CountOf(log, kArticleCutLine) >= 200; }))
      << run.Log();
  run.Signal(c.signal);
  const Ending ending = run.Wait(std::chrono::seconds(120));
  ASSERT_FALSE(ending.timedOut);
  const std::string tail = ending.log.substr(ending.log.size() > 3000 ? ending.log.size() - 3000 : 0);

  EXPECT_EQ(ending.exitCode, 1) << tail << ending.err;
  EXPECT_TRUE(Contains(ending.log, "[ERROR] : The upload was stopped by a signal (" + std::string(c.signalName) +
                                        ") and is rolled back."))
      << tail;
  EXPECT_TRUE(Contains(ending.err, "stopped by a signal")) << ending.err;
  EXPECT_TRUE(Contains(ending.out, "; rolled back; ")) << ending.out;
  EXPECT_TRUE(Contains(tail, "; rolled back; ")) << tail;
  const std::vector<std::string> lines = Lines(ending.log);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(Contains(lines.back(), "END")) << tail;
  EXPECT_FALSE(Contains(ending.log, "Catalog commit successful."));
  // It stopped where it was, well before the end of the document.
  EXPECT_LT(CountOf(ending.log, kArticleCutLine), static_cast<std::size_t>(shape.articles)) << tail;
  EXPECT_EQ(DumpDifference(before, server.Dump()), "") << "the stopped run left rows behind";
}

std::string CaseName(const ::testing::TestParamInfo<SignalParam>& info) {
  return testsupport::BackendName(std::get<0>(info.param)) + "_" + kSignalCases[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedBySignal,
                         ::testing::Combine(testsupport::AllBackends(),
                                            ::testing::Range(0, static_cast<int>(std::size(kSignalCases)))),
                         CaseName);

}  // namespace
}  // namespace zorvan::reliability
