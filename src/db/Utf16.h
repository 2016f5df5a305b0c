#pragma once
// UTF-8 <-> UTF-16 for the ODBC binding (SQLWCHAR is a 16-bit unit).
#include <string>
#include <string_view>

namespace zorvan::db {

// Invalid UTF-8 bytes become U+FFFD each.
std::u16string Utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace zorvan::db
