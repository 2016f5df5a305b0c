// The header section reader on event sequences as the dispatcher hands them
// over (names, trimmed non-empty text pieces, attributes of start tags).
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "header/HeaderTestRun.h"
#include "header/RegistrationError.h"

namespace zorvan::header {
namespace {

using testing::HeaderTestRun;

// Checks the header section reader by handing it event sequences and comparing the CatalogHeader
// that results. S, T, E and Element build events, Join strings them together, Feed passes them to
// the reader of a fresh HeaderTestRun, and Fields turns the header into one text. The header
// exists only once the HEADER start has been read, so the sequences begin with it. They mostly
// leave out the HEADER end, because that event runs the registration. Later tests go past the
// fields to cut texts, the dispatcher's shared state, and failures.
struct Event {
  bmecat::EventKind kind;
  // Element name for start and end events, character data for text events.
  std::string text;
  // Filled by S only; Feed hands them on for start events and passes null for the others.
  bmecat::Attributes attributes;
};

// Without the second argument the attribute list is empty, yet Feed still passes a pointer to it,
// so the reader sees a start tag with no attributes rather than null.
Event S(std::string name, std::initializer_list<std::pair<const char*, const char*>> attributes = {}) {
  Event event{bmecat::EventKind::StartElement, std::move(name), {}};
  for (const auto& [attribute, value] : attributes) event.attributes.Add(attribute, value);
  return event;
}
Event T(std::string text) { return {bmecat::EventKind::Characters, std::move(text), {}}; }
Event E(std::string name) { return {bmecat::EventKind::EndElement, std::move(name), {}}; }
// An element holding one text: start, text, end.
std::vector<Event> Element(const std::string& name, const std::string& text,
                           std::initializer_list<std::pair<const char*, const char*>> attributes = {}) {
  // Element("TERRITORY", "DE") becomes three events: start TERRITORY, text DE, end TERRITORY.
  return {S(name, attributes), T(text), E(name)};
}

// The result of OnEvent is not looked at here and exceptions pass through, so tests about return
// codes or throws call OnEvent themselves.
void Feed(HeaderTestRun& run, const std::vector<Event>& events) {
  for (const auto& event : events) {
    const bool start = event.kind == bmecat::EventKind::StartElement;
    // The pointer refers to an event inside the caller's vector, which outlives the call.
    run.reader().OnEvent(event.text, start ? &event.attributes : nullptr, event.kind);
  }
}

// Takes braced event lists and Element results side by side and copies them in order, since the
// elements of an initializer_list are const and cannot be moved out.
std::vector<Event> Join(std::initializer_list<std::vector<Event>> parts) {
  std::vector<Event> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The header's fields as one text, for table comparisons.
std::string Fields(const CatalogHeader& h) {
  // Each territory gets its own brackets, so DE and AT give [DE][AT], which cannot be mistaken for
  // one entry DEAT.
  std::string territories;
  for (const auto& t : h.territories()) territories += "[" + t + "]";
  // The labels and their order are part of each expected text below; a change here needs the same
  // change in kEmpty and in the case table. The database ids are not included and need their own
  // checks.
  return "language=" + h.language() + " id=" + h.supplierCatalogId() + " version=" + h.catalogVersion() +
         " name=" + h.catalogName() + " currency=" + h.currency() + " territories=" + territories +
         " ude=" + h.userDefinedExtension() + " duns=" + h.dunsNumber() +
         " buyer=" + std::to_string(h.buyerPartnerId()) + " supplier=" + h.supplierName() +
         " image=" + (h.mimeIsImage() ? "1" : "0") + " source=" + h.mimeSource();
}

// What Fields gives for a header that has received no value. Cases whose input must be ignored
// compare against it.
const std::string kEmpty =
    "language= id= version= name= currency= territories= ude= duns= buyer=0 supplier= image=0 source=";

TEST(HeaderSectionReader, FirstEventMakesTheHeaderAndValuesGoToTheirFields) {
  HeaderTestRun run;
  // No event has been read yet, so the store holds no header.
  EXPECT_EQ(run.header(), nullptr);
  Feed(run, {S("HEADER")});
  ASSERT_NE(run.header(), nullptr);
  // Making the header must also make it the store's current object.
  EXPECT_EQ(run.store().GetCurrentKind(), bmecat::kHeaderKind);
  EXPECT_EQ(Fields(*run.header()), kEmpty);
  // The ids start at 0, and Fields does not show them.
  EXPECT_EQ(run.header()->catalogDbId(), 0);
  EXPECT_EQ(run.header()->iconId(), 0);
  EXPECT_EQ(run.header()->businessPartnerId(), 0);

  // Continues on the same run, so these values fill the header made above. Order matters within
  // MIME: the type has to come before the source, or the source would be ignored.
  Feed(run, Join({{S("CATALOG")},
                  Element("LANGUAGE", "deu"),
                  Element("CATALOG_ID", "CAT-1"),
                  Element("CATALOG_VERSION", "001.002"),
                  Element("CATALOG_NAME", "Spring"),
                  Element("TERRITORY", "DE"),
                  Element("CURRENCY", "EUR"),
                  {E("CATALOG"), S("SUPPLIER")},
                  Element("SUPPLIER_ID", "123456789", {{"type", "duns"}}),
                  Element("SUPPLIER_NAME", "Supplier Ltd"),
                  {S("MIME_INFO"), S("MIME")},
                  Element("MIME_TYPE", "image/jpeg"),
                  Element("MIME_SOURCE", "logo.jpg"),
                  {E("MIME"), E("MIME_INFO"), E("SUPPLIER")},
                  Element("USER_DEFINED_EXTENSIONS", "ext")}));
  // The supplier id went to duns because its type is duns, so buyer keeps its 0.
  EXPECT_EQ(Fields(*run.header()),
            "language=deu id=CAT-1 version=001.002 name=Spring currency=EUR territories=[DE] ude=ext "
            "duns=123456789 buyer=0 supplier=Supplier Ltd image=1 source=logo.jpg");
  EXPECT_EQ(run.LogText(), "");  // the reader logs nothing
}

// Each row compares all fields at once, so a value that lands in the wrong field fails as well as
// one that is missing.
TEST(HeaderSectionReader, ValuesByTheElementTable) {
  struct Case {
    // Printed with a failure to tell which row it was.
    const char* what;
    std::vector<Event> events;  // inside HEADER
    std::string fields;
  };
  // Three rows traced: the duns pieces 111 and 222333444 leave 222333444, because the later piece
  // replaces the earlier one, while the name pieces A, & and B join to A&B. The buyer id
  // 99999999999999 is above 2147483647, the largest signed 32-bit number, and is held there. With
  // first.jpg no type has been read yet and b.pdf follows application/pdf, so neither source is
  // stored.
  const Case cases[] = {
      {"pieces of one text are appended without the space between them",
       {S("CATALOG_NAME"), T("A"), T("&"), T("B"), E("CATALOG_NAME")},
       "language= id= version= name=A&B currency= territories= ude= duns= buyer=0 supplier= image=0 source="},
      {"a second LANGUAGE does not run on from the first",
       Join({Element("LANGUAGE", "deu"), Element("LANGUAGE", "eng")}),
       "language=deu id= version= name= currency= territories= ude= duns= buyer=0 supplier= image=0 source="},
      {"three territories in document order",
       Join({Element("TERRITORY", "DE"), Element("TERRITORY", "AT"), Element("TERRITORY", "CH")}),
       "language= id= version= name= currency= territories=[DE][AT][CH] ude= duns= buyer=0 supplier= image=0 "
       "source="},
      {"a catalog id with an apostrophe is kept as it is",
       Element("CATALOG_ID", "O'Brien's"),
       "language= id=O'Brien's version= name= currency= territories= ude= duns= buyer=0 supplier= image=0 source="},
      {"duns keeps only its last piece",
       {S("SUPPLIER_ID", {{"type", "duns"}}), T("111"), T("222333444"), E("SUPPLIER_ID")},
       "language= id= version= name= currency= territories= ude= duns=222333444 buyer=0 supplier= image=0 source="},
      {"buyer id is the leading number of the text",
       Element("SUPPLIER_ID", "42", {{"type", "buyer"}}),
       "language= id= version= name= currency= territories= ude= duns= buyer=42 supplier= image=0 source="},
      {"buyer id stops at the first other character",
       Element("SUPPLIER_ID", "17abc", {{"type", "buyer"}}),
       "language= id= version= name= currency= territories= ude= duns= buyer=17 supplier= image=0 source="},
      {"buyer id without digits is 0",
       Element("SUPPLIER_ID", "abc", {{"type", "buyer"}}),
       "language= id= version= name= currency= territories= ude= duns= buyer=0 supplier= image=0 source="},
      {"buyer id beyond 32 bits is held at the largest id",
       Element("SUPPLIER_ID", "99999999999999", {{"type", "buyer"}}),
       "language= id= version= name= currency= territories= ude= duns= buyer=2147483647 supplier= image=0 source="},
      {"a supplier id of another type or without type changes nothing",
       Join({Element("SUPPLIER_ID", "4000001000005", {{"type", "iln"}}), Element("SUPPLIER_ID", "5")}),
       kEmpty},
      {"the type attribute of a supplier id does not reach the next element",
       Join({{S("SUPPLIER_ID", {{"type", "duns"}}), E("SUPPLIER_ID")}, Element("SUPPLIER_NAME", "S")}),
       "language= id= version= name= currency= territories= ude= duns= buyer=0 supplier=S image=0 source="},
      {"an image MIME_SOURCE after image/gif is kept",
       Join({Element("MIME_TYPE", "image/gif"), Element("MIME_SOURCE", "a.gif")}),
       "language= id= version= name= currency= territories= ude= duns= buyer=0 supplier= image=1 source=a.gif"},
      {"a MIME_SOURCE before any MIME_TYPE or after one that is no image is ignored",
       Join({Element("MIME_SOURCE", "first.jpg"), Element("MIME_TYPE", "application/pdf"),
             Element("MIME_SOURCE", "b.pdf")}),
       kEmpty},
      {"png and jpg are images beside jpeg and gif",
       Join({Element("MIME_TYPE", "image/png"), Element("MIME_SOURCE", "a.png")}),
       "language= id= version= name= currency= territories= ude= duns= buyer=0 supplier= image=1 source=a.png"},
      {"image/jpg is an image",
       Join({Element("MIME_TYPE", "image/jpg"), Element("MIME_SOURCE", "a.jpg")}),
       "language= id= version= name= currency= territories= ude= duns= buyer=0 supplier= image=1 source=a.jpg"},
      {"of two image MIME entries the first is the header's image",
       Join({Element("MIME_TYPE", "image/jpeg"), Element("MIME_SOURCE", "a.jpg"), Element("MIME_TYPE", "image/gif"),
             Element("MIME_SOURCE", "b.gif")}),
       "language= id= version= name= currency= territories= ude= duns= buyer=0 supplier= image=1 source=a.jpg"},
      {"a USER_DEFINED_EXTENSIONS block is kept as XML text and fills no field of the header",
       {S("USER_DEFINED_EXTENSIONS"), T("one"), T("two"), S("UDX.X"), T("inner"), S("CATALOG_NAME"), T("not the name"),
        E("CATALOG_NAME"), S("TERRITORY"), T("XX"), E("TERRITORY"), E("UDX.X"), T("after & <more>"),
        E("USER_DEFINED_EXTENSIONS"), S("CATALOG_NAME"), T("the name"), E("CATALOG_NAME")},
       "language= id= version= name=the name currency= territories= "
       "ude=onetwo<UDX.X>inner<CATALOG_NAME>not the name</CATALOG_NAME><TERRITORY>XX</TERRITORY></UDX.X>"
       "after &amp; &lt;more&gt; duns= buyer=0 supplier= image=0 source="},
      {"text after an end tag does not go to the enclosing element",
       {S("CATALOG"), S("CATALOG_ID"), T("X"), E("CATALOG_ID"), T("stray"), E("CATALOG")},
       "language= id=X version= name= currency= territories= ude= duns= buyer=0 supplier= image=0 source="},
      {"names are compared case-sensitively",
       Join({Element("language", "deu"), Element("Catalog_Id", "X")}), kEmpty},
      {"other header content is ignored",
       Join({Element("GENERATOR_INFO", "gen"), Element("BUYER_NAME", "buyer"), Element("DATE", "2001-01-01"),
             Element("MIME_DESCR", "logo")}),
       kEmpty},
  };
  for (const auto& c : cases) {
    // A fresh run for each row, so no header or current element carries over from the row before.
    HeaderTestRun run;
    // The HEADER end is left out: it would start the registration, which throws for a header
    // without a version.
    Feed(run, Join({{S("HEADER")}, c.events}));
    // Fields dereferences the header, so a null one has to end the test here; a mere mismatch
    // below lets the remaining rows run.
    ASSERT_NE(run.header(), nullptr) << c.what;
    EXPECT_EQ(Fields(*run.header()), c.fields) << c.what;
  }
}

TEST(HeaderSectionReader, TerritoriesAreHandedOutAsACopy) {
  HeaderTestRun run;
  Feed(run, Join({{S("HEADER")}, Element("TERRITORY", "DE"), Element("TERRITORY", "AT")}));
  // Growing the copy and overwriting its first entry cover both ways in which a shared vector
  // would show up in the header.
  std::vector<std::string> copy = run.header()->GetTerritories();
  copy.push_back("XX");
  copy.front() = "changed";
  EXPECT_EQ(run.header()->territories(), (std::vector<std::string>{"DE", "AT"}));
}

// The name has 120 characters for a field of 100. The piece "more" then meets a full field and
// adds neither text nor a warning.
TEST(HeaderSectionReader, TextLongerThanItsFieldIsCutOnceWithAWarning) {
  HeaderTestRun run;
  const std::string name(120, 'n');
  Feed(run, Join({{S("HEADER")},
                  {S("CATALOG_NAME"), T(name), T("more"), E("CATALOG_NAME")},  // a further piece: no second warning
                  Element("CURRENCY", "EURO")}));
  EXPECT_EQ(run.header()->catalogName(), std::string(100, 'n'));
  EXPECT_EQ(run.header()->currency(), "EUR");
  // The whole log is compared, so an additional warning fails too. Each cut gives two lines: one
  // quoting the start of the text read, here 40 of the 120 letters, and one with the value stored.
  // EURO is short enough to be quoted in full.
  EXPECT_EQ(run.LogText(),
            "[WARNING] : Text of element CATALOG_NAME is longer than its field of 100 characters and was cut: " +
                std::string(40, 'n') + "\n"
                "[WARNING] : Catalog header: CATALOG_NAME is stored as: " + std::string(100, 'n') + "\n"
                "[WARNING] : Text of element CURRENCY is longer than its field of 3 characters and was cut: EURO\n"
                "[WARNING] : Catalog header: CURRENCY is stored as: EUR\n");
}

TEST(HeaderSectionReader, CutKeepsWholeCharactersCountedInUtf16Units) {
  HeaderTestRun run;
  // VERSION is 7 wide: "1.0-" takes 4 units, U+1F600 two more, "ü" one; the
  // next U+1F600 no longer fits.
  Feed(run, Join({{S("HEADER")}, Element("CATALOG_VERSION", "1.0-\xF0\x9F\x98\x80\xC3\xBC\xF0\x9F\x98\x80")}));
  // The result is 7 units but 10 bytes of UTF-8 (4 + 4 + 2). A cut at 7 bytes would have split the
  // first U+1F600.
  EXPECT_EQ(run.header()->catalogVersion(), "1.0-\xF0\x9F\x98\x80\xC3\xBC");
}

TEST(HeaderSectionReader, WidthsComeFromTheColumnSizeTable) {
  HeaderTestRun run;
  // A column the database did not report has width 0: the field holds nothing.
  db::ColumnSizes none;
  // Separate run values and a header built by hand, so the store and the reader of the run take no
  // part; only its log is used.
  bmecat::RunValues values;
  CatalogHeader header(run.log(), values, HeaderWidths::From(none));
  // SetValue is called directly, without events, with an empty last argument.
  header.SetValue("CATALOG_ID", "C1", {});
  header.SetValue("LANGUAGE", "deu", {});
  EXPECT_EQ(header.supplierCatalogId(), "");
  EXPECT_EQ(header.language(), "");
  // The same function on the filled table: each width must be the one that AddHeaderWidths
  // registered for its column.
  const HeaderWidths widths = HeaderWidths::From(run.sizes());
  EXPECT_EQ(widths.language, 3);
  EXPECT_EQ(widths.supplierCatalogId, 20);
  EXPECT_EQ(widths.catalogVersion, 7);
  EXPECT_EQ(widths.catalogName, 100);
  EXPECT_EQ(widths.dunsNumber, 50);
  EXPECT_EQ(widths.supplierName, 50);
  EXPECT_EQ(widths.currency, 3);
}

TEST(HeaderSectionReader, MimeSourceHoldsAtMost260Characters) {
  HeaderTestRun run;
  // The 260 has no entry in the column size table, so it holds independently of the database. The
  // image type comes first because a source without it would be dropped before any cut.
  Feed(run, Join({{S("HEADER")}, Element("MIME_TYPE", "image/jpeg"), Element("MIME_SOURCE", std::string(300, 'p'))}));
  EXPECT_EQ(run.header()->mimeSource(), std::string(260, 'p'));
}

TEST(HeaderSectionReader, EndOfHeaderRunsTheRegistrationAndRaisesItsFailure) {
  HeaderTestRun run;
  Feed(run, Join({{S("HEADER")}, Element("CATALOG_ID", "C1")}));
  // No version: the registration refuses the header before it touches a database.
  EXPECT_THROW(run.reader().OnEvent("HEADER", nullptr, bmecat::EventKind::EndElement), RegistrationError);
  EXPECT_FALSE(run.values().runSucceeded);
  // Exactly one line: the refusal is logged once and nothing follows it.
  EXPECT_EQ(run.LogText(), "[ERROR] : Catalog version is missing in the xml file.\n");
}

// The dispatch state is shared between the reader and the dispatcher, so its contents between
// events are part of what the reader has to keep.
TEST(HeaderSectionReader, KeepsTheSharedElementAndAttributesAsTheDispatcherExpects) {
  HeaderTestRun run;
  Feed(run, {S("HEADER"), S("SUPPLIER_ID", {{"type", "duns"}, {"xml:lang", "de"}})});
  EXPECT_EQ(run.dispatch().currentElement, "SUPPLIER_ID");
  // All attributes of SUPPLIER_ID are recorded, not just the type that the reader evaluates.
  EXPECT_EQ(run.dispatch().attributeTable, (bmecat::AttributeTable{{"type", "duns"}, {"xml:lang", "de"}}));
  Feed(run, {T("1"), E("SUPPLIER_ID"), S("SUPPLIER_NAME", {{"type", "x"}})});
  // The new start tag replaces the current element and leaves none of the attributes of
  // SUPPLIER_ID behind.
  EXPECT_EQ(run.dispatch().currentElement, "SUPPLIER_NAME");
  EXPECT_TRUE(run.dispatch().attributeTable.empty());  // only SUPPLIER_ID records attributes
  Feed(run, {E("SUPPLIER_NAME")});
  // An end tag clears the current element instead of going back to the enclosing one, which fits
  // the table row where stray text after an end tag is dropped.
  EXPECT_FALSE(run.dispatch().currentElement.has_value());
}

TEST(HeaderSectionReader, HeaderThatCannotBeMadeLeavesTheEventWithItsCode) {
  HeaderTestRun run;
  // Replaces the factory set by HeaderTestRun. This has to happen before the first event, as that
  // is when the header is made.
  run.store().SetFactory(bmecat::kHeaderKind, [](db::ColumnSizes&) -> std::unique_ptr<bmecat::PendingObject> {
    throw std::bad_alloc();
  });
  // Here the exception does not leave OnEvent: bad_alloc comes back as E_OUTOFMEMORY, unlike the
  // RegistrationError at the end of a header.
  EXPECT_EQ(run.reader().OnEvent("HEADER", nullptr, bmecat::EventKind::StartElement), E_OUTOFMEMORY);
  EXPECT_EQ(run.reader().OnEvent("x", nullptr, bmecat::EventKind::Characters), S_OK);  // nothing to fill
  // The failed attempt leaves no header in the store, and the text event does not make one either.
  EXPECT_EQ(run.header(), nullptr);
}

}  // namespace
}  // namespace zorvan::header
