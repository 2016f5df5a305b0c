// The zorvan binary, run as a process: what it prints, the log it writes or
// does not write, and its exit status.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <sstream>

#include "ProgramFixture.h"

namespace zorvan::runtest {
namespace {

constexpr int kSuccess = 0;
// Covers more than a failed upload: a validation that fails and one that had no schema to use end
// with this status too.
constexpr int kNoCommit = 1;
constexpr int kUsage = 2;

// The tests look for this line on standard error to tell a refused command line from a run that
// was started.
const char* kUsageLine = "BMECat Command Line Help: zorvan /f <xmlfile> [/x <xsd file>] [/l[+] <logfile> [/lo <logoption>] ] [/v]";

class ZorvanProgram : public ::testing::Test {
 protected:
  // Runs the binary with the scratch folder and returns its exit code and both output streams. The
  // env entries have the form NAME=value; the German tests use them to set LANG.
  Outcome Zorvan(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    return RunIn(scratch_.Path(), ZorvanBinary(), args, env);
  }
  std::string LogPath() const { return scratch_.File("run.log"); }
  // Reads the file afresh at each call, so it has to be called after the run whose log is wanted.
  std::string Log() const { return ReadFile(LogPath()); }

  Scratch scratch_;
};

TEST_F(ZorvanProgram, WithoutArgumentsAndDisplayPrintsTheUsage) {
  const Outcome run = Zorvan({});
  EXPECT_EQ(run.exitCode, kUsage);
  EXPECT_TRUE(Contains(run.err, kUsageLine)) << run.err;
  EXPECT_EQ(run.out, "");
}

// Placeholders are needed because the cases are built when the suite is registered, before a
// fixture with its scratch folder exists. "{missing}" is replaced as well, by a path in that
// folder at which no file was written.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;  // "{sample}", "{log}", "{dir}" are replaced
};

class ZorvanUsage : public ZorvanProgram, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ZorvanUsage, ShowsTheUsageBoxAndWritesNoLog) {
  std::vector<std::string> args;
  for (const std::string& a : GetParam().args) {
    // A placeholder is replaced only when it is the whole argument, not when it is part of a
    // longer one.
    if (a == "{sample}") args.push_back(SampleCatalog());
    else if (a == "{log}") args.push_back(LogPath());
    else if (a == "{dir}") args.push_back(scratch_.Path());
    else if (a == "{missing}") args.push_back(scratch_.File("missing.xml"));
    else args.push_back(a);
  }
  const Outcome run = Zorvan(args);
  EXPECT_EQ(run.exitCode, kUsage) << run.err;
  EXPECT_TRUE(Contains(run.err, kUsageLine)) << run.err;
  // Each case names a log file, so its absence shows that the command line was refused before a
  // log was opened.
  EXPECT_FALSE(PathExists(LogPath()));
}

// A bare file name as the first word ends the reading of the options, so no catalog is known
// although the file exists. A /f at the very end has no value and counts as not given.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZorvanUsage,
    ::testing::Values(UsageCase{"MissingUploadFile", {"/f", "{missing}", "/l", "{log}"}},
                      UsageCase{"UploadFileIsADirectory", {"/f", "{dir}", "/l", "{log}"}},
                      UsageCase{"FirstArgumentIsTheFileName", {"{sample}", "/l", "{log}"}},
                      UsageCase{"FileOptionWithoutValue", {"/l", "{log}", "/f"}},
                      UsageCase{"NoFileOption", {"/l", "{log}", "/v"}}),
    [](const ::testing::TestParamInfo<UsageCase>& param) { return std::string(param.param.name); });

