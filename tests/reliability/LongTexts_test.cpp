// Texts of columns without a width and texts that entity references make
// large: the real binary on both backends keeps its peak memory under
// 128 MiB, stores what fits (cut at a character), names each cut article in
// one short line, or refuses a document whose entities deliver too much.
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReliabilityWorld.h"
#include "db/SqlLayer.h"
#include "support/Sanitizer.h"

namespace zorvan::reliability {
namespace {

using testsupport::BackendTest;
using testsupport::TestServer;

// Under a sanitizer (AddressSanitizer's quarantine of freed memory, the
// shadow memory of both) only a runaway shows.
constexpr long kPeakLimitKiB = testsupport::kResidentMemoryMeasured ? 128 * 1024 : 1024 * 1024;
// The capacity of an extension field of a column without a width.
constexpr long kExtensionCharacters = 1 << 20;

CatalogShape Shape(int articles) {
  CatalogShape shape;
  shape.catalogId = "LONG-1";
  shape.groups = 3;
  shape.articles = articles;
  shape.chattyLog = false;
  return shape;
}

// Writes the generated catalog with `extension` (XML) in a
// USER_DEFINED_EXTENSIONS block at the end of every article and `doctype`
// after the XML declaration; returns the path.
std::string WriteCatalog(const TestServer& server, int articles, const std::string& extension,
                         const std::string& doctype = "") {
  const std::string xml = GenerateCatalog(Shape(articles));
  const std::string path = server.Folder() + "/long.xml";
  std::ofstream out(path, std::ios::binary);
  const std::size_t declarationEnd = xml.find("?>") + 2;
  out << xml.substr(0, declarationEnd) << doctype;
  const std::string block = "<USER_DEFINED_EXTENSIONS>" + extension + "</USER_DEFINED_EXTENSIONS>";
  std::size_t from = declarationEnd;
  for (std::size_t end = xml.find("</ARTICLE>", from); end != std::string::npos; end = xml.find("</ARTICLE>", from)) {
    out << xml.substr(from, end - from) << block;
    from = end;
    out << "</ARTICLE>";
    from += 10;
  }
  out << xml.substr(from);
  return path;
}

// "<UDX.X>" and `count` times `character` (UTF-8).
std::string ExtensionOf(std::size_t count, const std::string& character) {
  std::string text = "<UDX.X>";
  text.reserve(text.size() + count * character.size() + 8);
  for (std::size_t i = 0; i < count; ++i) text += character;
  return text + "</UDX.X>";
}

const std::string kBigEntity = "<!DOCTYPE BMECAT [\n<!ENTITY big \"" + std::string(50000, 'a') + "\">\n]>\n";

std::string References(int uses) {
  std::string references = "<UDX.X>";
  for (int i = 0; i < uses; ++i) references += "&big;";
  return references + "</UDX.X>";
}

std::int64_t Number(db::Connection& catalog, const std::string& sql) {
  const db::ResultSet rows = catalog.Query(sql);
  return rows.empty() ? -1 : db::AsInteger(rows.rows.front().front(), -1);
}

std::size_t CountLines(const std::string& log, const std::string& part) {
  std::size_t count = 0;
  for (const std::string& line : Lines(log)) count += Contains(line, part) ? 1 : 0;
  return count;
}

Ending Load(const TestServer& server, const std::string& document) {
  const std::string logPath = server.Folder() + "/long.log";
  BackgroundRun run(ZorvanBinary(), {"/f", document, "/l", logPath, "/lo", "2"},
                    ZorvanEnvironment(server.ConfigPath()), logPath);
  return run.Wait(std::chrono::seconds(300));
}

class LongTexts : public BackendTest {};

// Every article's extension is longer than the field (in two-byte
// characters, 2 MiB each): the rows of long texts go out to the database a
// few at a time instead of a batch of hundreds of MiB, and the log names
// each article in a line of bounded length.
TEST_P(LongTexts, ExtensionsLongerThanTheirFieldAreCutInBoundedMemory) {
  TestServer server(GetParam());
  AddSupplier(server);
  constexpr int kArticles = 80;
  const std::string document = WriteCatalog(server, kArticles, ExtensionOf(1100000, "\xC3\xBC"));  // ü
  const Ending ending = Load(server, document);
  ASSERT_FALSE(ending.timedOut);
  EXPECT_EQ(ending.exitCode, 0) << ending.log.substr(0, 4000) << ending.err;
  EXPECT_LT(ending.peakResidentKiB, kPeakLimitKiB) << "peak memory " << ending.peakResidentKiB << " KiB";
  std::printf("extensions of %d articles: peak memory %ld KiB\n", kArticles, ending.peakResidentKiB);

  auto catalog = server.OpenCatalog();
  EXPECT_EQ(Number(*catalog, "SELECT COUNT(*) FROM PRODUCT WHERE LENGTH(USERDEFINEDEXTENSION) = " +
                                 std::to_string(kExtensionCharacters)),
            kArticles);
  // "<UDX.X>" and then ü up to the capacity: seven bytes of one, the rest of two.
  const std::string bytes = std::to_string(7 + (kExtensionCharacters - 7) * 2);
  EXPECT_EQ(CountLines(ending.log, "is stored cut to its first 1048576 characters (" + bytes + " bytes)"),
            static_cast<std::size_t>(kArticles))
      << ending.log.substr(0, 4000);
  EXPECT_TRUE(Contains(ending.log, "Article ART-80: USER_DEFINED_EXTENSIONS is stored cut to its first 1048576"))
      << ending.log.substr(0, 4000);
  for (const std::string& line : Lines(ending.log)) EXPECT_LT(line.size(), 1000u) << line.substr(0, 200);
}

// A 50 kB entity used 150 times in the extension of each of two articles
// (15 MB in all) fills the fields and is cut; used 2,000 and 20,000 times
// (100 MB and 1 GB) the document is refused.
TEST_P(LongTexts, EntityAmplificationIsCutOrRefusedInBoundedMemory) {
  struct Case {
    int uses;
    bool committed;
  };
  for (const Case& c : {Case{150, true}, Case{2000, false}, Case{20000, false}}) {
    SCOPED_TRACE(c.uses);
    TestServer server(GetParam());
    AddSupplier(server);
    const std::string before = server.Dump();
    const Ending ending = Load(server, WriteCatalog(server, 2, References(c.uses), kBigEntity));
    ASSERT_FALSE(ending.timedOut);
    EXPECT_LT(ending.peakResidentKiB, kPeakLimitKiB) << "peak memory " << ending.peakResidentKiB << " KiB";
    std::printf("entity used %d times: peak memory %ld KiB\n", c.uses, ending.peakResidentKiB);
    auto catalog = server.OpenCatalog();
    if (c.committed) {
      EXPECT_EQ(ending.exitCode, 0) << ending.log.substr(0, 4000);
      EXPECT_EQ(Number(*catalog, "SELECT COUNT(*) FROM PRODUCT WHERE LENGTH(USERDEFINEDEXTENSION) = " +
                                     std::to_string(kExtensionCharacters)),
                2);
      EXPECT_TRUE(Contains(ending.log, "Article ART-1: USER_DEFINED_EXTENSIONS is stored cut")) << ending.log.substr(0, 4000);
    } else {
      EXPECT_EQ(ending.exitCode, 1) << ending.log.substr(0, 4000);
      EXPECT_TRUE(Contains(ending.log, "deliver more than 16 MiB of text")) << ending.log.substr(0, 4000);
      EXPECT_EQ(DumpDifference(before, server.Dump()), "") << "a refused document left rows behind";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, LongTexts, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::reliability
