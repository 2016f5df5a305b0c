#pragma once
// The catalog server stand-in for end-to-end tests: two fresh databases
// (catalog and common) on one backend with both schemas created and the
// currencies seeded, a Dravik.ini naming them in a scratch folder, and helpers
// that run the real `zorvan` and `zorvan-admin` binaries against them.
//
//   TestServer server(TestBackend::Sqlite);
//   server.AddPartner("Supplier Ltd", "123456789", 1);
//   auto run = server.RunZorvan({"/f", server.WriteFile("in.xml", xml), "/l", server.LogPath()});
//   EXPECT_EQ(run.exitCode, 0) << run.log;
//   EXPECT_EQ(server.Dump(), expected);
//
// For both backends derive the suite from BackendTest (support/Backends.h),
// whose SetUp skips PostgreSQL without a server; the constructor raises
// std::runtime_error when the backend is not there.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Connection.h"
#include "support/Backends.h"
#include "support/ScratchFolder.h"

namespace zorvan::testsupport {

// A log file's ISO 8859-1 bytes as UTF-8 text, CRLF as LF.
std::string LogText(const std::string& bytes);

// What one run of a program left behind.
struct RunResult {
  int exitCode = -1;  // the exit status; 128 + signal number when killed by a signal
  std::string out;    // standard output
  std::string err;    // standard error
  // The run's log file read back (ISO 8859-1 turned into UTF-8, CRLF into LF);
  // empty when the run wrote none.
  std::string log;
  int processId = 0;  // the run's process id
};

class TestServer {
 public:
  explicit TestServer(TestBackend backend = TestBackend::Sqlite);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  TestBackend backend() const { return backend_; }
  // The scratch folder of this server (removed at destruction).
  const std::string& Folder() const { return folder_.path(); }
  // The Dravik.ini naming both databases; DRAVIK_CONFIG points here in every run.
  const std::string& ConfigPath() const { return configPath_; }
  // A log path inside the scratch folder, for "/l" (RunZorvan reads it back).
  std::string LogPath() const { return folder_.File("run.log"); }
  // Writes a file into the scratch folder and returns its path.
  std::string WriteFile(const std::string& name, std::string_view contents) const;

  const std::string& CatalogConnectionString() const;
  const std::string& CommonConnectionString() const;
  // Fresh connections of the test's own, for reading or preparing rows directly.
  std::unique_ptr<db::Connection> OpenCatalog() const;
  std::unique_ptr<db::Connection> OpenCommon() const;

  // Adds a business partner to the common database and returns its
  // BUSINESSPARTNERID. An empty DUNS and an absent buyer id are stored as NULL.
  std::int64_t AddPartner(const std::string& name, const std::string& duns = "",
                          std::optional<std::int64_t> buyerId = std::nullopt);

  // Runs ZORVAN_BINARY_DIR/zorvan with the arguments (an argument vector, no
  // shell), DRAVIK_CONFIG set to ConfigPath() and LANG=C.UTF-8, and without
  // LC_ALL, LC_MESSAGES, DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM (English,
  // console boxes, nothing waits); extraEnv entries "NAME=VALUE" are added or
  // override ("LANG=de_DE.UTF-8"), and "NAME=" alone removes NAME. The log
  // is read from the path after "/l" or "/l+" in args, or from LogPath() when
  // args name none.
  RunResult RunZorvan(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) const;
  // The same for ZORVAN_BINARY_DIR/zorvan-admin.
  RunResult RunAdmin(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) const;

  // Every table of both databases as `zorvan-admin dump` writes it (sorted,
  // one line per row). byKey shows identity and foreign-key ids by the
  // referenced row's natural key, for comparing backends.
  std::string Dump(bool byKey = false) const;

 private:
  TestBackend backend_;
  ScratchFolder folder_{"zorvan-server-"};
  std::string configPath_;
  std::unique_ptr<ScratchDatabase> catalog_;
  std::unique_ptr<ScratchDatabase> common_;
};

// Runs a program with an argument vector (no shell) and the environment of
// this process changed by `env` as RunZorvan describes; reads nothing but the
// two output streams.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {});

// The document without whitespace-only text between tags: "<a>\n  <b>x</b>\n</a>"
// becomes "<a><b>x</b></a>". Text with other characters, CDATA sections,
// comments and processing instructions are kept as they are.
std::string MinifyXml(std::string_view document);

// A dump without the seeded currencies and with `today` (the date the
// writers put into rows) written as TODAY, as the expected dumps of the
// fixtures hold it.
std::string WithoutSeedsAndDate(const std::string& dump, const std::string& today);

// A log or summary without what the clock decides: the date and time of each
// line and the elapsed seconds (English and German), for comparing two runs.
std::string WithoutClock(const std::string& text);

}  // namespace zorvan::testsupport
