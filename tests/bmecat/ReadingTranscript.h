#pragma once
// One reading of a document through ParseDocument or ParseMemory, written
// down: every call the section readers get, every progress report, each with
// how far the log had got then, the log itself, what was raised, and whether
// the parsing thread is gone afterwards. Two readings agree only when the
// calls and the log records came in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "bmecat/Dispatcher.h"
#include "bmecat/DocumentReader.h"
#include "bmecat/SectionReader.h"
#include "bmecat/XmlTestWorld.h"
#include "support/ScratchFolder.h"
#include "support/ServerFixture.h"

namespace zorvan::bmecat::readtest {

using xmltest::World;

// What a section reader raises to stop the document; not a std::exception,
// so that only the very failure raised can match.
struct StopHere {
  std::string where;
};

// Where a reading is stopped by its loading side.
struct StopRule {
  // A section reader raises StopHere at this event (kind and text).
  std::optional<std::pair<EventKind, std::string>> raiseAt;
  // The progress report raises StopHere at its first report of at least
  // this many bytes.
  std::optional<std::uint64_t> raiseAtProgress;
  // T_NEW_CATALOG makes the dispatcher stop the document (E_FAIL).
  bool catalogAlreadyUploaded = false;
};

// Long texts are written down by length and hash, so that the transcript of
// a large document stays small.
inline std::string Shown(std::string_view text) {
  if (text.size() <= 80) return std::string(text);
  return "<" + std::to_string(text.size()) + " bytes #" + std::to_string(std::hash<std::string_view>{}(text)) + ">";
}

// Every call a section reader gets and every progress report, each with the
// size the log had reached then: two transcripts agree only when the calls
// and the log records came in the same order.
class Transcript {
 public:
  explicit Transcript(UploadLog& log) : log_(log) {}
  void Note(std::string entry) { entries.push_back(std::move(entry) + " @" + std::to_string(log_.Position())); }
  std::vector<std::string> entries;

 private:
  UploadLog& log_;
};

class TranscriptReader final : public SectionReader {
 public:
  TranscriptReader(std::string name, Transcript& transcript, const StopRule& rule)
      : name_(std::move(name)), transcript_(transcript), rule_(rule) {}

  Result OnEvent(std::string_view text, const Attributes* attributes, EventKind kind) override {
    std::string entry = name_ + " " + std::to_string(static_cast<int>(kind)) + " " + Shown(text);
    if (attributes != nullptr)
      for (const auto& [name, value] : attributes->Items()) entry += " " + name + "=" + Shown(value);
    transcript_.Note(std::move(entry));
    if (rule_.raiseAt && rule_.raiseAt->first == kind && rule_.raiseAt->second == text)
      throw StopHere{name_ + " " + std::string(text)};
    return S_OK;
  }

 private:
  std::string name_;
  Transcript& transcript_;
  const StopRule& rule_;
};

inline long ThreadCount() {
  // A sanitizer's runtime may start a thread of its own with the first
  // thread the program starts: that one is started here, before any count.
  static const bool runtimeThreadsStarted = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)runtimeThreadsStarted;
  long threads = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++threads;
  return threads;
}

// The threads of the process once those that have ended are gone: a thread
// that has been joined may still be listed for a moment while the system
// takes it down.
inline long ThreadsLeftOver(long before) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  long now = ThreadCount();
  while (now > before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    now = ThreadCount();
  }
  return now - before;
}

// The bytes this process has read from files so far; empty where the
// system does not tell.
inline std::optional<std::uint64_t> BytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return std::nullopt;
}

enum class Source { File, Memory };

struct Reading {
  bool readToEnd = false;
  // The failure raised out of the parse, by type and text; empty when none.
  std::string raised;
  std::vector<std::string> transcript;
  std::string log;  // without the clock
  long threadsLeft = 0;
  std::optional<std::uint64_t> bytesRead;
  double seconds = 0;
};

