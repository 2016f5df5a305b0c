// The parse on a thread of its own against the parse on the calling thread:
// the section readers, the progress report and the log see the same calls in
// the same order, whatever the document holds; a document stopped by the
// loading side stops the parser too, and nothing after the stop reaches
// anyone; the parser never runs more than a few MiB ahead of the load.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "DamagedDocument.h"
#include "bmecat/ContentHandler.h"
#include "bmecat/DocumentReader.h"
#include "bmecat/GeneratedCatalog.h"
#include "bmecat/ReadAhead.h"
#include "bmecat/ReadingTranscript.h"
#include "bmecat/XmlParser.h"
#include "bmecat/XmlTestWorld.h"

namespace zorvan::bmecat {
namespace {

using namespace readtest;
using xmltest::ScratchFolder;

// ---------------------------------------------------------------------------
// The same in both modes

TEST(ReadAheadSameAsSequential, RealCatalogsOfTheCorpus) {
  const std::filesystem::path corpus(ZORVAN_CORPUS_DIR);
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::vector<std::filesystem::path> documents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus))
    if (entry.path().extension() == ".xml") documents.push_back(entry.path());
  std::sort(documents.begin(), documents.end());
  ASSERT_GE(documents.size(), 20u);
  std::size_t events = 0;
  for (const auto& document : documents) {
    SCOPED_TRACE(std::filesystem::relative(document, corpus).string());
    events += ExpectSameInBothModes(document.string()).transcript.size();
  }
  EXPECT_GT(events, 50000u);
}

struct GeneratedCase {
  const char* name;
  CatalogPlan plan;
  bool readToEnd;
  // A part of the sequential log that shows the case does what it says.
  std::string logHas;
};