// What standard error says before the usage: the file that cannot be read,
// or the word at which the options end.
TEST_F(ZorvanProgram, NamesTheReasonForTheUsageOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const std::string missing = scratch_.File("missing.xml");
  // A missing file and a directory get the same sentence, since neither can be read as a catalog.
  // The last two cases differ in why there is no catalog: no /f at all, or a word that stops the
  // reading before one could come.
  const Case cases[] = {
      {{"/f", missing}, "zorvan: the catalog file " + missing + " cannot be read"},
      {{"/f", scratch_.Path()}, "zorvan: the catalog file " + scratch_.Path() + " cannot be read"},
      {{"/l", LogPath()}, "zorvan: no catalog file is given (/f FILE)."},
      {{"catalog.xml", "/l", LogPath()}, "zorvan: the options end at \"catalog.xml\"; it and every word after it are ignored."},
  };
  for (const Case& c : cases) {
    const Outcome run = Zorvan(c.args);
    EXPECT_EQ(run.exitCode, kUsage) << c.said;
    const std::size_t said = run.err.find(c.said);
    EXPECT_NE(said, std::string::npos) << run.err;
    EXPECT_LT(said, run.err.find(kUsageLine)) << "before the usage: " << run.err;
  }
}

TEST_F(ZorvanProgram, AMistypedOptionIsNamedAndTheRunGoesOnWithoutIt) {
  // Without the blank, "/lo2" is an unknown word and not /lo with the value 2. The catalog was
  // read before it, so the run can still go on.
  const Outcome run = Zorvan({"/f", SampleCatalog(), "/lo2"});
  EXPECT_TRUE(Contains(run.err, "zorvan: the options end at \"/lo2\"; it and every word after it are ignored.\n"))
      << run.err;
}

TEST_F(ZorvanProgram, HelpAndVersionGoToStandardOutput) {
  for (const char* word : {"--help", "-h"}) {
    const Outcome run = Zorvan({word});
    EXPECT_EQ(run.exitCode, kSuccess) << word;
    EXPECT_EQ(run.err, "") << word;
    // rfind with position 0 can match only at the start, so a result of 0 means that the output
    // begins with this text.
    EXPECT_EQ(run.out.rfind("Usage: zorvan /f <xmlfile>", 0), 0u) << run.out;
    EXPECT_TRUE(Contains(run.out, "  /lo N ")) << run.out;
  }
  for (const char* word : {"--version", "-V"}) {
    const Outcome run = Zorvan({word});
    EXPECT_EQ(run.exitCode, kSuccess) << word;
    EXPECT_EQ(run.err, "") << word;
    EXPECT_EQ(run.out.rfind("zorvan 1.", 0), 0u) << run.out;
  }
  // The help follows the user's language too, taken from LANG.
  const Outcome german = Zorvan({"--help"}, {"LANG=de_DE.UTF-8"});
  EXPECT_EQ(german.out.rfind("Aufruf: zorvan /f <XML-Datei>", 0), 0u) << german.out;
}

TEST_F(ZorvanProgram, TrailingLogOptionIsIgnoredAndTheRunHasNoLog) {
  // A /l without a value is treated less strictly than a /f without one: the run starts, just
  // without a log, and the usage is not shown.
  const Outcome run = Zorvan({"/f", SampleCatalog(), "/l"});
  EXPECT_EQ(run.exitCode, kNoCommit) << "no database is configured";
  // The reason on standard error; the completion box only on a terminal.
  EXPECT_TRUE(Contains(run.err, "zorvan: the upload ended without a commit: Loading Dravik config store failed.\n"))
      << run.err;
  EXPECT_FALSE(Contains(run.err, "is completed")) << run.err;
  EXPECT_FALSE(Contains(run.err, "BMECat Command Line Help"));
}

TEST_F(ZorvanProgram, UnknownWordStopsTheReadingSoTheLaterLogIsNotSeen) {
  // The log option itself is complete and correct. It has no effect because it stands after the
  // word at which the reading ended.
  const Outcome run = Zorvan({"/f", SampleCatalog(), "bogus", "/l", LogPath()});
  EXPECT_EQ(run.exitCode, kNoCommit);
  EXPECT_FALSE(PathExists(LogPath()));
  EXPECT_TRUE(Contains(run.err, "zorvan: the options end at \"bogus\"")) << run.err;
  EXPECT_TRUE(Contains(run.err, "zorvan: the upload ended without a commit: ")) << run.err;
}

