// The text walks over ICU: units as nvarchar(n) counts them, cuts that never
// split a character, and the log's ISO 8859-1, on well-formed text and on
// the ill-formed bytes a text from outside the document may hold.
#include <gtest/gtest.h>

#include <string>

#include "base/Unicode.h"

namespace zorvan {
namespace {

// ü (2 bytes), € (3 bytes), 😀 (4 bytes, a surrogate pair in UTF-16).
const std::string kU = "\xC3\xBC";
const std::string kEuro = "\xE2\x82\xAC";
const std::string kSmile = "\xF0\x9F\x98\x80";

// The check goes eight bytes at a time: a byte above 0x7F is found at every
// place of a word and of the bytes after the last whole word.
TEST(IsAscii, FindsAByteAbove0x7FAtEveryPlace) {
  EXPECT_TRUE(IsAscii(""));
  for (std::size_t length = 1; length <= 19; ++length) {
    const std::string plain(length, 'a');
    EXPECT_TRUE(IsAscii(plain)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string text = plain;
      text[at] = '\x80';
      EXPECT_FALSE(IsAscii(text)) << length << " " << at;
      text[at] = '\xFF';
      EXPECT_FALSE(IsAscii(text)) << length << " " << at;
    }
  }
  EXPECT_TRUE(IsAscii(std::string_view("\x7F\x7F\x7F\x7F\x7F\x7F\x7F\x7F\x7F", 9)));
}

TEST(Utf16Length, CountsUnitsAndEachIllFormedPartAsOne) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"abc", 3},
      {"M" + kU + "ller", 6},
      {kEuro + "5", 2},
      {kSmile, 2},
      {"a" + kSmile + "z", 4},
      {"\xFF", 1},                  // a byte that never starts a character
      {"\xC3", 1},                  // a sequence cut short
      {"ab\xE2\x82", 3},            // the same, of three bytes
      {"\xC0\xAF", 2},              // an over-long form: two stray bytes
      {"\xED\xA0\x80", 3},          // an encoded surrogate is not a character
      {"\xF4\x90\x80\x80", 4},      // nor is a code point above U+10FFFF
      {"\xF0\x9F\x98", 1},          // a pair's sequence cut short takes one unit, not two
  };
  for (const auto& [text, units] : cases) EXPECT_EQ(Utf16Length(text), units) << text;
}

TEST(PrefixWithinUnits, NeverSplitsACharacterOrASurrogatePair) {
  struct Case {
    std::string text;
    std::size_t units;
    std::size_t bytes;
    std::size_t taken;
  };
  const Case cases[] = {
      {"abc", 5, 3, 3},
      {"abc", 2, 2, 2},
      {"abc", 0, 0, 0},
      {"", 3, 0, 0},
      {"a" + kU + "b", 2, 3, 2},        // ü is one unit
      {kU + kU + kU + kU, 3, 6, 3},     // three of four, never half of one
      {"ab" + kSmile, 3, 2, 2},         // a pair does not fit one unit
      {"ab" + kSmile, 4, 6, 4},
      {"ab" + kSmile + "c", 5, 7, 5},
      {kEuro + kEuro, 1, 3, 1},
      {"ab\xE2\x82" "c", 3, 4, 3},      // a sequence cut short is one unit of its bytes
      {"\xFF\xFF\xFF", 2, 2, 2},
  };
  for (const Case& c : cases) {
    std::size_t taken = 99;
    EXPECT_EQ(PrefixWithinUnits(c.text, c.units, &taken), c.bytes) << c.text << " " << c.units;
    EXPECT_EQ(taken, c.taken) << c.text << " " << c.units;
    EXPECT_EQ(PrefixWithinUnits(c.text, c.units), c.bytes);
  }
}

TEST(PrefixWithinBytes, EndsAtTheCharacterBoundaryAtOrBeforeTheLimit) {
  const std::string text = "a" + kU + kEuro + kSmile + "z";  // bytes: a 0, ü 1-2, € 3-5, 😀 6-9, z 10
  const std::pair<std::size_t, std::size_t> cases[] = {
      {0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 10}, {11, 11}, {50, 11},
  };
  for (const auto& [limit, bytes] : cases) EXPECT_EQ(PrefixWithinBytes(text, limit), bytes) << limit;
  // Stray continuation bytes are characters of their own: a cut may end after any of them.
  EXPECT_EQ(PrefixWithinBytes("\x80\x80\x80\x80\x80\x80", 5), 5u);
  // A long text is cut where the limit says, far beyond the few bytes that one character spans.
  const std::string longText = std::string(100000, 'x') + kSmile;
  EXPECT_EQ(PrefixWithinBytes(longText, 100002), 100000u);
}

