#pragma once
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace zorvan::groups {

// The decimal number at the start of a text: leading white space skipped, an
// optional sign, digits up to the first other character; 0 when there are
// none. A number beyond the 32-bit range is held at the nearest limit.
inline std::int32_t LeadingInteger(std::string_view text) {
  const std::string copy(text);
  const long long value = std::strtoll(copy.c_str(), nullptr, 10);
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace zorvan::groups
