#pragma once
// A look at the bytes of a document before the parser gets them, for a start
// tag with very many attributes. libxml2 checks the attributes of a start tag
// for duplicates pair by pair, so that a tag of some hundred thousand
// attributes costs minutes of CPU; BMEcat elements have a handful. The guard
// counts the attributes (the '=' outside quoted values) of every start tag
// that has any, and reports the place where one passes the limit.
//
// It must cost next to nothing per byte: it jumps from '=' to '=' (memchr)
// and looks back for the last '<' before each (memrchr); only a start tag
// that holds a '=' is walked byte by byte. It does not follow comments, CDATA
// sections or processing instructions: a "start tag" inside one of those is
// counted too, so that its owner confirms a report with the parser's state.
#include <cstddef>

namespace zorvan::bmecat {

// The most attributes (namespace declarations included) one start tag may have.
inline constexpr int kAttributesPerTagLimit = 1000;

class AttributeCountGuard {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  explicit AttributeCountGuard(int limit = kAttributesPerTagLimit) : limit_(limit) {}

  // Scans the next bytes of the document. Returns the offset just past the
  // '=' at which the open start tag passes the limit (scanning stops there;
  // the next call goes on from that offset), or kNone.
  std::size_t Scan(const char* bytes, std::size_t size);
  // Goes on past the start tag reported: it was none (it stands in a comment
  // or a CDATA section); its attributes are not counted any more.
  void Pass() { passed_ = true; }

 private:
  enum class State { Outside, InTag, InQuote };
  // Walks an open start tag from `pos`; returns where the walk stopped (after
  // its '>', the end of the bytes, or after the '=' that passed the limit).
  std::size_t WalkTag(const char* bytes, std::size_t size, std::size_t pos);
  void BeginTag();

  int limit_;
  State state_ = State::Outside;
  char quote_ = '"';
  int count_ = 0;
  bool passed_ = false;
  bool reported_ = false;       // the last walk stopped at the limit
  bool afterLessThan_ = false;  // the last block ended with '<'
};

}  // namespace zorvan::bmecat
