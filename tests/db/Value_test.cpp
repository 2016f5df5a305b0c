// Conversions of database values and of text between UTF-8 and UTF-16.
#include <gtest/gtest.h>

#include "db/Utf16.h"
#include "db/Value.h"

namespace zorvan::db {
namespace {

TEST(Value, IntegerConversions) {
  struct Case {
    Value value;
    std::int64_t expected;
  } cases[] = {
      {Value(), -7},
      {Value(std::int64_t{42}), 42},
      {Value(-3.9), -3},
      {Value(std::string("123")), 123},
      {Value(std::string(" -5 ")), -5},
      {Value(std::string("40.0")), 40},
      {Value(std::string("abc")), -7},
      {Value(std::string("")), -7},
      {Value(std::string("12abc")), -7},
  };
  for (const Case& c : cases) EXPECT_EQ(AsInteger(c.value, -7), c.expected) << AsText(c.value);
}

TEST(Value, RealAndTextConversions) {
  EXPECT_EQ(AsReal(Value(), 1.5), 1.5);
  EXPECT_EQ(AsReal(Value(std::int64_t{3})), 3.0);
  EXPECT_EQ(AsReal(Value(std::string("2.25"))), 2.25);
  EXPECT_EQ(AsText(Value()), "");
  EXPECT_EQ(AsText(Value(std::int64_t{-12})), "-12");
  EXPECT_EQ(AsText(Value(0.1)), "0.1");
  EXPECT_EQ(AsText(Value(std::string("x"))), "x");
}

TEST(Utf16, RoundTripsAndReplacesInvalidInput) {
  const std::string texts[] = {"", "plain", "Grüße", "€", "𝄞 clef", "日本語"};
  for (const std::string& text : texts) EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text) << text;
  EXPECT_EQ(Utf8ToUtf16("𝄞").size(), 2u);
  EXPECT_EQ(Utf8ToUtf16("\xff" "a"), u"\uFFFDa");
  EXPECT_EQ(Utf8ToUtf16("\xc3"), u"\uFFFD");
  EXPECT_EQ(Utf8ToUtf16("\xc0\xaf"), u"\uFFFD\uFFFD");  // over-long form
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zorvan::db
