#pragma once
// The lenient reading of a number that several document values and the log
// option share: what stands before the first other character counts.
#include <cstdint>
#include <string_view>

namespace zorvan {

// The decimal number at the start of `text`: leading white space skipped, an
// optional sign, the digits up to the first other character; 0 when there are
// none. A number beyond the 32-bit range is held at the nearest limit.
std::int32_t LeadingNumber(std::string_view text);

}  // namespace zorvan
