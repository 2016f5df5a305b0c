// The schema validation of a read-ahead parse on a thread of its own, with
// real libxml2: the readers get the events, and the validation its reports,
// in exactly the order of one parse with the validator plugged into it; and
// the enumeration hint leaves the schema as it found it.
#include <gtest/gtest.h>

#include <libxml/schemasInternals.h>
#include <libxml/xmlschemas.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bmecat/ContentHandler.h"
#include "bmecat/EnumerationHint.h"
#include "bmecat/ReadAhead.h"
#include "bmecat/SchemaPlug.h"
#include "bmecat/XmlParser.h"

namespace zorvan::bmecat {
namespace {

// Units U01..U40 (white space kept), a subset of them for a derived type,
// kinds K01..K20 as an attribute, and codes C01..C20 whose white space is
// collapsed; names of at most ten characters.
std::string Schema() {
  // Zero padding gives the values of one letter equal length, U01 to U40, so a value such as U400
  // or U0 differs from a listed one only in its length.
  std::string units;
  for (int i = 1; i <= 40; ++i)
    units += "<xs:enumeration value=\"U" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\"/>";
  std::string kinds;
  std::string codes;
  for (int i = 1; i <= 20; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    kinds += "<xs:enumeration value=\"K" + n + "\"/>";
    codes += "<xs:enumeration value=\"C" + n + "\"/>";
  }
  // The white space rules differ on purpose. `unit` restricts xs:string, which keeps blanks, so "
  // U03 " is not the listed U03. `code` restricts xs:token, which collapses blanks before the
  // facets are checked, so " C01 " becomes C01 and also fits the maxLength of 3.
  return "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
         "<xs:simpleType name=\"unit\"><xs:restriction base=\"xs:string\">" +
         units +
         "</xs:restriction></xs:simpleType>"
         "<xs:simpleType name=\"fewUnits\"><xs:restriction base=\"unit\"><xs:enumeration value=\"U01\"/>"
         "<xs:enumeration value=\"U02\"/></xs:restriction></xs:simpleType>"
         "<xs:simpleType name=\"kind\"><xs:restriction base=\"xs:string\">" +
         kinds +
         "</xs:restriction></xs:simpleType>"
         "<xs:simpleType name=\"code\"><xs:restriction base=\"xs:token\"><xs:maxLength value=\"3\"/>" +
         codes +
         "</xs:restriction></xs:simpleType>"
         "<xs:element name=\"catalog\"><xs:complexType><xs:sequence>"
         "<xs:element name=\"item\" maxOccurs=\"unbounded\"><xs:complexType><xs:sequence>"
         "<xs:element name=\"unit\" type=\"unit\"/><xs:element name=\"few\" type=\"fewUnits\" minOccurs=\"0\"/>"
         "<xs:element name=\"code\" type=\"code\"/>"
         "<xs:element name=\"name\"><xs:simpleType><xs:restriction base=\"xs:string\"><xs:maxLength value=\"10\"/>"
         "</xs:restriction></xs:simpleType></xs:element>"
         "</xs:sequence><xs:attribute name=\"kind\" type=\"kind\"/></xs:complexType></xs:element>"
         "</xs:sequence></xs:complexType></xs:element></xs:schema>";
}

struct SchemaDeleter {
  void operator()(xmlSchemaPtr schema) const { xmlSchemaFree(schema); }
};
// A validation context points into its schema without owning it, so the schema has to outlive it.
// The helpers below take the schema as a plain pointer and free only the context, while the test
// keeps the schema.
struct ValidatorDeleter {
  void operator()(xmlSchemaValidCtxtPtr validator) const { xmlSchemaFreeValidCtxt(validator); }
};

// Returns null when the schema text does not parse, which the tests check before use. The parser
// context reads from `text` without copying it, so the string must live until xmlSchemaParse is
// done. The finished schema does not need that context any more.
std::unique_ptr<xmlSchema, SchemaDeleter> ParsedSchema() {
  PrepareXmlParsing();
  const std::string text = Schema();
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
  std::unique_ptr<xmlSchema, SchemaDeleter> schema(xmlSchemaParse(parser));
  xmlSchemaFreeParserCtxt(parser);
  return schema;
}

// Item `i` with its unit, code and kind; `i` names it.
std::string Item(std::size_t i, const std::string& unit = "", const std::string& kind = "") {
  // Without overrides the values cycle within the schema's lists: item 0 has U01, K01 and C01,
  // item 79 has U40, K20, C08 and the name n79. An empty `unit` or `kind` means the default, so an
  // empty value cannot be asked for this way.
  const std::string n = std::to_string(i % 40 + 1);
  const std::string u = unit.empty() ? "U" + std::string(n.size() < 2 ? "0" : "") + n : unit;
  const std::string k = kind.empty() ? "K" + std::string(i % 20 + 1 < 10 ? "0" : "") + std::to_string(i % 20 + 1)
                                     : kind;
  // The blanks around the code are valid because its type collapses them. The name has at most
  // four characters, n999, well within the ten allowed.
  return "<item kind=\"" + k + "\">\n  <unit>" + u + "</unit><code> C0" + std::to_string(i % 9 + 1) +
         " </code><name>n" + std::to_string(i % 1000) + "</name>\n</item>\n";
}

// A catalog of `items`; `change` may alter each item's text.
std::string Catalog(std::size_t items, const std::function<std::string(std::size_t, std::string)>& change = {}) {
  std::string text = "<?xml version=\"1.0\"?>\n<catalog>\n";
  for (std::size_t i = 0; i < items; ++i) text += change ? change(i, Item(i)) : Item(i);
  return text + "</catalog>\n";
}

// Every event the readers get and every report of the validation, in one
// sequence.
class Transcript final : public DocumentEvents {
 public:
  // Names, attributes and text arrive as borrowed views, so each entry copies them into a string
  // of its own.
  Result StartElement(std::string_view name, const Attributes& attributes) override {
    std::string entry = "start " + std::string(name);
    for (const auto& [key, value] : attributes.Items()) entry += " " + key + "=" + value;
    entries.push_back(std::move(entry));
    return S_OK;
  }
  Result EndElement(std::string_view name) override {
    entries.push_back("end " + std::string(name));
    return S_OK;
  }
  Result Characters(std::string_view text) override {
    entries.push_back("text '" + std::string(text) + "'");
    return S_OK;
  }
  // Level, position, code and text all go into the entry, so a report with the right message at
  // the wrong place still makes two transcripts differ.
  void Report(const char* kind, const RecordedXmlError& error) {
    entries.push_back(std::string(kind) + " " + std::to_string(error.level) + " " + std::to_string(error.line) + ":" +
                      std::to_string(error.column) + " " + std::to_string(error.code) + " " + std::string(error.text));
  }
  std::vector<std::string> entries;
};

// Feeds `document` in blocks of 64 KiB.
FeedResult FeedBlocks(const std::string& document, XmlPushParser& parser) {
  // The last block carries the end flag: 100,000 bytes go in as 65,536 without it and 34,464 with
  // it. An empty document feeds nothing, so the parser would not be told of an end. Feeding stops
  // at the first block after which the parser has failed.
  constexpr std::size_t kStep = 64 * 1024;
  for (std::size_t offset = 0; offset < document.size();) {
    const std::size_t size = std::min(kStep, document.size() - offset);
    parser.Feed(document.data() + offset, size, offset + size == document.size());
    offset += size;
    if (parser.Failed()) return FeedResult{FeedOutcome::Stopped, {}};
  }
  return FeedResult{};
}

// One parse on this thread with the validator plugged into it.
std::vector<std::string> OneParse(const std::string& document, xmlSchemaPtr schema) {
  // This transcript is the reference for the threaded read. The handler and the parser need each
  // other, so the parser is built with the handler's address and attached to it afterwards.
  std::unique_ptr<xmlSchemaValidCtxt, ValidatorDeleter> validator(xmlSchemaNewValidCtxt(schema));
  Transcript transcript;
  xmlSAXHandler sax = StreamingSaxHandler();
  CBMECatContentHandler handler(transcript);
  CBMECatContentHandler::InstallCallbacks(sax);
  XmlPushParser parser(sax, &handler, "memory");
  handler.Attach(parser);
  parser.OnError([&](const xmlError& error) { transcript.Report("xml", RecordOf(error, ErrorText(error))); });
  std::optional<SchemaPlug> plug;
  plug.emplace(parser, validator.get(), [&](const RecordedXmlError& error) { transcript.Report("validity", error); });
  EXPECT_TRUE(plug->Plugged());
  FeedBlocks(document, parser);
  // Unplugs while parser and validator still exist. The return below copies the entries before
  // locals are destroyed, so without this reset a report made during unplugging would be lost from
  // the result.
  plug.reset();
  return transcript.entries;
}

// The read ahead with the validation on its thread; whether it saw the whole.
std::vector<std::string> ReadAheadValidated(const std::string& document, xmlSchemaPtr schema,
                                            bool* sawWhole = nullptr) {
  // Uses the same labels, "validity" and "xml", as the single parse, so both transcripts can be
  // compared entry by entry. The callbacks refer to locals of this function, and the transcript is
  // read as soon as ReadAhead returns, so no callback may come after that.
  std::unique_ptr<xmlSchemaValidCtxt, ValidatorDeleter> validator(xmlSchemaNewValidCtxt(schema));
  Transcript transcript;
  ReadAheadReports reports;
  reports.onValidity = [&](const RecordedXmlError& error) {
    transcript.Report("validity", error);
    return true;
  };
  reports.onValidationXmlError = [&](const RecordedXmlError& error) { transcript.Report("xml", error); };
  reports.onValidatorEnd = [&](bool whole) {
    if (sawWhole != nullptr) *sawWhole = whole;
  };
  const FeedCall feed = [&document](XmlPushParser& parser, const std::function<void(std::uint64_t, std::uint64_t)>&) {
    return FeedBlocks(document, parser);
  };
  ReadAhead("memory", feed, transcript, reports, validator.get(), schema);
  return transcript.entries;
}

// No other entry begins with "validity": the rest start with "start", "end", "text" or "xml".
std::size_t CountOf(const std::vector<std::string>& entries, std::string_view prefix) {
  return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](const std::string& entry) {
    return entry.compare(0, prefix.size(), prefix) == 0;
  }));
}

