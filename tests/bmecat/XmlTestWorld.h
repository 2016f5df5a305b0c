#pragma once
// The program-wide objects a dispatcher needs, made fresh for one test, with
// a recording reader behind every section and a log file in a scratch folder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/Messages.h"
#include "base/UploadLog.h"
#include "bmecat/CatalogStore.h"
#include "bmecat/Dispatcher.h"
#include "bmecat/RunContext.h"
#include "bmecat/RunValues.h"
#include "bmecat/SectionReader.h"
#include "db/CatalogDatabase.h"
#include "db/ColumnSizes.h"
#include "support/ScratchFolder.h"

namespace zorvan::xmltest {

using testsupport::ReadFile;
using testsupport::ScratchFolder;

// The log records (CRLF lines) that contain `part`.
inline std::vector<std::string> LogLines(const std::string& logText, const std::string& part = "") {
  std::vector<std::string> lines;
  std::istringstream in(logText);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(part) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// Runs `work` in a child process and returns what it answered, followed by
// the child's peak resident memory in KiB ("<answer> <VmHWM>"); empty when
// the child did not end normally.
// What a piece of work took since construction: the processor time of the
// whole process (every thread, so that the read-ahead parse counts), which a
// loaded machine does not stretch as it stretches the time on the clock, and
// that clock time, which bounds a stall.
class WorkTimer {
 public:
  double ProcessorSeconds() const { return static_cast<double>(std::clock() - processor_) / CLOCKS_PER_SEC; }
  std::chrono::steady_clock::duration Elapsed() const { return std::chrono::steady_clock::now() - clock_; }

 private:
  std::clock_t processor_ = std::clock();
  std::chrono::steady_clock::time_point clock_ = std::chrono::steady_clock::now();
};

inline std::string RunInChild(const std::function<std::string()>& work) {
  int ends[2];
  if (::pipe(ends) != 0) return {};
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    ::close(ends[0]);
    std::string answer = work();
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) answer += " " + std::to_string(std::stol(line.substr(6)));
    [[maybe_unused]] auto written = ::write(ends[1], answer.data(), answer.size());
    ::close(ends[1]);
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string answer;
  char buffer[256];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(ends[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return answer;
}

struct Event {
  std::string reader;
  int kind;  // 1 start, 2 end, 3 text
  std::string text;
  std::vector<std::pair<std::string, std::string>> attributes;
  bool operator==(const Event&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Event& e) {
  out << e.reader << ":" << e.kind << ":'" << e.text << "'";
  for (const auto& [name, value] : e.attributes) out << " " << name << "=" << value;
  return out;
}

// A section reader that writes down what it is handed; it raises a failure
// when it meets the element named by failOnStart.
class RecordingReader : public bmecat::SectionReader {
 public:
  RecordingReader(std::string name, std::vector<Event>& events) : name_(std::move(name)), events_(events) {}
  Result OnEvent(std::string_view text, const bmecat::Attributes* attributes, bmecat::EventKind kind) override {
    Event event{name_, static_cast<int>(kind), std::string(text), {}};
    if (attributes != nullptr) event.attributes = attributes->Items();
    events_.push_back(std::move(event));
    if (failOnStart && kind == bmecat::EventKind::StartElement && text == *failOnStart)
      throw std::runtime_error("writer failed at " + std::string(text));
    return S_OK;
  }
  std::optional<std::string> failOnStart;

 private:
  std::string name_;
  std::vector<Event>& events_;
};

struct World {
  explicit World(int logOption = 3) {
    log.Open(scratch.File("run.log"), false, logOption);
  }
  std::string LogText() { return ReadFile(scratch.File("run.log")); }

  ScratchFolder scratch;
  MessageTable messages{Language::English};
  UploadLog log{messages};
  db::ColumnSizes sizes;
  db::ConnectionSlots connections;
  bmecat::CatalogStore store{sizes, connections};
  bmecat::DispatchState dispatch;
  bmecat::RunValues values;
  bmecat::RunContext context{log, store, dispatch, values, sizes, connections};
  std::vector<Event> events;
  RecordingReader header{"header", events};
  RecordingReader features{"features", events};
  RecordingReader groups{"groups", events};
  RecordingReader articles{"articles", events};
  RecordingReader groupMap{"groupmap", events};
  bmecat::Dispatcher dispatcher{context, bmecat::SectionReaders{&header, &features, &groups, &articles, &groupMap}};
};

}  // namespace zorvan::xmltest
