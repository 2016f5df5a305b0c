// Schema validation with libxml2 against real schema files: the official
// BMEcat 1.2 XSDs of the corpus and small schemas of our own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bmecat/XmlTestWorld.h"
#include "run/SchemaValidation.h"

namespace zorvan {
namespace {

using xmltest::LogLines;
using xmltest::ReadFile;
using xmltest::ScratchFolder;

// Both macros need to expand to a string literal without a final slash. It is added here, so the
// tests join a relative name directly to the constant.
const std::string kFixtures = std::string(ZORVAN_SOURCE_DIR) + "/tests/fixtures/xml/";
const std::string kCorpus = std::string(ZORVAN_CORPUS_DIR) + "/";
const std::string kOfficialXsd = kCorpus + "Naugrimm__bmecat/xsd_1.2_all_in_one/bmecat_new_catalog_1_2.xsd";
const std::string kModularXsd = kCorpus + "HenrikPilz__BMEcatConverter/xsd_1.2_modular/bmecat_new_catalog_1_2.xsd";

// One validation with a log of its own.
struct Validation {
  // The log is opened before any validation runs. With `withLog` false it is never opened, so
  // `run.log` is not created, and `LogText` has nothing to read in such a test.
  explicit Validation(int logOption = 0, bool withLog = true) {
    if (withLog) log.Open(scratch.File("run.log"), false, logOption);
  }
  // May be called several times on one object: the log and the run values are not reset in
  // between, so records and flags of all the runs add up.
  bool Run(const std::string& document, const std::string& schema) {
    return ValidateDocument(document, schema, log, values);
  }
  // Reads the file from disk while the log object is still alive, so a test sees only the records
  // that have reached the file by then.
  std::string LogText() const { return ReadFile(scratch.File("run.log")); }

  ScratchFolder scratch;
  // Has to stand before `log`, whose initializer uses it: members are built in the order of their
  // declaration and destroyed in reverse, so the table also outlives the log.
  MessageTable messages{Language::English};
  UploadLog log{messages};
  bmecat::RunValues values;
};

void RequireCorpus() {
  if (!std::filesystem::exists(kOfficialXsd)) GTEST_SKIP() << "no corpus at " << kCorpus;
}

// The line, column and code of every message-133 record at `level`.
struct Reported {
  int line;
  int column;
  int code;
  std::string text;
};
std::vector<Reported> ReportedErrors(const std::string& log, const std::string& level = "[ERROR]") {
  // The text is the rest of the line, taken without the regex: libstdc++'s
  // regex recurses once per character of a ".*", which overflows the stack on
  // the long lines of a schema error in a sanitizer build.
  static const std::regex record(R"(\] : (\d+):(\d+) Error Code \((-?\d+)\) : )");
  std::vector<Reported> found;
  for (const std::string& line : LogLines(log, level)) {
    std::smatch m;
    // A search, not a full match, since each record starts with text the pattern does not cover.
    // The message is what follows the match, and the results point into `line`, which therefore
    // has to live until the text is copied.
    if (std::regex_search(line, m, record))
      found.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), m.suffix().str()});
  }
  return found;
}

TEST(SchemaValidation, ValidDocumentPassesAgainstTheOfficialSchemas) {
  RequireCorpus();
  // The same document has to pass with either schema file. Each round gets a log of its own, so
  // the counts of exactly one record hold per schema.
  for (const std::string& xsd : {kOfficialXsd, kModularXsd}) {
    SCOPED_TRACE(xsd);
    Validation v(0);  // errors only: the level-3 lines are written all the same
    EXPECT_TRUE(v.Run(kFixtures + "valid-catalog.xml", xsd)) << v.LogText();
    const std::string log = v.LogText();
    EXPECT_EQ(LogLines(log, "[INFO] : Validating using the file " + xsd + ".").size(), 1u) << log;
    EXPECT_EQ(LogLines(log, "[INFO] : The xml file is validated.").size(), 1u) << log;
    EXPECT_TRUE(LogLines(log, "[ERROR]").empty()) << log;
    EXPECT_FALSE(v.values.validationErrorsReported);
    EXPECT_FALSE(v.values.validationRunning);
  }
}

// With an open log the validation goes on after an error, so all three violations must come out of
// one run, in document order. The verdict is still false.
TEST(SchemaValidation, EveryViolationIsLoggedWithLineAndColumn) {
  RequireCorpus();
  Validation v(1);
  EXPECT_FALSE(v.Run(kFixtures + "three-violations.xml", kOfficialXsd));
  const std::string log = v.LogText();
  const auto errors = ReportedErrors(log);
  ASSERT_EQ(errors.size(), 3u) << log;
  const int expectedLines[] = {6, 22, 26};  // CATALOG_ID too long, ORDER_UNIT BOX, PRICE_AMOUNT 12,50
  const char* expectedElements[] = {"CATALOG_ID", "ORDER_UNIT", "PRICE_AMOUNT"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(errors[i].line, expectedLines[i]) << errors[i].text;
    // Only lower bounds: the exact column and code are libxml2's own and are not pinned here, but
    // both must have been filled in.
    EXPECT_GT(errors[i].column, 1);
    EXPECT_GT(errors[i].code, 0);
    EXPECT_NE(errors[i].text.find(expectedElements[i]), std::string::npos) << errors[i].text;
  }
  EXPECT_TRUE(v.values.validationErrorsReported);
  // Read to its end: the errors are summed up, and the document is not valid.
  EXPECT_EQ(LogLines(log, "[WARNING] : There were one or more errors in validating XML.").size(), 1u) << log;
  EXPECT_TRUE(LogLines(log, "Validating the xml file failed.").empty()) << log;
  EXPECT_TRUE(LogLines(log, "The xml file is validated.").empty());
}

// The document with three violations again, now with the log never opened. What remains to check
// is the verdict, the flag in the run values, and that no log file appears.
TEST(SchemaValidation, WithoutALogTheFirstViolationStopsTheValidation) {
  RequireCorpus();
  Validation v(0, /*withLog=*/false);
  EXPECT_FALSE(v.Run(kFixtures + "three-violations.xml", kOfficialXsd));
  EXPECT_TRUE(v.values.validationErrorsReported);
  EXPECT_FALSE(std::filesystem::exists(v.scratch.File("run.log")));
}

// A real supplier catalog whose namespace is made the schema's: its real
// defects (group names and descriptions too long for the schema) are listed,
// each at the line where the element ends.
TEST(SchemaValidation, RealCatalogErrorsPointAtTheirLines) {
  RequireCorpus();
  std::string document = ReadFile(kCorpus + "HenrikPilz__BMEcatConverter/testCreateExcelFullDataWithCategoryTreeAndDTD.xml");
  const std::string dtdNamespace = "http://www.bmecat.org/bmecat/1.2/bmecat_new_catalog";
  const auto at = document.find(dtdNamespace);
  ASSERT_NE(at, std::string::npos);
  // Only the first occurrence is replaced, in memory; the corpus file stays as it is. The changed
  // text is both what gets validated and what is split into lines below, so the reported line
  // numbers fit.
  document.replace(at, dtdNamespace.size(), std::string(kNewCatalogNamespace));

  Validation v;
  const std::string path = v.scratch.Write("catalog.xml", document);
  EXPECT_FALSE(v.Run(path, kOfficialXsd));
  const std::string log = v.LogText();
  const auto errors = ReportedErrors(log);
  ASSERT_GT(errors.size(), 3u) << log;

  std::vector<std::string> lines;
  std::istringstream in(document);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  int checked = 0;
  for (const Reported& e : errors) {
    ASSERT_GE(e.line, 1);
    ASSERT_LE(e.line, static_cast<int>(lines.size()));
    EXPECT_GE(e.column, 1);
    // The closing quote is part of the search text, so that only an element name ending there
    // matches, not a longer one that begins the same way. It is cut off again to build the end
    // tag, `</GROUP_NAME>` for the first entry.
    for (const char* element : {"GROUP_NAME'", "GROUP_DESCRIPTION'"}) {
      if (e.text.find(element) == std::string::npos || e.text.find("maxLength") == std::string::npos) continue;
      const std::string name(element, std::strlen(element) - 1);
      EXPECT_NE(lines[e.line - 1].find("</" + name + ">"), std::string::npos) << e.line << ": " << e.text;
      ++checked;
    }
  }
  // The loop skips errors of other kinds, so without this count the test would pass even if it had
  // compared no line at all.
  EXPECT_GT(checked, 0) << log;
}

TEST(SchemaValidation, DocumentInAnotherNamespaceDoesNotMatchTheSchema) {
  RequireCorpus();
  Validation v;
  EXPECT_FALSE(v.Run(kCorpus + "b3-it__bmecat/sap_sample.xml", kOfficialXsd));
  const auto errors = ReportedErrors(v.LogText());
  ASSERT_EQ(errors.size(), 1u) << v.LogText();
  EXPECT_EQ(errors[0].line, 3);  // the BMECAT start tag
  EXPECT_NE(errors[0].text.find("No matching global declaration"), std::string::npos) << errors[0].text;
}

