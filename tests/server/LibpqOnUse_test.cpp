// The real zorvan binary maps libpq only when a database is named by a
// libpq connection string: a run on SQLite never loads it (nor the
// libraries it brings), a run on libpq's backend does, and both load the
// sample catalog.
#include <string>

#include <gtest/gtest.h>

#include "support/ServerFixture.h"

namespace zorvan::testsupport {
namespace {

const std::string kSample = std::string(ZORVAN_SOURCE_DIR) + "/examples/sample-catalog.xml";

class LibpqOnUse : public BackendTest {};

TEST_P(LibpqOnUse, TheClientLibraryIsLoadedOnlyForItsOwnBackend) {
  // psqlODBC brings libpq itself: nothing to tell about this program there.
  if (GetParam() == TestBackend::Postgres) GTEST_SKIP() << "the ODBC driver links libpq";
  TestServer server(GetParam());
  server.AddPartner("Kontorwaren Beispiel GmbH", "314159265");
  // The dynamic loader names every file it opens.
  const RunResult run = server.RunZorvan({"/f", kSample, "/l", server.LogPath()}, {"LD_DEBUG=files"});
  ASSERT_EQ(run.exitCode, 0) << run.log;
  const bool loaded = run.err.find("libpq.so.5") != std::string::npos;
  EXPECT_EQ(loaded, GetParam() == TestBackend::PostgresLibpq) << run.err.substr(0, 4000);
  EXPECT_NE(run.log.find("committed"), std::string::npos) << run.log;
}

INSTANTIATE_TEST_SUITE_P(Backends, LibpqOnUse, AllBackends(), BackendParamName);

}  // namespace
}  // namespace zorvan::testsupport
