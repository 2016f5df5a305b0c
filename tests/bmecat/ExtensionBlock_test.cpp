// A USER_DEFINED_EXTENSIONS block written back as XML text from its events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/BoundedText.h"
#include "base/Messages.h"
#include "base/UploadLog.h"
#include "bmecat/ExtensionBlock.h"

namespace zorvan::bmecat {
namespace {

// Scripts of start, text and end events are replayed against an ExtensionBlock, and the XML text
// it writes into a BoundedText is compared with the expected string. The block carries its state
// from call to call, so events must arrive in document order. Each call also answers whether the
// block took the event, which is checked separately from the text written.
struct Event {
  char kind;  // 's' start, 't' text, 'e' end
  std::string text;
  std::vector<std::pair<std::string, std::string>> attributes;
};

Event S(std::string name, std::vector<std::pair<std::string, std::string>> attributes = {}) {
  return {'s', std::move(name), std::move(attributes)};
}
Event T(std::string text) { return {'t', std::move(text), {}}; }
Event E(std::string name) { return {'e', std::move(name), {}}; }

TEST(ExtensionBlock, WritesTheBlocksContentBackAsEscapedXml) {
  struct Case {
    const char* what;
    std::vector<Event> events;
    std::string content;
    std::vector<bool> taken;  // whether the block took each event
  };
  // An event can be taken and still write nothing, as the outer block's own tags and the empty
  // text show. In attribute values, tab, newline and carriage return are expected as &#9;, &#10;
  // and &#13;, because an XML parser would turn the literal characters into spaces.
  const Case cases[] = {
      {"events outside a block are not taken",
       {S("ORDER_UNIT"), T("C62"), E("ORDER_UNIT")}, "", {false, false, false}},
      {"direct text and children, with nested names of the record's own elements",
       {S("USER_DEFINED_EXTENSIONS"), T("stock"), S("UDX.A"), S("ORDER_UNIT"), T("PCE"), E("ORDER_UNIT"), E("UDX.A"),
        T(""), E("USER_DEFINED_EXTENSIONS"), S("ORDER_UNIT")},
       "stock<UDX.A><ORDER_UNIT>PCE</ORDER_UNIT></UDX.A>",
       {true, true, true, true, true, true, true, true, true, false}},
      {"text and attribute values are escaped",
       {S("USER_DEFINED_EXTENSIONS"), S("UDX.N", {{"a", "x&\"<>"}, {"b", "tab\tline\nret\r"}}), T("1 < 2 & 3 > 0"),
        E("UDX.N"), E("USER_DEFINED_EXTENSIONS")},
       "<UDX.N a=\"x&amp;&quot;&lt;&gt;\" b=\"tab&#9;line&#10;ret&#13;\">1 &lt; 2 &amp; 3 &gt; 0</UDX.N>",
       {true, true, true, true, true}},
      {"a block inside a block ends with its own end tag",
       {S("USER_DEFINED_EXTENSIONS"), S("USER_DEFINED_EXTENSIONS"), T("in"), E("USER_DEFINED_EXTENSIONS"), T("out"),
        E("USER_DEFINED_EXTENSIONS"), T("after")},
       "<USER_DEFINED_EXTENSIONS>in</USER_DEFINED_EXTENSIONS>out", {true, true, true, true, true, true, false}},
  };
  MessageTable messages(Language::English);
  UploadLog log(messages);
  for (const auto& c : cases) {
    ExtensionBlock block;
    // The longest expected content, the escaping case, has 92 characters, so the bound of 100 cuts
    // nothing off here.
    BoundedText content(100);
    std::vector<bool> taken;
    for (const Event& event : c.events) {
      Attributes attributes;
      for (const auto& [name, value] : event.attributes) attributes.Add(name, value);
      if (event.kind == 's') taken.push_back(block.Start(event.text, &attributes, &content, log));
      if (event.kind == 't') taken.push_back(block.Text(event.text, &content, log));
      if (event.kind == 'e') taken.push_back(block.End(event.text, &content, log));
    }
    EXPECT_EQ(content.str(), c.content) << c.what;
    EXPECT_EQ(taken, c.taken) << c.what;
    // The nested case has two start tags and two end tags, so only the second end tag may bring
    // the block back outside.
    EXPECT_FALSE(block.Inside()) << c.what;
  }
}

TEST(ExtensionBlock, KeepsNothingWithoutAFieldAndNeverGrowsPastItsField) {
  MessageTable messages(Language::English);
  UploadLog log(messages);
  ExtensionBlock block;
  // With a null field the events must still be taken, or the content of an unwanted block would
  // pass for the record's own.
  EXPECT_TRUE(block.Start("USER_DEFINED_EXTENSIONS", nullptr, nullptr, log));
  EXPECT_TRUE(block.Text("dropped", nullptr, log));
  EXPECT_TRUE(block.End("USER_DEFINED_EXTENSIONS", nullptr, log));

  BoundedText content(12);
  block.Start("USER_DEFINED_EXTENSIONS", nullptr, &content, log);
  block.Start("UDX.LONG", nullptr, &content, log);
  // The tag <UDX.LONG> already fills 10 of the 12 characters, so only "01" of this text fits and
  // the end tag adds nothing.
  block.Text("0123456789", &content, log);
  block.End("UDX.LONG", &content, log);
  block.End("USER_DEFINED_EXTENSIONS", &content, log);
  EXPECT_EQ(content.str(), "<UDX.LONG>01");
}

TEST(ExtensionBlock, AColumnWithoutWidthGetsTheBoundedCapacity) {
  // Zero stands for a column without a width; 4000 comes back unchanged.
  EXPECT_EQ(ExtensionCapacity(0), kUnboundedExtensionCapacity);
  EXPECT_EQ(ExtensionCapacity(4000), 4000);
}

}  // namespace
}  // namespace zorvan::bmecat
