// An optimised update of many products answers their look-ups by number from
// one read of the catalog's placed products, kept true by the run's own
// writes. Documents that test that promise after the rows are read: a part
// number differing from a stored one only in case, a new article in the
// update placed at the end and referred to, a product deleted and then
// updated again, a product updated twice, references to numbers that differ
// in case. Loaded with and without ZORVAN_NO_OPTIMIZE=1 on each backend (the
// rows are kept where a look-up costs a round trip): the same logs, outputs,
// exit statuses and dumps.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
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
// More articles than the look-ups a connection sees before it reads the rows.
constexpr int kArticles = 160;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string Generate(const std::string& folder, const std::string& kind) {
  const std::string path = folder + "/" + kind + ".xml";
  const RunResult generated = testsupport::RunProgram(
      kBinaryDir + "/bench-generate",
      {"--articles", std::to_string(kArticles), "--seed", "7", "--kind", kind, "--share", "100", "--out", path});
  EXPECT_EQ(generated.exitCode, 0) << generated.err;
  return path;
}

std::string Number(int article) {
  std::string digits = std::to_string(article);
  return "A" + std::string(7 - digits.size(), '0') + digits;
}

// The article block of `number` in the generated update.
std::string ArticleOf(const std::string& document, const std::string& number) {
  const std::size_t aid = document.find("<SUPPLIER_AID>" + number + "</SUPPLIER_AID>");
  const std::size_t start = document.rfind("<ARTICLE mode=", aid);
  const std::size_t end = document.find("</ARTICLE>", aid) + std::string("</ARTICLE>").size();
  EXPECT_NE(aid, std::string::npos) << number;
  return document.substr(start, end - start);
}

void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// The first reference of the article `number` goes to `to`, or to its own
// target's number in lower case.
void ReferTo(std::string& doc, const std::string& number, bool lowerCase, const std::string& to) {
  const std::string tag = "<ART_ID_TO>";
  const std::size_t at = doc.find(tag, doc.find("<SUPPLIER_AID>" + number + "<"));
  ASSERT_NE(at, std::string::npos) << number;
  const std::size_t start = at + tag.size(), end = doc.find('<', start);
  if (lowerCase)
    for (std::size_t i = start; i < end; ++i) doc[i] = static_cast<char>(std::tolower(doc[i]));
  else
    doc.replace(start, end - start, to);
}

// The generated update of every article, changed where the kept rows could
// answer wrongly. All changes come after the first hundred look-ups.
std::string HardUpdate(const std::string& update, const std::string& created) {
  std::string doc = ReadText(update);
  const std::string groupTag = "<CATALOG_GROUP_ID>";
  const std::string createdText = ReadText(created);
  const std::size_t group = createdText.find(groupTag, createdText.find("<ARTICLE_TO_CATALOGGROUP_MAP>"));
  const std::string groupId =
      createdText.substr(group + groupTag.size(), createdText.find('<', group + groupTag.size()) - group - groupTag.size());

  // A number stored in upper case, asked in lower case.
  ReplaceOnce(doc, "<SUPPLIER_AID>" + Number(110) + "<", "<SUPPLIER_AID>a0000110<");
  // References to a number in lower case and to a product new in this document.
  ReferTo(doc, Number(115), true, "");
  ReferTo(doc, Number(121), false, "N0000001");
  // A new article in the update, placed by the map at the end.
  std::string added = ArticleOf(doc, Number(105));
  ReplaceOnce(added, "mode=\"update\"", "mode=\"new\"");
  for (std::size_t at = added.find(Number(105)); at != std::string::npos; at = added.find(Number(105)))
    added.replace(at, Number(105).size(), "N0000001");
  // A product deleted, then updated; a product updated twice.
  const std::string deleted = "<ARTICLE mode=\"delete\"><SUPPLIER_AID>" + Number(20) + "</SUPPLIER_AID></ARTICLE>\n";
  const std::string again = ArticleOf(doc, Number(20)) + "\n" + ArticleOf(doc, Number(30)) + "\n";
  const std::string before130 = ArticleOf(doc, Number(130));
  ReplaceOnce(doc, before130, added + "\n" + deleted + before130);
  const std::string map = "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>N0000001</ART_ID><CATALOG_GROUP_ID>" + groupId +
                          "</CATALOG_GROUP_ID></ARTICLE_TO_CATALOGGROUP_MAP>\n";
  ReplaceOnce(doc, "</T_UPDATE_PRODUCTS>", again + map + "</T_UPDATE_PRODUCTS>");
  const std::string path = update + ".hard.xml";
  WriteText(path, doc);
  return path;
}

