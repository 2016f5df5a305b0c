#pragma once
// The plain-text log of a run: one record per line, ISO 8859-1 bytes, CRLF,
// flushed after every record, filtered by the run's log level.
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/Messages.h"
#include "base/RecordContext.h"

namespace zorvan {

enum LogLevel : int {
  kWarning = 0,
  kError = 1,
  kDetail = 2,
  kProgress = 3,
};

class UploadLog {
 public:
  explicit UploadLog(const MessageTable& messages);
  ~UploadLog();
  UploadLog(const UploadLog&) = delete;
  UploadLog& operator=(const UploadLog&) = delete;

  // Opens (append or truncate) the log file; false when it cannot be opened,
  // and the run goes on without a log.
  bool Open(const std::string& path, bool append, int logOption);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  int LogOption() const { return logOption_; }
  const MessageTable& Messages() const { return messages_; }

  // Writes one record: the text made from the printf-style format and values.
  // A finished text is written through "%s".
  template <typename... Args>
  void Write(int level, std::string_view format, const Args&... args) {
    if (!Accepts(level) && !Notes(level)) {
      if (level == kError && WantsFirstError()) KeepFirstError(Expand(format, args...));
      return;
    }
    Emit(level, 0, {}, Expand(format, args...));
  }

  // A failure of the run as a whole (a lost connection, a stop): it ends the
  // run wherever the reading is and is no complaint about that record, so no
  // line naming the record follows it.
  void WriteRunFailure(const std::string& text) {
    if (!Accepts(kError) && !Notes(kError)) {
      if (WantsFirstError()) KeepFirstError(text);
      return;
    }
    Emit(kError, 0, {}, text, false);
  }

  // Fetches message `id` in the run's language and writes it with the values.
  template <typename... Args>
  void WriteMessage(int level, int id, const Args&... args) {
    WriteNumbered({}, level, id, true, args...);
  }

  // The same for a message about one element of the current record: the
  // report names that element instead of the record's.
  template <typename... Args>
  void WriteMessageAbout(std::string_view element, int level, int id, const Args&... args) {
    WriteNumbered(element, level, id, true, args...);
  }

  // The same for a message that the next one completes (a cut text, then the
  // text stored; a failure, then the group it concerns): the line naming the
  // record follows that next one only.
  template <typename... Args>
  void WriteLeadingMessage(int level, int id, const Args&... args) {
    WriteNumbered({}, level, id, false, args...);
  }
  template <typename... Args>
  void WriteLeadingMessageAbout(std::string_view element, int level, int id, const Args&... args) {
    WriteNumbered(element, level, id, false, args...);
  }

  // The record being read or written: set by the section readers and
  // writers as they start and identify records, empty between records.
  void BeginRecord(std::string_view element, int line);
  void EndRecord() { record_ = RecordContext{}; }
  RecordContext& Record() { return record_; }
  const RecordContext& Record() const { return record_; }

  // While set, every warning and error written while a record context is set
  // is kept as a report entry, whatever the log option and whether a log
  // file is open.
  void KeepReportEntries(bool keep) { keepEntries_ = keep; }
  const std::vector<ReportEntry>& ReportEntries() const { return entries_; }
  // For a run that is done again from its start.
  void ForgetReportEntries() { entries_.clear(); }

  // The narrow writer, for narrow texts such as paths (UTF-8 here): the same
  // record layout and conversion; the text is written as it stands.
  void WriteNarrow(int level, std::string_view text);
  // The narrow writer with a printf-style format and its values.
  template <typename Arg, typename... Args>
  void WriteNarrow(int level, std::string_view format, const Arg& arg, const Args&... args) {
    if (!Accepts(level)) {
      if (level == kError && WantsFirstError()) KeepFirstError(Expand(format, arg, args...));
      return;
    }
    WriteRecord(level, Expand(format, arg, args...));
  }

  // Whether a record of this level would be written.
  bool Accepts(int level) const;

  // Whether the log file was opened to be appended to (and may be shared
  // with other runs).
  bool Appending() const;

  // The text of the first error record since the last ForgetErrors, kept
  // whether a log file is open or not: the reason a run that ends without a
  // commit names on standard error. Empty when there was none.
  std::string FirstError() const;
  bool HasError() const;
  void ForgetErrors();

