#pragma once
// The toolkit layer: everything the program shows or asks goes through this
// interface, so that run control builds and runs without a window system.
// Two forms: ConsoleToolkit (always there) and the Qt form (src/ui/qt, when
// built with Qt and a display is available).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Messages.h"
#include "ui/RunParameters.h"

namespace zorvan::ui {

enum class BoxIcon { Information, Question, Warning, Error };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

// How a modal dialog was closed. `Other` stands for any result that is
// neither OK nor Cancel (run control shows its error box then).
enum class DialogResult { Ok, Cancel, Other };

enum class ProgressMode : int { Upload = 0, Validation = 1 };

// The modeless window shown while a run works. Closing it twice, or after
// the user closed it, is harmless.
class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  // bytesRead of totalBytes of the document have been read (totalBytes 0 when
  // unknown); articlesSaved articles have been saved so far.
  virtual void Update(std::uint64_t bytesRead, std::uint64_t totalBytes, std::int64_t articlesSaved) = 0;
  virtual void Close() = 0;
};

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // A message box without owner window. With BoxButtons::Ok the answer is Ok;
  // with YesNo it is Yes or No.
  virtual BoxAnswer ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon,
                                   BoxButtons buttons) = 0;

  // The box at the end of a run, which says how it ended (Ok, or YesNo for
  // the question whether to open the log). A message box by default; the
  // console form shows it only on a terminal, so that a clean unattended run
  // writes nothing to standard error.
  virtual BoxAnswer ShowCompletion(std::string_view text, std::string_view caption, BoxButtons buttons) {
    return ShowMessageBox(text, caption, buttons == BoxButtons::Ok ? BoxIcon::Information : BoxIcon::Question,
                          buttons);
  }

  // Whether ShowMainDialog can be used (false for the console form).
  virtual bool HasMainDialog() const = 0;

  // Shows the main dialog modally over `parameters`: the fields start from
  // their current values; on Ok, runMode and validateRequested say what to
  // run (0 / clear: upload, 1 / set: validate). The dialog checks the files
  // with FileExists before it closes with Ok. Texts come from `messages`; its
  // Help command may call ShowHelp (ui/Help.h) with this toolkit.
  virtual DialogResult ShowMainDialog(RunParameters& parameters, const MessageTable& messages) = 0;

  // Opens and shows the progress window in its upload or validation form.
  virtual std::unique_ptr<ProgressWindow> OpenProgress(ProgressMode mode, const MessageTable& messages) = 0;

  // Runs `work` while the progress window of `mode` is shown, closes the
  // window and returns what `work` returned (an exception it raises passes
  // through, after the window is closed). `work` gets the window for its
  // updates. This form runs `work` on the calling thread; the desktop form
  // runs it on one worker thread while the window's thread keeps drawing, so
  // everything `work` touches (the database above all) stays on that thread.
  virtual int RunWithProgress(ProgressMode mode, const MessageTable& messages,
                              const std::function<int(ProgressWindow&)>& work) {
    std::unique_ptr<ProgressWindow> window = OpenProgress(mode, messages);
    const int result = work(*window);
    window->Close();
    return result;
  }

  // The open-file picker with one filter (e.g. "XML Files", "*.XML"); the
  // chosen full path, or nullopt when the user cancelled.
  virtual std::optional<std::string> PickFile(std::string_view filterName, std::string_view pattern) = 0;

  // Hands a file to the desktop's "open" action; false when that could not be
  // started.
  virtual bool OpenWithDesktop(const std::string& path) = 0;

  // Whether the desktop has an application for this file's type; true when
  // the toolkit cannot tell (the "open" action is then simply tried).
  virtual bool DesktopCanOpen(const std::string& /*path*/) { return true; }

  // Shows the help pages of `folder` (see ui/HelpPages.h) in a window of the
  // program, modally; false when this toolkit has no such window.
  virtual bool ShowHelpPages(const std::string& /*folder*/, const MessageTable& /*messages*/) { return false; }

  // Shows a text file (a run's log, ISO 8859-1) in a window of the program,
  // modally; false when this toolkit has no such window.
  virtual bool ShowTextFile(const std::string& /*path*/, std::string_view /*caption*/,
                            const MessageTable& /*messages*/) {
    return false;
  }
};

}  // namespace zorvan::ui
