#pragma once
// The program's walks over UTF-8 text, in one place and over ICU's UTF-8
// macros: counting UTF-16 units as nvarchar(n) counts them, cutting a text at
// a character boundary (by units, by bytes or by characters), and writing
// text as ISO 8859-1 for the log, and converting between UTF-8 and UTF-16.
//
// Texts from the document are well-formed (libxml2 checks the encoding). Any
// other text is walked as ICU walks it: each ill-formed part (a stray byte, a
// sequence cut short, an over-long form, an encoded surrogate) is one
// character of one UTF-16 unit, as the U+FFFD it would become.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zorvan {

// Whether every byte is below 0x80: then each byte is one character of one
// UTF-16 unit, and no character walk is needed. Asked of every bound text and
// every compared key: eight bytes at a time.
inline bool IsAscii(std::string_view text) {
  const char* at = text.data();
  std::size_t left = text.size();
  std::uint64_t seen = 0;
  for (; left >= sizeof seen; at += sizeof seen, left -= sizeof seen) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    seen |= word;
  }
  for (; left > 0; ++at, --left) seen |= static_cast<unsigned char>(*at);
  return (seen & 0x8080808080808080ULL) == 0;
}

namespace detail {
std::size_t WalkUtf16Length(std::string_view utf8);
void WalkToUtf16(std::u16string& out, std::string_view utf8);
void WalkToUtf8(std::string& out, std::u16string_view utf16);
std::size_t WalkPrefixWithinUnits(std::string_view utf8, std::size_t units, std::size_t* taken);
}  // namespace detail

// The number of UTF-16 units of a UTF-8 text: two for a character outside
// the Basic Multilingual Plane, one for every other character.
inline std::size_t Utf16Length(std::string_view utf8) {
  return IsAscii(utf8) ? utf8.size() : detail::WalkUtf16Length(utf8);
}

// The longest start of a text that fits `units` UTF-16 units without
// splitting a character, in bytes; `*taken` (when given) receives its units.
// Asked for every attribute and every text cut to its column: a text of no
// more bytes than units fits whole (no character takes more units than
// bytes), which is answered inline.
inline std::size_t PrefixWithinUnits(std::string_view utf8, std::size_t units, std::size_t* taken = nullptr) {
  if (taken == nullptr && utf8.size() <= units) return utf8.size();
  return detail::WalkPrefixWithinUnits(utf8, units, taken);
}

// The longest start of a text of at most `bytes` bytes that ends at a
// character boundary, in bytes.
std::size_t PrefixWithinBytes(std::string_view utf8, std::size_t bytes);

// The first `characters` characters of a text (all of it when it has fewer),
// in bytes.
std::size_t PrefixOfCharacters(std::string_view utf8, std::size_t characters);

// Where the last `characters` characters of a text start (0 when it has
// fewer).
std::size_t StartOfLastCharacters(std::string_view utf8, std::size_t characters);

// Appends `utf8` as ISO 8859-1: one byte per character, '?' for a character
// above U+00FF. A byte that is not part of well-formed UTF-8 is taken as an
// ISO 8859-1 byte already and kept as it is.
void AppendLatin1(std::string& out, std::string_view utf8);

// Replaces `out` with the UTF-16 form of a UTF-8 text. Each ill-formed part
// becomes one U+FFFD, so that `out.size()` is always Utf16Length(utf8): the
// cut of a text to its column's units holds for the text that is sent.
inline void AssignUtf16(std::u16string& out, std::string_view utf8) {
  if (IsAscii(utf8)) {
    out.assign(utf8.begin(), utf8.end());
    return;
  }
  detail::WalkToUtf16(out, utf8);
}

inline std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out;
  AssignUtf16(out, utf8);
  return out;
}

// The UTF-8 form of a UTF-16 text; each unpaired surrogate becomes U+FFFD.
inline std::string ToUtf8(std::u16string_view utf16) {
  std::string out;
  detail::WalkToUtf8(out, utf16);
  return out;
}

}  // namespace zorvan