TEST(ValidationThread, ReportsComeBetweenTheEventsWhereOneParseWouldPutThem) {
  struct Case {
    const char* name;
    std::string document;
    // Guards against a comparison that proves nothing, since two transcripts without reports would
    // also be equal.
    std::size_t validityReports;  // at least
  };
  // Some 25,000 items (4 MiB): more than the blocks the validator may lag by.
  constexpr std::size_t kMany = 25000;
  // Bad values sit close to good ones: U41 is one past the list and U400 begins with the listed
  // U40. Every hundredth item gives 25,000 / 100 = 250 items with two faults each, hence at least
  // 500 reports.
  const Case cases[] = {
      {"valid", Catalog(kMany), 0},
      {"a bad unit in the first item",
       Catalog(kMany, [](std::size_t i, std::string item) { return i == 0 ? Item(i, "X01") : item; }), 1},
      {"a bad unit in the last item",
       Catalog(kMany, [](std::size_t i, std::string item) { return i + 1 == kMany ? Item(i, "U41") : item; }), 1},
      {"every hundredth unit and kind bad, after good values of the same lists",
       Catalog(kMany, [](std::size_t i, std::string item) { return i % 100 == 99 ? Item(i, "U400", "K21") : item; }),
       2 * kMany / 100},
      {"a listed unit with spaces, where they are kept",
       Catalog(300, [](std::size_t i, std::string item) { return i == 150 ? Item(i, " U03 ") : item; }), 1},
      {"a unit of the base type that the derived one lacks",
       Catalog(300,
               [](std::size_t i, std::string item) {
                 // Item 200 has the valid unit U01, so only the added element is at fault: U03 is
                 // a `unit`, but `fewUnits` allows just U01 and U02. It goes before the code
                 // because the sequence demands that order.
                 if (i != 200) return item;
                 return item.insert(item.find("<code>"), "<few>U03</few>");
               }),
       1},
      {"text where only elements may stand",
       Catalog(300, [](std::size_t i,
                       std::string item) { return i == 299 ? item.insert(item.find("</item>"), "stray") : item; }),
       1},
      {"a bad unit, then a tag that does not close",
       Catalog(3000,
               [](std::size_t i, std::string item) {
                 // The two faults are of different kinds. BAD breaks the schema and parsing goes
                 // on, while the unclosed tag makes the next end tag mismatch, which ends the
                 // parse. The reports before that point must still arrive in order.
                 if (i == 1000) return Item(i, "BAD");
                 return i == 2000 ? item.insert(item.find("</item>"), "<open>") : item;
               }),
       2},
  };
  // All cases and both ways of reading share this schema. libxml2 lists the allowed values in its
  // enumeration errors, so a read that left a list reordered would change the report texts of
  // later ones.
  const auto schema = ParsedSchema();
  ASSERT_NE(schema, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> expected = OneParse(c.document, schema.get());
    ASSERT_GE(CountOf(expected, "validity"), c.validityReports) << "the case shows what it says";
    EXPECT_EQ(ReadAheadValidated(c.document, schema.get()), expected);
  }
}

