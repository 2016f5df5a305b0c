// Two runs append to one log (a running log): the first one's batched load
// is refused a row and done again guarded while the second one writes its
// whole run into the same file. The file is only ever appended to: the
// earlier content, the second run's lines and every line of the first run
// (exactly those of a guarded run) are all there, each run's in its order.
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ReliabilityWorld.h"
#include "support/ServerFixture.h"

namespace zorvan::reliability {
namespace {

using testsupport::RunResult;
using testsupport::TestBackend;
using testsupport::TestServer;
using testsupport::WithoutClock;

const char* const kBenchSupplier = "Bench Lieferant GmbH";
const char* const kBenchDuns = "424242424";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

bool EndsWith(const std::string& line, const std::string& tail) {
  return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

// The server quotes a refused row with identities that sequences gave; the
// pass done again has other ones than a guarded run.
std::string WithoutRowIdentity(const std::string& text) {
  static const std::regex quoted(R"(Failing row contains \([^)]*\))");
  return std::regex_replace(WithoutClock(text), quoted, "Failing row contains (#)");
}

std::map<std::string, long long> ReadStats(const std::string& path) {
  std::map<std::string, long long> stats;
  std::istringstream in(ReadAll(path));
  std::string line;
  while (std::getline(in, line)) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) stats[line.substr(0, equals)] = std::stoll(line.substr(equals + 1));
  }
  return stats;
}

// What the database refuses: the prices of one territory (held back and
// sent in batches) and one product.
void AddRefusals(const TestServer& server) {
  auto catalog = server.OpenCatalog();
  if (testsupport::IsPostgres(server.backend())) {
    catalog->Execute("ALTER TABLE CATALOGPRODUCTPRICE ADD CONSTRAINT NO_AT_PRICES CHECK (GROUPBY <> 'AT')");
    catalog->Execute("ALTER TABLE PRODUCT ADD CONSTRAINT NO_A7 CHECK (PARTNUMBER <> 'A0000007')");
  } else {
    catalog->Execute(
        "CREATE TRIGGER NO_AT_PRICES BEFORE INSERT ON CATALOGPRODUCTPRICE WHEN NEW.GROUPBY = 'AT' "
        "BEGIN SELECT RAISE(ABORT, 'no_at_prices'); END");
    catalog->Execute(
        "CREATE TRIGGER NO_A7 BEFORE INSERT ON PRODUCT WHEN NEW.PARTNUMBER = 'A0000007' "
        "BEGIN SELECT RAISE(ABORT, 'no_a7'); END");
  }
}

class SharedLogRedo : public testsupport::BackendTest {};

TEST_P(SharedLogRedo, TheRedoneRunAndTheOtherRunKeepAllTheirLinesInOrder) {
  const TestBackend backend = GetParam();
  TestServer first(backend);
  first.AddPartner(kBenchSupplier, kBenchDuns);
  AddRefusals(first);
  const std::string document = first.Folder() + "/catalog.xml";
  const RunResult generated = testsupport::RunProgram(std::string(ZORVAN_BINARY_DIR) + "/bench-generate",
                                                      {"--articles", "120", "--seed", "5", "--out", document});
  ASSERT_EQ(generated.exitCode, 0) << generated.err;

  // What a guarded run of the first load logs.
  TestServer guarded(backend);
  guarded.AddPartner(kBenchSupplier, kBenchDuns);
  AddRefusals(guarded);
  const RunResult reference = guarded.RunZorvan({"/f", document, "/l", guarded.LogPath(), "/lo", "2"},
                                                {"ZORVAN_NO_OPTIMIZE=1"});
  ASSERT_EQ(reference.exitCode, 0) << reference.log;
  ASSERT_NE(reference.log.find("no_a7"), std::string::npos) << reference.log;

  const std::string shared = first.Folder() + "/shared.log";
  const std::string earlier = "01/02/2026 03:04:05 [INFO] : an earlier run\r\n";
  { std::ofstream(shared, std::ios::binary) << earlier; }

  // The first run waits for the catalog database while the second one runs:
  // held here by a transaction of the test's own (SQLite: the database's
  // write lock; PostgreSQL: a lock on the catalog table, which the
  // registration reads).
  auto holder = first.OpenCatalog();
  if (testsupport::IsPostgres(backend)) {
    holder->Execute("BEGIN");
    holder->Execute("LOCK TABLE CATALOG IN ACCESS EXCLUSIVE MODE");
  } else {
    holder->Execute("BEGIN IMMEDIATE");
  }

  const std::string stats = first.Folder() + "/stats.txt";
  BackgroundRun run(ZorvanBinary(), {"/f", document, "/l+", shared, "/lo", "2"},
                    ZorvanEnvironment(first.ConfigPath(), {"ZORVAN_NO_OPTIMIZE=", "ZORVAN_STATS_FILE=" + stats}),
                    shared);
  ASSERT_TRUE(run.WaitForLog([](const std::string& log) { return Contains(log, "skipping file validation."); }));
  // Into its load: past the place where the run begins its upload.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));

  TestServer second(TestBackend::Sqlite);
  second.AddPartner(kBenchSupplier, kBenchDuns);
  const RunResult other = second.RunZorvan({"/f", document, "/l+", shared, "/lo", "2"});
  ASSERT_EQ(other.exitCode, 0) << other.log;

  holder->Execute("ROLLBACK");
  const Ending ending = run.Wait();
  ASSERT_EQ(ending.exitCode, 0) << ending.log << ending.err;
  if (backend == TestBackend::Postgres) {
    // The counters are those of the guarded pass: the batched one was done again.
    const auto counters = ReadStats(stats);
    EXPECT_GT(counters.at("catalog.round_trips"), counters.at("catalog.statements"));
  }

  const std::string bytes = ReadAll(shared);
  ASSERT_EQ(bytes.substr(0, earlier.size()), earlier) << "the earlier content is kept";
  std::vector<std::string> lines = Lines(testsupport::LogText(bytes.substr(earlier.size())));
  // The second run's lines: from its STARTED to its END, all together.
  std::size_t otherStart = lines.size();
  int started = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (EndsWith(lines[i], "] : STARTED") && ++started == 2) otherStart = i;
  ASSERT_LT(otherStart, lines.size()) << "the second run's lines are gone:\n" << Joined(lines);
  std::size_t otherEnd = otherStart;
  while (otherEnd < lines.size() && !EndsWith(lines[otherEnd], "] : END")) ++otherEnd;
  ASSERT_LT(otherEnd, lines.size()) << Joined(lines);
  const std::vector<std::string> otherLines(lines.begin() + static_cast<long>(otherStart),
                                            lines.begin() + static_cast<long>(otherEnd) + 1);
  EXPECT_NE(Joined(otherLines).find("; committed; "), std::string::npos) << Joined(otherLines);
  // The refusal of the first run's row (trigger or constraint no_a7) is none of the second's.
  EXPECT_EQ(Joined(otherLines).find("no_a7"), std::string::npos) << "the first run's lines are in the second's";

  // The first run's lines around them are those of a guarded run, in order.
  std::vector<std::string> firstLines(lines.begin(), lines.begin() + static_cast<long>(otherStart));
  firstLines.insert(firstLines.end(), lines.begin() + static_cast<long>(otherEnd) + 1, lines.end());
  EXPECT_EQ(WithoutRowIdentity(Joined(firstLines)), WithoutRowIdentity(reference.log));
}

INSTANTIATE_TEST_SUITE_P(Backends, SharedLogRedo, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::reliability
