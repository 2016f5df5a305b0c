/*
 * Answers the toolkit's requests on plain streams. Both kinds of box end in WriteBox, which
 * composes one string, writes it to the stream it is handed and picks the answer from the buttons
 * alone; message boxes use err_, the completion box completionOut_. The message table is held by
 * reference and the streams are not closed here, so both must outlive the toolkit.
 */
#include "ui/ConsoleToolkit.h"

#include <unistd.h>

#include "ui/ConsoleProgress.h"
#include "ui/DesktopOpen.h"

namespace zorvan::ui {
namespace {

constexpr int kAnsweredNo = 170;

}  // namespace

// The null test comes first because fileno needs a real stream.
ConsoleToolkit::ConsoleToolkit(const MessageTable& messages, std::FILE* err)
    : ConsoleToolkit(messages, err, err != nullptr && ::isatty(::fileno(err)) == 1) {}

ConsoleToolkit::ConsoleToolkit(const MessageTable& messages, std::FILE* err, bool progressOnTerminal,
                               std::FILE* completionOut)
    : messages_(messages), err_(err), progressOnTerminal_(progressOnTerminal), completionOut_(completionOut) {}

std::FILE* ConsoleToolkit::DefaultCompletionOut() { return ::isatty(::fileno(stdout)) == 1 ? stdout : nullptr; }

BoxAnswer ConsoleToolkit::ShowCompletion(std::string_view text, std::string_view caption, BoxButtons buttons) {
  // Each line feed becomes a space: "Done\n3 saved" is written as "Done 3 saved".
  std::string joined(text);
  for (char& c : joined)
    if (c == '\n') c = ' ';
  return WriteBox(completionOut_, joined, caption, buttons);
}

BoxAnswer ConsoleToolkit::ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon,
                                         BoxButtons buttons) {
  return WriteBox(err_, text, caption, buttons);
}

BoxAnswer ConsoleToolkit::WriteBox(std::FILE* to, std::string_view text, std::string_view caption,
                                   BoxButtons buttons) {
  std::string line;
  line.append(caption).append(": ");
  if (buttons == BoxButtons::YesNo) {
    line += FormatText(messages_.Text(kAnsweredNo), std::string(text));
  } else {
    line.append(text);
  }
  line += '\n';
  if (to != nullptr) {
    std::fputs(line.c_str(), to);
    // Flushed at once, so that the line does not sit in a buffer while the run goes on.
    std::fflush(to);
  }
  return buttons == BoxButtons::YesNo ? BoxAnswer::No : BoxAnswer::Ok;
}

DialogResult ConsoleToolkit::ShowMainDialog(RunParameters&, const MessageTable&) { return DialogResult::Cancel; }

std::unique_ptr<ProgressWindow> ConsoleToolkit::OpenProgress(ProgressMode mode, const MessageTable& messages) {
  // Without a terminal a window object is still returned, because RunWithProgress dereferences it
  // unchecked.
  return std::make_unique<ConsoleProgress>(messages, mode, progressOnTerminal_ ? err_ : nullptr);
}

std::optional<std::string> ConsoleToolkit::PickFile(std::string_view, std::string_view) { return std::nullopt; }

bool ConsoleToolkit::OpenWithDesktop(const std::string& path) { return OpenWithXdgOpen(path); }

}  // namespace zorvan::ui