inline Reading Read(const std::string& path, Source source, ReadMode mode, const StopRule& rule = {}) {
  World world;
  world.values.catalogAlreadyUploaded = rule.catalogAlreadyUploaded;
  Transcript transcript(world.log);
  TranscriptReader header("header", transcript, rule), features("features", transcript, rule),
      groups("groups", transcript, rule), articles("articles", transcript, rule),
      groupMap("groupmap", transcript, rule);
  Dispatcher dispatcher(world.context, SectionReaders{&header, &features, &groups, &articles, &groupMap});
  ParseProgress progress;
  progress.onBytes = [&](std::uint64_t read, std::uint64_t total) {
    transcript.Note("progress " + std::to_string(read) + "/" + std::to_string(total));
    if (rule.raiseAtProgress && read >= *rule.raiseAtProgress) throw StopHere{"progress"};
  };
  const std::string bytes = source == Source::Memory ? testsupport::ReadFile(path) : std::string();

  Reading reading;
  const long threadsBefore = ThreadCount();
  const std::optional<std::uint64_t> readBefore = BytesReadByProcess();
  const auto started = std::chrono::steady_clock::now();
  try {
    reading.readToEnd = source == Source::File ? ParseDocument(path, &dispatcher, world.log, progress, mode)
                                               : ParseMemory(bytes, &dispatcher, world.log, mode);
  } catch (const StopHere& stop) {
    reading.raised = "StopHere at " + stop.where;
  } catch (const std::exception& error) {
    reading.raised = std::string(typeid(error).name()) + ": " + error.what();
  } catch (...) {
    reading.raised = "something unknown";
  }
  reading.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::optional<std::uint64_t> readAfter = BytesReadByProcess();
  if (readBefore && readAfter) reading.bytesRead = *readAfter - *readBefore;
  reading.threadsLeft = ThreadsLeftOver(threadsBefore);
  reading.transcript = std::move(transcript.entries);
  reading.log = testsupport::WithoutClock(world.LogText());
  return reading;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// Where two lists first differ, for a message that stays short.
inline std::string FirstDifference(const std::vector<std::string>& expected,
                                   const std::vector<std::string>& actual) {
  const auto [left, right] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  if (left == expected.end() && right == actual.end()) return {};
  const auto at = static_cast<std::size_t>(left - expected.begin());
  return "entry " + std::to_string(at) + " of " + std::to_string(expected.size()) + "/" +
         std::to_string(actual.size()) + ": sequential '" + (left != expected.end() ? *left : "(none)") +
         "', read-ahead '" + (right != actual.end() ? *right : "(none)") + "'";
}

inline void ExpectSameReading(const Reading& sequential, const Reading& readAhead) {
  EXPECT_EQ(readAhead.readToEnd, sequential.readToEnd);
  EXPECT_EQ(readAhead.raised, sequential.raised);
  EXPECT_EQ(FirstDifference(sequential.transcript, readAhead.transcript), "") << "reader calls";
  EXPECT_EQ(FirstDifference(Lines(sequential.log), Lines(readAhead.log)), "") << "log";
  EXPECT_EQ(sequential.threadsLeft, 0);
  EXPECT_EQ(readAhead.threadsLeft, 0) << "the parsing thread was not joined";
}

// Reads the file in both modes, from the file and from memory, and expects
// the same of each; gives the sequential reading of the file.
inline Reading ExpectSameInBothModes(const std::string& path, const StopRule& rule = {}) {
  Reading fromFile;
  for (Source source : {Source::File, Source::Memory}) {
    SCOPED_TRACE(source == Source::File ? "from the file" : "from memory");
    Reading sequential = Read(path, source, ReadMode::Sequential, rule);
    const Reading readAhead = Read(path, source, ReadMode::ReadAhead, rule);
    ExpectSameReading(sequential, readAhead);
    if (source == Source::File) fromFile = std::move(sequential);
  }
  return fromFile;
}

inline bool HasXmlReport(const std::string& log) {
  return log.find("XML error at line") != std::string::npos || log.find("is not loaded") != std::string::npos;
}

}  // namespace zorvan::bmecat::readtest
