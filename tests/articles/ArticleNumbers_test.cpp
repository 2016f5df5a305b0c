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
  const Case cases[] = {
      {"0.5", 0.5}, {"116", 116.0}, {"1e3", 1000.0}, {" -2.25kg", -2.25}, {"abc", 0.0}, {"", 0.0},
      {"+.5", 0.5}, {"1,5", 1.0},   {"1e999", 0.0},  {"nan", 0.0},        {"--1", 0.0},
      {std::string(400, '1') + ".0", 0.0},  // beyond double's range: 0, not infinity
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(DecimalNumber(c.text), c.expected) << "text: '" << c.text << "'";
}

}  // namespace
}  // namespace zorvan::articles
