#pragma once
// The number conversions of the article texts. Both read a number at the
// start of the text, as the C library's atol and strtod do, but never
// overflow and never depend on the process's locale.
#include <cstdint>
#include <string_view>

namespace zorvan::articles {

// Leading white space, an optional sign, then decimal digits up to the first
// other character; 0 when there are none ("2.5" gives 2, "10 days" 10).
// A value beyond the 32-bit range gives the nearest end of the range.
std::int32_t DecimalInteger(std::string_view text);

// Leading white space, an optional sign, digits with "." as the decimal
// point and an optional exponent; 0 when nothing can be read, and 0 for a
// value that is not finite or out of range.
double DecimalNumber(std::string_view text);

// How a whole text reads as a decimal number.
enum class NumberReading { kNumber, kNotANumber, kOutOfRange };

struct WholeNumber {
  NumberReading reading = NumberReading::kNotANumber;
  double value = 0.0;  // the number when `reading` is kNumber, else 0
};

// The whole text as one decimal number in BMEcat's form: white space around
// it, an optional sign, digits with "." as the decimal mark (at least one
// digit) and an optional exponent, and nothing else. "17,5", "12 EUR", "abc"
// and the empty text are not numbers (a decimal comma is not guessed);
// a number that a double cannot hold (1e400, 1e-400) is out of range.
WholeNumber ReadWholeNumber(std::string_view text);

}  // namespace zorvan::articles
