// A SQLite catalog database on a file system that fills up during the
// upload: a clear error, the run rolled back, the file intact and unchanged.
// A log on a full file system: the run goes on, and says so.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ReliabilityWorld.h"
#include "db/Connection.h"
#include "server/ConfigStore.h"
#include "server/Dump.h"

namespace zorvan::reliability {
namespace {

using testsupport::TestBackend;
using testsupport::TestServer;

// A small tmpfs, mounted for one test and unmounted after it.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& folder, const std::string& size) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    const std::string options = "size=" + size + ",mode=0700";
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Error() const { return error_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string error_;
};

std::string PathOf(const std::string& sqliteConnectionString) { return sqliteConnectionString.substr(7); }

// How many articles: 6,000 fit the page cache and meet the full disk at the
// commit; 30,000 spill to the file during the upload and meet it there.
class DiskFull : public ::testing::TestWithParam<int> {};

TEST_P(DiskFull, SqliteOnAFullFileSystemRollsBackAndKeepsTheFileIntact) {
  TestServer server(TestBackend::Sqlite);
  AddSupplier(server);
  SmallFileSystem small(server.Folder() + "/small", "1m");
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.Error();

  // The catalog database moves onto the small file system; the common one stays.
  const std::string catalogFile = server.Folder() + "/small/lumera.db";
  std::filesystem::copy_file(PathOf(server.CatalogConnectionString()), catalogFile);
  const std::string config = server.Folder() + "/small-disk.ini";
  std::string error;
  ASSERT_TRUE(server::WriteIniStore(config, "sqlite:" + catalogFile, server.CommonConnectionString(), error)) << error;
  auto dump = [&] {
    auto catalog = db::OpenConnection("sqlite:" + catalogFile);
    auto common = server.OpenCommon();
    return server::DumpDatabases(*catalog, *common, false);
  };
  const std::string before = dump();

  CatalogShape shape;
  shape.catalogId = "FULL-1";
  shape.groups = 50;
  shape.articles = GetParam();  // several MiB of rows: more than the file system holds
  const std::string document = server.WriteFile("big.xml", GenerateCatalog(shape));
  const std::string logPath = server.Folder() + "/full.log";
  const auto run = testsupport::RunProgram(ZorvanBinary(), {"/f", document, "/l", logPath, "/lo", "1"},
                                           ZorvanEnvironment(config));
  const std::string log = LogText(ReadFileBytes(logPath));

  EXPECT_EQ(run.exitCode, 1) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0) << run.err;
  EXPECT_TRUE(Contains(log, "database or disk is full")) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  EXPECT_TRUE(Contains(run.out, "; rolled back; ")) << run.out;
  EXPECT_FALSE(Contains(log, "Catalog commit successful."));

  // The file is a sound database with what it held before.
  auto catalog = db::OpenConnection("sqlite:" + catalogFile);
  const db::ResultSet check = catalog->Query("PRAGMA integrity_check");
  ASSERT_FALSE(check.empty());
  EXPECT_EQ(db::AsText(check.rows.front().front()), "ok");
  catalog.reset();
  EXPECT_EQ(DumpDifference(before, dump()), "") << "the full disk left rows behind";
}

INSTANTIATE_TEST_SUITE_P(Articles, DiskFull, ::testing::Values(6000, 30000),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return param.param == 6000 ? std::string("FullAtTheCommit") : std::string("FullDuringTheUpload");
                         });

}  // namespace
}  // namespace zorvan::reliability

namespace zorvan::reliability {
namespace {

// The log on a file system that fills up during the run (a small tmpfs), or
// on /dev/full, where every write fails: the run goes on and commits, and the
// failure is said once on standard error and in the summary line.
class FullLogDisk : public ::testing::TestWithParam<bool> {};

TEST_P(FullLogDisk, IsSaidOnceOnStandardErrorAndInTheSummary) {
  const bool onTmpfs = GetParam();
  TestServer server(TestBackend::Sqlite);
  AddSupplier(server);
  SmallFileSystem small(server.Folder() + "/small-log", "64k");
  std::string logPath = "/dev/full";
  if (onTmpfs) {
    if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.Error();
    logPath = server.Folder() + "/small-log/full.log";
  }
  CatalogShape shape;
  shape.catalogId = "LOGFULL-1";
  shape.groups = 20;
  shape.articles = 2000;  // a cut warning per article: far more log than 64 KiB
  const std::string document = server.WriteFile("catalog.xml", GenerateCatalog(shape));
  const auto run = testsupport::RunProgram(ZorvanBinary(), {"/f", document, "/l", logPath, "/lo", "1"},
                                           ZorvanEnvironment(server.ConfigPath()));

  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "; committed; ")) << run.out;
  EXPECT_TRUE(Contains(run.out, "articles inserted 2000,")) << run.out;
  const std::string said = "The log file cannot be written (No space left on device)";
  EXPECT_EQ(CountOf(run.err, said), 1u) << run.err;
  EXPECT_TRUE(Contains(run.out, "The log file is incomplete: No space left on device.")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Log, FullLogDisk, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& param) {
  return std::string(param.param ? "OnASmallFileSystem" : "OnDevFull");
});

}  // namespace
}  // namespace zorvan::reliability