struct Loaded {
  RunResult run;
  std::string dump;
};

// `stats`: a file that receives the update's statement counts.
Loaded CreateAndUpdate(TestBackend backend, const std::string& created, const std::string& update, bool optimize,
                       const std::string& stats = "") {
  TestServer server(backend);
  server.AddPartner("Bench Lieferant GmbH", "424242424");
  const std::string noOptimize = optimize ? "ZORVAN_NO_OPTIMIZE=" : "ZORVAN_NO_OPTIMIZE=1";
  const RunResult first = server.RunZorvan({"/f", created, "/l", server.LogPath(), "/lo", "2"}, {noOptimize});
  EXPECT_EQ(first.exitCode, 0) << first.log;
  Loaded loaded;
  std::vector<std::string> env{noOptimize};
  if (!stats.empty()) env.push_back("ZORVAN_STATS_FILE=" + stats);
  loaded.run = server.RunZorvan({"/f", update, "/l", server.LogPath(), "/lo", "2"}, env);
  loaded.dump = server.Dump(/*byKey=*/true);
  return loaded;
}

class KeyedLookups : public ::testing::TestWithParam<TestBackend> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_BACKEND(GetParam()); }
  TestServer scratch_{TestBackend::Sqlite};  // only for its folder
};

TEST_P(KeyedLookups, AnUpdateOfManyProductsWritesAndSaysWhatTheGuardedRunDoes) {
  const std::string created = Generate(scratch_.Folder(), "new");
  const std::string update = HardUpdate(Generate(scratch_.Folder(), "products"), created);
  const Loaded fast = CreateAndUpdate(GetParam(), created, update, true);
  const Loaded slow = CreateAndUpdate(GetParam(), created, update, false);
  EXPECT_EQ(fast.run.exitCode, slow.run.exitCode) << fast.run.log;
  EXPECT_EQ(WithoutClock(fast.run.log), WithoutClock(slow.run.log));
  EXPECT_EQ(WithoutClock(fast.run.out), WithoutClock(slow.run.out));
  EXPECT_EQ(fast.dump, slow.dump);
  // The document did what it is for: the lower-case number is not the
  // stored one, the new product is written and placed, the deleted product
  // is enabled again.
  EXPECT_NE(slow.run.log.find("a0000110"), std::string::npos) << slow.run.log;
  EXPECT_NE(slow.dump.find("N0000001"), std::string::npos);
  EXPECT_NE(slow.run.log.find(Number(20)), std::string::npos);
}

TEST_P(KeyedLookups, APriceUpdateOfManyProductsWritesWhatTheGuardedRunWrites) {
  const std::string created = Generate(scratch_.Folder(), "new");
  std::string prices = ReadText(Generate(scratch_.Folder(), "prices"));
  ReplaceOnce(prices, "<SUPPLIER_AID>" + Number(120) + "<", "<SUPPLIER_AID>a0000120<");
  const std::string path = scratch_.Folder() + "/prices.hard.xml";
  WriteText(path, prices);
  const std::string stats = scratch_.Folder() + "/prices-stats.txt";
  const Loaded fast = CreateAndUpdate(GetParam(), created, path, true, stats);
  const Loaded slow = CreateAndUpdate(GetParam(), created, path, false);
  EXPECT_EQ(fast.run.exitCode, slow.run.exitCode) << fast.run.log;
  EXPECT_EQ(WithoutClock(fast.run.log), WithoutClock(slow.run.log));
  EXPECT_EQ(fast.dump, slow.dump);
  EXPECT_NE(slow.run.log.find("a0000120"), std::string::npos) << slow.run.log;
  // Where a look-up costs a round trip the look-ups were answered by the
  // read of the products, not each by a statement (nor by a run done again
  // statement by statement): a price update of every article costs fewer
  // statements than it has articles.
  if (!testsupport::IsPostgres(GetParam())) return;
  const std::string counts = ReadText(stats);
  const std::string key = "catalog.statements=";
  const std::size_t at = counts.find(key);
  ASSERT_NE(at, std::string::npos) << counts;
  EXPECT_LT(std::stol(counts.substr(at + key.size())), kArticles * 3 / 4) << counts;
}

INSTANTIATE_TEST_SUITE_P(Backends, KeyedLookups, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan
