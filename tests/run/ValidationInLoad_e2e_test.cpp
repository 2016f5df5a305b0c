// An upload with /x validates the document in the load's own pass, on the
// real binary and both backends: a valid document is opened no more often
// than without /x and loads the same rows with the same log plus the
// validation's two lines; a document that fails leaves the database as it
// was and a log whose validation lines are those of a validation alone (/v),
// with nothing of the load, however the load got on with it before.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::runtest {
namespace {

using testsupport::RunResult;
using testsupport::TestBackend;
using testsupport::TestServer;
using testsupport::WithoutClock;

const std::string kBinaryDir = ZORVAN_BINARY_DIR;
const char* kSupplierName = "Bench Lieferant GmbH";
const char* kSupplierDuns = "424242424";

std::string OfficialSchema() {
  return std::string(ZORVAN_CORPUS_DIR) + "/Naugrimm__bmecat/xsd_1.2_all_in_one/bmecat_new_catalog_1_2.xsd";
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The benchmark's catalog of 300 articles, valid against the 1.2 schema (PCE
// is no unit code the schema lists).
std::string ValidCatalog() {
  static const std::string document = [] {
    const std::string path = std::filesystem::temp_directory_path() / ("zorvan-valid-" + std::to_string(getpid()));
    const RunResult generated =
        testsupport::RunProgram(kBinaryDir + "/bench-generate", {"--articles", "300", "--seed", "3", "--out", path});
    EXPECT_EQ(generated.exitCode, 0) << generated.err;
    std::string text = ReplaceAll(ReadAll(path), ">PCE<", ">C62<");
    std::filesystem::remove(path);
    return text;
  }();
  return document;
}

// The benchmark's catalog of 2,000 articles (5.8 MB), valid as above: more
// than the validation may lag behind the load's parse.
std::string LargerValidCatalog() {
  static const std::string document = [] {
    const std::string path = std::filesystem::temp_directory_path() / ("zorvan-larger-" + std::to_string(getpid()));
    const RunResult generated =
        testsupport::RunProgram(kBinaryDir + "/bench-generate", {"--articles", "2000", "--seed", "4", "--out", path});
    EXPECT_EQ(generated.exitCode, 0) << generated.err;
    std::string text = ReplaceAll(ReadAll(path), ">PCE<", ">C62<");
    std::filesystem::remove(path);
    return text;
  }();
  return document;
}

// Every `step`-th order unit replaced by a code the schema does not know.
std::string WithEveryNthUnitBad(const std::string& document, int step) {
  const std::string tag = "<ORDER_UNIT>";
  std::string changed;
  std::size_t from = 0;
  int seen = 0;
  for (std::size_t at; (at = document.find(tag, from)) != std::string::npos;) {
    const std::size_t value = at + tag.size();
    changed.append(document, from, value - from);
    from = document.find('<', value);
    changed += ++seen % step == 0 ? "BAD" : document.substr(value, from - value);
  }
  return changed + document.substr(from);
}

// The last `count` order units of the document replaced by codes the schema
// does not know: the load has written most of the articles when the
// validator meets the first.
std::string WithBadUnitsAtTheEnd(std::string document, int count) {
  const std::string tag = "<ORDER_UNIT>";
  std::size_t at = std::string::npos;
  for (int i = 0; i < count; ++i) {
    at = document.rfind(tag, at == std::string::npos ? at : at - 1);
    if (at == std::string::npos) break;
    const std::size_t end = document.find('<', at + tag.size());
    document.replace(at + tag.size(), end - at - tag.size(), "BAD" + std::to_string(i));
  }
  return document;
}

// The document with an internal subset declaring `declarations`.
std::string WithDoctype(std::string document, const std::string& declarations) {
  const std::size_t root = document.find("<BMECAT");
  return document.insert(root, "<!DOCTYPE BMECAT [\n" + declarations + "]>\n");
}

std::string Gzip(const std::string& text) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The texts of the log's records (without date and time), one a line.
std::vector<std::string> Records(const std::string& log) {
  std::vector<std::string> records;
  std::istringstream in(WithoutClock(log));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) records.push_back(line);
  return records;
}

// The records from the one naming the schema to "Cannot validate the xml
// file." (both included): what the validation wrote.
std::vector<std::string> ValidationRecords(const std::string& log) {
  const std::vector<std::string> all = Records(log);
  std::vector<std::string> lines;
  bool inside = false;
  for (const std::string& record : all) {
    if (Contains(record, "Validating using the file ")) inside = true;
    if (inside) lines.push_back(record);
    if (inside && Contains(record, "Cannot validate the xml file.")) break;
  }
  return lines;
}

// How often the file was opened while `run` ran.
int OpensDuring(const std::string& path, const std::function<void()>& run) {
  const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(watcher, 0);
  EXPECT_GE(inotify_add_watch(watcher, path.c_str(), IN_OPEN), 0);
  run();
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t got; (got = read(watcher, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if ((event->mask & IN_OPEN) != 0) ++opens;
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(watcher);
  return opens;
}

class ValidationInLoad : public testsupport::BackendTest {
 protected:
  void SetUp() override {
    testsupport::BackendTest::SetUp();
    if (IsSkipped()) return;
    if (!std::filesystem::exists(OfficialSchema())) GTEST_SKIP() << "no corpus";
  }
};

TEST_P(ValidationInLoad, AValidDocumentIsReadOnceAndLoadsAsWithoutTheSchema) {
  TestServer plain(GetParam());
  TestServer validated(GetParam());
  plain.AddPartner(kSupplierName, kSupplierDuns);
  validated.AddPartner(kSupplierName, kSupplierDuns);
  const std::string document = plain.WriteFile("catalog.xml", ValidCatalog());

  RunResult without;
  RunResult with;
  const int opensWithout =
      OpensDuring(document, [&] { without = plain.RunZorvan({"/f", document, "/l", plain.LogPath(), "/lo", "2"}); });
  const int opensWith = OpensDuring(document, [&] {
    with = validated.RunZorvan({"/f", document, "/x", OfficialSchema(), "/l", validated.LogPath(), "/lo", "2"});
  });
  ASSERT_EQ(without.exitCode, 0) << without.log;
  ASSERT_EQ(with.exitCode, 0) << with.log;
  EXPECT_GT(opensWithout, 0);
  EXPECT_EQ(opensWith, opensWithout) << "the validation reads the document in the load's pass";
  EXPECT_EQ(validated.Dump(true), plain.Dump(true));
  EXPECT_EQ(WithoutClock(with.out), WithoutClock(without.out));

  // The log is the load's, with the validation's lines where a validation
  // before the load would have put them.
  std::vector<std::string> expected = Records(without.log);
  const auto skipping = std::find_if(expected.begin(), expected.end(), [](const std::string& record) {
    return Contains(record, "No Valid XSD file is given, skipping file validation.");
  });
  ASSERT_NE(skipping, expected.end()) << without.log;
  *skipping = "[INFO] : Validating using the file " + OfficialSchema() + ".";
  expected.insert(skipping + 1, "[INFO] : The xml file is validated.");
  EXPECT_EQ(Records(with.log), expected) << with.log;
}

// A document that fails validation, and how the run is made.
struct InvalidCase {
  const char* name;
  std::function<std::string()> document;
  std::vector<std::string> env;
  bool partner = true;  // without: the load refuses the header before the validator's first error
  bool gzip = false;
  // The parser gives up in the middle of the document: libxml2's schema
  // validator then keeps some of its state unfreed (a validation alone, /v,
  // as well), which LeakSanitizer reports at the end of the run.
  bool parserGivesUp = false;
};

const InvalidCase kInvalidCases[] = {
    {"ErrorsInTheLastArticles", [] { return WithBadUnitsAtTheEnd(ValidCatalog(), 3); }, {}},
    {"ErrorsInTheLastArticlesReadSequentially",
     [] { return WithBadUnitsAtTheEnd(ValidCatalog(), 3); },
     {"ZORVAN_NO_OPTIMIZE=1"}},
    {"ErrorsInTheLastArticlesCompressed", [] { return WithBadUnitsAtTheEnd(ValidCatalog(), 2); }, {}, true, true},
    {"AnErrorInTheHeader",
     [] { return ReplaceAll(ValidCatalog(), "<CATALOG_ID>", "<NOT_IN_THE_SCHEMA/><CATALOG_ID>"); },
     {}},
    {"AnErrorAndThenATagThatDoesNotClose",
     [] {
       std::string document = WithBadUnitsAtTheEnd(ValidCatalog(), 1);
       return document.insert(document.rfind("</ARTICLE>"), "<UNCLOSED>");
     },
     {},
     true,
     false,
     true},
    {"ARefusedEntityBeforeTheFirstError",
     [] {
       std::string document = WithDoctype(WithBadUnitsAtTheEnd(ValidCatalog(), 2),
                                          "<!ENTITY outside SYSTEM \"file:///etc/hostname\">\n");
       const std::size_t text = document.find("<DESCRIPTION_SHORT>") + std::string("<DESCRIPTION_SHORT>").size();
       return document.insert(text, "&outside;");
     },
     {}},
    {"MoreEntityTextThanADocumentMayDeliver",
     [] {
       std::string document =
           WithDoctype(WithBadUnitsAtTheEnd(ValidCatalog(), 1), "<!ENTITY big \"" + std::string(8000, 'x') + "\">\n");
       std::string references;
       for (int i = 0; i < 2200; ++i) references += "&big;";
       const std::size_t text = document.rfind("<DESCRIPTION_SHORT>") + std::string("<DESCRIPTION_SHORT>").size();
       return document.insert(text, references);
     },
     {},
     true,
     false,
     true},
    {"AnErrorInTheLastArticleOfALargerDocument", [] { return WithBadUnitsAtTheEnd(LargerValidCatalog(), 1); }, {}},
    {"ErrorsAllThroughALargerDocument", [] { return WithEveryNthUnitBad(LargerValidCatalog(), 97); }, {}},
    {"AnErrorInTheLastArticleOfALargerDocumentCompressed",
     [] { return WithBadUnitsAtTheEnd(LargerValidCatalog(), 1); },
     {},
     true,
     true},
    {"TheLoadRefusesTheHeaderFirst", [] { return WithBadUnitsAtTheEnd(ValidCatalog(), 2); }, {}, false},
    {"TheLoadRefusesTheHeaderFirstReadSequentially",
     [] { return WithBadUnitsAtTheEnd(ValidCatalog(), 2); },
     {"ZORVAN_NO_OPTIMIZE=1"},
     false},
};

class InvalidInLoad : public ::testing::TestWithParam<std::tuple<TestBackend, InvalidCase>> {};

TEST_P(InvalidInLoad, LeavesTheDatabaseAndLogsWhatAValidationAloneLogs) {
  const TestBackend backend = std::get<0>(GetParam());
  ZORVAN_SKIP_UNLESS_BACKEND(backend);
  if (!std::filesystem::exists(OfficialSchema())) GTEST_SKIP() << "no corpus";
  const InvalidCase& c = std::get<1>(GetParam());
#if defined(__SANITIZE_ADDRESS__)
  if (c.parserGivesUp) GTEST_SKIP() << "libxml2's validator leaks when the parser gives up in the middle";
#endif
  TestServer server(backend);
  if (c.partner) server.AddPartner(kSupplierName, kSupplierDuns);
  const std::string text = c.document();
  const std::string document =
      c.gzip ? server.WriteFile("catalog.xml.gz", Gzip(text)) : server.WriteFile("catalog.xml", text);
  const std::string before = server.Dump();

  const std::string alone = server.Folder() + "/alone.log";
  const RunResult validation = server.RunZorvan({"/f", document, "/x", OfficialSchema(), "/v", "/l", alone}, c.env);
  ASSERT_EQ(validation.exitCode, 1) << validation.log;
  const std::vector<std::string> validationLines = ValidationRecords(validation.log);
  ASSERT_GE(validationLines.size(), 4u) << validation.log;

  const std::string reportPath = server.Folder() + "/report.json";
  for (const bool dryRun : {false, true}) {
    SCOPED_TRACE(dryRun ? "dry run" : "upload");
    std::vector<std::string> args{"/f", document, "/x", OfficialSchema(), "/l", server.LogPath(), "/lo", "2",
                                  "/r", reportPath};
    if (dryRun) args.push_back("/n");
    const RunResult upload = server.RunZorvan(args, c.env);
    EXPECT_EQ(upload.exitCode, 1) << upload.log;
    EXPECT_EQ(server.Dump(), before) << "nothing of the document stays";
    // The log: the run's start, then exactly what the validation alone
    // writes, and nothing of the load.
    const std::vector<std::string> records = Records(upload.log);
    ASSERT_GE(records.size(), 2u) << upload.log;
    EXPECT_EQ(ValidationRecords(upload.log), validationLines) << upload.log;
    EXPECT_TRUE(Contains(records.back(), "Cannot validate the xml file.")) << upload.log;
    EXPECT_FALSE(Contains(upload.log, "Run summary")) << upload.log;
    EXPECT_FALSE(Contains(upload.log, "Elapsed time")) << upload.log;
    EXPECT_FALSE(Contains(upload.log, "Supp")) << "no word of the load's refusal: " << upload.log;
    EXPECT_TRUE(Contains(upload.err, "zorvan: the validation failed: ")) << upload.err;
    EXPECT_EQ(std::count(upload.err.begin(), upload.err.end(), '\n'), 1) << upload.err;

    const nlohmann::json report = nlohmann::json::parse(ReadAll(reportPath));
    EXPECT_EQ(report.at("outcome"), "validation_failed") << report.dump(2);
    EXPECT_EQ(report.at("entries").size(), 0u) << report.dump(2);
    EXPECT_EQ(report.at("counts").at("articlesInserted"), 0) << report.dump(2);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, InvalidInLoad,
                         ::testing::Combine(testsupport::AllBackends(), ::testing::ValuesIn(kInvalidCases)),
                         [](const ::testing::TestParamInfo<std::tuple<TestBackend, InvalidCase>>& param) {
                           return testsupport::BackendParamName(
                                      ::testing::TestParamInfo<TestBackend>(std::get<0>(param.param), param.index)) +
                                  "_" + std::get<1>(param.param).name;
                         });

// Without a log nobody would read the further errors: the first validity
// error ends the run, and standard error names it.
TEST_P(ValidationInLoad, WithoutALogTheFirstErrorEndsTheRunAndIsSaid) {
  TestServer server(GetParam());
  server.AddPartner(kSupplierName, kSupplierDuns);
  const std::string document = server.WriteFile("catalog.xml", WithBadUnitsAtTheEnd(ValidCatalog(), 2));
  const std::string before = server.Dump();
  const RunResult run = server.RunZorvan({"/f", document, "/x", OfficialSchema()});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(server.Dump(), before);
  EXPECT_TRUE(Contains(run.err, "zorvan: the validation failed: ")) << run.err;
  EXPECT_TRUE(Contains(run.err, "The value 'BAD1' is not one of the ")) << "the first in the document: " << run.err;
  EXPECT_FALSE(Contains(run.err, "BAD0")) << run.err;
  EXPECT_TRUE(Contains(run.err, "Error: Cannot validate the xml file.\n")) << run.err;
}

// A BMEcat 2005 document with the schema of its version and namespace is
// validated in the pass and read on by the load (which refuses it for the
// currency it lacks, after the verdict).
TEST_P(ValidationInLoad, A2005DocumentIsValidatedWithItsSchemaAndReadOn) {
  const std::string corpus = std::string(ZORVAN_CORPUS_DIR) + "/bmecat2005/Naugrimm__bmecat/";
  const std::string document = corpus + "2005.2/minimal_valid_document.xml";
  const std::string schema = corpus + "xsd_2005.2/bmecat_2005_2.xsd";
  if (!std::filesystem::exists(document) || !std::filesystem::exists(schema)) GTEST_SKIP() << "no 2005 corpus";
  TestServer server(GetParam());
  server.AddPartner("TestSupplier");
  const RunResult run = server.RunZorvan({"/f", document, "/x", schema, "/l", server.LogPath()});
  EXPECT_EQ(run.exitCode, 1) << run.log;
  const std::size_t validated = run.log.find("The xml file is validated.");
  ASSERT_NE(validated, std::string::npos) << run.log;
  EXPECT_LT(validated, run.log.find("The document names no currency")) << run.log;
  EXPECT_LT(validated, run.log.find("Run summary")) << run.log;
  EXPECT_FALSE(Contains(run.log, "Cannot validate")) << run.log;
}

INSTANTIATE_TEST_SUITE_P(Backends, ValidationInLoad, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::runtest