  // The end of the records written so far (-1 without a log), and the
  // return to it: the records written since are removed from the file. For
  // a log this run has to itself only: another run's records written
  // meanwhile would go too.
  long Position() const;
  void Rewind(long position);

  // Holding: the records written from Hold on stay out of the file (in a
  // temporary file, or in memory when none can be made) until Release
  // appends them to it, or Discard drops them. The file itself is only ever
  // appended to, so a log that other runs append to keeps their records.
  // Close releases what is held. Nothing is held without a log.
  // The first error among held records is kept aside (with a log or
  // without): Release makes it the run's first error when there was none
  // before, Discard forgets it with the records.
  void Hold();
  void Release();
  void Discard();
  bool Holding() const;

  // The reason the first record that could not be written in full failed
  // (said once on standard error when it happened); empty while every record
  // was written.
  std::string WriteFailure() const;

 private:
  // The format expanded with its values. A format that does not match its
  // values is written as it stands: a log record never stops a run.
  template <typename... Args>
  static std::string Expand(std::string_view format, const Args&... args) {
    try {
      return FormatText(format, args...);
    } catch (const fmt::format_error&) {
      return std::string(format);
    }
  }
  template <typename... Args>
  void WriteNumbered(std::string_view element, int level, int id, bool namesRecord, const Args&... args) {
    if (!Accepts(level) && !Notes(level)) {
      if (level == kError && WantsFirstError()) KeepFirstError(Expand(messages_.Text(id), args...));
      return;
    }
    Emit(level, id, element, Expand(messages_.Text(id), args...), namesRecord);
  }
  void WriteRecord(int level, const std::string& text);
  void EndHold(bool keep);
  std::string TakeHeldFile();
  void MoveHeldToMemory();
  void KeepFirstError(const std::string& text);
  // Whether an error written now would be the first of its kind (held or not).
  bool WantsFirstError() const;
  void NoteWriteFailure(int error);
  // Whether a record of this level goes into the report.
  bool Notes(int level) const {
    return keepEntries_ && record_.Active() && (level == kWarning || level == kError);
  }
  // Writes the record (when the level is written) and keeps its report entry
  // (when the report takes it). A warning or error written while a record
  // context is set is followed by a line naming that record (unless the
  // next message completes it), so that every complaint names its record.
  void Emit(int level, int id, std::string_view element, const std::string& text, bool namesRecord = true);

  const MessageTable& messages_;
  std::FILE* file_ = nullptr;
  bool appending_ = false;
  bool holding_ = false;
  std::FILE* held_ = nullptr;  // the temporary file of the held records
  std::string heldInMemory_;   // the held records when there is none
  int logOption_ = 0;
  std::string firstError_;
  std::string firstHeldError_;  // the first error while holding (see Hold)
  bool errorsHeld_ = false;
  bool unheld_ = false;  // while an UnheldRecords lives
  std::string writeFailure_;
  RecordContext record_;
  friend class UnheldRecords;
  bool keepEntries_ = false;
  std::vector<ReportEntry> entries_;
  mutable std::recursive_mutex mutex_;
};

// While it lives, the records written go to the file at once although the
// log is holding (see Hold), and their errors count as written: for the
// lines of a verdict that comes before what is held (the schema validation
// that runs in the load's pass). For the thread that writes the log.
class UnheldRecords {
 public:
  explicit UnheldRecords(UploadLog& log);
  ~UnheldRecords();
  UnheldRecords(const UnheldRecords&) = delete;
  UnheldRecords& operator=(const UnheldRecords&) = delete;

 private:
  UploadLog& log_;
  bool before_;
};

// Makes `context` the log's record context for the life of the scope and
// puts the one before back at its end: for writers that write a record after
// it was read (a batch of groups, references resolved at the document's end).
class ScopedRecord {
 public:
  ScopedRecord(UploadLog& log, RecordContext context) : log_(log), saved_(std::move(log.Record())) {
    log_.Record() = std::move(context);
  }
  ~ScopedRecord() { log_.Record() = std::move(saved_); }
  ScopedRecord(const ScopedRecord&) = delete;
  ScopedRecord& operator=(const ScopedRecord&) = delete;

 private:
  UploadLog& log_;
  RecordContext saved_;
};

}  // namespace zorvan