TEST(ValidationThread, TellsWhetherTheValidatorSawTheWholeDocument) {
  const auto schema = ParsedSchema();
  ASSERT_NE(schema, nullptr);
  bool whole = false;
  ReadAheadValidated(Catalog(2000), schema.get(), &whole);
  EXPECT_TRUE(whole);
  std::string cut = Catalog(2000);
  cut.resize(cut.size() / 2);
  // `whole` is still true from the first read, so the check passes only if the end callback really
  // runs and says false.
  ReadAheadValidated(cut, schema.get(), &whole);
  EXPECT_FALSE(whole);
}

// The enumeration lists of a type, as values in their order: the one the
// enumeration check walks and the one of all facets.
std::pair<std::vector<std::string>, std::vector<std::string>> Lists(xmlSchemaPtr schema, const char* typeName) {
  // Facets of other kinds are not filtered out: `code` would list its maxLength of 3 among the
  // values. The tests ask for `unit` and `kind`, which declare enumerations only. An unknown type
  // name gives two empty lists.
  auto* type =
      static_cast<xmlSchemaTypePtr>(xmlHashLookup(schema->typeDecl, reinterpret_cast<const xmlChar*>(typeName)));
  std::pair<std::vector<std::string>, std::vector<std::string>> lists;
  if (type == nullptr) return lists;
  for (xmlSchemaFacetPtr facet = type->facets; facet != nullptr; facet = facet->next)
    lists.first.emplace_back(reinterpret_cast<const char*>(facet->value));
  for (xmlSchemaFacetLinkPtr link = type->facetSet; link != nullptr; link = link->next)
    lists.second.emplace_back(reinterpret_cast<const char*>(link->facet->value));
  return lists;
}

