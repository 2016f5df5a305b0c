#pragma once
// Documents damaged at random, the same for a given seed: one to four
// changes each (a byte replaced by one that matters to XML, bytes removed,
// a piece of the document repeated elsewhere).
#include <cstdint>
#include <string>

namespace zorvan::bmecat {

class RandomDamage {
 public:
  explicit RandomDamage(std::uint32_t seed) : seed_(seed) {}

  std::string Of(const std::string& original) {
    static const char kReplacements[] = "<>&;\"'=/![]%#x \n\0\xC3\xFF";
    std::string damaged = original;
    const int changes = 1 + static_cast<int>(Next() % 4);
    for (int i = 0; i < changes; ++i) {
      const std::size_t at = Next() % damaged.size();
      switch (Next() % 3) {
        case 0: damaged[at] = kReplacements[Next() % (sizeof kReplacements - 1)]; break;
        case 1: damaged.erase(at, 1 + Next() % 8); break;
        default: damaged.insert(at, damaged.substr(Next() % damaged.size(), 1 + Next() % 16)); break;
      }
      if (damaged.empty()) damaged.assign(1, '<');
    }
    return damaged;
  }

 private:
  std::uint32_t Next() {
    seed_ = seed_ * 1103515245u + 12345u;
    return seed_ >> 8;
  }
  std::uint32_t seed_;
};

}  // namespace zorvan::bmecat
