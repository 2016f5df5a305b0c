#pragma once
// The text of a validation error as the log writes it: libxml2's message, cut
// to a readable length. An enumeration facet error names the value and how
// many values the schema allows, with the first few of them, instead of
// libxml2's whole set (some 900 unit codes for an ORDER_UNIT); any other text
// longer than a log line should be is cut with "...".
#include <cstddef>
#include <string>
#include <string_view>

#include "base/Messages.h"

namespace zorvan {

// The longest text (in bytes) a validation error line carries after its
// line, column and code.
inline constexpr std::size_t kValidationTextLimit = 300;

// `text` unchanged when it is no longer than kValidationTextLimit; otherwise
// shortened as above, in the language of `messages`.
std::string ShortValidationText(std::string_view text, const MessageTable& messages);

}  // namespace zorvan