std::vector<GeneratedCase> GeneratedCases() {
  const std::size_t articles = ArticlesFor(3 * kMiB);
  std::vector<GeneratedCase> cases;
  auto add = [&](const char* name, bool readToEnd, std::string logHas, auto&& adjust) {
    GeneratedCase c{name, CatalogPlan{}, readToEnd, std::move(logHas)};
    c.plan.articles = articles;
    adjust(c.plan);
    cases.push_back(std::move(c));
  };
  add("well-formed", true, "", [](CatalogPlan&) {});
  add("texts split across every block border inside a character, a reference, a CDATA section and a tag", true, "",
      [](CatalogPlan& plan) {
        plan.insert = AcrossEveryBorder({{"\xC3\xBC\xC3\xA4\xE2\x82\xAC", 1},
                                         {"x &#228; y", 4},
                                         {"x &co; y", 3},
                                         {"<![CDATA[ a < b ]]>", 5},
                                         {"a</DESCRIPTION_LONG><DESCRIPTION_LONG>b", 6},
                                         {"line\r\nnext", 5},
                                         {"  \n  ", 2}});
      });
  add("one text of 5 MiB in the middle", true, "", [](CatalogPlan& plan) {
    std::string huge;
    while (huge.size() < 5 * kMiB) huge += "0123456789 &amp; abcdef \xC3\xBC ";
    plan.insert = OnceAt({{kMiB, "<DESCRIPTION_LONG>" + huge + "</DESCRIPTION_LONG>\n"}});
  });
  add("an attribute of 1 MiB with references", true, "", [](CatalogPlan& plan) {
    std::string value;
    while (value.size() < kMiB) value += "&co; &#x41;&lt;&gt; plain words ";
    plan.insert = OnceAt({{kMiB + 77, "<ARTICLE_REFERENCE type=\"" + value + "\" quantity=\"1\"/>\n"}});
  });
  add("warnings in the middle", true, "[WARNING] : XML error", [](CatalogPlan& plan) {
    plan.insert = OnceAt({{kMiB + kBlock / 2, "<FEATURE xmlns=\"relative/uri\"><FNAME>x</FNAME></FEATURE>\n"},
                          {2 * kMiB, "<FEATURE xmlns:p=\"not a :: uri %%\"><FNAME>y</FNAME></FEATURE>\n"}});
  });
  add("refused external entities in the middle", true, "is not loaded", [](CatalogPlan& plan) {
    plan.insert = OnceAt({{kMiB, "<DESCRIPTION_LONG>before &part; after</DESCRIPTION_LONG>\n"},
                          {kMiB + 2 * kBlock, "<DESCRIPTION_LONG>&part;</DESCRIPTION_LONG>\n"},
                          {2 * kMiB + 3, "<DESCRIPTION_LONG>a&other;b</DESCRIPTION_LONG>\n"}});
  });
  add("an external entity in an attribute", false, "[ERROR] : XML error", [](CatalogPlan& plan) {
    plan.insert = OnceAt({{kMiB + kBlock, "<ARTICLE_REFERENCE type=\"&part;\"/>\n"}});
  });
  add("an undeclared entity", false, "[ERROR] : XML error", [](CatalogPlan& plan) {
    plan.insert = OnceAt({{2 * kMiB, "<DESCRIPTION_LONG>&nope;</DESCRIPTION_LONG>\n"}});
  });
  add("a mismatched end tag", false, "[ERROR] : XML error", [](CatalogPlan& plan) {
    plan.insert = OnceAt({{2 * kMiB, "<DESCRIPTION_LONG>text</DESCRIPTION_SHORT>\n"}});
  });
  add("'<' in a text across a block border", false, "[ERROR] : XML error",
      [](CatalogPlan& plan) { plan.insert = AtBorder(8 * kBlock, "a < b", 2); });
  add("bytes that are not UTF-8 at a block border", false, "[ERROR] : XML error",
      [](CatalogPlan& plan) { plan.insert = AtBorder(9 * kBlock, "ab\xFF\xFE", 2); });
  add("cut off inside a start tag", false, "[ERROR] : XML error",
      [](CatalogPlan& plan) { plan.epilog = "<ARTICLE mode=\"ne"; });
  add("text after the root", false, "[ERROR] : XML error",
      [](CatalogPlan& plan) { plan.epilog = kEpilog + "trailing text"; });
  add("ISO-8859-1 with characters across every block border", true, "", [](CatalogPlan& plan) {
    plan.prolog = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + kDoctype + kHeader + "<T_NEW_CATALOG>\n";
    plan.insert = AcrossEveryBorder({{"\xFC\xE4\xF6\xDF", 1}, {"&#252;", 2}});
  });
  add("an unknown encoding", false, "[ERROR] : XML error", [](CatalogPlan& plan) {
    plan.articles = 3;
    plan.prolog = "<?xml version=\"1.0\" encoding=\"X-NO-SUCH-ENCODING\"?>\n" + kHeader + "<T_NEW_CATALOG>\n";
  });
  add("an empty document", false, "[ERROR] : XML error", [](CatalogPlan& plan) {
    plan.articles = 0;
    plan.prolog.clear();
    plan.epilog.clear();
  });
  return cases;
}

TEST(ReadAheadSameAsSequential, GeneratedDocuments) {
  for (const GeneratedCase& c : GeneratedCases()) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    const std::string path = scratch.Write("catalog.xml", Generate(c.plan).text);
    const Reading sequential = ExpectSameInBothModes(path);
    const std::string logStart = sequential.log.substr(0, 3000);
    EXPECT_EQ(sequential.readToEnd, c.readToEnd) << logStart;
    if (c.logHas.empty()) {
      EXPECT_FALSE(HasXmlReport(sequential.log)) << logStart;
    } else {
      EXPECT_NE(sequential.log.find(c.logHas), std::string::npos) << logStart;
    }
  }
}

