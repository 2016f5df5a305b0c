// The dispatch state's current element behaves as an optional name: set by
// a start tag, none after an end tag, and never equal to a name while none.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "bmecat/RunValues.h"

namespace zorvan::bmecat {
namespace {

TEST(CurrentElement, IsNoneUntilSetAndAfterReset) {
  CurrentElement element;
  EXPECT_FALSE(element.has_value());
  EXPECT_FALSE(static_cast<bool>(element));
  EXPECT_FALSE(element == "");

  element = std::string("DESCRIPTION_SHORT_AND_LONGER_THAN_A_SMALL_STRING");
  EXPECT_TRUE(element.has_value());
  EXPECT_EQ(*element, "DESCRIPTION_SHORT_AND_LONGER_THAN_A_SMALL_STRING");

  element.reset();
  EXPECT_FALSE(element.has_value());
  EXPECT_FALSE(element == "DESCRIPTION_SHORT_AND_LONGER_THAN_A_SMALL_STRING");
  EXPECT_FALSE(element == "");

  // A shorter name after a longer one is the shorter name only.
  element.emplace("TAX");
  EXPECT_EQ(element, "TAX");
  EXPECT_EQ(element->size(), 3u);
  element = std::string_view("");
  EXPECT_TRUE(element.has_value());
  EXPECT_TRUE(element->empty());
}

TEST(CurrentElement, PrintsItsNameOrNone) {
  CurrentElement element;
  std::ostringstream none;
  none << element;
  EXPECT_EQ(none.str(), "(none)");
  element = std::string("FNAME");
  std::ostringstream named;
  named << element;
  EXPECT_EQ(named.str(), "FNAME");
}

}  // namespace
}  // namespace zorvan::bmecat
