// Every BMEcat 2005 document of the shared corpus through the real `zorvan`:
// each is refused at its root with the version it is and the one read, exit
// 1, and nothing of it is registered, so that its catalog can still be
// loaded later.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::articles {
namespace {

using testsupport::RunResult;
using testsupport::TestServer;

std::vector<std::string> Documents2005() {
  std::vector<std::string> documents;
  const std::filesystem::path folder = std::filesystem::path(ZORVAN_CORPUS_DIR) / "bmecat2005";
  if (!std::filesystem::exists(folder)) return documents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.path().extension() == ".xml")
      documents.push_back(std::filesystem::relative(entry.path(), folder).string());
  std::sort(documents.begin(), documents.end());
  return documents;
}

class Corpus2005 : public testsupport::BackendTest {};

TEST_P(Corpus2005, EveryDocumentIsRefusedWithItsVersion) {
  const std::vector<std::string> documents = Documents2005();
  if (documents.empty()) GTEST_SKIP() << "no BMEcat 2005 corpus";
  EXPECT_GE(documents.size(), 7u);
  TestServer server(GetParam());
  const std::string before = server.Dump();
  for (const std::string& document : documents) {
    SCOPED_TRACE(document);
    const std::string path = std::string(ZORVAN_CORPUS_DIR) + "/bmecat2005/" + document;
    const RunResult run = server.RunZorvan({"/f", path, "/l", server.LogPath(), "/lo", "2"});
    EXPECT_EQ(run.exitCode, 1) << run.log;
    EXPECT_NE(run.log.find("The document is BMEcat version 2005"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Zorvan reads BMEcat version 1.2. Nothing was loaded."), std::string::npos) << run.log;
    EXPECT_NE(run.err.find("The document is BMEcat version 2005"), std::string::npos) << run.err;
    EXPECT_EQ(server.Dump(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, Corpus2005, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
