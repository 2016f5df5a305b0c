// Reading documents from files with libxml2: errors with their positions,
// progress, real catalogs, and what a document may not make the parser do.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <libxml/parserInternals.h>

#include "DamagedDocument.h"
#include "bmecat/DocumentReader.h"
#include "bmecat/XmlParser.h"
#include "bmecat/XmlTestWorld.h"

namespace zorvan::bmecat {

// The read mode by its name in the test names ctest lists.
inline void PrintTo(ReadMode mode, std::ostream* out) {
  *out << (mode == ReadMode::Sequential ? "Sequential" : "ReadAhead");
}

namespace {

using xmltest::Event;
using xmltest::LogLines;
using xmltest::World;

// The tests below hold in both read modes: the parse on the calling thread
// and the parse on a thread of its own.
class ParseDocumentInBothModes : public ::testing::TestWithParam<ReadMode> {};
// GoogleTest binds parameters to a suite by its class name, so this suite needs an INSTANTIATE
// line of its own below. Without one, its TEST_P bodies would be registered with no parameter and
// never run.
class XmlSafetyInBothModes : public ::testing::TestWithParam<ReadMode> {};

// The result becomes the last part of the test name, where GoogleTest takes only letters, digits
// and underscores and needs a different name for each value. PrintTo serves the printed parameter
// value, so both have to tell the modes apart.
std::string ModeName(const ::testing::TestParamInfo<ReadMode>& info) {
  return info.param == ReadMode::Sequential ? "Sequential" : "ReadAhead";
}

// The prefix comes first in the full name, as in
// Modes/ParseDocumentInBothModes.AMissingDtdChangesNothing/ReadAhead, so a filter can pick one
// mode by its ending.
INSTANTIATE_TEST_SUITE_P(Modes, ParseDocumentInBothModes, ::testing::Values(ReadMode::Sequential, ReadMode::ReadAhead),
                         ModeName);
INSTANTIATE_TEST_SUITE_P(Modes, XmlSafetyInBothModes, ::testing::Values(ReadMode::Sequential, ReadMode::ReadAhead),
                         ModeName);

// Joins the events into one string to search in. A bar closes each text and each attribute: the
// text "A" with mode="new" gives "A|mode=new|". Searching for "|some text|" therefore finds a text
// only if it arrived in one event, while a search without bars also matches a part of a longer
// text.
std::string AllText(const std::vector<Event>& events) {
  std::string all;
  for (const Event& e : events) {
    all += e.text + "|";
    for (const auto& [name, value] : e.attributes) all += name + "=" + value + "|";
  }
  return all;
}

TEST_P(ParseDocumentInBothModes, ReadsAWellFormedDocumentToItsEnd) {
  World world;
  // The byte 0xFC is a u with umlaut in ISO 8859-1 but is not valid UTF-8, so the two bytes C3 BC
  // can only come out below if the declared encoding was applied.
  const std::string path =
      world.scratch.Write("doc.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                     "<BMECAT><HEADER><CATALOG><CATALOG_NAME>M\xFC" "ller</CATALOG_NAME>"
                                     "</CATALOG></HEADER></BMECAT>\n");
  EXPECT_TRUE(ParseDocument(path, &world.dispatcher, world.log, {}, GetParam()));
  // ISO 8859-1 arrives as UTF-8
  EXPECT_NE(AllText(world.events).find("M\xC3\xBCller"), std::string::npos);
  EXPECT_TRUE(LogLines(world.LogText(), "[ERROR]").empty()) << world.LogText();
}

TEST_P(ParseDocumentInBothModes, BadDocumentsAreLoggedWithLineAndColumnAndGiveFalse) {
  struct Case {
    const char* name;
    std::string content;
    std::string expectedLine;  // part of the level-1 record
  };
  const std::vector<Case> cases = {
      {"mismatched tag", "<BMECAT>\n<HEADER>\n</CATALOG>\n</BMECAT>", "XML error at line 3, column"},
      {"cut off", "<BMECAT>\n<HEADER>\n<CATALOG>", "XML error at line 3, column"},
      {"empty file", "", "XML error at line 1, column"},
      {"duplicate attribute", "<BMECAT a=\"1\" a=\"2\"/>", "XML error at line 1, column"},
      {"text after the root", "<BMECAT/>\ntrailing", "XML error at line 2, column"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case keeps the log to that case's records, so the first error below
    // cannot be left over from the case before.
    World world;
    const std::string path = world.scratch.Write("bad.xml", c.content);
    EXPECT_FALSE(ParseDocument(path, &world.dispatcher, world.log, {}, GetParam()));
    const auto errors = LogLines(world.LogText(), "[ERROR]");
    // front() on an empty list is undefined, so the test has to stop here if nothing was logged.
    // That also ends the remaining cases.
    ASSERT_FALSE(errors.empty()) << world.LogText();
    EXPECT_NE(errors.front().find(c.expectedLine), std::string::npos) << errors.front();
    EXPECT_NE(errors.front().find("(code "), std::string::npos) << errors.front();
  }
}

TEST_P(ParseDocumentInBothModes, MissingOrUnreadableFilesAreLoggedAndGiveFalse) {
  World world;
  EXPECT_FALSE(ParseDocument(world.scratch.File("missing.xml"), &world.dispatcher, world.log, {}, GetParam()));
  // On Linux a folder can be opened for reading and fails only at the read, so this covers a
  // failure that comes later than that of the missing file.
  EXPECT_FALSE(ParseDocument(world.scratch.path(), &world.dispatcher, world.log, {}, GetParam()));  // a folder
  const std::string log = world.LogText();
  // Exactly one record per failure: a second message for the same file, from either mode, would
  // fail here just as silence would.
  EXPECT_EQ(LogLines(log, "missing.xml cannot be opened: No such file or directory").size(), 1u) << log;
  EXPECT_EQ(LogLines(log, "Is a directory").size(), 1u) << log;
}

TEST_P(ParseDocumentInBothModes, WithoutADispatcherTheDocumentIsOnlyRead) {
  World world;
  const std::string good = world.scratch.Write("good.xml", "<BMECAT><HEADER/></BMECAT>");
  const std::string bad = world.scratch.Write("bad.xml", "<BMECAT><HEADER></BMECAT>");
  // Without a dispatcher the return value and the log are the only results, and well-formedness
  // still decides both. Both documents are a single line and share one log, so the count of one
  // below also shows that the good document added no error.
  EXPECT_TRUE(ParseDocument(good, nullptr, world.log, {}, GetParam()));
  EXPECT_FALSE(ParseDocument(bad, nullptr, world.log, {}, GetParam()));
  EXPECT_EQ(LogLines(world.LogText(), "XML error at line 1").size(), 1u) << world.LogText();
}

TEST_P(ParseDocumentInBothModes, ReportsProgressAtMostOncePerMebibyteAndAtTheEnd) {
  World world;
  // The loop overshoots 3 MiB + 100 bytes by less than one article, so the document crosses the
  // marks at 1, 2 and 3 MiB and ends shortly after the third. Reports at those marks and at the
  // end make four; the bounds below allow one fewer or one more.
  std::string doc = "<BMECAT><HEADER/>";
  while (doc.size() < 3 * 1024 * 1024 + 100) doc += "<ARTICLE><SUPPLIER_AID>A</SUPPLIER_AID></ARTICLE>\n";
  doc += "</BMECAT>";
  const std::string path = world.scratch.Write("big.xml", doc);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  ParseProgress progress;
  // The list has no lock and is read as soon as ParseDocument returns. In both modes the callbacks
  // must therefore not overlap, and the last one must have finished before the return.
  progress.onBytes = [&](std::uint64_t read, std::uint64_t total) { calls.emplace_back(read, total); };
  ASSERT_TRUE(ParseDocument(path, &world.dispatcher, world.log, progress, GetParam()));
  ASSERT_GE(calls.size(), 3u);
  EXPECT_LE(calls.size(), 5u);
  // Strictly greater, so a position must not be reported twice, not even when the last regular
  // report and the one at the end fall close together.
  for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_GT(calls[i].first, calls[i - 1].first);
  const std::pair<std::uint64_t, std::uint64_t> atTheEnd{doc.size(), doc.size()};
  EXPECT_EQ(calls.back(), atTheEnd);
}

TEST_P(ParseDocumentInBothModes, TextAcrossABlockBorderArrivesWhole) {
  World world;
  const std::string head = "<BMECAT><HEADER/><ARTICLE><PAD>";
  // The head, the padding and the two tags after it, 6 and 13 bytes long, add up to 256 * 1024 -
  // 1. The description thus has its first letter just before the 256 KiB mark and the rest behind
  // it. Whoever changes the tags has to adapt the 20.
  std::string doc = head + std::string(256 * 1024 - head.size() - 20, 'p') + "</PAD><DESCRIPTION>";
  doc += "across the border of two blocks</DESCRIPTION></ARTICLE></BMECAT>";
  const std::string path = world.scratch.Write("border.xml", doc);
  ASSERT_TRUE(ParseDocument(path, &world.dispatcher, world.log, {}, GetParam()));
  // The bars on both sides make the test fail if the text arrives as two events split at the mark.
  EXPECT_NE(AllText(world.events).find("|across the border of two blocks|"), std::string::npos);
}

// Every document of the corpus: the well-formed BMEcat 1.2 ones are read to
// the end, the two that are not well-formed fail with their position in the
// log, the BMEcat 2005 ones are read to the end as well, and those of
// another version (1.01) or with another root (BMEcat) are refused at their
// root.
TEST_P(ParseDocumentInBothModes, RealCatalogsOfTheCorpus) {
  const std::filesystem::path corpus(ZORVAN_CORPUS_DIR);
  // Only a missing folder skips the test. A folder that exists but holds too few documents fails
  // at the count at the end.
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  const std::vector<std::string> notWellFormed = {"template-provider__bmecat/document_with_null_values.xml",
                                                  "sveneisenschmidt__bmecat/document_with_null_values.xml"};
  int documents = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".xml") continue;
    const std::string relative = std::filesystem::relative(entry.path(), corpus).string();
    SCOPED_TRACE(relative);
    ++documents;
    World world;
    // True for each document not listed above. The value is compared with the parser's result
    // further down, but plays no part for the refused documents, which leave the loop before that.
    const bool expected = std::find(notWellFormed.begin(), notWellFormed.end(), relative) == notWellFormed.end();
    const bool otherVersion = relative.find("bmecat1.01/") != std::string::npos;
    if (otherVersion || relative == "sveneisenschmidt__bmecat/document_without_null_values.xml") {
      // A refusal leaves ParseDocument as an exception and not as false, which stands for a
      // document that could not be read or is not well-formed. Callers have to handle both ways
      // out.
      EXPECT_THROW(ParseDocument(entry.path().string(), &world.dispatcher, world.log, {}, GetParam()), DocumentRefused);
      EXPECT_TRUE(world.events.empty()) << "refused before the root reached a reader";
      continue;
    }
    EXPECT_EQ(ParseDocument(entry.path().string(), &world.dispatcher, world.log, {}, GetParam()), expected)
        << world.LogText();
    if (!expected) {
      EXPECT_FALSE(LogLines(world.LogText(), "[ERROR]").empty());
    }
  }
  // Keeps the test from passing without having checked anything when the folder is empty or only
  // partly there.
  EXPECT_GE(documents, 20);
}

TEST_P(ParseDocumentInBothModes, AMissingDtdChangesNothing) {
  const std::filesystem::path corpus(ZORVAN_CORPUS_DIR);
  const auto withDtd = corpus / "HenrikPilz__BMEcatConverter/testCreateExcelFullDataWithCategoryTreeAndDTD.xml";
  const auto missingDtd =
      corpus / "HenrikPilz__BMEcatConverter/testCreateExcelFullDataWithCategoryTreeAndDTDNotExistent.xml";
  if (!std::filesystem::exists(withDtd) || !std::filesystem::exists(missingDtd)) GTEST_SKIP() << "no corpus";
  World first;
  World second;
  ASSERT_TRUE(ParseDocument(withDtd.string(), &first.dispatcher, first.log, {}, GetParam())) << first.LogText();
  ASSERT_TRUE(ParseDocument(missingDtd.string(), &second.dispatcher, second.log, {}, GetParam())) << second.LogText();
  // Two lists that are both empty or cut short would also be equal. The minimum shows that the
  // comparison covers a document read at length.
  EXPECT_GT(first.events.size(), 10000u);
  EXPECT_EQ(first.events, second.events);
}

// A document must not make the program read another file.
TEST_P(XmlSafetyInBothModes, ExternalEntitiesAndDtdsAreNeverLoaded) {
  World world;
  // The three markers share the beginning "LEAKED", so one search below finds the text file, the
  // entity from the DTD and the attribute default from the DTD alike.
  const std::string secret = world.scratch.Write("secret.txt", "LEAKED-SECRET");
  world.scratch.Write("ext.dtd",
                      "<!ENTITY fromdtd \"LEAKED-DTD\">\n<!ATTLIST ARTICLE mode CDATA \"LEAKED-DEFAULT\">\n");
  // Each case would show a loaded file in its own way. In the plain external DTD case, for
  // example, ARTICLE carries no attribute, so a loaded DTD would add mode="LEAKED-DEFAULT" to the
  // start tag although the document uses no entity.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"general entity, absolute",
       "<!DOCTYPE BMECAT [<!ENTITY x SYSTEM \"file://" + secret + "\">]>"
       "<BMECAT><HEADER><CATALOG>&x;</CATALOG><NAME>&x;</NAME></HEADER></BMECAT>"},
      {"general entity, relative",
       "<!DOCTYPE BMECAT [<!ENTITY x SYSTEM \"secret.txt\">]><BMECAT><HEADER><N>&x;</N></HEADER></BMECAT>"},
      {"entity in an attribute",
       "<!DOCTYPE BMECAT [<!ENTITY x SYSTEM \"secret.txt\">]><BMECAT><HEADER a=\"&x;\"/></BMECAT>"},
      {"parameter entity",
       "<!DOCTYPE BMECAT [<!ENTITY % p SYSTEM \"secret.txt\"> %p;]><BMECAT><HEADER/></BMECAT>"},
      {"external DTD", "<!DOCTYPE BMECAT SYSTEM \"ext.dtd\"><BMECAT><HEADER><ARTICLE/></HEADER></BMECAT>"},
      {"external DTD with entity use",
       "<!DOCTYPE BMECAT SYSTEM \"ext.dtd\"><BMECAT><HEADER><N>&fromdtd;</N></HEADER></BMECAT>"},
      {"system file", "<!DOCTYPE BMECAT [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><BMECAT><HEADER><N>&x;</N>"
                      "</HEADER></BMECAT>"},
  };
  for (const auto& [name, doc] : cases) {
    SCOPED_TRACE(name);
    World each;
    const std::string path = each.scratch.File("doc.xml");
    // The entity's relative name is resolved next to the document.
    std::filesystem::copy_file(secret, each.scratch.File("secret.txt"));
    // The DTD has to lie there too: if it were missing, its cases would pass simply because there
    // was nothing to load.
    std::filesystem::copy_file(world.scratch.File("ext.dtd"), each.scratch.File("ext.dtd"));
    each.scratch.Write("doc.xml", doc);
    const auto started = std::chrono::steady_clock::now();
    // The result is left unchecked because it differs between the cases; what counts is what
    // reached the events and the log.
    ParseDocument(path, &each.dispatcher, each.log, {}, GetParam());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // The log is searched as well, since an error message can quote the content it stumbled on.
    const std::string all = AllText(each.events) + each.LogText();
    EXPECT_EQ(all.find("LEAKED"), std::string::npos) << all;
    // The usual first entry of /etc/passwd begins with this, so it gives away the system file,
    // which holds no marker.
    EXPECT_EQ(all.find("root:"), std::string::npos) << all;
    // The entity's use is reported as libxml2 reports it: an external entity
    // in an attribute value is not well-formed, the others are skipped.
    if (std::string(name) == "entity in an attribute") {
      EXPECT_FALSE(LogLines(each.LogText(), "[ERROR]").empty()) << each.LogText();
    } else {
      EXPECT_FALSE(each.events.empty());
    }
  }
}

