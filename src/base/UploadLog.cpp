/*
 * Turns a level and a text into a dated ISO 8859-1 line and puts it in the log file or, during a
 * hold, in a temporary file or in memory. Records come in through Emit or WriteNarrow and meet in
 * WriteRecord, which applies the level filter and chooses the destination; EndHold later copies
 * held records to the file or drops them. The first error text is kept apart from the file, so it
 * survives a filtered level or a log that never opened. The mutex is recursive because locking
 * methods call one another, as Emit does WriteRecord and Accepts.
 */
#include "base/UploadLog.h"

#include "base/RecordContextLine.h"
#include "base/Unicode.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace zorvan {
namespace {

// Message numbers of the level words.
constexpr int kErrorWord = 219;
constexpr int kWarningWord = 220;
constexpr int kInfoWord = 221;
// A record of the log could not be written.
constexpr int kLogWriteFailedMessage = 519;

// kDetail and kProgress have no word of their own and share the default.
int LevelWordMessage(int level) {
  switch (level) {
    case kWarning: return kWarningWord;
    case kError: return kErrorWord;
    default: return kInfoWord;
  }
}

// Appends `text` to `line` as ISO 8859-1 bytes: one byte per character, '?' for
// a character above 255. Line ends inside the text become spaces and trailing
// ones are dropped, so that every record stays one line of the file.
void AppendLogText(std::string& line, std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  // The caller has already built part of the line, so the replacement below must start at the new
  // bytes.
  const std::size_t start = line.size();
  AppendLatin1(line, text);
  std::replace_if(line.begin() + static_cast<std::ptrdiff_t>(start), line.end(),
                  [](char c) { return c == '\r' || c == '\n'; }, ' ');
}

}  // namespace

UploadLog::UploadLog(const MessageTable& messages) : messages_(messages) {}

UploadLog::~UploadLog() { Close(); }

bool UploadLog::Open(const std::string& path, bool append, int logOption) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // An empty path returns before anything changes: a log that is open stays open, with its hold.
  if (path.empty()) return false;
  // Held records belong to the file open until now, so they must be appended before it is closed
  // and replaced.
  EndHold(true);
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  logOption_ = logOption;
  // Binary mode: the record writer puts CR LF itself, whatever the platform.
  file_ = std::fopen(path.c_str(), append ? "ab" : "wb");
  appending_ = append && file_ != nullptr;
  return file_ != nullptr;
}

void UploadLog::Close() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // Must come before fclose, since releasing the hold writes to file_.
  EndHold(true);
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

// The level numbers are not thresholds. With option 0 errors and progress are written, option 1
// adds warnings and option 2 adds details; a negative option leaves progress alone.
bool UploadLog::Accepts(int level) const {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (file_ == nullptr) return false;
  switch (level) {
    case kWarning: return logOption_ > 0;
    case kError: return logOption_ >= 0;
    case kDetail: return logOption_ >= 2;
    case kProgress: return true;
    default: return false;
  }
}

// Goes round Emit, so the text gets neither a report entry nor a line naming the record. An error
// that is filtered out still counts as a first error.
void UploadLog::WriteNarrow(int level, std::string_view text) {
  if (!Accepts(level)) {
    if (level == kError) KeepFirstError(std::string(text));
    return;
  }
  WriteRecord(level, std::string(text));
}

std::string UploadLog::FirstError() const {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // An error outside the hold takes precedence over a held one, even if the held one came earlier.
  return firstError_.empty() ? firstHeldError_ : firstError_;
}

bool UploadLog::HasError() const {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return !firstError_.empty() || !firstHeldError_.empty();
}

void UploadLog::ForgetErrors() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  firstError_.clear();
  firstHeldError_.clear();
}

void UploadLog::KeepFirstError(const std::string& text) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // Errors of a hold go to their own string so that Discard can forget them without losing the
  // run's first error.
  std::string& first = errorsHeld_ && !unheld_ ? firstHeldError_ : firstError_;
  // An empty string means "no error yet" to HasError and WantsFirstError, so an error without text
  // is stored as one blank.
  if (first.empty()) first = text.empty() ? std::string(" ") : text;
}

// Lets the write templates skip expanding a format whose text KeepFirstError would ignore.
bool UploadLog::WantsFirstError() const {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return (errorsHeld_ && !unheld_ ? firstHeldError_ : firstError_).empty();
}

UnheldRecords::UnheldRecords(UploadLog& log) : log_(log) {
  std::lock_guard<std::recursive_mutex> guard(log_.mutex_);
  // Scopes may nest: the inner one puts back true, and the outer one alone ends the unheld state.
  before_ = log_.unheld_;
  log_.unheld_ = true;
}

UnheldRecords::~UnheldRecords() {
  std::lock_guard<std::recursive_mutex> guard(log_.mutex_);
  log_.unheld_ = before_;
}

void UploadLog::BeginRecord(std::string_view element, int line) {
  record_.element = element;
  record_.supplierAid.clear();
  record_.groupId.clear();
  record_.line = line;
}

// The lock spans both WriteRecord calls, so that no record of another thread comes between a
// complaint and the line naming its record.
void UploadLog::Emit(int level, int id, std::string_view element, const std::string& text, bool namesRecord) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (Notes(level)) {
    entries_.push_back(ReportEntry{std::string(record_.element), record_.supplierAid, record_.groupId,
                                   std::string(element.empty() ? record_.element : element), text, id, level,
                                   record_.line});
  }
  // Called even for a level that is filtered out, because WriteRecord keeps the first error before
  // it looks at the filter. The context line below cannot replace that error, as the first text
  // stays.
  WriteRecord(level, text);
  if (namesRecord && record_.Active() && (level == kWarning || level == kError) && Accepts(level))
    WriteRecord(level, RecordContextLine(messages_, record_));
}

