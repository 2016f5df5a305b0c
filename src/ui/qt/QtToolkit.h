#pragma once
// The desktop form of the toolkit, with Qt 6 Widgets: message boxes, the main
// dialog with its About box and Help command, the progress window with its
// animations, the open-file picker and the desktop's "open".
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "ui/Toolkit.h"

class QApplication;
class QTranslator;
class QWidget;

namespace zorvan::ui::qt {

struct QtToolkitOptions {
  // The locale number of the help file name; 0: the user's locale.
  int localeId = 0;
  // Hands a file to the desktop; empty: QDesktopServices. Tests put their
  // own here so that nothing is started.
  std::function<bool(const std::string&)> open;
  // Whether the desktop has an application for a file; empty: asked of the
  // desktop (xdg-mime), or true when `open` is given (a test's desktop opens
  // whatever it is handed).
  std::function<bool(const std::string&)> canOpen;
};

class QtToolkit : public Toolkit {
 public:
  // `application` is the application object the toolkit owns (nullptr: one
  // made by someone else is used).
  QtToolkit(std::unique_ptr<QApplication> application, Language language, QtToolkitOptions options = {});
  ~QtToolkit() override;
  QtToolkit(const QtToolkit&) = delete;
  QtToolkit& operator=(const QtToolkit&) = delete;

  BoxAnswer ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon,
                           BoxButtons buttons) override;
  bool HasMainDialog() const override { return true; }
  DialogResult ShowMainDialog(RunParameters& parameters, const MessageTable& messages) override;
  std::unique_ptr<ProgressWindow> OpenProgress(ProgressMode mode, const MessageTable& messages) override;
  // On the window thread: the window is shown, `work` runs on one worker
  // thread and the window keeps drawing until it is done.
  int RunWithProgress(ProgressMode mode, const MessageTable& messages,
                      const std::function<int(ProgressWindow&)>& work) override;
  std::optional<std::string> PickFile(std::string_view filterName, std::string_view pattern) override;
  bool OpenWithDesktop(const std::string& path) override;
  bool DesktopCanOpen(const std::string& path) override;
  bool ShowHelpPages(const std::string& folder, const MessageTable& messages) override;
  bool ShowTextFile(const std::string& path, std::string_view caption, const MessageTable& messages) override;

  int LocaleId() const { return localeId_; }

 private:
  std::unique_ptr<QApplication> application_;
  MessageTable messages_;  // for the texts of the boxes' buttons
  std::unique_ptr<QTranslator> translator_;
  int localeId_;
  std::function<bool(const std::string&)> open_;
  std::function<bool(const std::string&)> canOpen_;
  QPointer<QWidget> owner_;  // the main dialog while it is shown
};

// Whether the desktop can be reached: QT_QPA_PLATFORM names a platform, or
// the X display of DISPLAY answers, or a Wayland display is there and Qt has
// its platform plugin. A display that is set but gone gives false, so that
// the program falls back to the console instead of aborting.
bool DesktopReachable();

// The desktop toolkit for the program, or nullptr when the desktop cannot be
// reached. `argc` must outlive the toolkit.
std::unique_ptr<Toolkit> MakeQtToolkit(int& argc, char** argv);

}  // namespace zorvan::ui::qt

namespace zorvan::ui {
using qt::MakeQtToolkit;
}  // namespace zorvan::ui
