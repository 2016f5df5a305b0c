// Start tags with very many attributes: counted on the bytes ahead of the
// parser and refused before libxml2 spends minutes on them; markup that only
// looks like such a tag (in a comment, a CDATA section, a processing
// instruction, text) passes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bmecat/AttributeCountGuard.h"
#include "bmecat/DocumentReader.h"
#include "bmecat/XmlTestWorld.h"

namespace zorvan::bmecat {

namespace {

using xmltest::LogLines;
using xmltest::World;

// The document offsets the guard reports when `text` comes in pieces of
// `piece` bytes (0: all at once); every report is passed over.
std::vector<std::size_t> Reports(const std::string& text, std::size_t piece, int limit) {
  AttributeCountGuard guard(limit);
  std::vector<std::size_t> reports;
  const std::size_t step = piece == 0 ? text.size() : piece;
  for (std::size_t start = 0; start < text.size(); start += step) {
    const std::size_t size = std::min(step, text.size() - start);
    std::size_t from = 0;
    for (;;) {
      const std::size_t at = guard.Scan(text.data() + start + from, size - from);
      if (at == AttributeCountGuard::kNone) break;
      from += at;
      reports.push_back(start + from);
      guard.Pass();
    }
  }
  return reports;
}

TEST(AttributeCountGuard, ReportsTheEqualsSignThatPassesTheLimitInEveryPieceSize) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::size_t> reports;  // offsets just past the '=' that passes the limit of 3
  };
  const std::string four = "<A a=\"1\" b='2'\nc=\"3\"\td=\"4\">";
  const Case cases[] = {
      {"three attributes are within the limit", "<A a=\"1\" b=\"2\" c=\"3\">text</A>", {}},
      {"a fourth passes it", four + "text</A>", {four.find("d=") + 2}},
      {"'=', '>' and the other quote inside values are no attributes",
       "<A a=\"=>'=\" b='>\"=' c=\"x=\">t</A>", {}},
      {"every tag counts on its own", "<A a=\"1\" b=\"2\" c=\"3\"><B a=\"1\" b=\"2\" c=\"3\"/></A>", {}},
      {"'=' in text, end tags and declarations", "<A>= = = = =</A x=1 y=2 z=3 w=4><?pi a=1 b=2 c=3 d=4?>", {}},
      {"an empty-element tag", "<A/><B a=\"1\" b=\"2\" c=\"3\" d=\"4\"/>", {std::string("<A/><B a=\"1\" b=\"2\" c=\"3\" d=").size()}},
      {"markup in a comment looks like a start tag: its owner asks the parser",
       "<!-- <X a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\"> -->", {std::string("<!-- <X a=\"1\" b=\"2\" c=\"3\" d=").size()}},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
      EXPECT_EQ(Reports(c.text, piece, 3), c.reports) << c.what << ", pieces of " << piece;
    }
  }
}

class ManyAttributesInBothModes : public ::testing::TestWithParam<ReadMode> {};

std::string ModeName(const ::testing::TestParamInfo<ReadMode>& mode) {
  return mode.param == ReadMode::Sequential ? "Sequential" : "ReadAhead";
}

INSTANTIATE_TEST_SUITE_P(Modes, ManyAttributesInBothModes,
                         ::testing::Values(ReadMode::Sequential, ReadMode::ReadAhead), ModeName);

std::string Attributes(int count) {
  std::string attributes;
  for (int i = 0; i < count; ++i) attributes += " a" + std::to_string(i) + "=\"v\"";
  return attributes;
}

TEST_P(ManyAttributesInBothModes, ATagOf200000AttributesIsRefusedWithinASecond) {
  World world;
  const std::string doc = "<?xml version=\"1.0\"?>\n<BMECAT>\n<HEADER>\n<CATALOG" + Attributes(200000) +
                          "/>\n</HEADER>\n</BMECAT>\n";
  const std::string path = world.scratch.Write("attributes.xml", doc);
  const xmltest::WorkTimer timer;
  EXPECT_FALSE(ParseDocument(path, &world.dispatcher, world.log, {}, GetParam()));
  // A second of work (a cost that grows with the square of the count would
  // take minutes), and no wait on the way.
  EXPECT_LT(timer.ProcessorSeconds(), 1.0);
  EXPECT_LT(timer.Elapsed(), std::chrono::seconds(30));
  const auto errors = LogLines(world.LogText(), "[ERROR]");
  ASSERT_EQ(errors.size(), 1u) << world.LogText();
  EXPECT_NE(errors.front().find("refused at line 4: a start tag has more than 1000 attributes"), std::string::npos)
      << errors.front();
}

TEST_P(ManyAttributesInBothModes, TagsThatOnlyLookLikeOneAndTagsAtTheLimitAreRead) {
  World world;
  const std::string fake = "<X" + Attributes(3000) + ">";
  const std::string doc = "<?xml version=\"1.0\"?>\n<BMECAT>\n<!-- " + fake + " -->\n<?note " + fake +
                          " ?>\n<HEADER><CATALOG_NAME><![CDATA[" + fake + "]]></CATALOG_NAME>\n<CATALOG" +
                          Attributes(kAttributesPerTagLimit) + "/></HEADER>\n</BMECAT>\n";
  const std::string path = world.scratch.Write("lookalikes.xml", doc);
  EXPECT_TRUE(ParseDocument(path, &world.dispatcher, world.log, {}, GetParam())) << world.LogText();
  EXPECT_TRUE(LogLines(world.LogText(), "[ERROR]").empty()) << world.LogText();
}

}  // namespace
}  // namespace zorvan::bmecat
