/*
 * Converts text between UTF-8 and UTF-16 in both directions, going through whole code points.
 * Neither direction fails: input that cannot be decoded turns into the replacement character and
 * decoding goes on behind it, so damaged text still yields valid output. A replaced character does
 * not convert back to the original bytes.
 */
#include "db/Utf16.h"

namespace zorvan::db {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input, since no UTF-8 sequence gives more UTF-16 units than it has bytes (four
  // bytes give two units).
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    char32_t c = kReplacement;
    std::size_t length = 1;
    if (byte < 0x80) {
      c = byte;
    } else if (byte >= 0xC2 && byte < 0xF5) {
      std::size_t need = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      char32_t value = byte & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
      // A sequence cut off by the end of the text fails here, before the loop could read past it.
      bool ok = i + need <= utf8.size();
      for (std::size_t k = 1; ok && k < need; ++k) {
        auto next = static_cast<unsigned char>(utf8[i + k]);
        if ((next & 0xC0) != 0x80) ok = false;
        value = (value << 6) | (next & 0x3F);
      }
      // Rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Two-byte forms need no test
      // because lead bytes start at C2.
      bool minimal = (need == 2) || (need == 3 && value >= 0x800) || (need == 4 && value >= 0x10000);
      if (ok && minimal && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
        c = value;
        length = need;
      }
    }
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits give D83D and whose lower ten bits give DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace zorvan::db
