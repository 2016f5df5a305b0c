#pragma once
// Table and column names as SQL compares plain names: ASCII letters in
// either case are the same.
#include <algorithm>
#include <string_view>

namespace zorvan::db {

inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

}  // namespace zorvan::db