// Small documents damaged at random: whatever libxml2 makes of them, both
// modes make the same of it.
TEST(ReadAheadSameAsSequential, DamagedDocuments) {
  const std::string original =
      "<?xml version=\"1.0\"?>\n" + kDoctype +
      "<BMECAT version=\"1.2\"><HEADER><CATALOG><LANGUAGE>deu</LANGUAGE></CATALOG>"
      "<SUPPLIER_NAME>&co;</SUPPLIER_NAME></HEADER><T_NEW_CATALOG><ARTICLE mode=\"new\" note=\"&co; &#x41;\">"
      "<SUPPLIER_AID>A1</SUPPLIER_AID><![CDATA[raw <text>]]><X xmlns=\"rel\">&part;</X><!-- c --></ARTICLE>"
      "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>A1</ART_ID></ARTICLE_TO_CATALOGGROUP_MAP></T_NEW_CATALOG></BMECAT>";
  RandomDamage damage(4711);
  ScratchFolder scratch;
  int readToEnd = 0;
  constexpr int kRounds = 150;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const std::string damaged = damage.Of(original);
    const std::string path = scratch.Write("damaged.xml", damaged);
    if (ExpectSameInBothModes(path).readToEnd) ++readToEnd;
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "damaged document: " << damaged;
      break;
    }
  }
  EXPECT_GT(readToEnd, 0);
  EXPECT_LT(readToEnd, kRounds);
}

// ---------------------------------------------------------------------------
// Stopped by the loading side

// A catalog of about 20 MiB whose T_NEW_CATALOG comes after 3 MiB and whose
// part after 12 MiB holds warnings, a refused entity and, at its end, a
// mismatched tag: none of it may be reported once the document is stopped
// before.
std::string StopCatalog() {
  CatalogPlan plan;
  plan.articles = ArticlesFor(20 * kMiB);
  plan.prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + kDoctype + kHeader;
  plan.insert = OnceAt({{3 * kMiB, "<T_NEW_CATALOG/>\n"},
                        {12 * kMiB, "<FEATURE xmlns=\"relative/uri\"><FNAME>x</FNAME></FEATURE>\n"},
                        {13 * kMiB, "<DESCRIPTION_LONG>&part;</DESCRIPTION_LONG>\n"}});
  plan.epilog = "<ARTICLE></WRONG>\n</BMECAT>\n";
  return Generate(plan).text;
}

StopRule RaiseAt(EventKind kind, std::string text) {
  StopRule rule;
  rule.raiseAt.emplace(kind, std::move(text));
  return rule;
}
StopRule RaiseAtProgress(std::uint64_t bytes) {
  StopRule rule;
  rule.raiseAtProgress = bytes;
  return rule;
}
StopRule CatalogAlreadyUploaded() {
  StopRule rule;
  rule.catalogAlreadyUploaded = true;
  return rule;
}

struct StopCase {
  const char* name;
  StopRule rule;
  // The failure raised in both modes; empty when the parse returns false.
  std::string raised;
  // The start of the transcript's last entry; empty when the dispatcher
  // stops the document by itself.
  std::string lastEntry;
  // How far into the document the stop comes.
  std::uint64_t stopOffset;
  // The document, when it is not the catalog of StopCatalog().
  std::string document;
};

