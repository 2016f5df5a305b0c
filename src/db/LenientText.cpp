/*
 * Tells whether two texts could be equal under a loose collation; doubt gives true, so only false
 * is a firm answer.
 */
#include "db/LenientText.h"

namespace zorvan::db {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool MayCompareEqual(std::string_view a, std::string_view b) {
  while (!a.empty() && IsBlank(a.back())) a.remove_suffix(1);
  while (!b.empty() && IsBlank(b.back())) b.remove_suffix(1);
  // This check comes before the length comparison because a collation may equate non-ASCII texts
  // of different byte lengths.
  for (char c : a)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  for (char c : b)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace zorvan::db
