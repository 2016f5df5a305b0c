// The texts of validation error lines, cut to a readable length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Messages.h"
#include "run/ValidationText.h"

namespace zorvan {
namespace {

// The start of a libxml2 message, naming the element with its namespace. The shortened enumeration
// texts are expected to keep it whole, so its length counts towards the limit.
const std::string kElement = "Element '{http://www.bmecat.org/XMLSchema/1.2/bmecat_new_catalog}ORDER_UNIT': ";

// libxml2's enumeration error over `count` values C0, C1, ...
std::string EnumerationError(const std::string& value, int count) {
  std::string text = kElement + "[facet 'enumeration'] The value '" + value + "' is not an element of the set {";
  // The separator goes before each value but the first: a count of 2 gives {'C0', 'C1'}.
  for (int i = 0; i < count; ++i) text += (i > 0 ? ", '" : "'") + std::string("C") + std::to_string(i) + "'";
  return text + "}.";
}

TEST(ValidationText, EnumerationsNameTheValueAndHowManyValuesAreAllowed) {
  const MessageTable english(Language::English);
  const MessageTable german(Language::German);
  struct Case {
    const char* name;
    std::string text;
    // A reference to one of the two tables above, which therefore have to be declared before the
    // cases and outlive them.
    const MessageTable& messages;
    // Empty where just the length limit is checked and not the wording.
    std::string expected;
  };
  // A long set is reduced to its size and its first five values. A long value is reduced to 61
  // characters and "...", 64 in all, so 500 times x becomes 61 times x and the dots.
  const std::vector<Case> cases = {
      {"the schema's units", EnumerationError("BOX", 940), english,
       kElement + "[facet 'enumeration'] The value 'BOX' is not one of the 940 values the schema allows "
                  "('C0', 'C1', 'C2', 'C3', 'C4', ...)."},
      {"German", EnumerationError("BOX", 940), german,
       kElement + "[facet 'enumeration'] Der Wert 'BOX' ist keiner der 940 Werte, die das Schema zulässt "
                  "('C0', 'C1', 'C2', 'C3', 'C4', ...)."},
      {"a long value is cut", EnumerationError(std::string(500, 'x'), 100), english,
       kElement + "[facet 'enumeration'] The value '" + std::string(61, 'x') +
           "...' is not one of the 100 values the schema allows ('C0', 'C1', 'C2', 'C3', 'C4', ...)."},
      {"few long values are all named", EnumerationError(std::string(40, 'y'), 3) + std::string(300, ' '), english,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shortened = ShortValidationText(c.text, c.messages);
    EXPECT_LE(shortened.size(), kValidationTextLimit) << shortened;
    if (!c.expected.empty()) {
      EXPECT_EQ(shortened, c.expected);
    }
  }
}

TEST(ValidationText, EverySetValueIsNamedWhenFewAreAllowed) {
  const MessageTable english(Language::English);
  // Here the value makes the text long, not the set. With two allowed values both are named, and
  // no "..." follows them as it does after five of 940.
  const std::string value(200, 'v');
  std::string text = kElement + "[facet 'enumeration'] The value '" + value +
                     "' is not an element of the set {'net_list', 'gros_list'}.";
  EXPECT_EQ(ShortValidationText(text, english),
            kElement + "[facet 'enumeration'] The value '" + std::string(61, 'v') +
                "...' is not one of the 2 values the schema allows ('net_list', 'gros_list').");
}

TEST(ValidationText, ShortTextsStayAsTheyAre) {
  const MessageTable english(Language::English);
  // Covers both ends of the range: the empty text, and one of exactly kValidationTextLimit bytes,
  // which shows that the limit itself is still allowed. An enumeration error that fits keeps
  // libxml2's own wording.
  for (const std::string& text : {std::string(), EnumerationError("BOX", 3),
                                  kElement + "'12,50' is not a valid value of the atomic type 'dtNUMBER'.",
                                  std::string(kValidationTextLimit, 'a')}) {
    EXPECT_EQ(ShortValidationText(text, english), text);
  }
}

TEST(ValidationText, OtherLongTextsAreCutAtACharacter) {
  const MessageTable english(Language::English);
  struct Case {
    const char* name;
    std::string text;
  };
  std::string expected = "This element is not expected. Expected is one of ( ";
  for (int i = 0; i < 40; ++i) expected += "{http://www.bmecat.org/XMLSchema/1.2/bmecat_new_catalog}ELEMENT_" + std::to_string(i) + ", ";
  // With "..." taking three bytes, at most limit - 3 bytes of the text can stay. In the second
  // case the three-byte character starts at limit - 4, so a cut at limit - 3 would split it and
  // the cut has to move back by one. The last case has no closing brace, so its values cannot be
  // counted and it is cut like other text.
  const std::vector<Case> cases = {
      {"an expected-element list", kElement + expected + ")."},
      {"a three-byte character at the cut", std::string(kValidationTextLimit - 4, 'a') + "\xe2\x82\xac" + std::string(40, 'b')},
      {"two-byte characters", kElement + std::string(1, 'a') + [] {
         std::string s;
         for (int i = 0; i < 400; ++i) s += "\xc3\xa4";
         return s;
       }()},
      {"an enumeration without its set's end", kElement + "[facet 'enumeration'] The value 'X' is not an element of the set {'A', " +
                                                   std::string(400, 'B')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shortened = ShortValidationText(c.text, english);
    EXPECT_LE(shortened.size(), kValidationTextLimit);
    // Must stop the test here, because substr with size() - 3 would wrap around for a shorter text
    // and throw.
    ASSERT_GE(shortened.size(), 3u);
    EXPECT_EQ(shortened.substr(shortened.size() - 3), "...");
    const std::string kept = shortened.substr(0, shortened.size() - 3);
    EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0) << "the text's beginning is kept";
    // Guards against cutting too much: stepping back to the start of a character costs a few bytes
    // at most, so nearly the whole limit must be used.
    EXPECT_GT(kept.size(), kValidationTextLimit - 8);
    // No character is split: the cut never falls inside a UTF-8 sequence.
    if (kept.size() < c.text.size()) {
      // Looks at the first byte that was dropped. UTF-8 continuation bytes have the form 10xxxxxx,
      // so masking with 0xC0 gives 0x80 for them; such a byte here would mean that its character
      // began in the kept part.
      EXPECT_NE(static_cast<unsigned char>(c.text[kept.size()]) & 0xC0, 0x80) << kept.size();
    }
  }
}

}  // namespace
}  // namespace zorvan