TEST(CharacterCounts, TheFirstAndTheLastCharacters) {
  const std::string text = "a" + kU + kEuro + kSmile + "z";
  const std::pair<std::size_t, std::size_t> first[] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {4, 10}, {5, 11}, {9, 11}};
  for (const auto& [characters, bytes] : first) EXPECT_EQ(PrefixOfCharacters(text, characters), bytes) << characters;
  const std::pair<std::size_t, std::size_t> last[] = {{0, 11}, {1, 10}, {2, 6}, {3, 3}, {4, 1}, {5, 0}, {9, 0}};
  for (const auto& [characters, start] : last) EXPECT_EQ(StartOfLastCharacters(text, characters), start) << characters;
  EXPECT_EQ(PrefixOfCharacters("\xFF\xFE" "a", 2), 2u);  // each stray byte is one character
  EXPECT_EQ(StartOfLastCharacters("a\xFF\xFE", 2), 1u);
}

TEST(AppendLatin1, OneBytePerCharacterAndAQuestionMarkAboveU00FF) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"M" + kU + "ller", "M\xFCller"},
      {"\xC3\xBF", "\xFF"},                  // U+00FF, the last of ISO 8859-1
      {"\xC4\x80", "?"},                     // U+0100, the first beyond
      {kEuro + "5", "?5"},
      {kSmile, "?"},                         // one character, one question mark
      {"Gr\xFC\xDF" "e", "Gr\xFC\xDF" "e"},  // ISO 8859-1 already: kept byte for byte
      {"ab\xC3", "ab\xC3"},                  // a sequence cut short at the end
      {"\xC3(", "\xC3("},
      {"\xE2\x82" "x", "\xE2\x82x"},          // cut short before an ASCII character: both bytes kept
      {"\xED\xA0\x80", "\xED\xA0\x80"},      // an encoded surrogate: three stray bytes
      {"\xC0\xAF", "\xC0\xAF"},              // an over-long form
  };
  for (const auto& [utf8, latin1] : cases) {
    std::string out = "> ";
    AppendLatin1(out, utf8);
    EXPECT_EQ(out, "> " + latin1) << utf8;
  }
}

TEST(ToUtf16, RoundTripsWellFormedText) {
  const std::string texts[] = {"", "plain", "Gr" + kU + "\xC3\x9F" "e", kEuro, "\xF0\x9D\x84\x9E clef", "\xE6\x97\xA5\xE6\x9C\xAC",
                               kSmile + kSmile, std::string(100000, 'x') + kEuro + std::string(100000, 'y')};
  for (const std::string& text : texts) EXPECT_EQ(ToUtf8(ToUtf16(text)), text) << text.substr(0, 40);
  EXPECT_EQ(ToUtf16(kSmile), u"\U0001F600");
  EXPECT_EQ(ToUtf16(kEuro + "5"), u"\u20AC5");
}

TEST(ToUtf16, EachIllFormedPartIsOneReplacementAsTheCountHasIt) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"\xFF" "a", u"\uFFFDa"},
      {"\xC3", u"\uFFFD"},
      {"ab\xE2\x82", u"ab\uFFFD"},                    // a sequence cut short is one part
      {"\xF0\x9F\x98" "z", u"\uFFFDz"},               // a pair's sequence cut short: one unit
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                  // an over-long form: two stray bytes
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},        // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {kU + "\x80" + kU, u"\u00FC\uFFFD\u00FC"},
  };
  for (const auto& [text, units] : cases) EXPECT_EQ(ToUtf16(text), units) << text;
}

// The cut of a text to its column counts units with Utf16Length; the text
// sent is the conversion, which must have just as many.
TEST(ToUtf16, HasAsManyUnitsAsCounted) {
  std::string long_mixed;
  for (int i = 0; i < 5000; ++i) long_mixed += "a" + kU + kEuro + kSmile + "\xE2\x82" + "\xFF";
  const std::string texts[] = {"",         "abc",           "M" + kU + "ller",  kSmile,       "\xFF",
                               "\xC3",     "ab\xE2\x82",    "\xC0\xAF",         "\xED\xA0\x80", "\xF4\x90\x80\x80",
                               "\xF0\x9F\x98", "\xF8\x88\x80\x80\x80", "\xE0\x80\x80" + kEuro, long_mixed};
  for (const std::string& text : texts) EXPECT_EQ(ToUtf16(text).size(), Utf16Length(text)) << text.substr(0, 40);
  std::u16string reused = u"left over from before";
  AssignUtf16(reused, "");
  EXPECT_TRUE(reused.empty());
  AssignUtf16(reused, kU);
  EXPECT_EQ(reused, u"\u00FC");
}

TEST(ToUtf8, ReplacesUnpairedSurrogates) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"", ""},
      {u"a\u00FC", "a" + kU},
      {u"\U0001F600", kSmile},
      {std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},                 // a lead at the end
      {std::u16string{char16_t(0xD83D), u'x'}, "\xEF\xBF\xBDx"},             // a lead before no trail
      {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // the pair reversed
  };
  for (const auto& [units, text] : cases) EXPECT_EQ(ToUtf8(units), text) << text;
}

}  // namespace
}  // namespace zorvan
