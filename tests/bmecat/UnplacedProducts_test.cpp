// The products a run made and never placed, counted from what the run noted:
// products made in any order, placements of other products, placements
// removed again, and the range of identities the repeated-article check reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bmecat/UnplacedProducts.h"

namespace zorvan::bmecat {
namespace {

struct Case {
  const char* name;
  std::vector<std::int32_t> inserted;
  std::vector<std::int32_t> placed;
  std::vector<std::int32_t> removed;
  // Products whose removed placement still has another in the catalog.
  std::set<std::int32_t> stillPlaced;
  std::int64_t inNoGroup;
  std::pair<std::int32_t, std::int32_t> range;
};

const Case kCases[] = {
    {"NothingMade", {}, {7}, {}, {}, 0, {0, 0}},
    {"AllPlaced", {10, 11, 12}, {12, 10, 11}, {}, {}, 0, {10, 12}},
    {"OneNeverPlaced", {10, 11, 12}, {10, 12}, {}, {}, 1, {10, 12}},
    {"PlacementsOfOtherProductsDoNotCount", {100, 101}, {3, 99, 102, 5000}, {}, {}, 2, {100, 101}},
    {"MadeInAnyOrder", {50, 40, 45, 60}, {40, 60}, {}, {}, 2, {40, 60}},
    {"GapsBetweenIdentities", {1, 300, 900}, {300}, {}, {}, 2, {1, 900}},
    {"RemovedAndNotPlacedElsewhere", {10, 11}, {10, 11}, {11}, {}, 1, {10, 11}},
    {"RemovedButStillPlaced", {10, 11}, {10, 11}, {11}, {11}, 0, {10, 11}},
    {"PlacedTwiceAndOneRemoved", {10}, {10, 10}, {10}, {10}, 0, {10, 10}},
    {"ZeroAndNegativeIdentitiesAreNoProducts", {0, -3, 8}, {}, {}, {}, 1, {8, 8}},
};

class UnplacedProductsTest : public ::testing::TestWithParam<Case> {};

TEST_P(UnplacedProductsTest, CountsTheProductsMadeAndInNoGroup) {
  const Case& c = GetParam();
  UnplacedProducts products;
  for (std::int32_t id : c.inserted) products.NoteInserted(3, id);
  for (std::int32_t id : c.placed) products.NotePlaced(id);
  for (std::int32_t id : c.removed) products.NoteRemoved(id);
  std::vector<std::int32_t> asked;
  const std::int64_t count = products.Count([&](std::int32_t id) {
    asked.push_back(id);
    return c.stillPlaced.count(id) > 0;
  });
  EXPECT_EQ(count, c.inNoGroup);
  EXPECT_EQ(products.InsertedRange(), c.range);
  EXPECT_EQ(products.empty(), c.range.first == 0);
  // Only products with a removed placement are asked about.
  for (std::int32_t id : asked) EXPECT_NE(std::find(c.removed.begin(), c.removed.end(), id), c.removed.end()) << id;

  products.Clear();
  EXPECT_TRUE(products.empty());
  EXPECT_EQ(products.Count({}), 0);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, UnplacedProductsTest, ::testing::ValuesIn(kCases), CaseName);

// A million products cost a byte each, not four per product and per
// placement: the run's memory stays flat beside its other records.
TEST(UnplacedProducts, AMillionProductsCountInOnePass) {
  UnplacedProducts products;
  constexpr std::int32_t kFirst = 1000;
  constexpr std::int32_t kProducts = 1000000;
  for (std::int32_t id = kFirst; id < kFirst + kProducts; ++id) products.NoteInserted(1, id);
  for (std::int32_t id = kFirst; id < kFirst + kProducts; id += 2) products.NotePlaced(id);
  EXPECT_EQ(products.Count({}), kProducts / 2);
  EXPECT_EQ(products.InsertedRange(), std::make_pair(kFirst, kFirst + kProducts - 1));
}

}  // namespace
}  // namespace zorvan::bmecat
