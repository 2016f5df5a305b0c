// The report of a run (/r FILE) and the dry run (/n) on the real binary and
// both backends: the report names every record that was not written as the
// document gives it, field by field, and is written whatever the outcome; a
// dry run loads in its transaction and rolls back, leaving the dump as it
// was, also where an optimistic pass is done again guarded.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::runtest {
namespace {

using Json = nlohmann::json;
using testsupport::RunResult;
using testsupport::TestBackend;
using testsupport::TestServer;

// Registered as the partner by the tests here, except the one on a generated document, which
// brings its own supplier.
const char* kSupplierName = "Kontorwaren Beispiel GmbH";
const char* kSupplierDuns = "314159265";

// The table kExpected quotes line numbers of this file, so adding or removing a line in it means
// adjusting the table.
std::string Fixture() { return std::string(ZORVAN_SOURCE_DIR) + "/tests/fixtures/report/rejected_records.xml"; }
std::string SamplePath() { return std::string(ZORVAN_SOURCE_DIR) + "/examples/sample-catalog.xml"; }

// A missing file is a non-fatal failure and gives a null value, on which the caller's first at()
// throws and so ends the test as failed. Text that is not JSON makes parse throw in the same way.
Json ReadJson(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "no report at " << path;
  if (!in.good()) return Json();
  std::ostringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An article record whose document gives no SUPPLIER_AID.
const char* const kNoNumber = "(null)";

// One entry the fixture's report must hold, in document order.
struct ExpectedEntry {
  // Expected values of one entry. Two of the fields tell an absent key from a present one by
  // nullptr, and supplierAid has a third state for a key that is there but null.
  const char* record;
  const char* supplierAid;  // nullptr: the record has no SUPPLIER_AID key; kNoNumber: the key is null
  const char* groupId;      // nullptr: the record has no GROUP_ID key
  const char* element;
  const char* level;
  int message;
  // The line in the fixture document, not in the log or the report.
  int line;
  // Only a part of the message, so wording around it may change without touching the table.
  const char* textPart;
};

// Seven entries from five records: ORPHAN and LONG-TEXT have two each, told apart by their message
// numbers. The order counts, because entries are compared by position.
const ExpectedEntry kExpected[] = {
    {"CATALOG_STRUCTURE", nullptr, "ORPHAN", "CATALOG_STRUCTURE", "error", 102, 23,
     "The parent Catalog Node is not present in the catalog structure"},
    {"CATALOG_STRUCTURE", nullptr, "ORPHAN", "CATALOG_STRUCTURE", "error", 285, 23, "ORPHAN, parent group: NOWHERE"},
    {"ARTICLE", "BAD-PRICE", nullptr, "PRICE_AMOUNT", "warning", 410, 49, "PRICE_AMOUNT 'zwölf' is not a number"},
    {"ARTICLE", kNoNumber, nullptr, "ARTICLE", "warning", 568, 64,
     "An article without SUPPLIER_AID (DESCRIPTION_SHORT 'Artikel ohne Nummer') is not loaded"},
    {"ARTICLE", "LONG-TEXT", nullptr, "DESCRIPTION_SHORT", "warning", 157, 72,
     "Text of element DESCRIPTION_SHORT is longer than its field of 80 characters"},
    {"ARTICLE", "LONG-TEXT", nullptr, "DESCRIPTION_SHORT", "warning", 455, 72, "DESCRIPTION_SHORT is stored as"},
    {"ARTICLE_TO_CATALOGGROUP_MAP", "GOOD-1", "NO-SUCH-GROUP", "ARTICLE_TO_CATALOGGROUP_MAP", "error", 128, 85,
     "group ID NO-SUCH-GROUP. Group ID not available."},
};

// The ASSERT on the size leaves only this function, not the test that called it; it is there so
// that the loop does not index past the end of a shorter report.
void ExpectFixtureEntries(const Json& report) {
  const Json& entries = report.at("entries");
  ASSERT_EQ(entries.size(), std::size(kExpected)) << entries.dump(2);
  for (std::size_t i = 0; i < std::size(kExpected); ++i) {
    const ExpectedEntry& want = kExpected[i];
    const Json& got = entries[i];
    // Adds the index and the whole entry to each failure message inside the loop.
    SCOPED_TRACE("entry " + std::to_string(i) + ": " + got.dump());
    EXPECT_EQ(got.at("record"), want.record);
    // Compares pointers, not text: only the constant kNoNumber itself selects this branch. Another
    // literal spelled the same would not reliably do so.
    if (want.supplierAid == kNoNumber) {
      EXPECT_TRUE(got.at("SUPPLIER_AID").is_null());
    } else if (want.supplierAid != nullptr) {
      EXPECT_EQ(got.at("SUPPLIER_AID"), want.supplierAid);
    } else {
      // The key has to be absent altogether; a null value would fail here.
      EXPECT_FALSE(got.contains("SUPPLIER_AID"));
    }
    if (want.groupId != nullptr) {
      EXPECT_EQ(got.at("GROUP_ID"), want.groupId);
    } else {
      EXPECT_FALSE(got.contains("GROUP_ID"));
    }
    EXPECT_EQ(got.at("element"), want.element);
    EXPECT_EQ(got.at("level"), want.level);
    EXPECT_EQ(got.at("message"), want.message);
    EXPECT_EQ(got.at("line"), want.line);
    EXPECT_TRUE(Contains(got.at("text").get<std::string>(), want.textPart)) << got.at("text");
  }
}

class RunReport : public testsupport::BackendTest {};

// Follows one run through its three outputs, the report, the summary on standard output and the
// log, and checks that they agree.
TEST_P(RunReport, NamesEveryRecordNotWrittenAsTheDocumentGivesIt) {
  TestServer server(GetParam());
  server.AddPartner(kSupplierName, kSupplierDuns);
  const std::string reportPath = server.Folder() + "/report.json";
  const RunResult run = server.RunZorvan({"/f", Fixture(), "/r", reportPath, "/l", server.LogPath()});
  // The run succeeds although three of the expected entries have level "error": an error on a
  // single record neither stops the commit nor changes the exit status.
  ASSERT_EQ(run.exitCode, 0) << run.log << run.err;
  const Json report = ReadJson(reportPath);
  EXPECT_EQ(report.at("program"), "zorvan");
  EXPECT_EQ(report.at("catalogFile"), Fixture());
  EXPECT_EQ(report.at("outcome"), "committed");
  EXPECT_EQ(report.at("dryRun"), false);
  EXPECT_TRUE(report.at("reason").is_null()) << "a committed run has no reason: " << report.dump(2);
  const Json& counts = report.at("counts");
  EXPECT_EQ(counts.at("articlesInserted"), 3);
  EXPECT_EQ(counts.at("articlesSkipped"), 1) << "the article without SUPPLIER_AID";
  EXPECT_EQ(counts.at("pricesWritten"), 1);
  EXPECT_EQ(counts.at("placementsWritten"), 1);
  EXPECT_EQ(counts.at("groupsWritten"), 2);
  EXPECT_TRUE(Contains(run.out, "articles inserted 3, updated 0, deleted 0, skipped 1; prices written 1, "
                                "placements written 1, groups written 2;"))
      << "the report's counts are the summary's: " << run.out;
  ExpectFixtureEntries(report);
  // Every entry's text is a line of the log.
  for (const Json& entry : report.at("entries"))
    EXPECT_TRUE(Contains(run.log, entry.at("text").get<std::string>())) << entry.dump() << run.log;
}

// Runs without /l and with /lo 0, yet expects the very entries of the test above. An entry taken
// only from messages that reach the log would be missing here.
TEST_P(RunReport, IsTheSameWithoutALogAndWithErrorsOnly) {
  // The report does not depend on what the log lets through.
  TestServer server(GetParam());
  server.AddPartner(kSupplierName, kSupplierDuns);
  const std::string reportPath = server.Folder() + "/report.json";
  const RunResult run = server.RunZorvan({"/f", Fixture(), "/r", reportPath, "/lo", "0"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectFixtureEntries(ReadJson(reportPath));
}

INSTANTIATE_TEST_SUITE_P(Backends, RunReport, testsupport::AllBackends(), testsupport::BackendParamName);

// The report is written whatever way the run ends.
struct EarlyEndCase {
  const char* name;
  // A function, because the paths depend on the server's folder, which exists only once the test
  // runs. Being a plain function pointer, it accepts only lambdas that capture nothing.
  std::vector<std::string> (*args)(const TestServer& server);
  int exitCode;
  // Not derivable from the exit status: "refused" occurs below with 2 for a missing catalog and
  // with 1 for a missing schema.
  const char* outcome;
};

// The rows end at different stages, from a file that is not there, through a document that breaks
// off while being read, to a validation that has no schema.
const EarlyEndCase kEarlyEnds[] = {
    {"MissingCatalogFile",
     [](const TestServer& server) { return std::vector<std::string>{"/f", server.Folder() + "/missing.xml"}; }, 2,
     "refused"},
    {"MissingSchema",
     [](const TestServer& server) {
       // The sample catalog does exist, so the missing schema is the only thing wrong.
       return std::vector<std::string>{"/f", SamplePath(), "/x", server.Folder() + "/missing.xsd"};
     },
     1, "refused"},
    {"NotWellFormed",
     [](const TestServer& server) {
       // Ends inside HEADER with both elements open. The reading has begun by then, hence
       // "rolled_back" and not "refused".
       return std::vector<std::string>{"/f", server.WriteFile("broken.xml", "<BMECAT version=\"1.2\"><HEADER>")};
     },
     1, "rolled_back"},
    {"ValidationOnlyWithoutSchema", [](const TestServer&) { return std::vector<std::string>{"/f", SamplePath(), "/v"}; },
     1, "validation_failed"},
};

class EarlyEnd : public ::testing::TestWithParam<EarlyEndCase> {};

// Runs on SQLite alone, as no backend parameter is involved.
TEST_P(EarlyEnd, StillWritesTheReport) {
  TestServer server(TestBackend::Sqlite);
  server.AddPartner(kSupplierName, kSupplierDuns);
  const std::string reportPath = server.Folder() + "/report.json";
  std::vector<std::string> args = GetParam().args(server);
  // Added here for all rows, so that a row holds only what makes its run end early.
  args.push_back("/r");
  args.push_back(reportPath);
  const RunResult run = server.RunZorvan(args);
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
  const Json report = ReadJson(reportPath);
  EXPECT_EQ(report.at("outcome"), GetParam().outcome) << report.dump(2);
  // Entries are about single records. What ends the whole run is told in "reason" instead, so the
  // list is there but empty.
  EXPECT_EQ(report.at("entries").size(), 0u);
  // Why the run ended so.
  ASSERT_TRUE(report.at("reason").is_string()) << report.dump(2);
  EXPECT_NE(report.at("reason").get<std::string>(), "") << report.dump(2);
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlyEnd, ::testing::ValuesIn(kEarlyEnds),
                         [](const ::testing::TestParamInfo<EarlyEndCase>& param) {
                           return std::string(param.param.name);
                         });

// A report that cannot be written does not turn a successful load into a failed one: the exit
// status stays 0 and the trouble is told on standard error only.
TEST(RunReportFile, AnUnwritableReportIsNamedOnStandardError) {
  TestServer server(TestBackend::Sqlite);
  server.AddPartner(kSupplierName, kSupplierDuns);
  // The folder is never created, so opening the file has to fail.
  const std::string reportPath = server.Folder() + "/no-such-folder/report.json";
  const RunResult run = server.RunZorvan({"/f", SamplePath(), "/r", reportPath});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(Contains(run.err, "zorvan: the report " + reportPath + " cannot be written: ")) << run.err;
}

class DryRun : public testsupport::BackendTest {};

// Three runs on one database: a dry run that would commit, the real load, and a dry run that would
// not commit. Their order matters, because the last one needs the catalog the second one loaded.
TEST_P(DryRun, LoadsRollsBackAndLeavesTheDumpAsItWas) {
  TestServer server(GetParam());
  server.AddPartner(kSupplierName, kSupplierDuns);
  const std::string reportPath = server.Folder() + "/report.json";
  // Taken after the partner is added, so that the partner does not show up as a change.
  const std::string empty = server.Dump();

  const RunResult dry = server.RunZorvan({"/f", SamplePath(), "/n", "/l", server.LogPath(), "/r", reportPath});
  EXPECT_EQ(dry.exitCode, 0) << dry.log << dry.err;
  EXPECT_EQ(server.Dump(), empty);
  EXPECT_TRUE(Contains(dry.out, "Run summary: articles inserted 12, updated 0, deleted 0, skipped 0;")) << dry.out;
  EXPECT_TRUE(Contains(dry.out, "; rolled back (dry run); elapsed time ")) << dry.out;
  EXPECT_TRUE(Contains(dry.out, "Dry run: the load would have committed; it was rolled back as asked")) << dry.out;
  // Includes the log's level mark and the line end, so the whole message is compared and not just
  // its beginning.
  EXPECT_TRUE(Contains(dry.log, "[INFO] : Dry run: nothing is committed.\n")) << dry.log;
  EXPECT_TRUE(Contains(dry.log, "[INFO] : Dry run: the load would have committed")) << dry.log;
  // Shorter than the success message on purpose of matching: any line with these words would fail
  // the check.
  EXPECT_FALSE(Contains(dry.log, "Catalog commit")) << dry.log;
  Json report = ReadJson(reportPath);
  EXPECT_EQ(report.at("outcome"), "dry_run");
  EXPECT_EQ(report.at("dryRun"), true);
  EXPECT_EQ(report.at("counts").at("articlesInserted"), 12);

  // The real load does what the dry run said it would.
  const RunResult real = server.RunZorvan({"/f", SamplePath()});
  ASSERT_EQ(real.exitCode, 0) << real.err;
  const std::string loaded = server.Dump();
  // Shows that a dump does change when this catalog is loaded; otherwise the equality after the
  // dry run would prove nothing.
  EXPECT_NE(loaded, empty);

  // A dry run of a catalog that is already loaded says so and changes nothing.
  const RunResult again = server.RunZorvan({"/f", SamplePath(), "/n", "/l", server.LogPath(), "/r", reportPath});
  // A dry run's exit status follows what the load would have done: 0 above, 1 here.
  EXPECT_EQ(again.exitCode, 1) << again.log;
  EXPECT_TRUE(Contains(again.log, "T_NEW_CATALOG is illegal. Catalog already uploaded.")) << again.log;
  EXPECT_TRUE(Contains(again.out, "Dry run: the load would not have committed")) << again.out;
  EXPECT_EQ(server.Dump(), loaded);
  report = ReadJson(reportPath);
  EXPECT_EQ(report.at("outcome"), "dry_run_rolled_back");
  EXPECT_EQ(report.at("reason"), "T_NEW_CATALOG is illegal. Catalog already uploaded.");
}

// Makes the database refuse one product, then compares the report of a normal dry run with that of
// a run guarded from the start.
TEST_P(DryRun, OfARunDoneAgainGuardedRollsBackEverything) {
  TestServer server(GetParam());
  server.AddPartner("Bench Lieferant GmbH", "424242424");
  const std::string document = server.Folder() + "/catalog.xml";
  // The seed is fixed so that the document is the same each time. It has to contain article
  // A0000007, or the refusal counted below could not happen.
  const RunResult generated = testsupport::RunProgram(std::string(ZORVAN_BINARY_DIR) + "/bench-generate",
                                                      {"--articles", "120", "--seed", "5", "--out", document});
  ASSERT_EQ(generated.exitCode, 0) << generated.err;
  {
    // A product the database refuses: the optimistic pass is spoiled and the
    // run is done again with every statement guarded.
    auto catalog = server.OpenCatalog();
    // Both forms refuse only that part number, but the failures differ. PostgreSQL rejects further
    // statements until the transaction is rolled back, at least to a savepoint, while RAISE(ABORT)
    // in SQLite undoes the one statement and leaves the transaction open.
    catalog->Execute(testsupport::IsPostgres(GetParam())
                         ? "ALTER TABLE PRODUCT ADD CONSTRAINT NO_A7 CHECK (PARTNUMBER <> 'A0000007')"
                         : "CREATE TRIGGER NO_A7 BEFORE INSERT ON PRODUCT WHEN NEW.PARTNUMBER = 'A0000007' "
                           "BEGIN SELECT RAISE(ABORT, 'no_a7'); END");
  }
  // Taken after the constraint or trigger is in place. The later dumps pass the same argument, as
  // the comparison needs like with like.
  const std::string before = server.Dump(true);
  const std::string reportPath = server.Folder() + "/report.json";
  const RunResult dry = server.RunZorvan({"/f", document, "/n", "/l", server.LogPath(), "/r", reportPath});
  // One refused product does not make the load fail, so the dry run still reports that it would
  // have committed.
  EXPECT_EQ(dry.exitCode, 0) << dry.log;
  EXPECT_TRUE(Contains(dry.out, "Dry run: the load would have committed")) << dry.out;
  EXPECT_EQ(server.Dump(true), before);
  // The refused product is reported, once: the spoiled pass's entries are
  // void, so the report is the one of a run that guards every statement.
  const Json report = ReadJson(reportPath);
  int refusals = 0;
  // Entries without a SUPPLIER_AID key yield null from value(), which equals no string, so they
  // are passed over without an exception.
  for (const Json& entry : report.at("entries"))
    if (entry.value("SUPPLIER_AID", Json()) == "A0000007") ++refusals;
  EXPECT_GE(refusals, 1) << report.dump(2);
  const std::string guardedPath = server.Folder() + "/guarded.json";
  // The environment variable asks for the guarded way from the beginning. The first run left the
  // database unchanged, so both start from the same state.
  const RunResult guarded = server.RunZorvan({"/f", document, "/n", "/r", guardedPath}, {"ZORVAN_NO_OPTIMIZE=1"});
  EXPECT_EQ(guarded.exitCode, 0);
  // Compares the arrays as a whole, including order and number, so an entry left over from the
  // spoiled pass or given twice would show.
  EXPECT_EQ(report.at("entries"), ReadJson(guardedPath).at("entries"));
  EXPECT_EQ(server.Dump(true), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, DryRun, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::runtest