TEST_F(ZorvanProgram, DatabaseThatCannotBeInitialisedEndsWithOneEndLine) {
  // No /x is given, so the run skips the validation with a note in the log and goes on to the
  // database, where it fails.
  const Outcome run = Zorvan({"/f", SampleCatalog(), "/l", LogPath()});
  EXPECT_EQ(run.exitCode, kNoCommit);
  const std::string log = Log();
  EXPECT_EQ(RecordsEndingWith(log, "STARTED"), 1u) << log;
  EXPECT_EQ(RecordsEndingWith(log, "BMECat upload file : " + SampleCatalog()), 1u) << log;
  EXPECT_EQ(RecordsEndingWith(log, "No Valid XSD file is given, skipping file validation."), 1u) << log;
  EXPECT_EQ(RecordsEndingWith(log, "Error while initializing the database."), 1u) << log;
  EXPECT_EQ(RecordsEndingWith(log, "END"), 1u) << log;
  // Checks the exact end of the file: counting END records alone would not notice something
  // written after the last one. Records end with a carriage return and a line feed.
  EXPECT_TRUE(log.ends_with("] : END\r\n")) << "END is the run's last record: " << log;
  EXPECT_FALSE(Contains(log, "Elapsed time")) << "nothing was read";
  // Compares the whole stream, so this reason must be its only line.
  EXPECT_EQ(run.err, "zorvan: the upload ended without a commit: Loading Dravik config store failed.\n");
  EXPECT_EQ(run.out, "") << "no transaction, no summary";
}

TEST_F(ZorvanProgram, CapitalOptionsAppendToTheLog) {
  // Stands for the record of an earlier run, in the log's own format and with its line ending, so
  // that the new records start on a line of their own.
  const std::string before = "01/01/2026 00:00:00 [INFO] : earlier run\r\n";
  scratch_.Write("run.log", before);
  // Option letters are accepted in both cases, and the plus sign after /L is what asks for
  // appending.
  const Outcome run = Zorvan({"/F", SampleCatalog(), "/L+", LogPath(), "/LO", "2", "/V"});
  EXPECT_EQ(run.exitCode, kNoCommit) << "no schema: nothing was validated";
  const std::string log = Log();
  // The old record must be at offset 0, which rules out a log that was emptied or written from the
  // start again.
  EXPECT_EQ(log.rfind(before, 0), 0u) << "the earlier content is kept: " << log;
  EXPECT_EQ(RecordsEndingWith(log, "STARTED"), 1u) << log;
  EXPECT_EQ(RecordsEndingWith(log, "No Valid XSD file is given."), 1u) << log;
}

TEST_F(ZorvanProgram, PlainLogOptionEmptiesAnExistingLog) {
  scratch_.Write("run.log", "old content that must go\r\n");
  // The same option without the plus sign: the file is emptied before the new run's first record.
  Zorvan({"/f", SampleCatalog(), "/l", LogPath(), "/v"});
  const std::string log = Log();
  EXPECT_FALSE(Contains(log, "old content")) << log;
  EXPECT_EQ(RecordsEndingWith(log, "STARTED"), 1u) << log;
}

// The log option is kept as the text typed on the command line, since some of the cases are not
// plain numbers.
struct LevelCase {
  const char* logOption;
  bool warningWritten;
};

class ZorvanLogOption : public ZorvanProgram, public ::testing::WithParamInterface<LevelCase> {};