// 20,000 articles with an order unit the schema does not know: one short
// line each, not the schema's whole list of units in every line.
TEST(SchemaValidation, ManyUnknownUnitsMakeALogOfShortLines) {
  RequireCorpus();
  xmltest::ScratchFolder scratch;
  const std::string fixture = ReadFile(kFixtures + "valid-catalog.xml");
  const auto first = fixture.find("    <ARTICLE mode=\"new\">");
  const auto last = fixture.find("  </T_NEW_CATALOG>");
  ASSERT_NE(first, std::string::npos);
  const std::string article = fixture.substr(first, last - first);
  // If the unit were absent, `find` in the loop below would return npos and `replace` would throw
  // std::out_of_range; this stops the test with a clear message first.
  ASSERT_NE(article.find("<ORDER_UNIT>C62</ORDER_UNIT>"), std::string::npos);
  constexpr int kArticles = 20000;
  const std::string path = scratch.File("bad-units.xml");
  {
    // The enclosing block ends the stream's life, which flushes and closes the file before the
    // validator opens it.
    std::ofstream out(path, std::ios::binary);
    out << fixture.substr(0, first);
    for (int i = 0; i < kArticles; ++i) {
      std::string copy = article;
      copy.replace(copy.find("A-1"), 3, "A-" + std::to_string(i));
      // Each copy starts from the untouched article, so the three characters to replace are there
      // every time. Article 997 gets the unit BX997, which ties an error to the article it came
      // from.
      copy.replace(copy.find("C62"), 3, "BX" + std::to_string(i));
      out << copy;
    }
    out << fixture.substr(last);
  }
  Validation v;
  EXPECT_FALSE(v.Run(path, kOfficialXsd));
  const std::string log = v.LogText();
  const auto errors = ReportedErrors(log);
  ASSERT_EQ(errors.size(), static_cast<std::size_t>(kArticles));
  // A sample of 21 errors, from 0 to 19940. One error per article in document order means that the
  // error at index i must name the unit BXi.
  for (int i = 0; i < kArticles; i += 997) {
    EXPECT_EQ(errors[i].code, 1840) << errors[i].text;
    EXPECT_NE(errors[i].text.find("The value 'BX" + std::to_string(i) + "' is not one of the "), std::string::npos)
        << errors[i].text;
  }
  for (const std::string& line : LogLines(log, "[ERROR]")) EXPECT_LT(line.size(), 400u) << line;
  // The line limit above covers error records only; this one holds the whole log, at any level,
  // under 8,000,000 bytes.
  EXPECT_LT(log.size(), static_cast<std::size_t>(kArticles) * 400) << "log of " << log.size() << " bytes";
  std::printf("log of %d unknown units: %zu bytes\n", kArticles, log.size());
}

