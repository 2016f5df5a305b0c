#include "base/Unicode.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace zorvan {
namespace {

const std::uint8_t* Bytes(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// ICU's offsets are 32-bit: the macros that look back are given a window of
// the few bytes before `at` that one character can span.
constexpr std::size_t kLongestSequence = U8_MAX_LENGTH;

std::size_t WindowStart(std::size_t at) { return at > kLongestSequence ? at - kLongestSequence : 0; }

constexpr UChar32 kReplacement = 0xFFFD;

}  // namespace

std::size_t detail::WalkUtf16Length(std::string_view utf8) {
  const std::uint8_t* s = Bytes(utf8);
  const std::size_t length = utf8.size();
  std::size_t units = 0;
  for (std::size_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    units += c > 0xFFFF ? 2 : 1;
  }
  return units;
}

std::size_t detail::WalkPrefixWithinUnits(std::string_view utf8, std::size_t units, std::size_t* taken) {
  const std::uint8_t* s = Bytes(utf8);
  const std::size_t length = utf8.size();
  std::size_t end = 0, used = 0;
  while (end < length) {
    // Most characters of most texts are ASCII: one byte, one unit.
    if (U8_IS_SINGLE(s[end])) {
      if (used == units) break;
      ++used;
      ++end;
      continue;
    }
    std::size_t next = end;
    UChar32 c = 0;
    U8_NEXT(s, next, length, c);
    const std::size_t width = c > 0xFFFF ? 2 : 1;
    if (used + width > units) break;
    used += width;
    end = next;
  }
  if (taken != nullptr) *taken = used;
  return end;
}

std::size_t PrefixWithinBytes(std::string_view utf8, std::size_t bytes) {
  if (utf8.size() <= bytes) return utf8.size();
  // The character that the byte after the limit belongs to starts at or
  // before the limit: the prefix ends where that character starts.
  const std::size_t base = WindowStart(bytes);
  std::int32_t at = static_cast<std::int32_t>(bytes - base);
  U8_SET_CP_START(Bytes(utf8) + base, 0, at);
  return base + static_cast<std::size_t>(at);
}

std::size_t PrefixOfCharacters(std::string_view utf8, std::size_t characters) {
  const std::uint8_t* s = Bytes(utf8);
  const std::size_t length = utf8.size();
  std::size_t end = 0;
  for (std::size_t n = 0; n < characters && end < length; ++n) U8_FWD_1(s, end, length);
  return end;
}

std::size_t StartOfLastCharacters(std::string_view utf8, std::size_t characters) {
  std::size_t start = utf8.size();
  for (std::size_t n = 0; n < characters && start > 0; ++n) {
    const std::size_t base = WindowStart(start);
    std::int32_t at = static_cast<std::int32_t>(start - base);
    U8_BACK_1(Bytes(utf8) + base, 0, at);
    start = base + static_cast<std::size_t>(at);
  }
  return start;
}

// The same U8_NEXT as the count of units, so that the two never disagree on
// what an ill-formed part is; ICU's string functions take 32-bit lengths,
// the macros take any text.
void detail::WalkToUtf16(std::u16string& out, std::string_view utf8) {
  const std::uint8_t* s = Bytes(utf8);
  const std::size_t length = utf8.size();
  // A character takes no more UTF-16 units than UTF-8 bytes.
  out.resize(length);
  char16_t* units = out.data();
  std::size_t written = 0;
  for (std::size_t i = 0; i < length;) {
    if (U8_IS_SINGLE(s[i])) {
      units[written++] = static_cast<char16_t>(s[i++]);
      continue;
    }
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) c = kReplacement;
    U16_APPEND_UNSAFE(units, written, c);
  }
  out.resize(written);
}

void detail::WalkToUtf8(std::string& out, std::u16string_view utf16) {
  const char16_t* units = utf16.data();
  const std::size_t length = utf16.size();
  // A unit takes at most three bytes (a surrogate pair four for two units).
  out.resize(length * 3);
  auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
  std::size_t written = 0;
  for (std::size_t i = 0; i < length;) {
    if (units[i] < 0x80) {
      bytes[written++] = static_cast<std::uint8_t>(units[i++]);
      continue;
    }
    UChar32 c = 0;
    U16_NEXT(units, i, length, c);
    if (U_IS_SURROGATE(c)) c = kReplacement;
    U8_APPEND_UNSAFE(bytes, written, c);
  }
  out.resize(written);
}

void AppendLatin1(std::string& out, std::string_view utf8) {
  const std::uint8_t* s = Bytes(utf8);
  const std::size_t length = utf8.size();
  for (std::size_t i = 0; i < length;) {
    const std::size_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      // Not UTF-8: the byte is taken as ISO 8859-1.
      c = s[start];
      i = start + 1;
    }
    out.push_back(c > 0xFF ? '?' : static_cast<char>(static_cast<unsigned char>(c)));
  }
}

}  // namespace zorvan