TEST(ReadAheadStops, NothingAfterTheStopReachesAnyoneAndTheParserEnds) {
  const std::vector<StopCase> cases = {
      {"a reader raises in the middle", RaiseAt(EventKind::Characters, "A-0005000"),
       "StopHere at articles A-0005000", "articles 3 A-0005000 @", 5000 * Article(0).size(), ""},
      {"a reader raises at the first event", RaiseAt(EventKind::StartElement, "HEADER"),
       "StopHere at header HEADER", "header 1 HEADER @", 0, ""},
      {"the dispatcher stops at T_NEW_CATALOG: the catalog is already there", CatalogAlreadyUploaded(), "", "",
       3 * kMiB, ""},
      {"the progress report raises", RaiseAtProgress(4 * kMiB), "StopHere at progress", "progress 4194304/", 4 * kMiB,
       ""},
      {"a reader raises at the root's end tag, before text after the root",
       RaiseAt(EventKind::EndElement, "BMECAT"), "StopHere at articles BMECAT",
       "articles 2 BMECAT @", 0, "<BMECAT><HEADER/><ARTICLE><A>1</A></ARTICLE></BMECAT>\ntrailing <text"},
  };
  ScratchFolder scratch;
  const std::string catalog = scratch.Write("catalog.xml", StopCatalog());
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.document.empty() ? catalog : scratch.Write("own.xml", c.document);
    // From memory the progress report is not made; the stop of the others is
    // the same there.
    if (!c.rule.raiseAtProgress) {
      SCOPED_TRACE("from memory");
      ExpectSameReading(Read(path, Source::Memory, ReadMode::Sequential, c.rule),
                        Read(path, Source::Memory, ReadMode::ReadAhead, c.rule));
    }
    const Reading sequential = Read(path, Source::File, ReadMode::Sequential, c.rule);
    const Reading readAhead = Read(path, Source::File, ReadMode::ReadAhead, c.rule);
    ExpectSameReading(sequential, readAhead);
    for (const Reading* reading : {&sequential, &readAhead}) {
      SCOPED_TRACE(reading == &sequential ? "sequential" : "read-ahead");
      EXPECT_FALSE(reading->readToEnd);
      EXPECT_EQ(reading->raised, c.raised);
      EXPECT_FALSE(HasXmlReport(reading->log)) << reading->log.substr(0, 3000);
      ASSERT_FALSE(reading->transcript.empty());
      const std::string& last = reading->transcript.back();
      if (!c.lastEntry.empty()) {
        EXPECT_EQ(last.rfind(c.lastEntry, 0), 0u) << last;
      } else {
        // The dispatcher's own message is the last word: no reader call and
        // no log record after it.
        const std::vector<std::string> logLines = Lines(reading->log);
        ASSERT_FALSE(logLines.empty());
        EXPECT_NE(logLines.back().find("T_NEW_CATALOG is illegal"), std::string::npos) << logLines.back();
        EXPECT_LT(std::stol(last.substr(last.rfind('@') + 1)), static_cast<long>(reading->log.size()));
      }
      // The parser stopped soon after the stop instead of reading the rest.
      if (reading->bytesRead) {
        EXPECT_LT(*reading->bytesRead, c.stopOffset + 8 * kMiB);
      }
      EXPECT_LT(reading->seconds, 20.0);
    }
  }
}

// ---------------------------------------------------------------------------
// The read-ahead itself, between a feed and a loading side of the test's own

// Feeds `document` in blocks of 64 KiB and tells how far it has got; raises
// once `failAt` bytes have been fed.
FeedCall CountingFeed(const std::string& document, std::atomic<std::uint64_t>& fed,
                      std::uint64_t failAt = UINT64_MAX) {
  return [&document, &fed, failAt](XmlPushParser& parser,
                                    const std::function<void(std::uint64_t, std::uint64_t)>& onBytes) {
    constexpr std::size_t kStep = 64 * kKiB;
    for (std::size_t offset = 0; offset < document.size();) {
      if (offset >= failAt) throw std::runtime_error("the disk went away");
      const std::size_t size = std::min(kStep, document.size() - offset);
      parser.Feed(document.data() + offset, size, offset + size == document.size());
      offset += size;
      fed.store(offset);
      if (onBytes) onBytes(offset, document.size());
      if (parser.Failed()) return FeedResult{FeedOutcome::Stopped, {}};
    }
    return FeedResult{};
  };
}

// Waits until the feed has not moved for half a second: the parser is then
// as far ahead as it goes.
void WaitUntilStill(const std::atomic<std::uint64_t>& fed) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::uint64_t seen = fed.load();
  auto stillSince = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::uint64_t now = fed.load();
    if (now != seen) {
      seen = now;
      stillSince = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - stillSince > std::chrono::milliseconds(500)) {
      return;
    }
  }
}

// The loading side: counts what it is handed; at each ARTICLE start tag it
// asks `atArticle` (with the article's number) what to answer.
class LoadingSide final : public DocumentEvents {
 public:
  Result StartElement(std::string_view localName, const Attributes&) override {
    Count();
    if (localName != "ARTICLE" || !atArticle) return S_OK;
    const Result result = atArticle(articles++);
    if (Failed(result)) stopped = true;
    return result;
  }
  Result EndElement(std::string_view) override { return Count(); }
  Result Characters(std::string_view) override { return Count(); }

