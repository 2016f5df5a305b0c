/*
 * Checks three readers of numbers against tables of texts. DecimalInteger and DecimalNumber take
 * the number a text starts with and give 0 when there is none, while ReadWholeNumber judges the
 * entire text and reports how the reading went beside the value. They also differ on numbers too
 * large: the first holds them at the end of its range, the second gives 0 and the third says so.
 */
#include <gtest/gtest.h>

#include <string>

#include "articles/ArticleNumbers.h"

namespace zorvan::articles {
namespace {

TEST(DecimalInteger, ReadsTheNumberAtTheStartOfTheText) {
  struct Case {
    std::string text;
    std::int32_t expected;
  };
  // Reading stops at the first character that does not belong: 2.5 gives 2, and "- 3" gives 0
  // because the blank parts the sign from its digit. The lowest value is written as a subtraction
  // since 2147483648 does not fit a 32-bit int.
  const Case cases[] = {
      {"10", 10},          {"10 days", 10},     {"abc", 0},         {"", 0},
      {"2.5", 2},          {"  42", 42},        {"-7", -7},         {"+3x", 3},
      {"- 3", 0},          {"2147483647", 2147483647},
      // Longer than any working copy: read without overflow, held at the range's ends.
      {"99999999999999999999999999", 2147483647},
      {"-99999999999999999999999999", -2147483647 - 1},
      {"000000000000000000000000000012", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(DecimalInteger(c.text), c.expected) << "text: '" << c.text << "'";
}

TEST(DecimalNumber, ReadsADecimalWithAPointWhateverTheLocale) {
  struct Case {
    std::string text;
    double expected;
  };
  // The comma ends the number, so 1,5 gives 1, and the unit in -2.25kg is passed over.
  const Case cases[] = {
      {"0.5", 0.5}, {"116", 116.0}, {"1e3", 1000.0}, {" -2.25kg", -2.25}, {"abc", 0.0}, {"", 0.0},
      {"+.5", 0.5}, {"1,5", 1.0},   {"1e999", 0.0},  {"nan", 0.0},        {"--1", 0.0},
      {std::string(400, '1') + ".0", 0.0},  // beyond double's range: 0, not infinity
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(DecimalNumber(c.text), c.expected) << "text: '" << c.text << "'";
}

}  // namespace
}  // namespace zorvan::articles

namespace zorvan::articles {
namespace {

// Whole refers to the text, not to an integer: 17.5 is taken, 12 EUR is not.
TEST(ReadWholeNumber, TakesOnlyAWholeNumberInBmecatsForm) {
  struct Case {
    std::string text;
    NumberReading reading;
    double value;
  };
  const NumberReading number = NumberReading::kNumber;
  const NumberReading notANumber = NumberReading::kNotANumber;
  const NumberReading outOfRange = NumberReading::kOutOfRange;
  // A value too small counts as out of range just like one too large: 1e-400 is not quietly read
  // as 0.
  const Case cases[] = {
      {"17.5", number, 17.5},         {" 17.5\t", number, 17.5},  {"\n 0.19 \r\n", number, 0.19},
      {"+3", number, 3.0},            {"-2.25", number, -2.25},   {".5", number, 0.5},
      {"1.", number, 1.0},            {"0010", number, 10.0},     {"1.5e2", number, 150.0},
      {"2E-2", number, 0.02},         {"0", number, 0.0},
      // A decimal comma is not guessed, and nothing may follow or precede the number.
      {"17,5", notANumber, 0.0},      {"0,19", notANumber, 0.0},  {",9", notANumber, 0.0},
      {"1,234.50", notANumber, 0.0},  {"12 EUR", notANumber, 0.0}, {"EUR 12", notANumber, 0.0},
      {"abc", notANumber, 0.0},       {"", notANumber, 0.0},      {"  ", notANumber, 0.0},
      {".", notANumber, 0.0},         {"-", notANumber, 0.0},     {"+-1", notANumber, 0.0},
      {"1e", notANumber, 0.0},        {"1e+", notANumber, 0.0},   {"1 000", notANumber, 0.0},
      {"nan", notANumber, 0.0},       {"inf", notANumber, 0.0},   {"0x10", notANumber, 0.0},
      {"1.5.2", notANumber, 0.0},
      // Numbers a double cannot hold.
      {"1e400", outOfRange, 0.0},     {"-1e400", outOfRange, 0.0}, {"1e-400", outOfRange, 0.0},
      {std::string(400, '9'), outOfRange, 0.0},
  };
  for (const auto& c : cases) {
    const WholeNumber read = ReadWholeNumber(c.text);
    // The value alone would not do: "0" and "abc" both give 0.0, and only the reading tells them
    // apart.
    EXPECT_EQ(read.reading, c.reading) << "text: '" << c.text << "'";
    EXPECT_DOUBLE_EQ(read.value, c.value) << "text: '" << c.text << "'";
  }
}

}  // namespace
}  // namespace zorvan::articles
