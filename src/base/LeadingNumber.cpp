/*
 * Reads a number in one pass over the text, in 64 bits, and limits it to 32 bits at the end.
 */
#include "base/LeadingNumber.h"

#include <cctype>
#include <cstddef>
#include <limits>

namespace zorvan {

std::int32_t LeadingNumber(std::string_view text) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  std::size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  // Digits past the range only keep the value beyond it, so it cannot overflow.
  std::int64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
    if (value <= kMax) value = value * 10 + (text[pos] - '0');
  // The sign comes before the limit tests: the digits 2147483648 exceed the upper limit, yet with
  // a minus they are exactly the lower one and pass unchanged.
  if (negative) value = -value;
  if (value > kMax) return static_cast<std::int32_t>(kMax);
  if (value < kMin) return static_cast<std::int32_t>(kMin);
  return static_cast<std::int32_t>(value);
}

}  // namespace zorvan
