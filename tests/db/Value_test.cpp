// Conversions of database values.
#include <gtest/gtest.h>

#include "db/Value.h"

namespace zorvan::db {
namespace {

// Converts values of each kind with AsInteger, AsReal and AsText and compares the results, passing
// a fallback where a value may not convert.
TEST(Value, IntegerConversions) {
  struct Case {
    Value value;
    std::int64_t expected;
  } cases[] = {
      {Value(), -7},
      {Value(std::int64_t{42}), 42},
      {Value(-3.9), -3},
      {Value(std::string("123")), 123},
      {Value(std::string(" -5 ")), -5},
      {Value(std::string("40.0")), 40},
      {Value(std::string("abc")), -7},
      {Value(std::string("")), -7},
      {Value(std::string("12abc")), -7},
  };
  // No convertible row expects -7, so that result proves the fallback was taken, as for 12abc,
  // where leading digits are not enough. -3.9 gives -3, cut toward zero.
  for (const Case& c : cases) EXPECT_EQ(AsInteger(c.value, -7), c.expected) << AsText(c.value);
}

TEST(Value, RealAndTextConversions) {
  EXPECT_EQ(AsReal(Value(), 1.5), 1.5);
  EXPECT_EQ(AsReal(Value(std::int64_t{3})), 3.0);
  EXPECT_EQ(AsReal(Value(std::string("2.25"))), 2.25);
  EXPECT_EQ(AsText(Value()), "");
  EXPECT_EQ(AsText(Value(std::int64_t{-12})), "-12");
  EXPECT_EQ(AsText(Value(0.1)), "0.1");
  EXPECT_EQ(AsText(Value(std::string("x"))), "x");
}

}  // namespace
}  // namespace zorvan::db
