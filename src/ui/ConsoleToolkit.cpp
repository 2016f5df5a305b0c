#include "ui/ConsoleToolkit.h"

#include <unistd.h>

#include "ui/ConsoleProgress.h"
#include "ui/DesktopOpen.h"

namespace zorvan::ui {
namespace {

constexpr int kAnsweredNo = 170;

}  // namespace

ConsoleToolkit::ConsoleToolkit(const MessageTable& messages, std::FILE* err)
    : ConsoleToolkit(messages, err, err != nullptr && ::isatty(::fileno(err)) == 1) {}

ConsoleToolkit::ConsoleToolkit(const MessageTable& messages, std::FILE* err, bool progressOnTerminal)
    : messages_(messages), err_(err), progressOnTerminal_(progressOnTerminal) {}

BoxAnswer ConsoleToolkit::ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon,
                                         BoxButtons buttons) {
  std::string line;
  line.append(caption).append(": ");
  if (buttons == BoxButtons::YesNo) {
    line += FormatText(messages_.Text(kAnsweredNo), std::string(text));
  } else {
    line.append(text);
  }
  line += '\n';
  if (err_ != nullptr) {
    std::fputs(line.c_str(), err_);
    std::fflush(err_);
  }
  return buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
}

DialogResult ConsoleToolkit::ShowMainDialog(RunParameters&, const MessageTable&) { return DialogResult::Cancel; }

std::unique_ptr<ProgressWindow> ConsoleToolkit::OpenProgress(ProgressMode mode, const MessageTable& messages) {
  return std::make_unique<ConsoleProgress>(messages, mode, progressOnTerminal_ ? err_ : nullptr);
}

std::optional<std::string> ConsoleToolkit::PickFile(std::string_view, std::string_view) { return std::nullopt; }

bool ConsoleToolkit::OpenWithDesktop(const std::string& path) { return OpenWithXdgOpen(path); }

}  // namespace zorvan::ui
