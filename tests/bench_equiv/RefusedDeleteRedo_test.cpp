// An optimised update holds the deletes of a product's old prices, feature
// values and references and sends them many products to a statement. A
// delete the database refuses spoils the transaction like a refused held
// row: the run is done again statement by statement, and says and writes
// what a guarded run says and writes (the product keeps its old prices).
#include <gtest/gtest.h>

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
constexpr int kArticles = 120;

// The database refuses to delete the old rows of article A0000007 from `table`.
std::vector<std::string> RefusedDelete(TestBackend backend, const std::string& table) {
  const std::string product = "(SELECT PARTNUMBER FROM PRODUCT WHERE PRODUCTID = OLD.PRODUCTID) = 'A0000007'";
  if (testsupport::IsPostgres(backend))
    return {"CREATE FUNCTION KEEP_A7() RETURNS trigger AS $$ BEGIN IF " + product +
                " THEN RAISE EXCEPTION 'keep_a7'; END IF; RETURN OLD; END $$ LANGUAGE plpgsql",
            "CREATE TRIGGER KEEP_A7 BEFORE DELETE ON " + table + " FOR EACH ROW EXECUTE FUNCTION KEEP_A7()"};
  return {"CREATE TRIGGER KEEP_A7 BEFORE DELETE ON " + table + " WHEN " + product +
          " BEGIN SELECT RAISE(ABORT, 'keep_a7'); END"};
}

struct Updated {
  RunResult run;
  std::string dump;
};

// A new catalog, then the update `kind` of every article into a database
// that refuses `refusals`, both with or both without the optimisations.
Updated LoadAndUpdate(TestBackend backend, const std::string& folder, const std::string& kind,
                      const std::vector<std::string>& refusals, bool optimize) {
  auto generate = [&](const std::string& documentKind) {
    const std::string path = folder + "/" + documentKind + ".xml";
    const RunResult generated = testsupport::RunProgram(
        kBinaryDir + "/bench-generate", {"--articles", std::to_string(kArticles), "--seed", "5", "--kind",
                                         documentKind, "--share", "100", "--out", path});
    EXPECT_EQ(generated.exitCode, 0) << generated.err;
    return path;
  };
  const std::string created = generate("new"), update = generate(kind);
  TestServer server(backend);
  server.AddPartner("Bench Lieferant GmbH", "424242424");
  const std::string noOptimize = optimize ? "ZORVAN_NO_OPTIMIZE=" : "ZORVAN_NO_OPTIMIZE=1";
  const RunResult first = server.RunZorvan({"/f", created, "/l", server.LogPath(), "/lo", "2"}, {noOptimize});
  EXPECT_EQ(first.exitCode, 0) << first.log;
  {
    auto catalog = server.OpenCatalog();
    for (const std::string& ddl : refusals) catalog->Execute(ddl);
  }
  Updated updated;
  updated.run = server.RunZorvan({"/f", update, "/l", server.LogPath(), "/lo", "2"}, {noOptimize});
  updated.dump = server.Dump(/*byKey=*/true);
  return updated;
}

struct RefusedCase {
  const char* kind;   // of the update document
  const char* table;  // whose delete is refused
  const char* complaint;  // of the guarded run
};

const RefusedCase kCases[] = {
    {"prices", "CATALOGPRODUCTPRICE", "keep_a7"},
    {"products", "CATALOGPRODUCTPRICE", "keep_a7"},
    {"products", "PRODUCTPROPVALUE", "keep_a7"},
};

class RefusedDeleteRedo : public ::testing::TestWithParam<std::tuple<TestBackend, RefusedCase>> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_BACKEND(std::get<0>(GetParam())); }
  TestServer scratch_{TestBackend::Sqlite};  // only for its folder
};

TEST_P(RefusedDeleteRedo, ARefusedDeleteGivesTheGuardedRunsMessagesAndRows) {
  const auto& [backend, c] = GetParam();
  const std::vector<std::string> refusals = RefusedDelete(backend, c.table);
  const Updated fast = LoadAndUpdate(backend, scratch_.Folder(), c.kind, refusals, true);
  const Updated slow = LoadAndUpdate(backend, scratch_.Folder(), c.kind, refusals, false);
  EXPECT_NE(slow.run.log.find(c.complaint), std::string::npos) << slow.run.log;
  EXPECT_EQ(fast.run.exitCode, slow.run.exitCode);
  EXPECT_EQ(WithoutClock(fast.run.log), WithoutClock(slow.run.log));
  EXPECT_EQ(WithoutClock(fast.run.out), WithoutClock(slow.run.out));
  EXPECT_EQ(fast.dump, slow.dump);
}

TEST_P(RefusedDeleteRedo, WithoutRefusalTheUpdateWritesWhatTheGuardedRunWrites) {
  const auto& [backend, c] = GetParam();
  const Updated fast = LoadAndUpdate(backend, scratch_.Folder(), c.kind, {}, true);
  const Updated slow = LoadAndUpdate(backend, scratch_.Folder(), c.kind, {}, false);
  ASSERT_EQ(fast.run.exitCode, 0) << fast.run.log;
  EXPECT_EQ(WithoutClock(fast.run.log), WithoutClock(slow.run.log));
  EXPECT_EQ(fast.dump, slow.dump);
}

std::string CaseName(const ::testing::TestParamInfo<RefusedDeleteRedo::ParamType>& info) {
  const RefusedCase& c = std::get<1>(info.param);
  std::string table = c.table;
  for (char& ch : table)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return testsupport::BackendName(std::get<0>(info.param)) + "_" + c.kind + "_" + table;
}

INSTANTIATE_TEST_SUITE_P(Backends, RefusedDeleteRedo,
                         ::testing::Combine(testsupport::AllBackends(), ::testing::ValuesIn(kCases)), CaseName);

}  // namespace
}  // namespace zorvan
