#include "db/LenientText.h"

#include "base/Unicode.h"

namespace zorvan::db {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool MayCompareEqual(std::string_view a, std::string_view b) {
  while (!a.empty() && IsBlank(a.back())) a.remove_suffix(1);
  while (!b.empty() && IsBlank(b.back())) b.remove_suffix(1);
  if (!IsAscii(a) || !IsAscii(b)) return true;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

}  // namespace zorvan::db
