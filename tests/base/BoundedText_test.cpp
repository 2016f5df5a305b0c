// Bounded text fields: capacity in UTF-16 units, cut at a character boundary,
// the cut logged once per field until Clear, in a real log file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LogTestSupport.h"
#include "base/BoundedText.h"
#include "base/UploadLog.h"

namespace zorvan {
namespace {

using basetest::ReadBytes;
using basetest::ScratchFolder;

// Number of records of message 157 in a log.
std::size_t CutWarnings(const std::string& bytes) {
  std::size_t count = 0;
  for (std::size_t pos = bytes.find("[WARNING] : Text of element"); pos != std::string::npos;
       pos = bytes.find("[WARNING] : Text of element", pos + 1)) {
    ++count;
  }
  return count;
}

class BoundedTextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(log_.Open(path_, false, 1)); }
  std::string Log() const { return ReadBytes(path_); }

  ScratchFolder folder_;
  std::string path_ = folder_.File("fields.log");
  MessageTable messages_{Language::English};
  UploadLog log_{messages_};
};

TEST(Utf16Length, CountsUnitsAsNvarcharDoes) {
  struct Case {
    std::string text;
    std::size_t units;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"M\xC3\xBCller", 6},         // ü: one unit
      {"\xE2\x82\xAC" "5", 2},      // €: one unit
      {"\xF0\x9F\x98\x80", 2},      // outside the BMP: a surrogate pair
      {"a\xF0\x9F\x98\x80z", 4},
      {"\xFF", 1},                  // an invalid byte counts one
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16Length(c.text), c.units) << c.text;
}

