// A catalog of 100,000 articles is read with flat memory: the document is
// generated into a scratch folder and read in a child process, whose peak
// resident memory is then measured.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bmecat/DocumentReader.h"
#include "bmecat/XmlTestWorld.h"

namespace zorvan::bmecat {
namespace {

constexpr int kArticles = 100000;
// Looser than kFlatMemoryKiB and checked beside it: a document of just over 50 MiB held whole
// could still fit under 64 MiB, but not under 16 MiB.
constexpr long kMemoryLimitKiB = 64 * 1024;
constexpr long kFlatMemoryKiB = 16 * 1024;

// Counts what it is handed and keeps nothing.
class NoOpReader : public SectionReader {
 public:
  // Always answers S_OK, so no section reader ends the parse early and the count covers everything
  // handed to this reader.
  Result OnEvent(std::string_view, const Attributes*, EventKind) override {
    ++events;
    return S_OK;
  }
  std::uint64_t events = 0;
};

// Streams the catalog to disk article by article, so its text is never held whole in this process
// either, and returns the size of the finished file in bytes.
std::uint64_t WriteCatalog(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<BMECAT version=\"1.2\" xmlns=\"http://www.bmecat.org/XMLSchema/1.2/bmecat_new_catalog\">\n"
         "<HEADER><CATALOG><LANGUAGE>deu</LANGUAGE><CATALOG_ID>BIG</CATALOG_ID><CATALOG_VERSION>1.0"
         "</CATALOG_VERSION></CATALOG><SUPPLIER><SUPPLIER_NAME>Big Supplier</SUPPLIER_NAME></SUPPLIER>"
         "</HEADER>\n<T_NEW_CATALOG>\n";
  for (int i = 0; i < kArticles; ++i) {
    // Each article brings a comment, a processing instruction and an &amp; reference, so memory
    // kept for any of these would grow with the article count. The values vary with the number:
    // article 1234 gets "Maker 70" (1234 % 97) and the price 234.5.
    out << "<!-- article " << i << " -->\n<?zorvan-note article " << i << "?>\n"
        << "<ARTICLE mode=\"new\">\n  <SUPPLIER_AID>A-" << i << "</SUPPLIER_AID>\n"
        << "  <ARTICLE_DETAILS>\n    <DESCRIPTION_SHORT>Article number " << i
        << " &amp; its short description</DESCRIPTION_SHORT>\n"
        << "    <DESCRIPTION_LONG>A longer text about article " << i
        << ", with enough words to look like a real catalog entry of a supplier.</DESCRIPTION_LONG>\n"
        << "    <MANUFACTURER_NAME>Maker " << i % 97 << "</MANUFACTURER_NAME>\n  </ARTICLE_DETAILS>\n"
        << "  <ARTICLE_ORDER_DETAILS><ORDER_UNIT>C62</ORDER_UNIT><PRICE_QUANTITY>1</PRICE_QUANTITY>"
        << "</ARTICLE_ORDER_DETAILS>\n"
        << "  <ARTICLE_PRICE_DETAILS><ARTICLE_PRICE price_type=\"net_list\"><PRICE_AMOUNT>" << (i % 1000) + 0.5
        << "</PRICE_AMOUNT><PRICE_CURRENCY>EUR</PRICE_CURRENCY></ARTICLE_PRICE></ARTICLE_PRICE_DETAILS>\n"
        << "  <ARTICLE_FEATURES><FEATURE><FNAME>Colour</FNAME><FVALUE>red</FVALUE></FEATURE></ARTICLE_FEATURES>\n"
        << "</ARTICLE>\n";
  }
  out << "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>A-1</ART_ID><CATALOG_GROUP_ID>1</CATALOG_GROUP_ID>"
         "</ARTICLE_TO_CATALOGGROUP_MAP>\n</T_NEW_CATALOG>\n</BMECAT>\n";
  // Flushes the stream's buffer. The size is taken through a second stream, opened at the end of
  // the file, and would come out short while bytes were still waiting here.
  out.close();
  return static_cast<std::uint64_t>(std::ifstream(path, std::ios::binary | std::ios::ate).tellg());
}

TEST(LargeDocument, HundredThousandArticlesAreReadWithFlatMemory) {
  xmltest::ScratchFolder scratch;
  const std::string path = scratch.File("big-catalog.xml");
  const std::uint64_t bytes = WriteCatalog(path);
  // Guards the test's premise: 100,000 articles must average more than about 524 bytes each, or a
  // low peak would prove little.
  ASSERT_GT(bytes, 50u * 1024 * 1024);

  // Counters changed in the child do not change in this process, so the lambda returns its
  // findings as text and the expectations on them run out here.
  const std::string result = xmltest::RunInChild([&] {
    xmltest::World world(0);
    NoOpReader header, features, groups, articles, groupMap;
    Dispatcher dispatcher(world.context, SectionReaders{&header, &features, &groups, &articles, &groupMap});
    std::uint64_t progressCalls = 0;
    ParseProgress progress;
    progress.onBytes = [&](std::uint64_t, std::uint64_t) { ++progressCalls; };
    const auto started = std::chrono::steady_clock::now();
    const bool read = ParseDocument(path, &dispatcher, world.log, progress);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return std::to_string(read ? 1 : 0) + " " + std::to_string(seconds) + " " + std::to_string(articles.events) +
           " " + std::to_string(progressCalls);
  });
  // Must come before the parsing below, which needs the child's numbers.
  ASSERT_FALSE(result.empty()) << "the child process failed";

  int read = 0;
  long peakKiB = 0;
  double seconds = 0;
  unsigned long long articleEvents = 0;
  unsigned long long progressCalls = 0;
  // The lambda writes four numbers; the fifth, the peak in KiB, is added by RunInChild. The order
  // here must match the order in which the lambda joins them.
  ASSERT_EQ(std::sscanf(result.c_str(), "%d %lf %llu %llu %ld", &read, &seconds, &articleEvents, &progressCalls,
                        &peakKiB),
            5)
      << result;
  EXPECT_EQ(read, 1);
  // A loose floor: an article has 17 elements, hence 34 start and end tags even before its texts
  // are counted.
  EXPECT_GT(articleEvents, static_cast<unsigned long long>(kArticles) * 20);
  // At least one report per full MiB; the integer division drops the remainder.
  EXPECT_GE(progressCalls, bytes / (1024 * 1024));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizer's shadow memory and quarantine are not the program's.
  std::printf("sanitizer build: memory limit not checked\n");
#else
  EXPECT_LT(peakKiB, kMemoryLimitKiB) << "peak resident memory " << peakKiB << " KiB";
  // Flat: a few MiB whatever the size (a node kept per comment would already
  // show here as some 30 MiB).
  EXPECT_LT(peakKiB, kFlatMemoryKiB) << "peak resident memory " << peakKiB << " KiB";
#endif
  // Covers the parse alone, since the clock starts after the file is written. The speed is
  // recorded but not tested, so a slow machine does not fail the test.
  const double megabytesPerSecond = static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds;
  RecordProperty("document_bytes", std::to_string(bytes));
  RecordProperty("peak_resident_kib", std::to_string(peakKiB));
  RecordProperty("parse_mb_per_s", std::to_string(megabytesPerSecond));
  std::printf("100,000 articles: %.1f MiB read in %.2f s (%.1f MiB/s), peak resident memory %ld KiB\n",
              static_cast<double>(bytes) / (1024.0 * 1024.0), seconds, megabytesPerSecond, peakKiB);
}

}  // namespace
}  // namespace zorvan::bmecat
