#pragma once
// The progress "window" of a console run: one line on a terminal, rewritten
// in place, at most a few times a second.
#include <chrono>
#include <cstdio>
#include <string>

#include "ui/Toolkit.h"

namespace zorvan::ui {

// The progress line's text: megabytes read (of the total when known, with the
// percentage) and the articles saved.
std::string ProgressLine(const MessageTable& messages, std::uint64_t bytesRead, std::uint64_t totalBytes,
                         std::int64_t articlesSaved);

class ConsoleProgress : public ProgressWindow {
 public:
  // `out` nullptr: a progress window that shows nothing (not a terminal).
  ConsoleProgress(const MessageTable& messages, ProgressMode mode, std::FILE* out);
  ~ConsoleProgress() override;
  void Update(std::uint64_t bytesRead, std::uint64_t totalBytes, std::int64_t articlesSaved) override;
  void Close() override;

 private:
  void Show(const std::string& text);

  const MessageTable& messages_;
  std::FILE* out_;
  std::size_t shownLength_ = 0;
  std::chrono::steady_clock::time_point lastShown_{};
};

}  // namespace zorvan::ui
