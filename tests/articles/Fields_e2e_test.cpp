// The real `zorvan` on small new catalogs and updates, on each backend: what
// an unknown mode becomes in the rows, and the log lines that name what was
// not stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Update_TestSupport.h"
#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::articles {
namespace {

using testsupport::RunResult;

int Occurrences(const std::string& text, const std::string& needle) {
  int count = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

// Unknown modes in an update of the loaded catalog of articles2/.
class UnknownModes : public sequence::CatalogSequence {};

TEST_P(UnknownModes, EveryArticleWithAnUnknownModeIsSkippedAndNeverTakesTheModeBefore) {
  LoadBaseCatalog();
  const std::string before = Dump();
  const std::string body =
      "    <ARTICLE mode=\"delete\"><SUPPLIER_AID>P-1</SUPPLIER_AID></ARTICLE>\n"
      "    <ARTICLE mode=\"replace\"><SUPPLIER_AID>P-2</SUPPLIER_AID></ARTICLE>\n"
      "    <ARTICLE mode=\"REPLACE\">\n      <SUPPLIER_AID>V-1</SUPPLIER_AID>\n    </ARTICLE>\n";
  const RunResult run = Committed(sequence::Document("T_UPDATE_PRODUCTS", body), "update.xml");
  const std::string after = Dump();
  // P-1 is gone (or disabled); P-2 and V-1 are as they were.
  for (const char* kept : {"|PARTNUMBER=P-2|", "|PARTNUMBER=V-1|"})
    EXPECT_EQ(sequence::TableLines(after, "PRODUCT", kept), sequence::TableLines(before, "PRODUCT", kept)) << kept;
  EXPECT_NE(sequence::TableLines(after, "PRODUCT", "|PARTNUMBER=P-1|"),
            sequence::TableLines(before, "PRODUCT", "|PARTNUMBER=P-1|"));
  for (const char* skipped : {"P-2", "V-1"})
    EXPECT_EQ(Occurrences(run.log, "The article " + std::string(skipped) +
                                       " was skipped: its mode is none of new, update and delete."),
              1)
        << run.log;
}

INSTANTIATE_TEST_SUITE_P(Backends, UnknownModes, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
