// Trimming skips runs of spaces a word at a time; whatever the run's length
// and where it stops, the result is the text without its leading and
// trailing spaces, tabs and newlines.
#include <gtest/gtest.h>

#include <string>

#include "bmecat/Dispatcher.h"

namespace zorvan::bmecat {
namespace {

TEST(TrimXmlTextRuns, LongRunsOfSpacesAreTrimmedExactly) {
  const std::string kinds[] = {"", "x", "a b", "\r", "\xC2\xA0", std::string(20, 'y')};
  const std::string fillers[] = {" ", "\t", "\n", "\n ", " \t"};
  for (const std::string& inner : kinds) {
    for (std::size_t lead = 0; lead <= 19; ++lead) {
      for (const std::string& filler : fillers) {
        // `lead` spaces, then a filler, then the text, then the filler and spaces again.
        const std::string front = std::string(lead, ' ') + filler + std::string(lead / 2, ' ');
        const std::string back = std::string(lead / 3, ' ') + filler + std::string(lead, ' ');
        const std::string text = front + inner + back;
        EXPECT_EQ(TrimXmlText(text), inner) << '"' << text << '"';
      }
    }
  }
}

TEST(TrimXmlTextRuns, SpacesInsideTheTextStay) {
  const std::string inside = "a" + std::string(17, ' ') + "b";
  EXPECT_EQ(TrimXmlText(std::string(9, ' ') + inside + std::string(16, ' ')), inside);
  EXPECT_EQ(TrimXmlText(std::string(8, ' ') + "\v" + std::string(8, ' ')), "\v");
}

}  // namespace
}  // namespace zorvan::bmecat
