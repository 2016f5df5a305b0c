// The byte format in which the parsing thread hands events to the loading
// thread: every kind of event comes back exactly as it was written, whatever
// the lengths and numbers, and a damaged buffer is refused instead of being
// read past its end.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bmecat/Attributes.h"
#include "bmecat/EventChunk.h"

namespace zorvan::bmecat {
namespace {

using AttributeList = std::vector<std::pair<std::string, std::string>>;

// One event with owned texts, as written and as expected back.
struct Expected {
  RecordedKind kind = RecordedKind::Text;
  std::string name;  // element name, text or entity URL
  AttributeList attributes;
  int level = 0;
  int line = 0;
  int column = 0;
  int code = 0;
  std::string errorText;
  std::uint64_t read = 0;
  std::uint64_t total = 0;
  // A fault of the outline: its kind and earlier line; `name` and `line`
  // hold its name and line.
  int faultKind = 0;
  int earlierLine = 0;
  std::string namespaceUri, version, otherVersion;
  bool operator==(const Expected&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Expected& e) {
  out << "kind " << static_cast<int>(e.kind) << " name(" << e.name.size() << ")";
  for (const auto& [name, value] : e.attributes) out << " " << name.size() << "=" << value.size();
  return out << " error " << e.level << "/" << e.line << "/" << e.column << "/" << e.code << "/" << e.errorText.size()
             << " bytes " << e.read << "/" << e.total << " fault " << e.faultKind << "/" << e.earlierLine << "/"
             << e.namespaceUri << "/" << e.version << "/" << e.otherVersion;
}

Expected Start(std::string name, AttributeList attributes = {}, int line = 0) {
  Expected e;
  e.kind = RecordedKind::StartElement;
  e.name = std::move(name);
  e.attributes = std::move(attributes);
  e.line = line;
  return e;
}
Expected End(std::string name) {
  Expected e;
  e.kind = RecordedKind::EndElement;
  e.name = std::move(name);
  return e;
}
Expected Text(std::string text) {
  Expected e;
  e.kind = RecordedKind::Text;
  e.name = std::move(text);
  return e;
}
Expected Error(int level, int line, int column, int code, std::string text) {
  Expected e;
  e.kind = RecordedKind::XmlError;
  e.level = level;
  e.line = line;
  e.column = column;
  e.code = code;
  e.errorText = std::move(text);
  return e;
}
// The same error, as the schema validator's.
Expected Validity(Expected error) {
  error.kind = RecordedKind::ValidityError;
  return error;
}
Expected Refused(std::string url) {
  Expected e;
  e.kind = RecordedKind::RefusedEntity;
  e.name = std::move(url);
  return e;
}
Expected Fault(FaultKind kind, int line, std::string name, int earlierLine, std::string namespaceUri,
               std::string version, std::string otherVersion) {
  Expected e;
  e.kind = RecordedKind::Fault;
  e.faultKind = static_cast<int>(kind);
  e.line = line;
  e.name = std::move(name);
  e.earlierLine = earlierLine;
  e.namespaceUri = std::move(namespaceUri);
  e.version = std::move(version);
  e.otherVersion = std::move(otherVersion);
  return e;
}
Expected Bytes(std::uint64_t read, std::uint64_t total) {
  Expected e;
  e.kind = RecordedKind::BytesRead;
  e.read = read;
  e.total = total;
  return e;
}

void Write(EventChunkWriter& writer, const Expected& e) {
  switch (e.kind) {
    case RecordedKind::StartElement: {
      Attributes attributes;
      for (const auto& [name, value] : e.attributes) attributes.Add(name, value);
      writer.StartElement(e.name, attributes, e.line);
      break;
    }
    case RecordedKind::EndElement: writer.EndElement(e.name); break;
    case RecordedKind::Text: writer.Text(e.name); break;
    case RecordedKind::XmlError:
      writer.XmlError(RecordedXmlError{e.level, e.line, e.column, e.code, e.errorText});
      break;
    case RecordedKind::ValidityError:
      writer.ValidityError(RecordedXmlError{e.level, e.line, e.column, e.code, e.errorText});
      break;
    case RecordedKind::RefusedEntity: writer.RefusedEntity(e.name); break;
    case RecordedKind::BytesRead: writer.BytesRead(e.read, e.total); break;
    case RecordedKind::Fault: {
      DocumentFault fault;
      fault.kind = static_cast<FaultKind>(e.faultKind);
      fault.line = e.line;
      fault.earlierLine = e.earlierLine;
      fault.name = e.name;
      fault.namespaceUri = e.namespaceUri;
      fault.version = e.version;
      fault.otherVersion = e.otherVersion;
      writer.Fault(fault);
      break;
    }
  }
}

std::string Encode(const std::vector<Expected>& events) {
  EventChunkWriter writer;
  for (const Expected& e : events) Write(writer, e);
  return writer.Take();
}

// Reads the whole buffer back. One attribute list serves every start tag, as
// on the loading side.
std::vector<Expected> Decode(std::string_view buffer) {
  std::vector<Expected> events;
  EventChunkReader reader(buffer);
  RecordedEvent event;
  Attributes attributes;
  attributes.Add("left over", "from before");
  while (reader.Next(event, attributes)) {
    Expected e;
    e.kind = event.kind;
    switch (event.kind) {
      case RecordedKind::StartElement:
        e.name = std::string(event.name);
        e.attributes = attributes.Items();
        e.line = event.line;
        break;
      case RecordedKind::EndElement:
      case RecordedKind::Text:
      case RecordedKind::RefusedEntity: e.name = std::string(event.name); break;
      case RecordedKind::XmlError:
      case RecordedKind::ValidityError:
        e.level = event.error.level;
        e.line = event.error.line;
        e.column = event.error.column;
        e.code = event.error.code;
        e.errorText = std::string(event.error.text);
        break;
      case RecordedKind::Fault:
        e.faultKind = static_cast<int>(event.fault.kind);
        e.line = event.fault.line;
        e.name = std::string(event.fault.name);
        e.earlierLine = event.fault.earlierLine;
        e.namespaceUri = std::string(event.fault.namespaceUri);
        e.version = std::string(event.fault.version);
        e.otherVersion = std::string(event.fault.otherVersion);
        break;
      case RecordedKind::BytesRead:
        e.read = event.read;
        e.total = event.total;
        break;
    }
    events.push_back(std::move(e));
  }
  return events;
}

// A text of `size` bytes that is not one byte repeated, so that a piece
// taken from the wrong place shows.
std::string Filled(std::size_t size, char salt = 'a') {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(salt + static_cast<char>(i % 23));
  return text;
}

// Lengths around the borders where a length takes one more byte.
const std::vector<std::size_t> kBorderLengths = {0,     1,     127,     128,     129,    16383,
                                                 16384, 16385, 2097151, 2097152, 4u * 1024 * 1024 + 3};

TEST(EventChunk, TextsOfEveryLengthComeBackWhole) {
  for (std::size_t length : kBorderLengths) {
    SCOPED_TRACE(length);
    const std::vector<Expected> events = {Text(Filled(length)), Start(Filled(length, 'A')), End(Filled(length, 'k')),
                                          Refused(Filled(length, '0')), Text("after")};
    EXPECT_EQ(Decode(Encode(events)), events);
  }
}

TEST(EventChunk, AttributesComeBackInOrderWithEmptyNamesAndValues) {
  AttributeList many;
  for (int i = 0; i < 300; ++i) many.emplace_back("a" + std::to_string(299 - i), std::to_string(i));
  const std::vector<Expected> events = {
      Start("ARTICLE", {{"mode", "new"}, {"z", ""}, {"", "no name"}, {"", ""}, {"mode", "again"}}),
      // A start tag without attributes after one with: the list is emptied.
      Start("SUPPLIER_AID"),
      Start("MANY", many),
      Start("", {{"xml:lang", "de"}, {"note", "Zorvan & Co \"A\" <b>"}}),
      Start("LONG", {{"value", Filled(16384)}, {Filled(128), Filled(127)}}),
      Start("SUPPLIER_AID"),
      End(""),
  };
  EXPECT_EQ(Decode(Encode(events)), events);
}

// A fault of the outline comes back with every text and line, between the
// events it was written among.
TEST(EventChunk, FaultsComeBackWithTheirTextsAndLines) {
  const std::vector<Expected> events = {
      Start("BMECAT", {{"version", "1.2"}}),
      Fault(FaultKind::HeaderOutOfPlace, 40, "T_NEW_CATALOG", 12, "", "", ""),
      Start("HEADER"),
      Fault(FaultKind::VersionConflict, 2, "BMECAT", 0, "http://www.bmecat.org/bmecat/2005", "1.2", "2005"),
      Fault(FaultKind::RootNotBmecat, INT_MAX, Filled(16384), INT_MIN, Filled(128), Filled(127), ""),
      Text("after"),
  };
  EXPECT_EQ(Decode(Encode(events)), events);
}

TEST(EventChunk, ErrorsKeepTheirSignAndEveryNumberItsValue) {
  const std::vector<Expected> events = {
      Error(1, 3, 17, 76, "Opening and ending tag mismatch: HEADER line 2 and CATALOG"),
      Error(0, -1, -1, 0, ""),
      Error(INT_MAX, INT_MIN, INT_MIN + 1, -1, "extremes"),
      Error(2, 127, 128, 16384, Filled(128)),
      Error(3, 2097152, 0, INT_MAX, "fatal"),
      Validity(Error(2, 40, 9, 1840, "Element 'ORDER_UNIT': [facet 'enumeration'] The value 'BX' ...")),
      Error(1, 41, 3, 76, "a parser error after a validity error stays one"),
      Bytes(0, 0),
      Bytes(127, 128),
      Bytes(16383, 16384),
      Bytes(UINT64_MAX, UINT64_MAX - 1),
      Bytes(std::uint64_t{1} << 63, (std::uint64_t{1} << 56) - 1),
  };
  EXPECT_EQ(Decode(Encode(events)), events);
}

// Bytes that are not UTF-8, and NUL bytes, are carried as they are.
TEST(EventChunk, TextsAreCarriedByteForByte) {
  std::string binary;
  for (int c = 0; c < 256; ++c) binary.push_back(static_cast<char>(c));
  const std::vector<Expected> events = {Text(binary), Start(binary, {{binary, binary}}), Text("M\xC3\xBCller"),
                                        Error(1, 1, 1, 9, binary)};
  EXPECT_EQ(Decode(Encode(events)), events);
}

// The writer hands its events out buffer by buffer, as the parsing thread
// sends them: each buffer reads back on its own, start-tag lines included
// (they are kept as steps within a buffer), and a buffer given for reuse
// brings nothing of what it held.
TEST(EventChunk, EachTakenBufferReadsBackOnItsOwn) {
  const std::vector<std::vector<Expected>> buffers = {
      {Start("BMECAT", {{"version", "1.2"}}, 2), Text("x"), Start("HEADER", {}, 3), Start("CATALOG", {}, 3)},
      {End("CATALOG"), Start("ARTICLE", {{"mode", "new"}}, 70000), Bytes(10, 10)},
      {Start("SUPPLIER_AID", {}, 200), Start("A", {}, 199), Start("B", {}, 4000000), Start("C", {}, 0),
       Start("D", {}, INT_MAX), Start("E", {}, 1), Start("F", {}, INT_MAX)},
      {},
      {Text("after"), Start("ARTICLE", {}, 70001)},
  };
  EventChunkWriter writer;
  writer.Reuse(Encode({Text("left in the memory given"), Start("OLD", {}, 5)}));
  for (const std::vector<Expected>& events : buffers) {
    for (const Expected& e : events) Write(writer, e);
    EXPECT_EQ(writer.Size() == 0, events.empty());
    const std::string buffer = writer.Take();
    EXPECT_EQ(Decode(buffer), events);
    writer.Reuse(buffer);
  }
  EXPECT_TRUE(Decode("").empty());
  // A line before the first one is taken as line 0.
  EXPECT_EQ(Decode(Encode({Start("X", {}, -7), Start("Y", {}, 3)})),
            (std::vector<Expected>{Start("X", {}, 0), Start("Y", {}, 3)}));
}

// A buffer cut anywhere inside an event is refused; cut between two events
// it gives the events before the cut.
TEST(EventChunk, ACutBufferIsRefusedAndNeverReadPastItsEnd) {
  const std::vector<Expected> events = {
      Start("ARTICLE", {{"mode", "new"}, {"note", Filled(200)}}), Text(Filled(130)), End("ARTICLE"),
      Error(1, -5, 300, 76, "mismatch"), Refused("file:///etc/passwd"), Bytes(1u << 20, 5u << 20)};
  std::vector<std::size_t> borders = {0};
  for (std::size_t i = 1; i <= events.size(); ++i)
    borders.push_back(Encode(std::vector<Expected>(events.begin(), events.begin() + static_cast<long>(i))).size());
  const std::string whole = Encode(events);
  ASSERT_EQ(borders.back(), whole.size());

  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    // A copy of its own, so that the sanitizer sees a read past the cut.
    const std::string part = whole.substr(0, cut);
    std::size_t complete = 0;
    while (complete + 1 < borders.size() && borders[complete + 1] <= cut) ++complete;
    if (borders[complete] == cut) {
      EXPECT_EQ(Decode(part), std::vector<Expected>(events.begin(), events.begin() + static_cast<long>(complete)));
    } else {
      EXPECT_THROW(Decode(part), std::logic_error);
    }
  }
}

TEST(EventChunk, AnUnknownKindOrAnEndlessNumberIsRefused) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"unknown kind", std::string(1, '\x06')},
      {"kind far out", std::string(1, '\xFF')},
      {"unknown kind after a good event", Encode({Text("ok")}) + std::string(1, '\x2A')},
      {"number of eleven bytes", std::string(1, '\x02') + std::string(11, '\x80') + "x"},
      {"length beyond the buffer", std::string(1, '\x02') + std::string("\x05") + "abc"},
      {"attribute count beyond the buffer", std::string(1, '\x00') + std::string("\x01") + "A" + "\x7F"},
  };
  for (const auto& [name, buffer] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(Decode(buffer), std::logic_error);
  }
}

}  // namespace
}  // namespace zorvan::bmecat