  std::function<Result(std::size_t article)> atArticle;
  std::size_t events = 0;
  std::size_t articles = 0;
  bool stopped = false;
  // Events handed over after the loading side stopped the document.
  std::size_t afterStop = 0;

 private:
  Result Count() {
    ++events;
    if (stopped) ++afterStop;
    return S_OK;
  }
};

// Every event as the reader of the document gets it, untrimmed, with the
// reports between them.
class RawTranscript final : public DocumentEvents {
 public:
  Result StartElement(std::string_view localName, const Attributes& attributes) override {
    std::string entry = "start " + Shown(localName);
    for (const auto& [name, value] : attributes.Items()) entry += " " + Shown(name) + "=" + Shown(value);
    entries.push_back(std::move(entry));
    return S_OK;
  }
  Result EndElement(std::string_view localName) override {
    entries.push_back("end " + Shown(localName));
    return S_OK;
  }
  Result Characters(std::string_view text) override {
    entries.push_back("text '" + Shown(text) + "'");
    return S_OK;
  }
  void Error(int level, int line, int column, int code, std::string_view text) {
    entries.push_back("error " + std::to_string(level) + " " + std::to_string(line) + ":" + std::to_string(column) +
                      " " + std::to_string(code) + " " + std::string(text));
  }
  void Refused(std::string_view url) { entries.push_back("refused " + std::string(url)); }
  void Bytes(std::uint64_t read, std::uint64_t total) {
    entries.push_back("bytes " + std::to_string(read) + "/" + std::to_string(total));
  }
  std::vector<std::string> entries;
};

// The document read on this thread with the content handler calling the
// transcript itself, fed as CountingFeed feeds it.
std::vector<std::string> ReadOnThisThread(const std::string& document) {
  RawTranscript transcript;
  xmlSAXHandler sax = StreamingSaxHandler();
  CBMECatContentHandler handler(transcript);
  CBMECatContentHandler::InstallCallbacks(sax);
  XmlPushParser parser(sax, &handler, "memory");
  handler.Attach(parser);
  parser.OnError([&](const xmlError& error) {
    const std::string text = ErrorText(error);
    const RecordedXmlError recorded = RecordOf(error, text);
    transcript.Error(recorded.level, recorded.line, recorded.column, recorded.code, recorded.text);
  });
  parser.OnRefusedEntity([&](std::string_view url) { transcript.Refused(url); });
  ScopedXmlErrorSink unattached([&](const xmlError& error) {
    transcript.Error(static_cast<int>(error.level), error.line, error.int2, error.code, ErrorText(error));
  });
  std::atomic<std::uint64_t> fed{0};
  CountingFeed(document, fed)(parser, [&](std::uint64_t read, std::uint64_t total) { transcript.Bytes(read, total); });
  return transcript.entries;
}

std::vector<std::string> ReadAheadOf(const std::string& document) {
  RawTranscript transcript;
  ReadAheadReports reports;
  reports.onXmlError = [&](const RecordedXmlError& error) {
    transcript.Error(error.level, error.line, error.column, error.code, error.text);
  };
  reports.onRefusedEntity = [&](std::string_view url) { transcript.Refused(url); };
  reports.onBytes = [&](std::uint64_t read, std::uint64_t total) { transcript.Bytes(read, total); };
  std::atomic<std::uint64_t> fed{0};
  ReadAhead("memory", CountingFeed(document, fed), transcript, reports);
  return transcript.entries;
}