// The document is the valid fixture throughout, so a failure can come only from the schema. The
// first error record has to give the reason, and the success record must not appear.
TEST(SchemaValidation, SchemasThatCannotBeAdded) {
  struct Case {
    const char* name;
    std::string schema;
    std::string expected;  // part of the level-1 record
  };
  const std::vector<Case> cases = {
      {"not a schema", kFixtures + "not-a-schema.xsd", "not-a-schema.xsd cannot be added: The XML document"},
      {"not XML", kFixtures + "plain-text.xsd", "plain-text.xsd cannot be added: "},
      {"missing", kFixtures + "no-such-schema.xsd", "no-such-schema.xsd cannot be added: "},
      {"another namespace", kFixtures + "other-namespace.xsd",
       "its target namespace is 'http://www.bmecat.org/XMLSchema/1.2/bmecat_update_prices', which is neither "
       "'http://www.bmecat.org/XMLSchema/1.2/bmecat_new_catalog' nor a BMEcat 2005 namespace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Validation v;
    EXPECT_FALSE(v.Run(kFixtures + "valid-catalog.xml", c.schema));
    const auto errors = LogLines(v.LogText(), "[ERROR]");
    ASSERT_FALSE(errors.empty()) << v.LogText();
    EXPECT_NE(errors.front().find(c.expected), std::string::npos) << v.LogText();
    EXPECT_TRUE(LogLines(v.LogText(), "The xml file is validated.").empty());
  }
}

TEST(SchemaValidation, WarningsAreLevelZeroAndNoErrors) {
  Validation v(1);
  // The document's version makes the parser warn; the schema's skipped import
  // makes the schema parser warn.
  std::string document = ReadFile(kFixtures + "valid-catalog.xml");
  // 13 is the length of `version="1.0"`; the replacement is just as long, so no position in the
  // document shifts.
  document.replace(document.find("version=\"1.0\""), 13, "version=\"1.1\"");
  const std::string path = v.scratch.Write("doc.xml", document);
  EXPECT_TRUE(v.Run(path, kFixtures + "warning-schema.xsd")) << v.LogText();
  const std::string log = v.LogText();
  EXPECT_TRUE(LogLines(log, "[ERROR]").empty()) << log;
  // Warnings about the document carry a line and column and are found by the same pattern as
  // errors. Those about the schema are looked up by the "Schema file" prefix instead.
  EXPECT_FALSE(ReportedErrors(log, "[WARNING]").empty()) << log;
  EXPECT_FALSE(LogLines(log, "[WARNING] : Schema file " + kFixtures + "warning-schema.xsd: ").empty()) << log;
  EXPECT_EQ(LogLines(log, "The xml file is validated.").size(), 1u);
  EXPECT_FALSE(v.values.validationErrorsReported);
}

// Both starting values are needed: a validation that simply cleared the flag at its end would pass
// with false and fail with true.
TEST(SchemaValidation, ValidationRunningIsRestoredAfterwards) {
  for (bool before : {false, true}) {
    Validation v;
    v.values.validationRunning = before;
    v.Run(kFixtures + "valid-catalog.xml", kFixtures + "warning-schema.xsd");
    EXPECT_EQ(v.values.validationRunning, before);
  }
}

// Two runs share one log here, a missing document and then one that is not well-formed, so each
// count below is a total over both.
TEST(SchemaValidation, DocumentProblemsAreReportedNotSwallowed) {
  Validation v;
  EXPECT_FALSE(v.Run(v.scratch.File("missing.xml"), kFixtures + "warning-schema.xsd"));
  const std::string bad = v.scratch.Write("bad.xml", "<BMECAT xmlns=\"http://www.bmecat.org/XMLSchema/1.2/bmecat_new_catalog\">\n<A></B>");
  EXPECT_FALSE(v.Run(bad, kFixtures + "warning-schema.xsd"));
  const std::string log = v.LogText();
  EXPECT_EQ(LogLines(log, "missing.xml cannot be opened").size(), 1u) << log;
  const auto errors = ReportedErrors(log);
  ASSERT_FALSE(errors.empty()) << log;
  // The end tag that does not match its start tag stands on the second line of the document.
  EXPECT_EQ(errors.front().line, 2);
  // Not read to its end.
  EXPECT_EQ(LogLines(log, "[ERROR] : Validating the xml file failed.").size(), 1u) << log;
  EXPECT_TRUE(v.values.validationErrorsReported);
}

TEST(SchemaValidation, AStartTagOfVeryManyAttributesIsRefusedWithinASecond) {
  Validation v;
  std::string document = "<BMECAT xmlns=\"http://www.bmecat.org/XMLSchema/1.2/bmecat_new_catalog\">\n<HEADER";
  // The names a0 to a199999 are all different, so the tag breaks no rule on repeated attributes
  // and its sheer number is what gets it refused.
  for (int i = 0; i < 200000; ++i) document += " a" + std::to_string(i) + "=\"v\"";
  document += "/>\n</BMECAT>\n";
  const std::string path = v.scratch.Write("attributes.xml", document);
  const xmltest::WorkTimer timer;
  EXPECT_FALSE(v.Run(path, kFixtures + "warning-schema.xsd"));
  // A second of work, and no wait on the way.
  EXPECT_LT(timer.ProcessorSeconds(), 1.0);
  // Elapsed time also grows when the machine is busy with other work, so this limit is much wider
  // than the one on processor time.
  EXPECT_LT(timer.Elapsed(), std::chrono::seconds(30));
  const std::string log = v.LogText();
  EXPECT_EQ(LogLines(log, "[ERROR] : The document is refused at line 2: a start tag has more than 1000 attributes.").size(),
            1u)
      << log;
  EXPECT_EQ(LogLines(log, "[ERROR] : Validating the xml file failed.").size(), 1u) << log;
}

// The validator keeps an element's text in memory until its end tag: one
// past 16 MiB ends the validation there, naming the element and its line.
TEST(SchemaValidation, ATextLongerThanSixteenMebibytesIsNotValidated) {
  Validation v;
  std::string document = "<BMECAT xmlns=\"http://www.bmecat.org/XMLSchema/1.2/bmecat_new_catalog\">\n<HEADER>";
  // 16 MiB is 16,777,216 bytes; with 1,000 more the text is just past the limit. The failure
  // messages below print at most 2,000 characters of the log, in case it holds much of this text.
  document += std::string((std::size_t{16} << 20) + 1000, 'h');
  document += "</HEADER>\n</BMECAT>\n";
  const std::string path = v.scratch.Write("long-text.xml", document);
  document.clear();
  EXPECT_FALSE(v.Run(path, kFixtures + "warning-schema.xsd"));
  const std::string log = v.LogText();
  EXPECT_EQ(LogLines(log, "[ERROR] : The document is not validated: the text of element HEADER at line 2 is longer "
                          "than 16 MiB.")
                .size(),
            1u)
      << log.substr(0, 2000);
  EXPECT_EQ(LogLines(log, "[ERROR] : Validating the xml file failed.").size(), 1u) << log.substr(0, 2000);
}

TEST(SchemaValidation, ExternalEntitiesAreNotLoadedWhileValidating) {
  Validation v;
  // Written beside the document, because a relative system identifier is resolved against the
  // document's own location: the entity names a file that does exist.
  v.scratch.Write("secret.txt", "LEAKED-SECRET");
  const std::string document =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE BMECAT [<!ENTITY x SYSTEM \"secret.txt\">]>\n"
      "<BMECAT xmlns=\"http://www.bmecat.org/XMLSchema/1.2/bmecat_new_catalog\"><N>&x;</N></BMECAT>";
  const std::string path = v.scratch.Write("doc.xml", document);
  // The verdict is not looked at, since the test is only about the file's content staying out of
  // the log.
  v.Run(path, kFixtures + "warning-schema.xsd");
  EXPECT_EQ(v.LogText().find("LEAKED"), std::string::npos) << v.LogText();
}

}  // namespace
}  // namespace zorvan