void UploadLog::WriteRecord(int level, const std::string& text) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (level == kError) KeepFirstError(text);
  if (file_ == nullptr || !Accepts(level)) return;

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_mon counts from 0 and tm_year from 1900: 2, 5 and 124 for month, day and year give
  // "03/05/2024".
  std::string line = fmt::sprintf("%02d/%02d/%02d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  line += " [";
  AppendLogText(line, messages_.Text(LevelWordMessage(level)));
  line += "] : ";
  AppendLogText(line, text);
  line += "\r\n";
  // Held records return before the write to file_ below; they reach the log through EndHold.
  if (holding_ && !unheld_) {
    if (held_ == nullptr || std::fwrite(line.data(), 1, line.size(), held_) != line.size()) {
      // The temporary file could not take the record: it and the rest are
      // held in memory (a short write leaves a part that is dropped again).
      if (held_ != nullptr) MoveHeldToMemory();
      // Once held_ is null every later record of the hold lands here too, which keeps them in
      // order. The whole line is added, since the part written to the temporary file was cut off.
      heldInMemory_ += line;
    }
    return;
  }
  // A failed write (a full disk, say) does not stop the run: it is said once
  // on standard error, and the run's summary says the log is incomplete.
  const bool written = std::fwrite(line.data(), 1, line.size(), file_) == line.size();
  const bool flushed = std::fflush(file_) == 0;
  if (!(written && flushed)) NoteWriteFailure(errno);
}

void UploadLog::NoteWriteFailure(int error) {
  // The stored reason doubles as the flag that the failure was reported, which is why an error of
  // 0 gets a fixed text.
  if (!writeFailure_.empty()) return;
  writeFailure_ = error != 0 ? std::strerror(error) : "write failed";
  const std::string text = FormatText(messages_.Text(kLogWriteFailedMessage), writeFailure_);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

std::string UploadLog::WriteFailure() const {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return writeFailure_;
}

long UploadLog::Position() const {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (file_ == nullptr) return -1;
  std::fflush(file_);
  return std::ftell(file_);
}

bool UploadLog::Appending() const {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return file_ != nullptr && appending_;
}

void UploadLog::Rewind(long position) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // Position gives -1 without a log; passing that value back here does nothing.
  if (file_ == nullptr || position < 0) return;
  // Bytes still in the buffer would otherwise reach the file after it was cut.
  std::fflush(file_);
  // Appended records go to the end of the file, which is now the position.
  if (ftruncate(fileno(file_), static_cast<off_t>(position)) == 0) std::fseek(file_, position, SEEK_SET);
}

void UploadLog::Hold() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // Set before the check for a file, so that errors are held in a run without a log as well.
  errorsHeld_ = true;
  // A second Hold during a hold joins the first one and keeps its records.
  if (file_ == nullptr || holding_) return;
  holding_ = true;
  held_ = std::tmpfile();
}

void UploadLog::Release() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  EndHold(true);
}

void UploadLog::Discard() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  EndHold(false);
}

bool UploadLog::Holding() const {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return holding_;
}

// The held records read back from the temporary file, which is closed
// (and so removed).
std::string UploadLog::TakeHeldFile() {
  std::string records;
  if (held_ == nullptr) return records;
  // The stream was last written to; it must be repositioned before it can be read, here to its
  // start.
  std::rewind(held_);
  char block[64 * 1024];
  std::size_t read = 0;
  while ((read = std::fread(block, 1, sizeof block, held_)) > 0) records.append(block, read);
  std::fclose(held_);
  held_ = nullptr;
  return records;
}

void UploadLog::MoveHeldToMemory() {
  std::string records = TakeHeldFile();
  // Only whole records: a short last write is dropped.
  const std::size_t end = records.rfind("\r\n");
  // "a\r\nbc" has its last line end at 1 and is cut to 3 bytes, "a\r\n"; with no line end nothing
  // is kept.
  records.resize(end == std::string::npos ? 0 : end + 2);
  // What the file held is older than anything in memory, so it goes in front.
  heldInMemory_.insert(0, records);
}

void UploadLog::EndHold(bool keep) {
  // Settled before the check of holding_, because without a log a hold consists of its errors
  // alone.
  if (errorsHeld_) {
    errorsHeld_ = false;
    if (keep && firstError_.empty()) firstError_ = firstHeldError_;
    firstHeldError_.clear();
  }
  if (!holding_) return;
  holding_ = false;
  if (!keep) {
    if (held_ != nullptr) std::fclose(held_);
    held_ = nullptr;
    heldInMemory_.clear();
    return;
  }
  if (file_ == nullptr) return;
  bool written = true;
  if (held_ != nullptr) {
    std::rewind(held_);
    char block[64 * 1024];
    std::size_t read = 0;
    // The earlier result stands last in the condition, so that a failed block does not keep the
    // later ones from being written.
    while ((read = std::fread(block, 1, sizeof block, held_)) > 0)
      written = std::fwrite(block, 1, read, file_) == read && written;
    std::fclose(held_);
    held_ = nullptr;
  }
  written = std::fwrite(heldInMemory_.data(), 1, heldInMemory_.size(), file_) == heldInMemory_.size() && written;
  heldInMemory_.clear();
  heldInMemory_.shrink_to_fit();
  const bool flushed = std::fflush(file_) == 0;
  if (!(written && flushed)) NoteWriteFailure(errno);
}

}  // namespace zorvan
