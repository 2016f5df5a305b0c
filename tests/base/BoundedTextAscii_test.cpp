// Appending ASCII pieces takes a shorter way than appending other text; both
// must give the same field: pieces of both kinds, one after the other, at and
// around the capacity, including a piece that ends inside a character.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LogTestSupport.h"
#include "base/BoundedText.h"
#include "base/UploadLog.h"

namespace zorvan {
namespace {

using basetest::ScratchFolder;

TEST(BoundedTextPieces, AsciiAndOtherPiecesCutAlike) {
  ScratchFolder folder;
  MessageTable messages{Language::English};
  UploadLog log{messages};
  ASSERT_TRUE(log.Open(folder.File("pieces.log"), false, 1));
  struct Case {
    int capacity;
    std::vector<std::string> pieces;
    std::string kept;
    std::size_t units;
  };
  const Case cases[] = {
      {8, {"abcd", "efgh"}, "abcdefgh", 8},                         // exactly full
      {8, {"abcd", "efgh", "i"}, "abcdefgh", 8},                    // one over: cut
      {8, {"abcd", "efghi", "j"}, "abcdefgh", 8},                   // nothing behind a cut
      {3, {"ab\xF0"}, "ab\xF0", 3},                                 // a stray lead byte is one unit, as is every
      {4, {"ab\xF0", "cd"}, "ab\xF0" "c", 4},                        // ill-formed part (one U+FFFD)
      {3, {"ab\xF0\x9F"}, "ab\xF0\x9F", 3},                          // a pair's sequence cut short, too
      {5, {"\xC3\xBC", "abcd", "e"}, "\xC3\xBC" "abcd", 5},
      {6, {"a", "\xF0\x9F\x98\x80", "bcd"}, "a\xF0\x9F\x98\x80" "bcd", 6},
      {6, {"a", "\xF0\x9F\x98\x80", "bcde"}, "a\xF0\x9F\x98\x80" "bcd", 6},
      {BoundedText::kUnlimited, {"abc", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "de"}, "abc\xE2\x82\xAC\xF0\x9F\x98\x80" "de", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    BoundedText field(c.capacity);
    for (const std::string& piece : c.pieces) field.Append(piece, log, "FIELD");
    EXPECT_EQ(field.str(), c.kept);
    EXPECT_EQ(field.units(), c.units);
  }
}

}  // namespace
}  // namespace zorvan
