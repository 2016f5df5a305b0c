// The loading optimisations change nothing that a run writes or says: every
// generated benchmark document (a new catalog laid out and minified, then
// product and price updates applied to it) and every document of the shared
// corpus is loaded by the real `zorvan` twice, once as it is and once with
// ZORVAN_NO_OPTIMIZE=1, on each backend; the dumps, the logs (at level 2,
// without the clock) and the exit statuses must be the same.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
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

using testsupport::ReadFile;

// The text of the first element of that name in the document ("" when none).
std::string FirstElementText(const std::string& document, const std::string& name) {
  const std::regex element("<" + name + R"((?:\s[^>]*)?>([^<]*)</)" + name + ">");
  std::smatch match;
  if (!std::regex_search(document, match, element)) return {};
  std::string text = match[1].str();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

// One catalog server whose runs are all made with or without the
// optimisations.
class Side {
 public:
  Side(TestBackend backend, bool optimize) : server_(backend), optimize_(optimize) {}

  TestServer& server() { return server_; }

  RunResult Load(const std::string& document) {
    std::vector<std::string> env;
    env.push_back(optimize_ ? "ZORVAN_NO_OPTIMIZE=" : "ZORVAN_NO_OPTIMIZE=1");
    return server_.RunZorvan({"/f", document, "/l", server_.LogPath(), "/lo", "2"}, env);
  }

 private:
  TestServer server_;
  bool optimize_;
};

// Loads the documents one after the other on both sides and compares after
// each of them.
// `mustCommit`: every load is expected to commit (the generated documents).
void ExpectSameLoads(TestBackend backend, const std::vector<std::string>& documents, const std::string& supplierName,
                     const std::string& supplierDuns, bool mustCommit) {
  Side optimized(backend, true);
  Side plain(backend, false);
  optimized.server().AddPartner(supplierName, supplierDuns);
  plain.server().AddPartner(supplierName, supplierDuns);
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    const RunResult fast = optimized.Load(document);
    const RunResult slow = plain.Load(document);
    EXPECT_EQ(fast.exitCode, slow.exitCode) << fast.log;
    if (mustCommit) {
      EXPECT_EQ(fast.exitCode, 0) << fast.log;
    }
    EXPECT_EQ(WithoutClock(fast.log), WithoutClock(slow.log));
    EXPECT_EQ(WithoutClock(fast.out), WithoutClock(slow.out));
    EXPECT_EQ(optimized.server().Dump(), plain.server().Dump());
  }
}

// --- generated documents ---------------------------------------------------

struct GeneratedCase {
  const char* name;
  int articles;
  int seed;
  bool minified;
  // The rich shape: price scales in two periods and three territories, a
  // feature with two values, three references, three files, two placements.
  bool rich = false;
};

const GeneratedCase kGenerated[] = {
    {"LaidOut", 300, 1, false},
    {"Minified", 300, 2, true},
    // Enough products for the statistics refresh of the PostgreSQL
    // connection to run during the load.
    {"Larger", 1200, 3, false},
    {"Rich", 300, 4, false, true},
};

class GeneratedDocuments : public ::testing::TestWithParam<std::tuple<TestBackend, GeneratedCase>> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_BACKEND(std::get<0>(GetParam())); }
};

// Writes a document with the benchmark's generator into `folder`.
std::string Generate(const std::string& folder, const GeneratedCase& c, const std::string& kind) {
  const std::string path = folder + "/" + c.name + "-" + kind + ".xml";
  std::vector<std::string> args{"--articles", std::to_string(c.articles), "--seed", std::to_string(c.seed), "--kind",
                                kind, "--share", "30", "--out", path};
  if (c.minified) args.push_back("--minified");
  if (c.rich) args.insert(args.end(), {"--shape", "rich"});
  const RunResult generated = testsupport::RunProgram(kBinaryDir + "/bench-generate", args);
  EXPECT_EQ(generated.exitCode, 0) << generated.err;
  return path;
}

TEST_P(GeneratedDocuments, LoadTheSameWithAndWithoutOptimisations) {
  const auto& [backend, c] = GetParam();
  TestServer scratch(TestBackend::Sqlite);  // only for its folder
  const std::vector<std::string> documents{Generate(scratch.Folder(), c, "new"),
                                           Generate(scratch.Folder(), c, "products"),
                                           Generate(scratch.Folder(), c, "prices")};
  ExpectSameLoads(backend, documents, "Bench Lieferant GmbH", "424242424", true);
}

std::string GeneratedName(const ::testing::TestParamInfo<GeneratedDocuments::ParamType>& info) {
  return testsupport::BackendName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Benchmark, GeneratedDocuments,
                         ::testing::Combine(testsupport::AllBackends(), ::testing::ValuesIn(kGenerated)),
                         GeneratedName);

// --- the corpus -------------------------------------------------------------

std::vector<std::string> CorpusDocuments() {
  std::vector<std::string> files;
  const std::filesystem::path corpus(ZORVAN_CORPUS_DIR);
  std::error_code error;
  if (!std::filesystem::is_directory(corpus, error)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus, error))
    if (entry.is_regular_file() && entry.path().extension() == ".xml")
      files.push_back(std::filesystem::relative(entry.path(), corpus).string());
  std::sort(files.begin(), files.end());
  return files;
}

class CorpusDocument : public ::testing::TestWithParam<std::tuple<TestBackend, std::string>> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_BACKEND(std::get<0>(GetParam())); }
};

TEST_P(CorpusDocument, LoadsTheSameWithAndWithoutOptimisations) {
  const auto& [backend, file] = GetParam();
  const std::string path = std::string(ZORVAN_CORPUS_DIR) + "/" + file;
  // The supplier the header names is registered, so that the document gets
  // as far as it can.
  const std::string document = ReadFile(path);
  ExpectSameLoads(backend, {path}, FirstElementText(document, "SUPPLIER_NAME"),
                  FirstElementText(document, "SUPPLIER_ID"), false);
}

std::string CorpusName(const ::testing::TestParamInfo<CorpusDocument::ParamType>& info) {
  std::string name = testsupport::BackendName(std::get<0>(info.param)) + "_";
  for (char c : std::get<1>(info.param)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusDocument,
                         ::testing::Combine(testsupport::AllBackends(), ::testing::ValuesIn(CorpusDocuments())),
                         CorpusName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusDocument);

}  // namespace
}  // namespace zorvan
