// How the content handler hands the text between two tags to the readers:
// one buffer serves every text, so no text may carry a rest of the one before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bmecat/DocumentReader.h"
#include "bmecat/XmlTestWorld.h"

namespace zorvan::bmecat {
namespace {

using xmltest::Event;
using xmltest::World;

std::vector<std::string> TextsOf(const World& world) {
  std::vector<std::string> texts;
  for (const Event& e : world.events)
    if (e.kind == 3 && !e.text.empty()) texts.push_back(e.text);
  return texts;
}

TEST(TextHandOver, EachTextStandsAloneWhateverCameBefore) {
  World world;
  const std::string doc =
      "<BMECAT><HEADER/><ARTICLE>"
      "<A>a fairly long first text, longer than any that follows</A>"
      "<B>b</B><C></C><D>dd</D><E> e </E>"
      "</ARTICLE></BMECAT>";
  ASSERT_TRUE(ParseMemory(doc, &world.dispatcher, world.log)) << world.LogText();
  const std::vector<std::string> expected = {"a fairly long first text, longer than any that follows", "b", "dd", "e"};
  EXPECT_EQ(TextsOf(world), expected);
}

// A text of more than 4 MiB reaches the reader in pieces (memory stays
// bounded); the pieces add up to the text, and the short text after it is
// handed over alone.
TEST(TextHandOver, AHugeTextComesInPiecesAndTheNextTextAlone) {
  World world;
  std::string huge;
  while (huge.size() < 5 * 1024 * 1024) huge += "0123456789abcdef";
  const std::string doc = "<BMECAT><HEADER/><ARTICLE><A>" + huge + "</A><B>short</B></ARTICLE></BMECAT>";
  ASSERT_TRUE(ParseMemory(doc, &world.dispatcher, world.log)) << world.LogText();
  const std::vector<std::string> texts = TextsOf(world);
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts.back(), "short");
  std::string joined;
  for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
    EXPECT_LE(texts[i].size(), 5u * 1024 * 1024) << i;
    joined += texts[i];
  }
  EXPECT_EQ(joined.size(), huge.size());
  EXPECT_TRUE(joined == huge);
}

}  // namespace
}  // namespace zorvan::bmecat
