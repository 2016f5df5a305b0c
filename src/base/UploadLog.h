#pragma once
// The plain-text log of a run: one record per line, ISO 8859-1 bytes, CRLF,
// flushed after every record, filtered by the run's log level.
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "base/Messages.h"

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
    if (!Accepts(level)) return;
    WriteRecord(level, FormatText(format, args...));
  }

  // Fetches message `id` in the run's language and writes it with the values.
  template <typename... Args>
  void WriteMessage(int level, int id, const Args&... args) {
    if (!Accepts(level)) return;
    WriteRecord(level, FormatText(messages_.Text(id), args...));
  }

  // The narrow writer: the text is already in the system's code page.
  void WriteNarrow(int level, std::string_view text);

  // Whether a record of this level would be written.
  bool Accepts(int level) const;

 private:
  void WriteRecord(int level, const std::string& text);

  const MessageTable& messages_;
  std::FILE* file_ = nullptr;
  int logOption_ = 0;
  mutable std::recursive_mutex mutex_;
};

}  // namespace zorvan