// Validation without a schema: the warning of message 200 is written only with
// a log option above 0; the progress lines always.
TEST_P(ZorvanLogOption, FiltersTheWarningOfAValidationWithoutSchema) {
  const Outcome run = Zorvan({"/f", SampleCatalog(), "/v", "/l", LogPath(), "/lo", GetParam().logOption});
  EXPECT_EQ(run.exitCode, kNoCommit);
  const std::string log = Log();
  // Counts 1 or 0 depending on the level, while the next check looks for the tag, so at level 0 no
  // other warning may appear either.
  EXPECT_EQ(RecordsEndingWith(log, "No Valid XSD file is given."), GetParam().warningWritten ? 1u : 0u) << log;
  EXPECT_EQ(Contains(log, "[WARNING] : "), GetParam().warningWritten) << log;
  EXPECT_EQ(RecordsEndingWith(log, "STARTED"), 1u) << log;
  EXPECT_TRUE(Contains(log, "Elapsed time : ")) << log;
  EXPECT_EQ(RecordsEndingWith(log, "END"), 1u) << log;
  // The message on standard error is the same for all levels; the log option filters the log file
  // alone.
  EXPECT_EQ(run.err, "zorvan: nothing was validated: no XSD file was given (/x FILE).\n");
}

// "abc" acts like 0 and writes no warning. " 2x" acts like a level above 0, so a leading blank and
// trailing letters do not spoil the number.
INSTANTIATE_TEST_SUITE_P(Cases, ZorvanLogOption,
                         ::testing::Values(LevelCase{"abc", false}, LevelCase{"0", false}, LevelCase{"1", true},
                                           LevelCase{"2", true}, LevelCase{" 2x", true}),
                         [](const ::testing::TestParamInfo<LevelCase>& param) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so other characters become underscores: " 2x" gives
                           // Option__2x. The names must stay distinct within the suite.
                           std::string name;
                           for (const char* c = param.param.logOption; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return "Option_" + name;
                         });

TEST_F(ZorvanProgram, MissingSchemaFileEndsTheRunWithoutEndLine) {
  // Both modes write to the same log path. The plain /l empties the file at the second run, which
  // is why each pass can expect exactly one "file not found" record.
  for (const bool validateOnly : {false, true}) {
    SCOPED_TRACE(validateOnly ? "validate" : "upload");
    const std::string schema = scratch_.File("missing.xsd");
    std::vector<std::string> args{"/f", SampleCatalog(), "/x", schema, "/l", LogPath()};
    if (validateOnly) args.push_back("/v");
    const Outcome run = Zorvan(args);
    EXPECT_EQ(run.exitCode, kNoCommit);
    const std::string log = Log();
    EXPECT_EQ(RecordsEndingWith(log, schema + " file not found."), 1u) << log;
    EXPECT_TRUE(Contains(log, "[ERROR] : " + schema + " file not found.")) << log;
    // Unlike a failure at the database, a missing schema stops the run before its END record, in
    // validate mode as well.
    EXPECT_EQ(RecordsEndingWith(log, "END"), 0u) << log;
    EXPECT_TRUE(Contains(run.err, "Error: XSD Schema file not found!\n")) << run.err;
    EXPECT_FALSE(Contains(run.err, "is completed")) << run.err;
  }
}

TEST_F(ZorvanProgram, ValidationOfAValidDocumentPasses) {
  // The one set of options here that leads to success: a readable catalog, a schema it satisfies,
  // and /v, so the database is not needed.
  const Outcome run = Zorvan({"/f", SampleCatalog(), "/x", OfficialSchema(), "/v", "/l", LogPath()});
  EXPECT_EQ(run.exitCode, kSuccess) << run.err;
  const std::string log = Log();
  EXPECT_EQ(RecordsEndingWith(log, "The xml file is validated."), 1u) << log;
  EXPECT_FALSE(Contains(log, "Cannot validate")) << log;
  EXPECT_TRUE(Contains(log, "Elapsed time : ")) << log;
  EXPECT_EQ(RecordsEndingWith(log, "END"), 1u) << log;
}

