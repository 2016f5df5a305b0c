#pragma once
// Comparison of ASCII words (option words, table and column names) without
// regard to case, independent of the process locale.
#include <cstddef>
#include <string_view>

namespace zorvan {

// Whether `a` and `b` are equal when ASCII letters are folded to one case;
// every other byte must match as it is.
constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  constexpr auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

}  // namespace zorvan
