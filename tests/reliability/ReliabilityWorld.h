#pragma once
// What the reliability tests share: a generator of catalogs whose log grows
// with every group, article and map element (so that a test can tell from the
// log how far a run has come), a zorvan process running in the background
// that a test can watch and kill, and small text helpers.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/ServerFixture.h"

namespace zorvan::reliability {

// The supplier every generated catalog names; AddSupplier registers it.
inline constexpr const char* kSupplierName = "Holt Supply";
inline constexpr const char* kSupplierDuns = "987654321";
void AddSupplier(testsupport::TestServer& server);

struct CatalogShape {
  std::string catalogId = "GEN-1";
  std::string version = "1.0";
  int groups = 100;     // leaf groups below one root
  int articles = 1000;  // each with a price, a feature and a placement
  // Each group name and each article's short description is longer than its
  // column, so that the run logs one cut warning per group and per article;
  // every tenth placement names a missing group (one error line each), and
  // the last placement does too, just before the end of the document.
  bool chattyLog = true;
  // A feature system ahead of the group system: one feature group "Data"
  // with this many feature templates (F1, F2, ...), each a property of the
  // supplier's.
  int features = 0;
};

// A T_NEW_CATALOG document of that shape.
std::string GenerateCatalog(const CatalogShape& shape);

// The log lines a generated catalog produces, for watching a run.
inline constexpr const char* kGroupCutLine = "Text of element GROUP_NAME is longer";
inline constexpr const char* kArticleCutLine = "Text of element DESCRIPTION_SHORT is longer";
inline constexpr const char* kMissingGroupLine = "Group ID not available";
inline constexpr const char* kLastPlacementLine = "group ID END-OF-MAP";

// How a program run in the background ended.
struct Ending {
  int exitCode = -1;        // 128 + signal number when killed by a signal
  long peakResidentKiB = 0;  // the process's peak resident memory
  std::string out;
  std::string err;
  std::string log;  // the log file (ISO 8859-1 as UTF-8, CRLF as LF)
  bool timedOut = false;  // killed by Wait because it did not end in time
};

// The environment of a zorvan run against the server, as TestServer::RunZorvan
// builds it: DRAVIK_CONFIG, English, no display; `extra` added last.
std::vector<std::string> ZorvanEnvironment(const std::string& configPath, const std::vector<std::string>& extra = {});

// A program started with an argument vector (no shell); its standard output
// and error go to files of a scratch folder. The destructor kills it if it
// still runs.
class BackgroundRun {
 public:
  struct Options {
    // Started without the capabilities that let root read and search any
    // file whatever its mode, so that a test run as root meets file
    // permissions as any user does.
    bool withoutFileOverride = false;
    // The log path is made a named pipe that this object reads. Once the
    // pipe's one page is full, the run's next log record waits for the
    // reader, so the run can never be more than a few records past what
    // WaitForLog has seen: a signal sent when the log shows a moment finds
    // the run at that moment, however loaded the machine. Wait and Log read
    // on, so that a run let go on is not held.
    bool logThroughPipe = false;
  };
  BackgroundRun(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
                std::string logPath, Options options);
  BackgroundRun(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
                std::string logPath)
      : BackgroundRun(program, args, env, std::move(logPath), Options{}) {}
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  pid_t Pid() const { return pid_; }
  // Whether the process has not ended yet (it is reaped once it has).
  bool Running();
  void Signal(int signal);
  // The log as it stands (converted as Ending::log).
  std::string Log();
  // Polls the log until `ready` holds (true) or the process ends or the time
  // is up (false).
  bool WaitForLog(const std::function<bool(const std::string&)>& ready,
                  std::chrono::milliseconds timeout = std::chrono::seconds(120));
  // Waits for the end; after `timeout` the process is killed and timedOut set.
  Ending Wait(std::chrono::milliseconds timeout = std::chrono::seconds(300));

 private:
  void Reap(int status, long peakKiB);
  void OpenPipe();
  // Reads what the pipe holds now into piped_, `most` bytes at most.
  void DrainPipe(std::size_t most = static_cast<std::size_t>(-1));

  pid_t pid_ = -1;
  std::string folder_;
  std::string logPath_;
  bool ended_ = false;
  int status_ = 0;
  long peakKiB_ = 0;
  int pipe_ = -1;          // the read end of the log's named pipe, if any
  std::string piped_;      // what was read from it so far
};

// ZORVAN_BINARY_DIR/zorvan.
std::string ZorvanBinary();

// Log bytes (ISO 8859-1, CRLF) as UTF-8 with LF.
using testsupport::LogText;
std::string ReadFileBytes(const std::string& path);
std::size_t CountOf(const std::string& text, const std::string& needle);
bool Contains(const std::string& text, const std::string& needle);
// The lines of the text (without their LF).
std::vector<std::string> Lines(const std::string& text);
// Empty when both dumps hold the same lines; otherwise the first few lines
// only one of them holds, marked "-" (expected only) and "+" (actual only).
std::string DumpDifference(const std::string& expected, const std::string& actual);

// A scratch folder of the test's own under the test temporary folder, removed
// at destruction.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& contents) const;

 private:
  std::string path_;
};

}  // namespace zorvan::reliability
