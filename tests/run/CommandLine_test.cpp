/*
 * Checks how the words of the command line become RunParameters, and which paths pass as an upload
 * file. A table of argument lists goes through ParseCommandLine, and the fields it filled are
 * compared one by one with an expected RunParameters built by Params; a smaller table at the end
 * covers the dry run and the report file. LeadingNumber, FileExists and CheckUploadFile are called
 * directly, the file checks on files, a FIFO and links made in a scratch folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "ProgramRun.h"
#include "run/CommandLine.h"

namespace zorvan {
namespace {

struct ParseCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters and digits.
  const char* name;
  std::vector<std::string> args;
  RunParameters expected;
};

// The first three arguments are all strings, so a swapped pair still compiles: the order is
// upload, log, schema. dryRun and reportFile keep their defaults here, and the test that uses this
// function does not compare them.
RunParameters Params(std::string upload, std::string log, std::string schema, int logOption, int append, int runMode,
                     bool validate) {
  RunParameters p;
  p.uploadFile = std::move(upload);
  p.logFile = std::move(log);
  p.schemaFile = std::move(schema);
  p.logOption = logOption;
  p.appendToLog = append;
  p.runMode = runMode;
  p.validateRequested = validate;
  return p;
}

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, FillsTheRunParameters) {
  const ParseCase& c = GetParam();
  RunParameters p;
  // p starts with its defaults, so a case also pins down what stays when an option is absent:
  // without /lo the log option is 1.
  ParseCommandLine(c.args, p);
  EXPECT_EQ(p.uploadFile, c.expected.uploadFile);
  EXPECT_EQ(p.logFile, c.expected.logFile);
  EXPECT_EQ(p.schemaFile, c.expected.schemaFile);
  EXPECT_EQ(p.logOption, c.expected.logOption);
  EXPECT_EQ(p.appendToLog, c.expected.appendToLog);
  EXPECT_EQ(p.runMode, c.expected.runMode);
  EXPECT_EQ(p.validateRequested, c.expected.validateRequested);
}

// Reading ends at the first word that is no option and keeps what was read before it. One word,
// even an unknown one, is enough to leave kNothingChosen. A value option takes the next word
// unseen: /f /v /l /x gives upload file "/v" and log file "/x", and no validation. /lo keeps only
// the number at the start of its value, so "  -3x" is -3, and "abc" is 0 rather than the default
// 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{"NoArguments", {}, Params("", "", "", 1, 0, kNothingChosen, false)},
        ParseCase{"AllOptions",
                  {"/f", "a.xml", "/x", "s.xsd", "/l", "r.log", "/lo", "2"},
                  Params("a.xml", "r.log", "s.xsd", 2, 0, kUploadMode, false)},
        ParseCase{"Capitals", {"/F", "a.xml", "/L+", "r.log", "/LO", "2", "/X", "s.xsd"},
                  Params("a.xml", "r.log", "s.xsd", 2, 1, kUploadMode, false)},
        ParseCase{"AppendOption", {"/l+", "r.log", "/f", "a.xml"}, Params("a.xml", "r.log", "", 1, 1, kUploadMode, false)},
        ParseCase{"ValidateSwitch", {"/v", "/f", "a.xml"}, Params("a.xml", "", "", 1, 0, kValidateMode, true)},
        ParseCase{"ValidateSwitchInCapitals", {"/f", "a.xml", "/V"}, Params("a.xml", "", "", 1, 0, kValidateMode, true)},
        ParseCase{"FirstWordNoOption", {"a.xml", "/f", "b.xml"}, Params("", "", "", 1, 0, kUploadMode, false)},
        ParseCase{"UnknownWordStopsReading", {"/f", "a.xml", "bogus", "/l", "r.log"},
                  Params("a.xml", "", "", 1, 0, kUploadMode, false)},
        ParseCase{"OptionLookalikeStops", {"/f", "a.xml", "/log", "r.log"}, Params("a.xml", "", "", 1, 0, kUploadMode, false)},
        ParseCase{"ValueOptionLastHasNoEffect", {"/f", "a.xml", "/l"}, Params("a.xml", "", "", 1, 0, kUploadMode, false)},
        ParseCase{"OnlyFileOptionWithoutValue", {"/f"}, Params("", "", "", 1, 0, kUploadMode, false)},
        ParseCase{"ValueIsTakenWhateverItLooksLike", {"/f", "/v", "/l", "/x"},
                  Params("/v", "/x", "", 1, 0, kUploadMode, false)},
        ParseCase{"LaterValueWins", {"/f", "a.xml", "/f", "b.xml", "/lo", "0", "/lo", "2"},
                  Params("b.xml", "", "", 2, 0, kUploadMode, false)},
        ParseCase{"PlainLogAfterAppendKeepsAppend", {"/l+", "a.log", "/l", "b.log"},
                  Params("", "b.log", "", 1, 1, kUploadMode, false)},
        ParseCase{"LogOptionNotANumber", {"/lo", "abc"}, Params("", "", "", 0, 0, kUploadMode, false)},
        ParseCase{"LogOptionLeadingBlanksAndSign", {"/lo", "  -3x"}, Params("", "", "", -3, 0, kUploadMode, false)},
        ParseCase{"LogOptionPlusSign", {"/lo", "+2"}, Params("", "", "", 2, 0, kUploadMode, false)},
        ParseCase{"EmptyValue", {"/f", "", "/l", ""}, Params("", "", "", 1, 0, kUploadMode, false)}),
    [](const ::testing::TestParamInfo<ParseCase>& param) { return std::string(param.param.name); });

TEST(LeadingNumberTest, ReadsTheNumberAtTheStart) {
  // Blanks and one sign may come before the digits, and the first other character ends the number:
  // "1 2" is 1. Without digits the result is 0, and a number beyond the range of int is clamped to
  // INT_MAX or INT_MIN instead of wrapping.
  const std::pair<const char*, int> cases[] = {
      {"2", 2},          {"  12abc", 12},       {"\t-7", -7},     {"+0", 0},        {"abc", 0},
      {"", 0},           {"-", 0},              {"1 2", 1},       {"007", 7},       {" x1", 0},
      {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(LeadingNumber(text), expected) << "'" << text << "'";
}

TEST(FileExistsTest, OnlyReadableRegularFilesCount) {
  runtest::Scratch scratch;
  const std::string file = scratch.Write("a.xml", "<x/>");
  const std::string empty = scratch.Write("empty.xml", "");
  const std::string fifo = scratch.File("pipe");
  // Opening a FIFO for reading waits for a writer, and none ever comes here, so a check that
  // simply opened the path would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = scratch.File("dangling");
  ASSERT_EQ(::symlink("/nonexistent/zorvan", link.c_str()), 0);
  const std::string goodLink = scratch.File("link.xml");
  // A link counts by what it points to: this one leads to a regular file, the one above to
  // nothing.
  ASSERT_EQ(::symlink(file.c_str(), goodLink.c_str()), 0);

  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists(empty));
  EXPECT_TRUE(FileExists(goodLink));
  EXPECT_FALSE(FileExists(scratch.Path())) << "a directory is not a file";
  EXPECT_FALSE(FileExists(fifo)) << "a FIFO is not a file, and checking it must not block";
  EXPECT_FALSE(FileExists(link));
  EXPECT_FALSE(FileExists(scratch.File("missing.xml")));
  EXPECT_FALSE(FileExists(""));
  // Readable, but a device and not a regular file.
  EXPECT_FALSE(FileExists("/dev/null"));

  // CheckUploadFile must give the same answers for the path held in the run parameters.
  RunParameters p;
  p.uploadFile = file;
  EXPECT_TRUE(CheckUploadFile(p));
  p.uploadFile = scratch.Path();
  EXPECT_FALSE(CheckUploadFile(p));
}

TEST(FileExistsTest, UnreadableFileDoesNotCount) {
  // Permission bits do not stop root from reading, so the check below would fail there.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  runtest::Scratch scratch;
  const std::string file = scratch.Write("locked.xml", "<x/>");
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  EXPECT_FALSE(FileExists(file));
}

}  // namespace
}  // namespace zorvan

namespace zorvan {
namespace {

TEST(DryRunAndReportOptions, AreReadLikeTheOtherOptionWords) {
  struct Case {
    std::vector<std::string> args;
    bool dryRun;
    std::string reportFile;
    std::string uploadFile;
  };
  const Case cases[] = {
      {{"/f", "a.xml", "/n"}, true, "", "a.xml"},
      {{"/N", "/f", "a.xml", "/R", "r.json"}, true, "r.json", "a.xml"},
      {{"/f", "a.xml", "/r", "r.json", "/r", "s.json"}, false, "s.json", "a.xml"},
      {{"/r", "/n", "/f", "a.xml"}, false, "/n", "a.xml"},  // a value is the next word, whatever it is
      {{"/f", "a.xml", "/r"}, false, "", "a.xml"},          // a value option as the last word
      {{"/f", "a.xml", "/nn", "/n"}, false, "", "a.xml"},   // the reading stops at "/nn"
  };
  for (const Case& c : cases) {
    RunParameters p;
    ParseCommandLine(c.args, p);
    EXPECT_EQ(p.dryRun, c.dryRun) << ::testing::PrintToString(c.args);
    EXPECT_EQ(p.reportFile, c.reportFile) << ::testing::PrintToString(c.args);
    EXPECT_EQ(p.uploadFile, c.uploadFile) << ::testing::PrintToString(c.args);
    // /n does not choose a mode of its own: a dry run is still an upload.
    EXPECT_EQ(p.runMode, kUploadMode);
  }
}

}  // namespace
}  // namespace zorvan