TEST_F(ZorvanProgram, ValidationFailureInValidateModeCompletesNormally) {
  const std::string document = scratch_.Write("invalid.xml", kSchemaInvalidDocument);
  const Outcome run = Zorvan({"/f", document, "/x", OfficialSchema(), "/v", "/l", LogPath()});
  EXPECT_EQ(run.exitCode, kNoCommit);
  const std::string log = Log();
  EXPECT_EQ(RecordsEndingWith(log, "Cannot validate the xml file."), 1u) << log;
  // In validate mode a failed validation is a finished job, so END is still written. In upload
  // mode the same document ends the run without it.
  EXPECT_EQ(RecordsEndingWith(log, "END"), 1u) << log;
  EXPECT_TRUE(Contains(run.err, "zorvan: the validation failed: ")) << run.err;
  EXPECT_EQ(Count(run.err, "\n"), 1u) << "one line: " << run.err;
}

// A document whose articles name order units the schema does not know: each
// error is one short line that still says where, which code and which value,
// not the schema's whole list of units.
TEST_F(ZorvanProgram, ValidationErrorsOfUnknownUnitsAreShortLines) {
  const std::string good = "<ORDER_UNIT>C62</ORDER_UNIT>";
  std::string document = ReadFile(SampleCatalog());
  std::vector<std::string> badUnits;
  // Gives each unit its own code, BX0, BX1 and so on, so that an error can be matched to its
  // place. The search goes on behind the new text, whose length can differ from the old: BX10
  // makes it one byte longer.
  for (std::size_t at = 0; (at = document.find(good, at)) != std::string::npos;) {
    badUnits.push_back("BX" + std::to_string(badUnits.size()));
    const std::string bad = "<ORDER_UNIT>" + badUnits.back() + "</ORDER_UNIT>";
    document.replace(at, good.size(), bad);
    at += bad.size();
  }
  // With fewer units the comparison of the order below would prove little, and with none the loop
  // over the log would have nothing to check.
  ASSERT_GE(badUnits.size(), 3u);
  const std::string path = scratch_.Write("bad-units.xml", document);
  std::vector<int> unitLines;
  {
    std::istringstream in(document);
    // Counted up before use, so the first line is 1, as in the parser's messages. Each line adds
    // one entry at most, so the sample has to keep its units on separate lines; otherwise
    // unitLines would be shorter than badUnits.
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      if (line.find("<ORDER_UNIT>BX") != std::string::npos) unitLines.push_back(number);
    }
  }

  const Outcome run = Zorvan({"/f", path, "/x", OfficialSchema(), "/v", "/l", LogPath()});
  EXPECT_EQ(run.exitCode, kNoCommit);
  const std::string log = Log();
  // The groups are line, column and error code. A record with "[ERROR] : 12:34 Error Code (1840) :
  // " gives 12, 34 and 1840.
  static const std::regex record(R"(\[ERROR\] : (\d+):(\d+) Error Code \((\d+)\) : )");
  std::istringstream lines(log);
  std::size_t found = 0;
  for (std::string line; std::getline(lines, line);) {
    // Passes over the records that are not validation errors, such as STARTED.
    if (line.find("Error Code") == std::string::npos) continue;
    EXPECT_LT(line.size(), 400u) << line;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, record)) << line;
    // Stops at one error too many before badUnits and unitLines are indexed with it.
    ASSERT_LT(found, badUnits.size()) << line;
    // Relies on the errors being logged in document order: the error at position found belongs to
    // the unit replaced at that position.
    EXPECT_EQ(std::stoi(m[1]), unitLines[found]) << line;
    EXPECT_GT(std::stoi(m[2]), 1) << line;
    EXPECT_EQ(std::stoi(m[3]), 1840) << "libxml2's enumeration facet code: " << line;
    EXPECT_TRUE(Contains(line, "ORDER_UNIT")) << line;
    // The closing quote after the code matters: without it BX1 would also be found in a line about
    // BX10.
    EXPECT_TRUE(Contains(line, "The value '" + badUnits[found] + "' is not one of the ")) << line;
    EXPECT_TRUE(Contains(line, " values the schema allows ('")) << line;
    ++found;
  }
  // Together with the bound inside the loop this means exactly one error for each replaced unit.
  EXPECT_EQ(found, badUnits.size()) << log;
  EXPECT_EQ(RecordsEndingWith(log, "Cannot validate the xml file."), 1u) << log;
}

