#pragma once
// The reading of a DATE text of an article's price block.
#include <string_view>

namespace zorvan::articles {

// Whether `text` is a calendar date in BMEcat's form (XML Schema's date):
// YYYY-MM-DD with a real month and day (leap years counted), optionally
// followed by a time of day (Thh:mm:ss, with fractions of a second) and a
// time zone (Z or +hh:mm / -hh:mm). White space around it is allowed.
// "2024-13-45", "31.12.2023" and the empty text are not dates.
bool IsBmecatDate(std::string_view text);

}  // namespace zorvan::articles
