// An optimised run holds inserts back and sends them in batches, and on
// PostgreSQL guards no statement with a savepoint: a refused statement whose
// refusal a guarded run would report elsewhere spoils the transaction, which
// is rolled back, and the run is done again with every statement guarded.
// What such a run writes and says must be what a guarded run writes and
// says; a run without a refusal must send its rows in batches.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan {
namespace {

using testsupport::RunResult;
using testsupport::TestBackend;
using testsupport::TestServer;
using testsupport::WithoutClock;

const std::string kBinaryDir = ZORVAN_BINARY_DIR;

// The server quotes a refused row with its identities, which sequences
// gave: values the spoiled pass took are not given again, so the redo's rows
// have other identities than a guarded run's (as after any rolled-back run).
std::string WithoutRowIdentity(const std::string& text) {
  static const std::regex quoted(R"(Failing row contains \([^)]*\))");
  return std::regex_replace(WithoutClock(text), quoted, "Failing row contains (#)");
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The warnings about an article (not the detail lines) that hold `part`.
std::size_t WarningsWith(const std::string& log, const std::string& part) {
  std::size_t count = 0;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line))
    if (line.find("[WARNING] : Article ") != std::string::npos && line.find(part) != std::string::npos) ++count;
  return count;
}

// The counters the run leaves in ZORVAN_STATS_FILE.
std::map<std::string, long long> ReadStats(const std::string& path) {
  std::map<std::string, long long> stats;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) stats[line.substr(0, equals)] = std::stoll(line.substr(equals + 1));
  }
  return stats;
}

struct Loaded {
  RunResult run;
  std::map<std::string, long long> stats;
  std::string dump;
};

// A server whose database refuses what `refusals` says, loaded once.
Loaded Load(TestBackend backend, const std::string& document, const std::vector<std::string>& refusals,
            bool optimize) {
  TestServer server(backend);
  server.AddPartner("Bench Lieferant GmbH", "424242424");
  {
    auto catalog = server.OpenCatalog();
    for (const std::string& ddl : refusals) catalog->Execute(ddl);
  }
  const std::string stats = server.Folder() + "/stats.txt";
  Loaded loaded;
  loaded.run = server.RunZorvan({"/f", document, "/l", server.LogPath(), "/lo", "2"},
                                {optimize ? "ZORVAN_NO_OPTIMIZE=" : "ZORVAN_NO_OPTIMIZE=1", "ZORVAN_STATS_FILE=" + stats});
  loaded.stats = ReadStats(stats);
  // Identities: the spoiled pass used up values of the sequences.
  loaded.dump = server.Dump(/*byKey=*/true);
  return loaded;
}

// What the database refuses, for each backend: the prices of one territory
// (held back and sent in batches) and one product (sent at once).
std::vector<std::string> Refusals(TestBackend backend) {
  if (testsupport::IsPostgres(backend))
    return {"ALTER TABLE CATALOGPRODUCTPRICE ADD CONSTRAINT NO_AT_PRICES CHECK (GROUPBY <> 'AT')",
            "ALTER TABLE PRODUCT ADD CONSTRAINT NO_A7 CHECK (PARTNUMBER <> 'A0000007')"};
  return {"CREATE TRIGGER NO_AT_PRICES BEFORE INSERT ON CATALOGPRODUCTPRICE WHEN NEW.GROUPBY = 'AT' "
          "BEGIN SELECT RAISE(ABORT, 'no_at_prices'); END",
          "CREATE TRIGGER NO_A7 BEFORE INSERT ON PRODUCT WHEN NEW.PARTNUMBER = 'A0000007' "
          "BEGIN SELECT RAISE(ABORT, 'no_a7'); END"};
}

class RefusedRowsRedo : public testsupport::BackendTest {
 protected:
  void SetUp() override {
    ZORVAN_SKIP_UNLESS_BACKEND(GetParam());
    document_ = scratch_.Folder() + "/catalog.xml";
    const RunResult generated = testsupport::RunProgram(
        kBinaryDir + "/bench-generate", {"--articles", "120", "--seed", "5", "--out", document_});
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
  }
  TestServer scratch_{TestBackend::Sqlite};  // only for its folder
  std::string document_;
};

TEST_P(RefusedRowsRedo, ARunWithoutRefusalsSendsRowsInBatches) {
  const Loaded fast = Load(GetParam(), document_, {}, true);
  ASSERT_EQ(fast.run.exitCode, 0) << fast.run.log;
  // One round trip per statement at most (BEGIN is none), and a second for
  // each batch sent by COPY: no savepoint went before any of them.
  EXPECT_LE(fast.stats.at("catalog.round_trips"),
            fast.stats.at("catalog.statements") + fast.stats.at("catalog.copies"));
  // On libpq the held rows went by COPY.
  if (GetParam() == TestBackend::PostgresLibpq) {
    EXPECT_GT(fast.stats.at("catalog.copies"), 0);
  }
  // Fewer statements than rows: the placements, prices and references went
  // out many rows to a statement.
  const Loaded slow = Load(GetParam(), document_, {}, false);
  EXPECT_LT(fast.stats.at("catalog.statements") + 4 * 120 / 2, slow.stats.at("catalog.statements"));
  if (testsupport::IsPostgres(GetParam())) {
    EXPECT_LT(fast.stats.at("catalog.round_trips") * 2, slow.stats.at("catalog.round_trips"));
  }
  EXPECT_EQ(fast.dump, slow.dump);
}