TEST(EnumerationHint, MovesTheOfferedValueFirstAndLeavesTheSchemaAsItWas) {
  const auto schema = ParsedSchema();
  ASSERT_NE(schema, nullptr);
  const auto units = Lists(schema.get(), "unit");
  const auto kinds = Lists(schema.get(), "kind");
  ASSERT_EQ(units.first.size(), 40u);
  ASSERT_EQ(units.second.size(), 40u);
  {
    // The inner block ends the hint before the final comparison and before the schema is freed.
    EnumerationHint hint(schema.get());
    EXPECT_EQ(Lists(schema.get(), "unit").second.size(), 1u) << "one enumeration stays in the list of all facets";
    hint.Offer("U17");
    const auto moved = Lists(schema.get(), "unit");
    ASSERT_EQ(moved.first.size(), 40u);
    EXPECT_EQ(moved.first.front(), "U17");
    EXPECT_EQ(Lists(schema.get(), "kind").first, kinds.first) << "a list without the value stays as it is";
    hint.Offer("K20");
    EXPECT_EQ(Lists(schema.get(), "unit").first, units.first) << "the next offer puts the last one back";
    EXPECT_EQ(Lists(schema.get(), "kind").first.front(), "K20");
    hint.Restore();
    EXPECT_EQ(Lists(schema.get(), "kind").first, kinds.first);
    hint.Offer("U 17");
    hint.Offer("U99");
    EXPECT_EQ(Lists(schema.get(), "unit").first, units.first);
    // Left in front without a Restore, so the comparisons after the block show that the hint's
    // destructor puts back the order and the full list of all facets.
    hint.Offer("U40");
  }
  EXPECT_EQ(Lists(schema.get(), "unit"), units);
  EXPECT_EQ(Lists(schema.get(), "kind"), kinds);
  // And after a whole validated read.
  ReadAheadValidated(Catalog(500, [](std::size_t i, std::string item) { return i == 400 ? Item(i, "U0") : item; }),
                     schema.get());
  EXPECT_EQ(Lists(schema.get(), "unit"), units);
  EXPECT_EQ(Lists(schema.get(), "kind"), kinds);
}

}  // namespace
}  // namespace zorvan::bmecat
