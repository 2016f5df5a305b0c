// The pieces the benchmark's document generator writes with: a seeded
// random sequence, a buffered XML writer in the laid-out or minified form
// (1.2 names, or their BMEcat 2005 counterparts) and printf-style formatting.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace bench {

// splitmix64: a fixed, portable sequence for a seed (the standard library's
// distributions differ between implementations).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number in [0, bound).
  std::uint64_t Below(std::uint64_t bound) { return bound == 0 ? 0 : Next() % bound; }

 private:
  std::uint64_t state_;
};

// The 2005 name of a 1.2 element the generator writes; the name itself where
// 2005 spells it alike.
std::string_view Name2005(std::string_view name);

// Buffered output with the layout of the chosen form: laid out (one element
// per line, indented) or minified (no whitespace between tags).
class Writer {
 public:
  Writer(std::FILE* file, bool minified, bool bmecat2005)
      : file_(file), minified_(minified), bmecat2005_(bmecat2005) {
    buffer_.reserve(1 << 20);
  }
  ~Writer() { Flush(); }

  void Open(std::string_view name, std::string_view attributes = {}) {
    if (bmecat2005_) name = Name2005(name);
    StartTag(name, attributes);
    EndLine();
    ++depth_;
  }
  void Close(std::string_view name) {
    if (bmecat2005_) name = Name2005(name);
    --depth_;
    Indent();
    buffer_ += "</";
    buffer_ += name;
    buffer_ += '>';
    EndLine();
  }
  void Leaf(std::string_view name, std::string_view text, std::string_view attributes = {}) {
    if (bmecat2005_) name = Name2005(name);
    StartTag(name, attributes);
    Escaped(text);
    buffer_ += "</";
    buffer_ += name;
    buffer_ += '>';
    EndLine();
  }
  void Raw(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() > (1 << 20) - 4096) Flush();
  }
  void Flush();

 private:
  void StartTag(std::string_view name, std::string_view attributes) {
    Indent();
    buffer_ += '<';
    buffer_ += name;
    if (!attributes.empty()) {
      buffer_ += ' ';
      buffer_ += attributes;
    }
    buffer_ += '>';
  }
  void Indent() {
    if (!minified_) buffer_.append(static_cast<std::size_t>(depth_) * 2, ' ');
  }
  void EndLine() {
    if (!minified_) buffer_ += '\n';
    if (buffer_.size() > (1 << 20) - 4096) Flush();
  }
  void Escaped(std::string_view text);

  std::FILE* file_;
  bool minified_;
  bool bmecat2005_;
  int depth_ = 0;
  std::string buffer_;
};

std::string Format(const char* format, auto... values) {
  char text[256];
  int length = std::snprintf(text, sizeof text, format, values...);
  if (length < 0) return {};
  return std::string(text, static_cast<std::size_t>(length) < sizeof text ? static_cast<std::size_t>(length)
                                                                          : sizeof text - 1);
}

}  // namespace bench
