// The lenient readings of text values shared by the document readers and the
// command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "base/EqualsIgnoringCase.h"
#include "base/LeadingNumber.h"

namespace zorvan {
namespace {

// White space and one sign may come before the digits. Without a digit directly after them the
// result is 0, as for "- 1" and "+-1". Values out of range stop at the nearest limit: 2147483648
// gives 2147483647.
TEST(LeadingNumber, ReadsTheNumberBeforeTheFirstOtherCharacter) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"42", 42},          {" \t\n\r12x", 12},     {"-3.5", -3},          {"+4", 4},
      {"", 0},             {"x1", 0},              {"- 1", 0},            {"+-1", 0},
      {"2147483647", kMax}, {"2147483648", kMax},  {"-2147483648", kMin}, {"-2147483649", kMin},
      {"99999999999999999999999999", kMax},        {"-00000000000000000000007", -7},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << "'" << c.text << "'";
}

// '[' and '{', like '@' and '`', differ by 0x20 just as 'A' and 'a' do, so folding by that bit
// alone would wrongly make them equal. Bytes above 0x7F are compared as they are.
TEST(EqualsIgnoringCase, FoldsOnlyAsciiLetters) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"PRODUCT", "product", true}, {"/L+", "/l+", true}, {"", "", true},
      {"/l", "/l+", false},         {"[", "{", false},    {"@", "`", false},
      {"\xC4", "\xE4", false},      {"a1", "A1", true},   {"ab", "ba", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace zorvan