TEST_F(BoundedTextTest, CutsAtTheCapacityAndAtACharacterBoundary) {
  struct Case {
    int capacity;
    std::string piece;
    std::string kept;
    bool whole;
  };
  const Case cases[] = {
      {5, "abc", "abc", true},
      {3, "abc", "abc", true},
      {2, "abc", "ab", false},
      {0, "abc", "", false},
      {0, "", "", true},
      {3, "ab\xC3\xBC", "ab\xC3\xBC", true},               // ü is one unit
      {2, "a\xC3\xBC" "b", "a\xC3\xBC", false},            // never half an ü
      {3, "ab\xF0\x9F\x98\x80", "ab", false},              // a pair does not fit one unit
      {4, "ab\xF0\x9F\x98\x80", "ab\xF0\x9F\x98\x80", true},
      {5, "ab\xE2\x82", "ab\xE2\x82", true},                // a sequence cut short counts as one unit
      {2, "ab\xE2\x82", "ab", false},
      {3, "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC", "\xC3\xBC\xC3\xBC\xC3\xBC", false},  // cut after three of four
      {BoundedText::kUnlimited, std::string(10000, 'x'), std::string(10000, 'x'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    BoundedText field(c.capacity);
    EXPECT_EQ(field.Append(c.piece, log_, "FIELD"), c.whole);
    EXPECT_EQ(field.str(), c.kept);
    EXPECT_EQ(field.units(), Utf16Length(c.kept));
    if (c.capacity >= 0) {
      EXPECT_LE(field.units(), static_cast<std::size_t>(c.capacity));
    }
  }
}

TEST_F(BoundedTextTest, PiecesAddUpToTheCapacity) {
  BoundedText field(6);
  EXPECT_TRUE(field.Append("abc", log_, "DESCRIPTION_SHORT"));
  EXPECT_TRUE(field.Append("de", log_, "DESCRIPTION_SHORT"));
  EXPECT_FALSE(field.Append("fgh", log_, "DESCRIPTION_SHORT"));
  EXPECT_EQ(field.str(), "abcdef");
  EXPECT_EQ(CutWarnings(Log()), 1u);
}

// After a cut the field keeps a prefix of the text: a later piece that would
// still fit the room left by a wide character is not glued on behind the gap.
TEST_F(BoundedTextTest, NothingIsAppendedBehindACut) {
  BoundedText field(3);
  EXPECT_FALSE(field.Append("ab\xF0\x9F\x98\x80", log_, "FNAME"));
  EXPECT_FALSE(field.Append("c", log_, "FNAME"));
  EXPECT_EQ(field.str(), "ab");
}

TEST_F(BoundedTextTest, CutIsLoggedOncePerFieldUntilClear) {
  BoundedText field(4);
  field.Append("SUPPLIER_AID_1234", log_, "SUPPLIER_AID");
  field.Append("more", log_, "SUPPLIER_AID");
  EXPECT_EQ(CutWarnings(Log()), 1u);
  EXPECT_NE(Log().find("[WARNING] : Text of element SUPPLIER_AID is longer than its field of 4 characters and was cut: "
                       "SUPPLIER_AID_1234\r\n"),
            std::string::npos)
      << Log();

  field.Assign("another long text", log_, "SUPPLIER_AID");  // same field, same record: no second warning
  EXPECT_EQ(field.str(), "anot");
  EXPECT_EQ(CutWarnings(Log()), 1u);

  field.Clear();
  EXPECT_TRUE(field.empty());
  EXPECT_EQ(field.units(), 0u);
  field.Append("next record text", log_, "SUPPLIER_AID");
  EXPECT_EQ(field.str(), "next");
  EXPECT_EQ(CutWarnings(Log()), 2u);

  BoundedText other(2);
  other.Append("xyz", log_, "ORDER_UNIT");
  EXPECT_EQ(CutWarnings(Log()), 3u);
}

// The line after a cut warning names the field's record (when the owner has
// a key) and shows the stored text.
TEST_F(BoundedTextTest, TheOwnerLineFollowsTheCutWarning) {
  const std::string key = "A-1";
  const FieldOwner article{455, &key};
  const FieldOwner header{457, nullptr};
  BoundedText description(4);
  description.SetOwner(&article);
  description.Append("abcdef", log_, "DESCRIPTION_SHORT");
  BoundedText name(2);
  name.SetOwner(&header);
  name.Append("xyz", log_, "CATALOG_NAME");
  const std::string log = Log();
  const auto first = log.find("cut: abcdef\r\n");
  const auto firstOwner = log.find("[WARNING] : Article A-1: DESCRIPTION_SHORT is stored as: abcd\r\n");
  const auto second = log.find("cut: xyz\r\n");
  const auto secondOwner = log.find("[WARNING] : Catalog header: CATALOG_NAME is stored as: xy\r\n");
  ASSERT_NE(firstOwner, std::string::npos) << log;
  ASSERT_NE(secondOwner, std::string::npos) << log;
  EXPECT_LT(first, firstOwner);
  EXPECT_LT(firstOwner, second);
  EXPECT_LT(second, secondOwner);
}

// A stored text too long to show (a field of a column without a width) gets
// the owner's line of a long cut instead: the record, the element, the stored
// length in characters and bytes, the end of what is stored and the start of
// what was cut off, each ending at a character. A short one is shown whole.
TEST_F(BoundedTextTest, ALongCutTextIsNamedByItsLengthAndItsCutPoint) {
  const std::string key = "A-1";
  const FieldOwner article{455, &key, 661};
  std::string given = "x";
  for (int i = 0; i < 500; ++i) given += "\xC3\xBC";  // ü
  BoundedText extension(400);
  extension.SetOwner(&article);
  extension.Append(given, log_, "USER_DEFINED_EXTENSIONS");
  EXPECT_EQ(extension.str(), given.substr(0, 1 + 399 * 2));
  BoundedText shortField(4);
  shortField.SetOwner(&article);
  shortField.Append("abcdef", log_, "DESCRIPTION_SHORT");

  const std::string log = Log();
  std::string latin40;  // ü in the log's ISO 8859-1
  for (int i = 0; i < 40; ++i) latin40 += "\xFC";
  EXPECT_NE(log.find("[WARNING] : Article A-1: USER_DEFINED_EXTENSIONS is stored cut to its first 400 characters "
                     "(799 bytes); the stored text ends with: " +
                     latin40 + "; the text cut off begins with: " + latin40 + "\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("USER_DEFINED_EXTENSIONS is stored as"), std::string::npos) << log;
  EXPECT_NE(log.find("[WARNING] : Article A-1: DESCRIPTION_SHORT is stored as: abcd\r\n"), std::string::npos) << log;
}

// A key field logs nothing; it tells that it was given too long a text and
// what text it was given, for its owner's refusal.
TEST_F(BoundedTextTest, AKeyFieldKeepsWhatItWasGivenAndLogsNothing) {
  struct Case {
    std::vector<std::string> pieces;
    bool overlong;
    std::string given;
  };
  const std::string longPiece(300, 'z');
  const Case cases[] = {
      {{"abc"}, false, "abc"},
      {{"abcd"}, false, "abcd"},
      {{"abcde"}, true, "abcde"},
      {{"ab", "cd", "ef"}, true, "abcdef"},
      {{"abcd", "\xC3\xBC"}, true, "abcd\xC3\xBC"},
      {{"abcd", longPiece}, true, "abcd" + std::string(200, 'z') + "..."},
  };
  for (const auto& c : cases) {
    BoundedText key(4, Overflow::Refuse);
    for (const auto& piece : c.pieces) key.Append(piece, log_, "SUPPLIER_AID");
    EXPECT_EQ(key.overlong(), c.overlong) << c.given;
    EXPECT_EQ(key.given(), c.given);
    EXPECT_LE(key.units(), 4u);
    key.Clear();
    EXPECT_FALSE(key.overlong());
    EXPECT_EQ(key.given(), "");
  }
  EXPECT_EQ(CutWarnings(Log()), 0u) << Log();
}

TEST_F(BoundedTextTest, AssignReplacesTheContent) {
  BoundedText field(5);
  field.Append("abc", log_, "F");
  EXPECT_TRUE(field.Assign("xy", log_, "F"));
  EXPECT_EQ(field.str(), "xy");
  EXPECT_EQ(field.units(), 2u);
  EXPECT_FALSE(field.Assign("123456", log_, "F"));
  EXPECT_EQ(field.str(), "12345");
  EXPECT_TRUE(field.Assign("ok", log_, "F"));  // a new content after a cut is whole again
  EXPECT_EQ(field.str(), "ok");
  EXPECT_TRUE(field.Append("!", log_, "F"));
  EXPECT_EQ(field.str(), "ok!");
}

}  // namespace
}  // namespace zorvan
