#pragma once
// The hash of the connections' maps keyed by statement text. The writers'
// texts are a few dozen long ones, looked up for every statement: their
// length and three 8-byte words (start, middle, end) tell them apart at a
// fraction of the cost of hashing every byte; texts that share those only
// share a bucket (the maps compare the whole text). Transparent, so that a
// text is looked up without being copied.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

namespace zorvan::db {

struct StatementTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    if (text.size() < 4 * kWord) return std::hash<std::string_view>{}(text);
    auto word = [&text](std::size_t at) {
      std::uint64_t value = 0;
      std::memcpy(&value, text.data() + at, kWord);
      return value;
    };
    std::uint64_t hash = text.size();
    for (std::size_t at : {kWord, text.size() / 2, text.size() - kWord})
      hash = (hash ^ word(at)) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(hash ^ (hash >> 29));
  }
};

}  // namespace zorvan::db
