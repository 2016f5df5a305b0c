// The compact table of the run's own placements: which part numbers it takes
// as possibly equal, what it answers, and that it stays right when it grows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "db/LenientText.h"
#include "db/PlacementTable.h"

namespace zorvan::db {
namespace {

TEST(PlacementTable, TakesAsPossiblyEqualWhatALenientCollationCould) {
  struct Case {
    const char* a;
    const char* b;
    bool mayBeEqual;
  };
  const Case cases[] = {
      {"A-1", "A-1", true},  {"A-1", "a-1", true},   {"A-1", "A-1 ", true},      {"A-1\t", "a-1", true},
      {"A-1", "A-2", false}, {"A-1", "A-10", false}, {"A-1", " A-1", false},     {"AB", "A B", false},
      {"", "", true},        {"", "  ", true},       {"O'Neil", "o'neil", true}, {"[", "{", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AsciiMayCompareEqual(c.a, c.b), c.mayBeEqual) << "'" << c.a << "' / '" << c.b << "'";
    EXPECT_EQ(AsciiMayCompareEqual(c.b, c.a), c.mayBeEqual) << "'" << c.b << "' / '" << c.a << "'";
  }
}

TEST(PlacementTable, SaysWhichProductsMayBeMeantAndWhetherOneHasTheVeryText) {
  PlacementTable table;
  ASSERT_TRUE(table.Add("A-1", 10, 100));
  ASSERT_TRUE(table.Add("A-1", 10, 101));  // the same product in a second category
  ASSERT_TRUE(table.Add("b-2", 20, 100));
  ASSERT_TRUE(table.Add("B-2", 21, 100));   // another product the database may take as the same
  ASSERT_TRUE(table.Add("C-3 ", 30, 100));  // trailing blank

  struct Case {
    const char* asked;
    std::size_t count;
    bool oneProduct;
    std::int32_t productId;
    bool sameText;
  };
  const Case cases[] = {
      {"A-1", 2, true, 10, true},  {"a-1", 2, true, 10, false}, {"B-2", 2, false, 20, true},
      {"C-3", 1, true, 30, false}, {"C-3 ", 1, true, 30, true}, {"D-4", 0, true, -1, false},
  };
  for (const Case& c : cases) {
    const PlacementTable::Matches m = table.Find(c.asked);
    EXPECT_EQ(m.count, c.count) << c.asked;
    EXPECT_EQ(m.oneProduct, c.oneProduct) << c.asked;
    if (c.count > 0) {
      EXPECT_EQ(m.productId, c.productId) << c.asked;
    }
    EXPECT_EQ(m.sameText, c.sameText) << c.asked;
  }

  EXPECT_TRUE(table.Contains("a-1", 10, 101));
  EXPECT_FALSE(table.Contains("A-1", 10, 102));
  EXPECT_FALSE(table.Contains("A-1", 20, 100));
  EXPECT_FALSE(table.Contains("B-2", 10, 100));

  // Removal takes every entry of the product and category, whatever text found it.
  EXPECT_EQ(table.Remove("a-1", 10, 100), 1u);
  EXPECT_FALSE(table.Contains("A-1", 10, 100));
  EXPECT_TRUE(table.Contains("A-1", 10, 101));
  EXPECT_EQ(table.Find("A-1").count, 1u);
  EXPECT_EQ(table.Remove("A-1", 10, 101), 1u);
  EXPECT_EQ(table.Find("A-1").count, 0u);
  EXPECT_EQ(table.Remove("A-1", 10, 101), 0u);
}

TEST(PlacementTable, RefusesTextsLongerThanAnEntryHolds) {
  PlacementTable table;
  EXPECT_TRUE(table.Add(std::string(PlacementTable::kMaxTextBytes, 'x'), 1, 1));
  EXPECT_FALSE(table.Add(std::string(PlacementTable::kMaxTextBytes + 1, 'x'), 2, 1));
  EXPECT_EQ(table.Size(), 1u);
  EXPECT_EQ(table.Find(std::string(PlacementTable::kMaxTextBytes, 'X')).productId, 1);
}

// Enough entries for many growths of the slots and several blocks of texts.
TEST(PlacementTable, FindsEveryEntryAfterGrowingAndForgetsAllWhenCleared) {
  PlacementTable table;
  constexpr int kCount = 300000;
  char text[32];
  for (int i = 0; i < kCount; ++i) {
    std::snprintf(text, sizeof text, "A%07d", i);
    ASSERT_TRUE(table.Add(text, i + 1, i % 900 + 1));
  }
  EXPECT_EQ(table.Size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; i += 7) {
    std::snprintf(text, sizeof text, "a%07d", i);
    const PlacementTable::Matches m = table.Find(text);
    ASSERT_EQ(m.count, 1u) << text;
    EXPECT_EQ(m.productId, i + 1) << text;
    EXPECT_FALSE(m.sameText) << text;
    EXPECT_TRUE(table.Contains(text, i + 1, i % 900 + 1)) << text;
  }
  EXPECT_EQ(table.Find("A9999999").count, 0u);

  table.Clear();
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_EQ(table.Find("A0000001").count, 0u);
  EXPECT_TRUE(table.Add("A0000001", 5, 6));
  EXPECT_EQ(table.Find("A0000001").productId, 5);
}

// Ids are kept as offsets from the first product and the first category:
// within kIdReach either way they come back as given, beyond it the entry is
// refused (the caller then asks the database from there on).
TEST(PlacementTable, KeepsIdsWithinReachOfTheFirstOnesAndRefusesTheOthers) {
  constexpr std::int32_t kReach = PlacementTable::kIdReach;
  constexpr std::int32_t kProduct = 2147483647 - kReach + 1;  // the highest within reach is the largest id
  constexpr std::int32_t kCategory = 500;
  struct Case {
    const char* text;
    std::int32_t productId;
    std::int32_t categoryId;
    bool kept;
  };
  const Case cases[] = {
      {"first", kProduct, kCategory, true},
      {"lowest product", kProduct - kReach, kCategory, true},
      {"highest product", kProduct + (kReach - 1), kCategory, true},
      {"product below", kProduct - kReach - 1, kCategory, false},
      {"lowest category", kProduct, kCategory - kReach, true},
      {"highest category", kProduct, kCategory + kReach - 3, true},
      {"category above", kProduct, kCategory + kReach - 2, false},
      {"category below", kProduct, kCategory - kReach - 1, false},
      {"unplaced", kProduct - 1, PlacementTable::kUnplaced, true},
  };
  PlacementTable table;
  for (const Case& c : cases) EXPECT_EQ(table.Add(c.text, c.productId, c.categoryId), c.kept) << c.text;
  for (const Case& c : cases) {
    const PlacementTable::Matches m = table.Find(c.text, /*placedOnly=*/false);
    ASSERT_EQ(m.count, c.kept ? 1u : 0u) << c.text;
    if (c.kept) {
      EXPECT_EQ(m.productId, c.productId) << c.text;
      EXPECT_TRUE(table.Contains(c.text, c.productId, c.categoryId)) << c.text;
    }
  }
  // The unplaced entry takes a category within reach, and no other.
  EXPECT_FALSE(table.Place("unplaced", kProduct - 1, kCategory + kReach));
  EXPECT_TRUE(table.Contains("unplaced", kProduct - 1, PlacementTable::kUnplaced));
  EXPECT_TRUE(table.Place("unplaced", kProduct - 1, kCategory - 7));
  EXPECT_TRUE(table.Contains("unplaced", kProduct - 1, kCategory - 7));
  EXPECT_EQ(table.Find("unplaced").count, 1u);
  EXPECT_EQ(table.Size(), 6u);
}

// "A0000042" for ('A', 42).
std::string Numbered(char letter, int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%c%07d", letter, number);
  return text;
}

// A product's entry as the run makes it and then places it, for a million
// products: their placements are all found, a removed one is gone, and the
// table takes less than 23 bytes an entry (8-byte part numbers).
TEST(PlacementTable, HoldsAMillionPlacedProductsCompactly) {
  PlacementTable table;
  constexpr int kCount = 1000000;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(table.Add(Numbered('A', i), i + 1, PlacementTable::kUnplaced));
    ASSERT_TRUE(table.Place(Numbered('A', i), i + 1, i % 1000 + 1));
  }
  EXPECT_EQ(table.Size(), static_cast<std::size_t>(kCount));
  EXPECT_LT(table.HeldBytes(), std::size_t{23} * kCount);
  for (int i = 0; i < kCount; i += 999) {
    const PlacementTable::Matches m = table.Find(Numbered('a', i));
    ASSERT_EQ(m.count, 1u) << i;
    EXPECT_EQ(m.productId, i + 1) << i;
    EXPECT_TRUE(table.Contains(Numbered('A', i), i + 1, i % 1000 + 1)) << i;
  }
  EXPECT_EQ(table.Remove(Numbered('a', 42), 43, 43), 1u);
  EXPECT_EQ(table.Find(Numbered('A', 42), /*placedOnly=*/false).count, 0u);
  EXPECT_FALSE(table.Contains(Numbered('A', 42), 43, 43));
  EXPECT_EQ(table.Find(Numbered('A', 43)).productId, 44);
  // No entry is kept under the category that marks removed ones.
  EXPECT_FALSE(table.Add("B-1", 1, PlacementTable::kRemoved));
  EXPECT_FALSE(table.Place(Numbered('A', 1), 2, PlacementTable::kRemoved));
  EXPECT_TRUE(table.Contains(Numbered('A', 1), 2, 2));
}

}  // namespace
}  // namespace zorvan::db