namespace zorvan {
namespace {

// Validation streams the document too: 100,000 valid articles against the
// official schema, measured in a child process.
TEST(SchemaValidation, LargeValidCatalogIsValidatedWithFlatMemory) {
  RequireCorpus();
  xmltest::ScratchFolder scratch;
  const std::string fixture = ReadFile(kFixtures + "valid-catalog.xml");
  const auto first = fixture.find("    <ARTICLE mode=\"new\">");
  const auto last = fixture.find("  </T_NEW_CATALOG>");
  ASSERT_NE(first, std::string::npos);
  const std::string article = fixture.substr(first, last - first);
  const std::string path = scratch.File("big.xml");
  {
    std::ofstream out(path, std::ios::binary);
    out << fixture.substr(0, first);
    for (int i = 0; i < 100000; ++i) {
      std::string copy = article;
      // Only the article number changes, so every copy keeps the valid unit and the document as a
      // whole has to pass.
      copy.replace(copy.find("A-1"), 3, "A-" + std::to_string(i));
      out << copy;
    }
    out << fixture.substr(last);
  }
  // Only the returned string comes back from the child, so verdict and seconds are packed into it,
  // for example "1 4.200000". The third number read below, the peak memory in KiB, is not written
  // by this lambda but added by `RunInChild`.
  const std::string result = xmltest::RunInChild([&] {
    Validation v;
    const auto started = std::chrono::steady_clock::now();
    const bool valid = v.Run(path, kOfficialXsd);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return std::to_string(valid ? 1 : 0) + " " + std::to_string(seconds);
  });
  int valid = 0;
  double seconds = 0;
  long peakKiB = 0;
  ASSERT_EQ(std::sscanf(result.c_str(), "%d %lf %ld", &valid, &seconds, &peakKiB), 3) << result;
  EXPECT_EQ(valid, 1);
#if !defined(__SANITIZE_ADDRESS__)
  // 64 MiB, written in KiB. AddressSanitizer needs a lot of memory of its own, so the limit is
  // left out of such builds.
  EXPECT_LT(peakKiB, 64 * 1024);
#endif
  const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  std::printf("validation of 100,000 articles: %.1f MiB in %.2f s (%.1f MiB/s), peak resident memory %ld KiB\n",
              megabytes, seconds, megabytes / seconds, peakKiB);
}

}  // namespace
}  // namespace zorvan
