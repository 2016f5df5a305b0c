// Which events each section reader gets, read from real documents by libxml2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bmecat/Dispatcher.h"
#include "bmecat/DocumentReader.h"
#include "bmecat/XmlTestWorld.h"

namespace zorvan::bmecat {
namespace {

using xmltest::Event;
using xmltest::LogLines;
using xmltest::World;
using Attrs = std::vector<std::pair<std::string, std::string>>;

// The rows with carriage return, vertical tab, form feed and no-break space pin down the set: a
// trim built on isspace would strip the first three kinds and fail here. In "\v x \f" the spaces
// stay because the outer control characters stop the trim before it reaches them.
TEST(TrimXmlText, RemovesOnlyNewlineTabAndSpace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {" \t\n ", ""},
      {"  a b \t\n", "a b"},
      {"\n\tA1\n", "A1"},
      {"\rx\r", "\rx\r"},                  // carriage return stays
      {"\v x \f", "\v x \f"},              // so do other control characters
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // and the no-break space
      {"a  b", "a  b"},                    // inner spaces are kept
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(TrimXmlText(input), expected) << "input '" << input << "'";
}

// Text that trims to nothing is treated differently by section. The line break between HEADER and
// CATALOG gives the header reader no event, while the one between ARTICLE and SUPPLIER_AID gives
// the article reader a text event with an empty string.
TEST(Dispatcher, HeaderGetsNoBlankTextArticleGetsEmptyText) {
  World world;
  const std::string doc =
      "<BMECAT version=\"1.2\"><HEADER>\n"
      "  <CATALOG><LANGUAGE> deu </LANGUAGE></CATALOG>\n"
      "</HEADER><T_NEW_CATALOG>\n"
      "<ARTICLE mode=\"new\">\n"
      "  <SUPPLIER_AID>A1</SUPPLIER_AID>\n"
      "</ARTICLE></T_NEW_CATALOG></BMECAT>";
  ASSERT_TRUE(ParseMemory(doc, &world.dispatcher, world.log)) << world.LogText();
  // Each event is reader, kind, text and attributes, where kind 1 is a start tag, 2 an end tag and
  // 3 trimmed text. The start tags of BMECAT and T_NEW_CATALOG are absent since no reader gets
  // them, yet their end tags arrive at the article reader, whose section is still current.
  const std::vector<Event> expected = {
      {"header", 1, "HEADER", {}},
      {"header", 1, "CATALOG", {}},
      {"header", 1, "LANGUAGE", {}},
      {"header", 3, "deu", {}},
      {"header", 2, "LANGUAGE", {}},
      {"header", 2, "CATALOG", {}},
      {"header", 2, "HEADER", {}},
      {"articles", 1, "ARTICLE", Attrs{{"mode", "new"}}},
      {"articles", 3, "", {}},
      {"articles", 1, "SUPPLIER_AID", {}},
      {"articles", 3, "A1", {}},
      {"articles", 2, "SUPPLIER_AID", {}},
      // The indentation after an end tag is no text of any element.
      {"articles", 2, "ARTICLE", {}},
      {"articles", 2, "T_NEW_CATALOG", {}},
      {"articles", 2, "BMECAT", {}},
  };
  EXPECT_EQ(world.events, expected);
  // The transaction element leaves its mark in the run values although its start tag is handed to
  // no reader.
  EXPECT_EQ(world.values.transactionKind, kNewCatalog);
  // End tags do not reset the section, so the last one entered is still set once the document is
  // over.
  EXPECT_EQ(world.dispatch.section, kArticleSection);
}

TEST(Dispatcher, SectionsGoToTheirReadersAndEndTagsKeepTheSection) {
  World world;
  const std::string doc =
      "<BMECAT><HEADER><CATALOG/></HEADER><T_NEW_CATALOG>"
      "<FEATURE_SYSTEM><FEATURE_GROUP/></FEATURE_SYSTEM><AFTER_FEATURES/>"
      "<CATALOG_GROUP_SYSTEM><CATALOG_STRUCTURE/></CATALOG_GROUP_SYSTEM>"
      "<ARTICLE/>"
      "<ARTICLE_TO_CATALOGGROUP_MAP><ART_ID>1</ART_ID></ARTICLE_TO_CATALOGGROUP_MAP>"
      "</T_NEW_CATALOG></BMECAT>";
  ASSERT_TRUE(ParseMemory(doc, &world.dispatcher, world.log));
  std::vector<std::string> seen;
  // Flattening to reader:kind:text drops the attributes, which loses nothing here because the
  // document has none.
  for (const Event& e : world.events) seen.push_back(e.reader + ":" + std::to_string(e.kind) + ":" + e.text);
  const std::vector<std::string> expected = {
      "header:1:HEADER", "header:1:CATALOG", "header:2:CATALOG", "header:2:HEADER",
      "features:1:FEATURE_SYSTEM", "features:1:FEATURE_GROUP", "features:2:FEATURE_GROUP",
      "features:2:FEATURE_SYSTEM",
      // after its end tag the section's reader still gets what follows
      "features:1:AFTER_FEATURES", "features:2:AFTER_FEATURES",
      "groups:1:CATALOG_GROUP_SYSTEM", "groups:1:CATALOG_STRUCTURE", "groups:2:CATALOG_STRUCTURE",
      "groups:2:CATALOG_GROUP_SYSTEM",
      "articles:1:ARTICLE", "articles:2:ARTICLE",
      "groupmap:1:ARTICLE_TO_CATALOGGROUP_MAP", "groupmap:1:ART_ID", "groupmap:3:1", "groupmap:2:ART_ID",
      "groupmap:2:ARTICLE_TO_CATALOGGROUP_MAP", "groupmap:2:T_NEW_CATALOG", "groupmap:2:BMECAT",
  };
  EXPECT_EQ(seen, expected);
}

// Since the very first event must be the start of HEADER, the start tag, text and end tag of
// PREFACE must all have been dropped, and the start tag of BMECAT as well.
TEST(Dispatcher, NothingBeforeHeaderIsDispatched) {
  World world;
  const std::string doc =
      "<BMECAT version=\"1.2\"><PREFACE a=\"1\">text before</PREFACE>\n"
      "<HEADER><X>x</X></HEADER></BMECAT>";
  ASSERT_TRUE(ParseMemory(doc, &world.dispatcher, world.log));
  ASSERT_FALSE(world.events.empty());
  EXPECT_EQ(world.events.front(), (Event{"header", 1, "HEADER", {}}));
  for (const Event& e : world.events) EXPECT_NE(e.text, "PREFACE");
}

// A HEADER after a section (or after the first HEADER) would switch the
// section back and make its end tag save the section's record again: the
// document is refused at its start tag, which names its line and the
// section's, and no reader sees it.
TEST(Dispatcher, HeaderAfterAnotherSectionRefusesTheDocument) {
  struct Case {
    const char* doc;
    // Only the beginning of the message, so whatever follows it is left open.
    const char* refusal;
  };
  const Case cases[] = {
      {"<BMECAT>\n<HEADER/>\n<T_NEW_CATALOG><ARTICLE><A>1</A>\n\n"
       "<HEADER><B>2</B></HEADER><C>3</C></ARTICLE></T_NEW_CATALOG></BMECAT>",
       "Line 5: a HEADER element after the HEADER element of line 2."},
      {"<BMECAT><HEADER/>\n<HEADER/></BMECAT>", "Line 2: a HEADER element after the HEADER element of line 1."},
      {"<BMECAT>\n<T_NEW_CATALOG>\n<ARTICLE/>\n</T_NEW_CATALOG>\n<HEADER/></BMECAT>",
       "Line 5: a HEADER element after the T_NEW_CATALOG element of line 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    // The refusal must come out the same in both read modes. Each pass builds its own World,
    // because the section, the run values and the recorded events would otherwise carry over from
    // the pass before.
    for (const ReadMode mode : {ReadMode::Sequential, ReadMode::ReadAhead}) {
      World world;
      // A try block instead of EXPECT_THROW, because the text of the exception is compared too.
      try {
        ParseMemory(c.doc, &world.dispatcher, world.log, mode);
        ADD_FAILURE() << "the document was not refused";
      } catch (const DocumentRefused& refused) {
        // A search with rfind from position 0 can only match at the start, so this is a
        // starts-with test.
        EXPECT_EQ(std::string(refused.what()).rfind(c.refusal, 0), 0u) << refused.what();
      }
      // A refused document must not leave the run marked as succeeded, even when the refusal comes
      // after a transaction element.
      EXPECT_FALSE(world.values.runSucceeded);
      int headersSeen = 0;
      // Counts start tags only. In the first two documents the valid HEADER accounts for one, so a
      // refused HEADER that got through would make it 2.
      for (const Event& e : world.events) headersSeen += e.kind == 1 && e.text == "HEADER" ? 1 : 0;
      EXPECT_LE(headersSeen, 1) << "the refused HEADER reached a reader";
    }
  }
}

// A document with one HEADER before its sections is read as before.
TEST(Dispatcher, OneHeaderBeforeTheSectionsIsRead) {
  World world;
  // ARTICLE appears twice on purpose: a repeated section element is accepted, and only HEADER is
  // bound to come once and first.
  const std::string doc =
      "<BMECAT version=\"1.2\"><HEADER/><T_NEW_CATALOG><FEATURE_SYSTEM/><CATALOG_GROUP_SYSTEM/><ARTICLE/>"
      "<ARTICLE/><ARTICLE_TO_CATALOGGROUP_MAP/></T_NEW_CATALOG></BMECAT>";
  EXPECT_TRUE(ParseMemory(doc, &world.dispatcher, world.log));
}

TEST(Dispatcher, ValidationRunningSilencesEverything) {
  World world;
  world.values.validationRunning = true;
  world.values.catalogAlreadyUploaded = true;  // would stop the document with message 125
  world.values.deferredReferences.clear();
  const std::string doc =
      "<BMECAT><HEADER><X>x</X></HEADER><T_NEW_CATALOG><ARTICLE><A>1</A></ARTICLE>"
      "</T_NEW_CATALOG></BMECAT>";
  // A result of true means the document was read to its end, so the stop for an already uploaded
  // catalog did not happen during validation.
  EXPECT_TRUE(ParseMemory(doc, &world.dispatcher, world.log));
  EXPECT_TRUE(world.events.empty());
  // The dispatcher's own state must stay untouched too, not just the readers: neither the
  // transaction kind nor the section is set, and nothing is logged.
  EXPECT_EQ(world.values.transactionKind, kNoTransaction);
  EXPECT_EQ(world.dispatch.section, kNoSection);
  EXPECT_EQ(world.LogText(), "");
}

TEST(Dispatcher, TransactionElements) {
  // The flag for success is given before and after because its change depends on the element. For
  // an already uploaded catalog, an update turns false into true, whereas T_NEW_CATALOG leaves it
  // false.
  struct Case {
    const char* element;
    bool alreadyUploaded;
    bool runSucceededBefore;
    int kind;
    bool runSucceededAfter;
    bool readToEnd;
  };
  const Case cases[] = {
      {"T_NEW_CATALOG", false, true, kNewCatalog, true, true},
      {"T_NEW_CATALOG", true, false, kNewCatalog, false, false},  // message 125, the document stops
      {"T_UPDATE_PRODUCTS", false, true, kUpdateProducts, true, true},
      {"T_UPDATE_PRODUCTS", true, false, kUpdateProducts, true, true},  // an update may commit again
      {"T_UPDATE_PRICES", false, true, kUpdatePrices, true, true},
      {"T_UPDATE_PRICES", true, false, kUpdatePrices, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.element) + (c.alreadyUploaded ? " already uploaded" : ""));
    World world;
    world.values.catalogAlreadyUploaded = c.alreadyUploaded;
    world.values.runSucceeded = c.runSucceededBefore;
    const std::string doc = std::string("<BMECAT><HEADER/><") + c.element + " prev_version=\"1\"><ARTICLE/></" +
                            c.element + "></BMECAT>";
    // Stopping at an already uploaded catalog is reported by a result of false, not by an
    // exception as for a refused document.
    EXPECT_EQ(ParseMemory(doc, &world.dispatcher, world.log), c.readToEnd);
    // The kind is set even in the row where the document stops, so it is recorded regardless of
    // the refusal.
    EXPECT_EQ(world.values.transactionKind, c.kind);
    EXPECT_EQ(world.values.runSucceeded, c.runSucceededAfter);
    // The transaction element's start tag goes to no reader.
    for (const Event& e : world.events) EXPECT_FALSE(e.kind == 1 && e.text == c.element);
    const auto refused = LogLines(world.LogText(), "T_NEW_CATALOG is illegal. Catalog already uploaded.");
    if (c.readToEnd) {
      EXPECT_TRUE(refused.empty());
      EXPECT_EQ(world.events.size(), 6u);  // HEADER x2, ARTICLE x2, the two end tags
    } else {
      ASSERT_EQ(refused.size(), 1u) << world.LogText();
      EXPECT_NE(refused[0].find("[ERROR]"), std::string::npos);
      // Nothing after the transaction element reaches a reader.
      EXPECT_EQ(world.events.size(), 2u);
    }
  }
}

TEST(Dispatcher, AttributesArriveWithQualifiedNamesAndDecodedValues) {
  World world;
  const std::string doc =
      "<!DOCTYPE BMECAT [<!ENTITY co \"Zorvan &amp; Co\">]>"
      "<BMECAT xmlns:x=\"urn:x\"><HEADER/><ARTICLE mode=\"new\" xml:lang=\"de\" x:note=\"a &amp; b &lt;c&gt; &#x41;\""
      " who=\"&co;\"/></BMECAT>";
  ASSERT_TRUE(ParseMemory(doc, &world.dispatcher, world.log)) << world.LogText();
  // An assertion that ends the test, since the next check indexes the third event.
  ASSERT_GE(world.events.size(), 3u);
  // Index 2, because the start and end of HEADER come first. Names keep their prefix as written.
  // The value of who is decoded through two levels: &co; expands to the entity's text, whose own
  // &amp; then becomes a plain ampersand.
  EXPECT_EQ(world.events[2],
            (Event{"articles", 1, "ARTICLE",
                   Attrs{{"mode", "new"}, {"xml:lang", "de"}, {"x:note", "a & b <c> A"}, {"who", "Zorvan & Co"}}}));
}

TEST(Dispatcher, TextPiecesAreJoinedBeforeTrimming) {
  World world;
  std::string longText;
  // Adds up to 1,493 characters with the closing word, long enough that a parser may deliver it in
  // several pieces.
  for (int i = 0; i < 200; ++i) longText += "word" + std::to_string(i) + " ";
  longText += "end";
  const std::string doc =
      "<!DOCTYPE BMECAT [<!ENTITY co \"Zorvan GmbH\">]>"
      "<BMECAT><HEADER/><ARTICLE>"
      "<A> Tom &amp; Jerry </A>"
      "<B>x <![CDATA[<y> ]]>z</B>"
      "<C>&co; Ltd</C>"
      "<D>" + longText + "</D>"
      "<E>a<!-- note -->b</E>"
      "</ARTICLE></BMECAT>";
  ASSERT_TRUE(ParseMemory(doc, &world.dispatcher, world.log)) << world.LogText();
  std::vector<std::string> texts;
  for (const Event& e : world.events)
    if (e.kind == 3) texts.push_back(e.text);
  // Trimming each piece before joining would lose inner spaces, giving "Tom&Jerry" and "x<y>z".
  // The last text shows that an XML comment does not end a text: "a" and "b" arrive as one event.
  // No empty texts appear because the elements follow each other without white space.
  const std::vector<std::string> expected = {"Tom & Jerry", "x <y> z", "Zorvan GmbH Ltd", longText, "ab"};
  EXPECT_EQ(texts, expected);
}

TEST(Dispatcher, StoreReleasesAtSectionStartsButNotBetweenArticles) {
  World world;
  struct Counting : PendingObject {
    explicit Counting(int& destroyed) : destroyed_(destroyed) {}
    ~Counting() override { ++destroyed_; }
    Result Save(db::Connection*, db::Connection*) override { return S_OK; }
    int& destroyed_;
  };
  int made = 0;
  int destroyed = 0;
  // The header's kind gets no factory, as no reader in this test makes header objects.
  for (int kind : {kFeatureSystemKind, kArticleKind, kGroupsKind, kGroupMapKind}) {
    world.store.SetFactory(kind, [&](db::ColumnSizes&) {
      ++made;
      return std::make_unique<Counting>(destroyed);
    });
  }
  // A reader that makes its section's records at its first element, as the
  // section readers do.
  struct Maker : SectionReader {
    Maker(CatalogStore& store, int kind) : store_(store), kind_(kind) {}
    Result OnEvent(std::string_view, const Attributes*, EventKind eventKind) override {
      // Objects are made only when the store is at another kind, so later elements of the same
      // section reuse them.
      if (eventKind == EventKind::StartElement && store_.GetCurrentKind() != kind_) store_.CreateSectionObjects(kind_);
      // Covers a store whose current kind is already the article's but whose article was released;
      // the test on the kind alone would then make nothing.
      if (eventKind == EventKind::StartElement && kind_ == kArticleKind && store_.GetArticle() == nullptr)
        store_.CreateSectionObjects(kind_);
      return S_OK;
    }
    CatalogStore& store_;
    int kind_;
  };
  Maker features(world.store, kFeatureSystemKind);
  Maker groups(world.store, kGroupsKind);
  Maker articles(world.store, kArticleKind);
  Maker groupMap(world.store, kGroupMapKind);
  // Built on the same context as the world's own dispatcher, so both readers and dispatcher act on
  // world.store. The header reader is null, and the HEADER element must still be accepted.
  Dispatcher dispatcher(world.context, SectionReaders{nullptr, &features, &groups, &articles, &groupMap});

  const std::string doc =
      "<BMECAT><HEADER/><T_NEW_CATALOG>"
      "<FEATURE_SYSTEM><F/></FEATURE_SYSTEM>"
      "<CATALOG_GROUP_SYSTEM><G/></CATALOG_GROUP_SYSTEM>"
      "<ARTICLE/><ARTICLE/><ARTICLE/>"
      "<ARTICLE_TO_CATALOGGROUP_MAP/>"
      "</T_NEW_CATALOG></BMECAT>";
  ASSERT_TRUE(ParseMemory(doc, &dispatcher, world.log));
  // features 1, groups 10, one article record for three articles, group map 1
  EXPECT_EQ(made, 1 + kGroupBatchSize + 1 + 1);
  // all but the group map's record were released at the following section starts
  EXPECT_EQ(destroyed, 1 + kGroupBatchSize + 1);
}

// A reference that notes when it is resolved.
struct NotingReference : DeferredReference {
  NotingReference(std::vector<std::pair<std::int32_t, db::Connection*>>& calls) : calls_(calls) {}
  void Resolve(std::int32_t referringProductId, db::Connection* catalog) override {
    calls_.emplace_back(referringProductId, catalog);
  }
  std::vector<std::pair<std::int32_t, db::Connection*>>& calls_;
};

TEST(Dispatcher, DeferredReferencesAreResolvedInKeyOrderAtTheEndOfBmecat) {
  World world;
  int marker = 0;
  auto* catalog = reinterpret_cast<db::Connection*>(&marker);  // never dereferenced
  // Handed to each reference as the catalog connection, which is how the expected calls can check
  // that the run's own connection is passed on.
  world.connections.catalog = catalog;
  std::vector<std::pair<std::int32_t, db::Connection*>> calls;
  // Inserted as 30, 10, 20, so that resolving in order of insertion would differ from the expected
  // 10, 20, 30.
  for (std::int32_t key : {30, 10, 20}) world.values.deferredReferences[key] = std::make_unique<NotingReference>(calls);

  ASSERT_TRUE(ParseMemory("<BMECAT><HEADER/><ARTICLE/></BMECAT>", &world.dispatcher, world.log));
  const std::vector<std::pair<std::int32_t, db::Connection*>> expected = {{10, catalog}, {20, catalog}, {30, catalog}};
  EXPECT_EQ(calls, expected);
  // Resolved references must also leave the store, or a later drain would resolve them again.
  EXPECT_TRUE(world.values.deferredReferences.empty());
}

// A document whose root is not BMECAT is refused at its root: no reader sees
// an event of it, and the references waiting are not resolved.
TEST(Dispatcher, DocumentWithAnotherRootIsRefusedAtItsRoot) {
  World world;
  std::vector<std::pair<std::int32_t, db::Connection*>> calls;
  world.values.deferredReferences[1] = std::make_unique<NotingReference>(calls);
  EXPECT_THROW(ParseMemory("<CATALOG_DOC><HEADER/><ARTICLE/></CATALOG_DOC>", &world.dispatcher, world.log),
               DocumentRefused);
  EXPECT_TRUE(world.events.empty());
  EXPECT_TRUE(calls.empty());
  // The reference is still waiting: a refusal neither resolves nor drops it.
  EXPECT_EQ(world.values.deferredReferences.size(), 1u);
}

TEST(Dispatcher, FailureOfAReaderStopsTheDocumentAndReachesTheCaller) {
  World world;
  // Makes the article reader throw at the start tag of this name, in the second of three articles,
  // so that events both before and after the failure can be told apart.
  world.articles.failOnStart = "FAIL_HERE";
  std::vector<std::pair<std::int32_t, db::Connection*>> calls;
  world.values.deferredReferences[1] = std::make_unique<NotingReference>(calls);
  const std::string doc =
      "<BMECAT><HEADER/><ARTICLE><A>1</A></ARTICLE><ARTICLE><FAIL_HERE/><B>2</B></ARTICLE>"
      "<ARTICLE><C>3</C></ARTICLE></BMECAT>";
  try {
    ParseMemory(doc, &world.dispatcher, world.log);
    FAIL() << "the reader's failure did not reach the caller";
  } catch (const std::runtime_error& error) {
    // The message must arrive unchanged, which shows that the reader's own exception passed
    // through the parser rather than a general parse error replacing it.
    EXPECT_STREQ(error.what(), "writer failed at FAIL_HERE");
  }
  ASSERT_FALSE(world.events.empty());
  // The reader records the event before it throws, so it is the last one. An event for B or C
  // behind it would mean that reading went on after the failure.
  EXPECT_EQ(world.events.back(), (Event{"articles", 1, "FAIL_HERE", {}}));
  EXPECT_TRUE(calls.empty());  // the end of BMECAT was never reached
}

TEST(Dispatcher, FailureReachesTheCallerFromAFileToo) {
  World world;
  world.header.failOnStart = "CATALOG";
  const std::string path = world.scratch.Write("doc.xml", "<BMECAT><HEADER><CATALOG/></HEADER></BMECAT>");
  // ParseDocument reads from a path where the other tests use ParseMemory, so the exception has to
  // get through that entry point as well.
  EXPECT_THROW(ParseDocument(path, &world.dispatcher, world.log), std::runtime_error);
}

}  // namespace
}  // namespace zorvan::bmecat