// Below the dispatcher, which trims texts: every text with its spaces, every
// attribute, every report, in the same order.
TEST(ReadAhead, HandsOverExactlyTheEventsOfAParseOnTheCallingThread) {
  struct Case {
    const char* name;
    CatalogPlan plan;
    // Entries the transcript must hold, so that the case shows what it says.
    std::vector<std::string> holds;
  };
  CatalogPlan borders;
  borders.articles = ArticlesFor(3 * kMiB);
  borders.insert = AcrossEveryBorder({{"  \n  ", 2}, {" \xC3\xBC ", 2}, {"x &co; y", 3}, {"<![CDATA[  ]]>", 10}});
  CatalogPlan damaged;
  damaged.articles = borders.articles;
  damaged.insert = OnceAt({{kMiB, "<X xmlns=\"rel\">&part;</X>\n"}, {2 * kMiB, "<X>&nope;</X>"}});
  const std::vector<Case> cases = {
      {"spaces and references across block borders",
       borders,
       {"text '\n  '", "text 'Made by Zorvan & Co, raw <b>text</b> & more M\xC3\xBCller\n\t line two'"}},
      {"a warning, a refused entity, then an error", damaged, {"refused missing-part.xml", "error 1 ", "error 3 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string document = Generate(c.plan).text;
    const std::vector<std::string> expected = ReadOnThisThread(document);
    ASSERT_GT(expected.size(), 10000u);
    for (const std::string& entry : c.holds) {
      EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                              [&](const std::string& e) { return e.find(entry) != std::string::npos; }))
          << entry;
    }
    EXPECT_EQ(FirstDifference(expected, ReadAheadOf(document)), "");
  }
}

TEST(ReadAhead, TheParserRunsAheadOfASlowLoadByAFewMiBAtMost) {
  CatalogPlan plan;
  plan.articles = ArticlesFor(32 * kMiB);
  const Catalog catalog = Generate(plan);
  const std::vector<std::size_t> waitAt = {0, plan.articles / 3, 2 * plan.articles / 3};
  std::atomic<std::uint64_t> fed{0};
  LoadingSide loading;
  std::vector<std::uint64_t> leads;
  loading.atArticle = [&](std::size_t article) {
    if (std::find(waitAt.begin(), waitAt.end(), article) != waitAt.end()) {
      WaitUntilStill(fed);
      leads.push_back(fed.load() - catalog.articleOffsets[article]);
    }
    return S_OK;
  };
  const auto threadsBefore = ThreadCount();
  const ReadAheadOutcome outcome = ReadAhead("memory", CountingFeed(catalog.text, fed), loading, {});
  EXPECT_TRUE(outcome.readToEnd);
  EXPECT_EQ(loading.articles, plan.articles);
  EXPECT_EQ(ThreadsLeftOver(threadsBefore), 0);
  ASSERT_EQ(leads.size(), waitAt.size());
  for (std::uint64_t lead : leads) {
    std::printf("the parser waits %.2f MiB ahead of the load\n", static_cast<double>(lead) / kMiB);
    EXPECT_LE(lead, 4 * kMiB);
    // It does read ahead: a whole event buffer at least.
    EXPECT_GE(lead, kBlock);
  }
}

