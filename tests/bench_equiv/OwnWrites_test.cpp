// Documents whose look-ups a run could be tempted to answer from its own
// writes although the database decides them: part numbers used twice, used
// by an earlier catalog of the same supplier and version, differing only in
// case or outside ASCII, placements removed again, references by catalog
// name and through the CATALOG table, articles before their groups, an
// update of products after the new catalog, group trees whose ids the
// database may take as one (case), are written twice, come before their
// parents or lie outside ASCII, and prices whose keys only the database can
// compare (no territory, lower bounds a hair apart, currencies and
// territories differing in case or outside ASCII), new and updated.
// Loaded one after the other by
// the real `zorvan` with and without ZORVAN_NO_OPTIMIZE=1 on each backend:
// the same dumps, logs (level 2, without the clock) and exit statuses.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan {
namespace {

using testsupport::RunResult;
using testsupport::TestBackend;
using testsupport::TestServer;
using testsupport::WithoutClock;

std::string Fixture(const std::string& name) {
  return std::string(ZORVAN_SOURCE_DIR) + "/tests/fixtures/lookups/" + name;
}

class OwnWrites : public ::testing::TestWithParam<TestBackend> {
 protected:
  void SetUp() override { ZORVAN_SKIP_UNLESS_BACKEND(GetParam()); }
};

// On PostgreSQL an optimised run draws the identities of its new rows from
// the sequences in blocks; the values of the last block it did not use are
// skipped, as after any rolled-back insert, so the next catalog's identities
// start later. There rows are compared by what their identities stand for,
// and the identities the messages quote are masked.
std::string WithoutIdentities(const std::string& log) {
  static const std::regex identity("((?:ID|id)(?: =| is)? )[0-9]+");
  return std::regex_replace(log, identity, "$1#");
}

TEST_P(OwnWrites, DocumentsLoadTheSameWithAndWithoutOptimisations) {
  TestServer optimized(GetParam());
  TestServer plain(GetParam());
  for (TestServer* server : {&optimized, &plain}) server->AddPartner("Lookup Lieferant", "313131313");
  const auto load = [](TestServer& server, const std::string& document, const char* optimize) {
    return server.RunZorvan({"/f", document, "/l", server.LogPath(), "/lo", "2"}, {optimize});
  };
  for (const char* name : {"1-earlier-catalog.xml", "2-new-catalog.xml", "3-articles-before-groups.xml",
                           "4-update-products.xml", "5-group-ids.xml", "6-group-ids-outside-ascii.xml",
                           "7-price-keys.xml", "8-update-price-keys.xml"}) {
    SCOPED_TRACE(name);
    const RunResult fast = load(optimized, Fixture(name), "ZORVAN_NO_OPTIMIZE=");
    const RunResult slow = load(plain, Fixture(name), "ZORVAN_NO_OPTIMIZE=1");
    EXPECT_EQ(fast.exitCode, 0) << fast.log;
    EXPECT_EQ(fast.exitCode, slow.exitCode) << fast.log;
    const bool byKey = testsupport::IsPostgres(GetParam());
    const auto shown = [byKey](const std::string& text) {
      return byKey ? WithoutIdentities(WithoutClock(text)) : WithoutClock(text);
    };
    EXPECT_EQ(shown(fast.log), shown(slow.log));
    EXPECT_EQ(shown(fast.out), shown(slow.out));
    EXPECT_EQ(optimized.Dump(byKey), plain.Dump(byKey));
  }
  // The documents did what they are for: references written at once, at the
  // end of the document and across catalogs.
  const std::string dump = optimized.Dump();
  std::size_t references = 0;
  for (std::size_t at = dump.find("\nALTERNATIVEPRODUCTS|"); at != std::string::npos;
       at = dump.find("\nALTERNATIVEPRODUCTS|", at + 1))
    ++references;
  EXPECT_GE(references, 12u) << dump;
}

INSTANTIATE_TEST_SUITE_P(Backends, OwnWrites, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan
