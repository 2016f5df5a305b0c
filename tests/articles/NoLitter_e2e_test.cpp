// A run leaves no file but its log and the databases: on PostgreSQL the
// driver's communication log (turned on by Debian's psqlODBC entry) stays off.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>

#include "support/Backends.h"
#include "support/ServerFixture.h"

namespace zorvan::articles {
namespace {

namespace fs = std::filesystem;

// The driver's logs of one process (psqlodbc_<program><user><pid>.log and
// mylog_...) written since `since`, in the folders psqlODBC writes to. The
// time matters too: process ids are reused, and /tmp may hold many old logs.
int DriverLogsOfProcess(int processId, fs::file_time_type since, const std::string& alsoIn) {
  const std::string ending = std::to_string(processId) + ".log";
  int found = 0;
  for (const std::string& folder : {std::string("/tmp"), alsoIn}) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
      const std::string name = entry.path().filename().string();
      if ((name.rfind("psqlodbc_", 0) == 0 || name.rfind("mylog_", 0) == 0) && name.size() > ending.size() &&
          name.compare(name.size() - ending.size(), ending.size(), ending) == 0 &&
          !std::isdigit(static_cast<unsigned char>(name[name.size() - ending.size() - 1])) &&
          entry.last_write_time(ignored) >= since)
        ++found;
    }
  }
  return found;
}

class NoLitter : public testsupport::BackendTest {};

TEST_P(NoLitter, AnUploadLeavesOnlyItsLogAndTheDatabases) {
  testsupport::TestServer server(GetParam());
  server.AddPartner("Kontorwaren Beispiel GmbH", "314159265");
  const auto since = fs::file_time_type::clock::now() - std::chrono::seconds(1);
  const auto run = server.RunZorvan({"/f", std::string(ZORVAN_SOURCE_DIR) + "/examples/sample-catalog.xml", "/l",
                                     server.LogPath()},
                                    {"TMPDIR=" + server.Folder()});
  ASSERT_EQ(run.exitCode, 0) << run.log << run.err;
  EXPECT_EQ(DriverLogsOfProcess(run.processId, since, server.Folder()), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, NoLitter, testsupport::AllBackends(), testsupport::BackendParamName);

}  // namespace
}  // namespace zorvan::articles