// The loading side stops the document, at once or while the parser is
// blocked on full buffers: nothing after the stop reaches it, the parser
// stops instead of reading the remaining 30 MiB, and the call returns.
TEST(ReadAhead, AStopOnTheLoadingSideEndsTheParser) {
  CatalogPlan plan;
  plan.articles = ArticlesFor(32 * kMiB);
  const Catalog catalog = Generate(plan);
  constexpr std::size_t kStopAt = 2000;
  struct Case {
    const char* name;
    bool raise;
    bool afterParserIsFull;
  };
  for (const Case& c : {Case{"failure result at once", false, false}, Case{"raised at once", true, false},
                        Case{"failure result, parser blocked", false, true},
                        Case{"raised, parser blocked", true, true}}) {
    SCOPED_TRACE(c.name);
    std::atomic<std::uint64_t> fed{0};
    LoadingSide loading;
    loading.atArticle = [&](std::size_t article) -> Result {
      if (article != kStopAt) return S_OK;
      if (c.afterParserIsFull) WaitUntilStill(fed);
      if (c.raise) {
        loading.stopped = true;
        throw StopHere{"article 2000"};
      }
      return E_FAIL;
    };
    const auto threadsBefore = ThreadCount();
    const auto started = std::chrono::steady_clock::now();
    std::optional<ReadAheadOutcome> outcome;
    std::string raised;
    try {
      outcome = ReadAhead("memory", CountingFeed(catalog.text, fed), loading, {});
    } catch (const StopHere& stop) {
      raised = stop.where;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(ThreadsLeftOver(threadsBefore), 0);
    EXPECT_EQ(loading.articles, kStopAt + 1);
    EXPECT_EQ(loading.afterStop, 0u);
    if (c.raise) {
      EXPECT_EQ(raised, "article 2000");
    } else {
      ASSERT_TRUE(outcome.has_value());
      EXPECT_EQ(outcome->fed.outcome, FeedOutcome::Stopped);
      EXPECT_FALSE(outcome->readToEnd);
    }
    EXPECT_LT(fed.load(), catalog.articleOffsets[kStopAt] + 6 * kMiB);
    EXPECT_LT(seconds, c.afterParserIsFull ? 35.0 : 5.0);
  }
}

// Where no element follows the stop for a long stretch (comments), the
// parser still stops within a few MiB of it instead of reading on to the end.
TEST(ReadAhead, AStopEndsTheParserWhereNoElementFollows) {
  std::string document = "<BMECAT><STOP/>";
  const std::string comment = "<!-- " + std::string(1000, 'c') + " -->\n";
  while (document.size() < 64 * kMiB) document += comment;
  document += "<LATE/></BMECAT>";
  struct StopAtOnce final : DocumentEvents {
    Result StartElement(std::string_view name, const Attributes&) override {
      if (name == "LATE") ++late;
      return name == "STOP" ? E_FAIL : S_OK;
    }
    Result EndElement(std::string_view) override { return S_OK; }
    Result Characters(std::string_view) override { return S_OK; }
    int late = 0;
  } stopping;
  std::atomic<std::uint64_t> fed{0};
  const ReadAheadOutcome outcome = ReadAhead("memory", CountingFeed(document, fed), stopping, {});
  EXPECT_EQ(outcome.fed.outcome, FeedOutcome::Stopped);
  EXPECT_EQ(stopping.late, 0);
  EXPECT_LT(fed.load(), 8 * kMiB);
}

// A failure on the parsing thread (here: the feed's) is raised on the
// loading side after the parsing thread has ended; a stop of the loading
// side that came first wins over it.
TEST(ReadAhead, AFailureOfTheParsingThreadReachesTheLoadingSide) {
  CatalogPlan plan;
  plan.articles = ArticlesFor(4 * kMiB);
  const Catalog catalog = Generate(plan);
  struct Case {
    const char* name;
    std::uint64_t failAt;
    std::optional<std::size_t> stopAt;
    bool raiseAtStop;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"before the first block", 0, std::nullopt, false, "the disk went away"},
      {"after 1 MiB", kMiB, std::nullopt, false, "the disk went away"},
      {"after the loading side returned a failure", 2 * kMiB, 10, false, "stopped"},
      {"after the loading side raised", 2 * kMiB, 10, true, "StopHere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<std::uint64_t> fed{0};
    LoadingSide loading;
    loading.atArticle = [&](std::size_t article) -> Result {
      if (!c.stopAt || article != *c.stopAt) return S_OK;
      if (c.raiseAtStop) throw StopHere{"article"};
      return E_FAIL;
    };
    const auto threadsBefore = ThreadCount();
    std::string outcome;
    try {
      const ReadAheadOutcome result = ReadAhead("memory", CountingFeed(catalog.text, fed, c.failAt), loading, {});
      outcome = result.fed.outcome == FeedOutcome::Stopped && !result.readToEnd ? "stopped" : "read";
    } catch (const StopHere&) {
      outcome = "StopHere";
    } catch (const std::runtime_error& error) {
      outcome = error.what();
    }
    EXPECT_EQ(outcome, c.expected);
    EXPECT_EQ(ThreadsLeftOver(threadsBefore), 0);
    if (c.stopAt) {
      EXPECT_EQ(loading.articles, *c.stopAt + 1);
    }
    // Only what the parser read before the failure can have been handed over.
    EXPECT_LE(loading.articles, plan.articles);
  }
}

}  // namespace
}  // namespace zorvan::bmecat
