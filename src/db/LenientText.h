#pragma once
// How the most lenient collation a database might use compares two texts.
#include <cstddef>
#include <string_view>

namespace zorvan::db {

// Whether some database might take the two texts as equal although they
// differ: a case-insensitive collation, trailing blanks and tabs ignored, or
// any character outside ASCII, which only the database can judge. False
// means that no collation takes them as equal.
bool MayCompareEqual(std::string_view a, std::string_view b);
// The same for two ASCII texts: the same letters but for case and trailing
// blanks and tabs. Inline: the run's record of its part numbers compares
// with it at every probe.
inline bool AsciiMayCompareEqual(std::string_view a, std::string_view b) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!a.empty() && blank(a.back())) a.remove_suffix(1);
  while (!b.empty() && blank(b.back())) b.remove_suffix(1);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i], y = b[i];
    if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z')) return false;
  }
  return true;
}

}  // namespace zorvan::db
