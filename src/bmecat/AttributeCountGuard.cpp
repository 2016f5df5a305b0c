#include "bmecat/AttributeCountGuard.h"

#include <cstring>

namespace zorvan::bmecat {

namespace {

// Whether the byte after a '<' begins a start tag: not an end tag, a comment,
// a CDATA section, a declaration or a processing instruction.
bool BeginsStartTag(char next) { return next != '/' && next != '!' && next != '?'; }

}  // namespace

void AttributeCountGuard::BeginTag() {
  state_ = State::InTag;
  count_ = 0;
  passed_ = false;
}

std::size_t AttributeCountGuard::WalkTag(const char* bytes, std::size_t size, std::size_t pos) {
  while (pos < size) {
    if (state_ == State::InQuote) {
      const void* close = std::memchr(bytes + pos, quote_, size - pos);
      if (close == nullptr) return size;
      pos = static_cast<std::size_t>(static_cast<const char*>(close) - bytes) + 1;
      state_ = State::InTag;
      continue;
    }
    const char c = bytes[pos++];
    if (c == '>') {
      state_ = State::Outside;
      return pos;
    }
    if (c == '"' || c == '\'') {
      state_ = State::InQuote;
      quote_ = c;
    } else if (c == '=' && !passed_ && ++count_ > limit_) {
      reported_ = true;
      return pos;
    }
  }
  return pos;
}

std::size_t AttributeCountGuard::Scan(const char* bytes, std::size_t size) {
  std::size_t pos = 0;
  if (afterLessThan_ && size > 0) {
    afterLessThan_ = false;
    if (BeginsStartTag(bytes[0])) BeginTag();
  }
  while (pos < size) {
    if (state_ != State::Outside) {
      pos = WalkTag(bytes, size, pos);
      if (reported_) {
        reported_ = false;
        return pos;
      }
      continue;
    }
    // Outside a start tag a '=' is text (or stands in markup that is no start
    // tag) unless a start tag begins between it and the place reached.
    const void* equals = std::memchr(bytes + pos, '=', size - pos);
    const std::size_t stop = equals != nullptr ? static_cast<std::size_t>(static_cast<const char*>(equals) - bytes) : size;
    const void* lessThan = ::memrchr(bytes + pos, '<', stop - pos);
    if (lessThan != nullptr) {
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lessThan) - bytes);
      if (at + 1 == size) {
        afterLessThan_ = true;
        return kNone;
      }
      if (BeginsStartTag(bytes[at + 1])) {
        if (equals == nullptr) {
          // The tag may go on into the next block.
          BeginTag();
          pos = at + 1;
          continue;
        }
        // The '=' is the tag's first attribute unless a '>' closed the tag
        // before it (no quote comes before the first '=' of a start tag).
        if (std::memchr(bytes + at + 1, '>', stop - at - 1) == nullptr) {
          BeginTag();
          pos = stop;
          continue;
        }
      }
    }
    if (equals == nullptr) break;
    pos = stop + 1;
  }
  return kNone;
}

}  // namespace zorvan::bmecat