TEST_P(RefusedRowsRedo, RefusedRowsGiveTheGuardedRunsMessagesAndRows) {
  const Loaded fast = Load(GetParam(), document_, Refusals(GetParam()), true);
  const Loaded slow = Load(GetParam(), document_, Refusals(GetParam()), false);
  ASSERT_EQ(slow.run.exitCode, 0) << slow.run.log;
  EXPECT_EQ(fast.run.exitCode, slow.run.exitCode);
  EXPECT_NE(slow.run.log.find("A0000007"), std::string::npos) << slow.run.log;
  EXPECT_NE(slow.run.log.find("no_at_prices"), std::string::npos) << slow.run.log;
  EXPECT_EQ(WithoutRowIdentity(fast.run.log), WithoutRowIdentity(slow.run.log));
  // One line naming the article after each refusal, and none left over from
  // the spoiled pass.
  EXPECT_NE(fast.run.log.find("Unable to insert Product Artikel A0000007 aus Papier, orange.\n"),
            std::string::npos);
  EXPECT_NE(fast.run.log.find("Record: article SUPPLIER_AID 'A0000007', line "), std::string::npos) << fast.run.log;
  EXPECT_EQ(CountOf(fast.run.log, "] : Record: article SUPPLIER_AID "),
            CountOf(fast.run.log, "was refused by the database and not written") +
                CountOf(fast.run.log, "Unable to insert Product") +
                CountOf(fast.run.log, "to article A0000007 was not stored") +
                WarningsWith(fast.run.log, "is not loaded: the catalog's tables have no place for it.") +
                WarningsWith(fast.run.log, "price of the same territory, lower bound and effective date is loaded."))
      << fast.run.log;
  EXPECT_EQ(WithoutClock(fast.run.out), WithoutClock(slow.run.out));
  EXPECT_EQ(fast.dump, slow.dump);
  // The counters are those of the guarded pass: as many statements as the
  // run without the optimisations less what its look-up cache answered, and
  // on PostgreSQL a savepoint before each.
  if (GetParam() == TestBackend::Postgres) {
    EXPECT_GT(fast.stats.at("catalog.round_trips"), fast.stats.at("catalog.statements"));
  }
}

// A manufacturer's row waits with the held rows on PostgreSQL, and its
// look-ups are answered from the run's own rows; a listed value's row goes
// out at once. One refused among them is reported as a guarded run reports it.
TEST_P(RefusedRowsRedo, RefusedManufacturersAndListedValuesGiveTheGuardedRunsMessagesAndRows) {
  std::vector<std::string> refusals;
  if (testsupport::IsPostgres(GetParam()))
    refusals = {"ALTER TABLE MANUFACTURER ADD CONSTRAINT NO_W003 CHECK (MANUFACTURERNAME <> 'W003 Werke')",
                "ALTER TABLE PROPERTYENUM ADD CONSTRAINT NO_ORANGE CHECK (VALUE <> 'orange')"};
  else
    refusals = {"CREATE TRIGGER NO_W003 BEFORE INSERT ON MANUFACTURER WHEN NEW.MANUFACTURERNAME = 'W003 Werke' "
                "BEGIN SELECT RAISE(ABORT, 'no_w003'); END",
                "CREATE TRIGGER NO_ORANGE BEFORE INSERT ON PROPERTYENUM WHEN NEW.VALUE = 'orange' "
                "BEGIN SELECT RAISE(ABORT, 'no_orange'); END"};
  const Loaded fast = Load(GetParam(), document_, refusals, true);
  const Loaded slow = Load(GetParam(), document_, refusals, false);
  ASSERT_EQ(slow.run.exitCode, 0) << slow.run.log;
  EXPECT_NE(slow.run.log.find("for MANUFACTURERNAME W003 Werke is failed."), std::string::npos) << slow.run.log;
  EXPECT_NE(slow.run.log.find("Insertion of PropertyEnum is failed for property : "), std::string::npos)
      << slow.run.log;
  EXPECT_EQ(fast.run.exitCode, slow.run.exitCode);
  // The line of a refused listed value names its property by identity,
  // which the redo draws afresh.
  static const std::regex property(R"(failed for property : [0-9]+)");
  const auto withoutProperty = [](const std::string& log) {
    return std::regex_replace(WithoutRowIdentity(log), property, "failed for property : #");
  };
  EXPECT_EQ(withoutProperty(fast.run.log), withoutProperty(slow.run.log));
  EXPECT_EQ(WithoutClock(fast.run.out), WithoutClock(slow.run.out));
  EXPECT_EQ(fast.dump, slow.dump);
}

INSTANTIATE_TEST_SUITE_P(Backends, RefusedRowsRedo, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan
