/*
 * Turns article text into numbers, in two lenient ways and one strict way. The lenient readers
 * skip white space, take the sign themselves and read as far as the number goes, so bad input
 * yields 0 or a clamped value and the caller cannot tell it from a real one. The strict reader
 * checks the form of the whole text before converting it, and reports why a text was refused. No
 * state is kept between calls.
 */
#include "articles/ArticleNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zorvan::articles {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::size_t SkipSpace(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  return pos;
}

}  // namespace

std::int32_t DecimalInteger(std::string_view text) {
  std::size_t pos = SkipSpace(text);
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // Accumulate in 64 bits and stop growing once past the 32-bit range, so
  // that any number of digits is read without overflow.
  constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
  std::int64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    if (value <= kLimit) value = value * 10 + (text[pos] - '0');
  }
  // The sign goes on before the clamping, so "-2147483648" comes out exact while "2147483648"
  // becomes 2147483647.
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

double DecimalNumber(std::string_view text) {
  std::size_t pos = SkipSpace(text);
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // from_chars reads "." as the decimal point whatever the locale; it takes
  // no sign of its own, so the sign was read above.
  if (pos >= text.size() || text[pos] == '+' || text[pos] == '-') return 0.0;
  double value = 0.0;
  const char* first = text.data() + pos;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  // from_chars also accepts "inf" and "nan" without an error, so the finite check is what turns
  // them into 0.
  if (error != std::errc() || end == first || !std::isfinite(value)) return 0.0;
  return negative ? -value : value;
}

WholeNumber ReadWholeNumber(std::string_view text) {
  std::size_t begin = SkipSpace(text);
  std::size_t end = text.size();
  while (end > begin && IsSpace(text[end - 1])) --end;
  // Text of white space alone leaves an empty view here and is refused below for having no digits.
  const std::string_view number = text.substr(begin, end - begin);

  // The form is checked here; from_chars alone would stop at the first other
  // character and read "17,5" as 17.
  std::size_t pos = 0;
  const auto digits = [&] {
    const std::size_t start = pos;
    while (pos < number.size() && number[pos] >= '0' && number[pos] <= '9') ++pos;
    return pos - start;
  };
  bool negative = false;
  if (pos < number.size() && (number[pos] == '+' || number[pos] == '-')) negative = number[pos++] == '-';
  const std::size_t unsignedStart = pos;
  std::size_t mantissaDigits = digits();
  if (pos < number.size() && number[pos] == '.') {
    ++pos;
    mantissaDigits += digits();
  }
  // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "+" do
  // not.
  if (mantissaDigits == 0) return {};
  if (pos < number.size() && (number[pos] == 'e' || number[pos] == 'E')) {
    ++pos;
    if (pos < number.size() && (number[pos] == '+' || number[pos] == '-')) ++pos;
    // An exponent mark needs digits of its own: "1e" and "1e+" are refused.
    if (digits() == 0) return {};
  }
  if (pos != number.size()) return {};

  double value = 0.0;
  // Starts past the sign because from_chars rejects a leading "+"; "-1.5e3" is converted as 1500
  // and negated at the end.
  const char* first = number.data() + unsignedStart;
  const char* last = number.data() + number.size();
  const auto [stop, error] = std::from_chars(first, last, value, std::chars_format::general);
  // Must come before the general error test, which would report 1e400 as not a number.
  if (error == std::errc::result_out_of_range) return {NumberReading::kOutOfRange, 0.0};
  if (error != std::errc() || stop != last) return {};
  if (!std::isfinite(value)) return {NumberReading::kOutOfRange, 0.0};
  return {NumberReading::kNumber, negative ? -value : value};
}

}  // namespace zorvan::articles
