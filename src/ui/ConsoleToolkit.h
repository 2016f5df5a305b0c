#pragma once
// The console form of the toolkit: for unattended runs and machines without a
// display. Nothing ever waits for input.
#include <cstdio>

#include "ui/Toolkit.h"

namespace zorvan::ui {

class ConsoleToolkit : public Toolkit {
 public:
  // Boxes and progress go to `err` (standard error by default); progress is
  // shown only when `progressOnTerminal` (stderr is a terminal).
  // The box at the end of a run goes to standard output when that is a
  // terminal, and nowhere otherwise (or to `completionOut` when given).
  explicit ConsoleToolkit(const MessageTable& messages, std::FILE* err = stderr);
  ConsoleToolkit(const MessageTable& messages, std::FILE* err, bool progressOnTerminal,
                 std::FILE* completionOut = DefaultCompletionOut());

  // Standard output when it is a terminal, else nullptr.
  static std::FILE* DefaultCompletionOut();

  // A box is one line "caption: text"; a question is answered No.
  BoxAnswer ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon,
                           BoxButtons buttons) override;
  // One line "caption: text", the lines of the text joined; a question is
  // answered No.
  BoxAnswer ShowCompletion(std::string_view text, std::string_view caption, BoxButtons buttons) override;
  bool HasMainDialog() const override { return false; }
  // Not available: always Cancel, nothing is shown.
  DialogResult ShowMainDialog(RunParameters& parameters, const MessageTable& messages) override;
  std::unique_ptr<ProgressWindow> OpenProgress(ProgressMode mode, const MessageTable& messages) override;
  // No picker on a console: always cancelled.
  std::optional<std::string> PickFile(std::string_view filterName, std::string_view pattern) override;
  bool OpenWithDesktop(const std::string& path) override;

 private:
  // "caption: text" as one line to `to` (nowhere when nullptr).
  BoxAnswer WriteBox(std::FILE* to, std::string_view text, std::string_view caption, BoxButtons buttons);

  const MessageTable& messages_;
  std::FILE* err_;
  bool progressOnTerminal_;
  std::FILE* completionOut_;
};

}  // namespace zorvan::ui