TEST_F(ZorvanProgram, ValidationFailureInUploadModeEndsTheRun) {
  const std::string document = scratch_.Write("invalid.xml", kSchemaInvalidDocument);
  {
    SCOPED_TRACE("with a log: the reasons are in the log, no box");
    const Outcome run = Zorvan({"/f", document, "/x", OfficialSchema(), "/l", LogPath()});
    EXPECT_EQ(run.exitCode, kNoCommit);
    const std::string log = Log();
    EXPECT_EQ(RecordsEndingWith(log, "Cannot validate the xml file."), 1u) << log;
    EXPECT_EQ(RecordsEndingWith(log, "END"), 0u) << log;
    // A document that fails its schema must not be uploaded, so the run has to end before the
    // database is opened.
    EXPECT_FALSE(Contains(log, "Error while initializing the database.")) << "the database is never reached";
    EXPECT_TRUE(Contains(run.err, "zorvan: the validation failed: ")) << run.err;
    EXPECT_EQ(Count(run.err, "\n"), 1u) << "one line: " << run.err;
  }
  {
    SCOPED_TRACE("without a log: the box");
    // The same run without /l. There is no log to hold the result, so the error box appears on
    // standard error after the line with the reason.
    const Outcome run = Zorvan({"/f", document, "/x", OfficialSchema()});
    EXPECT_EQ(run.exitCode, kNoCommit);
    EXPECT_TRUE(Contains(run.err, "zorvan: the validation failed: ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "Error: Cannot validate the xml file.\n")) << run.err;
  }
}

TEST_F(ZorvanProgram, LogThatCannotBeOpenedIsReportedAndTheRunGoesOn) {
  // The folders in this path do not exist and are not created for the log, so opening the file
  // fails.
  const std::string log = scratch_.File("no/such/folder/run.log");
  const Outcome run = Zorvan({"/f", SampleCatalog(), "/v", "/l", log});
  EXPECT_EQ(run.exitCode, kNoCommit);
  EXPECT_TRUE(Contains(run.err, "The log file " + log + " could not be opened. The run goes on without a log.\n"))
      << run.err;
  // The run still reaches its normal result after the log failed, and reports it on standard
  // error.
  EXPECT_TRUE(Contains(run.err, "zorvan: nothing was validated: no XSD file was given (/x FILE).\n")) << run.err;
  EXPECT_FALSE(Contains(run.err, "is completed")) << "the completion box only on a terminal: " << run.err;
}

TEST_F(ZorvanProgram, GermanUserGetsGermanLogAndBoxes) {
  // The same command line as in the English database test, with only LANG changed, so the
  // differences come from the language.
  const Outcome run = Zorvan({"/f", SampleCatalog(), "/l", LogPath()}, {"LANG=de_DE.UTF-8"});
  EXPECT_EQ(run.exitCode, kNoCommit);
  const std::string log = Log();
  EXPECT_EQ(RecordsEndingWith(log, "GESTARTET"), 1u) << log;
  EXPECT_EQ(RecordsEndingWith(log, "ENDE"), 1u) << log;
  // The level tag in the brackets is translated along with the texts, so anything that searches a
  // log for [ERROR] finds nothing in a German one.
  EXPECT_TRUE(Contains(log, "[FEHLER] : ")) << log;
  EXPECT_TRUE(Contains(run.err, "zorvan: Das Hochladen endete ohne Festschreiben: ")) << run.err;
}

}  // namespace
}  // namespace zorvan::runtest
