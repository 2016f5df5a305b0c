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

}  // namespace zorvan::articles