TEST_P(XmlSafetyInBothModes, BillionLaughsFailsFastWithAClearError) {
  World world;
  std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE BMECAT [\n<!ENTITY lol0 \"lol\">\n";
  // Each entity refers ten times to the one before it. From the 3 bytes of lol0, lol1 grows to 30
  // and lol10 to 3 * 10^10 bytes, while the document itself stays small.
  for (int i = 1; i <= 10; ++i)
    doc += "<!ENTITY lol" + std::to_string(i) + " \"" + [&] {
      std::string refs;
      for (int k = 0; k < 10; ++k) refs += "&lol" + std::to_string(i - 1) + ";";
      return refs;
    }() + "\">\n";
  doc += "]>\n<BMECAT><HEADER><CATALOG_NAME>&lol10;</CATALOG_NAME></HEADER></BMECAT>";
  const std::string path = world.scratch.Write("laughs.xml", doc);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(ParseDocument(path, &world.dispatcher, world.log, {}, GetParam()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  const auto errors = LogLines(world.LogText(), "[ERROR]");
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("XML error at line"), std::string::npos) << errors.front();
  // Matches both "Entity" and "entity", so the spelling at the start of a message does not matter.
  EXPECT_NE(errors.front().find("ntit"), std::string::npos) << errors.front();  // names the entity problem
  std::size_t textBytes = 0;
  for (const Event& e : world.events) textBytes += e.text.size();
  // Some text may arrive before the parser gives up, but it must stay far below the full
  // expansion.
  EXPECT_LT(textBytes, 10u * 1024 * 1024);
}

TEST_P(XmlSafetyInBothModes, BillionLaughsInAnAttributeFailsFastToo) {
  World world;
  // The same growth ends at more than 10^11 bytes here. An attribute value has to be complete
  // before its start tag can be reported, so the parser must stop while building the value and not
  // between two pieces of text.
  std::string doc = "<!DOCTYPE BMECAT [<!ENTITY a0 \"lollollollollollol\">";
  for (int i = 1; i <= 10; ++i) {
    doc += "<!ENTITY a" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) doc += "&a" + std::to_string(i - 1) + ";";
    doc += "\">";
  }
  doc += "]><BMECAT><HEADER><CATALOG name=\"&a10;\"/></HEADER></BMECAT>";
  const std::string path = world.scratch.Write("laughs.xml", doc);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(ParseDocument(path, &world.dispatcher, world.log, {}, GetParam()));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_FALSE(LogLines(world.LogText(), "[ERROR]").empty());
}

// The loader behind every external entity: a document's parser context gets
// nothing, whatever it asks for; the schema parser's contexts may read local
// files (xs:include next to the schema) but never a network address.
TEST(XmlSafety, EntityLoaderRefusesEveryDocumentRequest) {
  World world;
  const std::string local = world.scratch.Write("part.xsd", "<part/>");
  // The test calls libxml2 directly and not through ParseDocument, so the preparation has to be
  // done here, before the first request to the loader.
  PrepareXmlParsing();

  xmlSAXHandler sax{};
  // Fills the zeroed structure with libxml2's own SAX2 handlers, so the parser below works without
  // handlers written for this test.
  xmlSAXVersion(&sax, 2);
  XmlPushParser document(sax, nullptr, world.scratch.File("doc.xml"));
  std::vector<std::string> refused;
  document.OnRefusedEntity([&](std::string_view url) { refused.emplace_back(url); });
  // The file exists and is opened through the other context further down. A null result here is
  // therefore a refusal and not a failed search.
  EXPECT_EQ(xmlLoadExternalEntity(local.c_str(), nullptr, document.Context()), nullptr);
  EXPECT_EQ(xmlLoadExternalEntity("http://127.0.0.1:9/x.dtd", nullptr, document.Context()), nullptr);
  // Each request is reported once, in order and with the name as it was asked for, whether it was
  // a local path or a network address.
  EXPECT_EQ(refused, (std::vector<std::string>{local, "http://127.0.0.1:9/x.dtd"}));

  xmlParserCtxtPtr schemaContext = xmlNewParserCtxt();
  ASSERT_NE(schemaContext, nullptr);
  xmlParserInputPtr input = xmlLoadExternalEntity(local.c_str(), nullptr, schemaContext);
  EXPECT_NE(input, nullptr);
  // The stream was never pushed onto the context, so freeing the context would not release it.
  if (input != nullptr) xmlFreeInputStream(input);
  {
    // The refusal of a network address is reported; keep it off standard error.
    ScopedXmlErrorSink quiet([](const xmlError&) {});
    EXPECT_EQ(xmlLoadExternalEntity("http://127.0.0.1:9/x.xsd", nullptr, schemaContext), nullptr);
  }
  xmlFreeParserCtxt(schemaContext);
}

// Damaged documents end in true or false (or, with a damaged root or
// HEADER, in their refusal), never in a crash or a hang.
TEST_P(XmlSafetyInBothModes, DamagedDocumentsAreHandled) {
  const std::string original =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE BMECAT [<!ENTITY co \"Zorvan &amp; Co\">]>\n"
      "<BMECAT version=\"1.2\"><HEADER><CATALOG><LANGUAGE>deu</LANGUAGE></CATALOG>"
      "<SUPPLIER_NAME>&co;</SUPPLIER_NAME></HEADER><T_NEW_CATALOG><ARTICLE mode=\"new\" note=\"&co; &#x41;\">"
      "<SUPPLIER_AID>A1</SUPPLIER_AID><![CDATA[raw <text>]]></ARTICLE></T_NEW_CATALOG></BMECAT>";
  // One generator serves all the rounds, and each round damages the original again, so the damage
  // does not pile up from round to round.
  RandomDamage damage(12345);
  int readToEnd = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string damaged = damage.Of(original);
    World world(0);
    try {
      // Only a document read to its end counts. A false result and a refusal both leave the
      // counter alone, and an exception of another type escapes the catch and fails the test.
      if (ParseMemory(damaged, &world.dispatcher, world.log, GetParam())) ++readToEnd;
    } catch (const DocumentRefused&) {
    }
  }
  // The two bounds show that the damage is neither so heavy that nothing can be read nor so light
  // that the parser never notices it.
  EXPECT_GT(readToEnd, 0);
  EXPECT_LT(readToEnd, 400);
}

TEST_P(XmlSafetyInBothModes, PredefinedAndInternalEntitiesStillArriveAsText) {
  World world;
  const std::string doc =
      "<!DOCTYPE BMECAT [<!ENTITY supplier \"Zorvan &amp; Partner\">]>"
      "<BMECAT><HEADER><SUPPLIER_NAME>&supplier; &lt;DE&gt; &#228;</SUPPLIER_NAME></HEADER></BMECAT>";
  const std::string path = world.scratch.Write("doc.xml", doc);
  ASSERT_TRUE(ParseDocument(path, &world.dispatcher, world.log, {}, GetParam())) << world.LogText();
  // Resolves in two steps: &supplier; brings in its declared text, whose &amp; then becomes "&".
  // The number 228 is U+00E4, in UTF-8 the bytes C3 A4. The bars require all the pieces to arrive
  // as one text.
  EXPECT_NE(AllText(world.events).find("|Zorvan & Partner <DE> \xC3\xA4|"), std::string::npos)
      << AllText(world.events);
}

}  // namespace
}  // namespace zorvan::bmecat
