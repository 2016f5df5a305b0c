#pragma once
// Helpers of the desktop toolkit's tests: one application object per test
// process, and actions that run once a modal window has come up (a modal
// dialog blocks the test in its own event loop until it closes).
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace zorvan::uiqt_test {

// The process's application object, made at the first call: on the offscreen
// platform unless the environment names another one. It is never destroyed:
// at exit Qt's own globals may already be gone.
inline QApplication& Application() {
  static int argc = 1;
  static char name[] = "test_uiqt";
  static char* argv[] = {name, nullptr};
  static QApplication* application = [] {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *application;
}

// The modal window on top when it is of type T (and, with a name, has that
// object name); nullptr otherwise.
template <typename T>
T* ModalWindow(const char* objectName = nullptr) {
  auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
  if (widget == nullptr || !widget->isVisible()) return nullptr;
  if (objectName != nullptr && widget->objectName() != QLatin1String(objectName)) return nullptr;
  return widget;
}

// Calls `act` with the modal window of type T as soon as it is shown. Polls
// from the event loop of whatever dialog is running; gives up after
// `timeoutMs` and marks that in `*timedOut` when given.
template <typename T>
void WhenModal(std::function<void(T&)> act, const char* objectName = nullptr, bool* timedOut = nullptr,
               qint64 timeoutMs = 10000) {
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [act = std::move(act), objectName, timedOut, timeoutMs, clock, poll] {
    if (T* window = ModalWindow<T>(objectName)) {
      act(*window);
      *poll = nullptr;  // breaks the cycle
      return;
    }
    if (clock->elapsed() > timeoutMs) {
      if (timedOut != nullptr) *timedOut = true;
      if (QWidget* top = QApplication::activeModalWidget()) top->close();
      *poll = nullptr;
      return;
    }
    QTimer::singleShot(10, *poll);
  };
  QTimer::singleShot(0, *poll);
}

// What a message box showed.
struct BoxSeen {
  bool shown = false;
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
};

// When the next message box comes up (within `timeoutMs`): records it into
// `seen` and clicks the button of that object name ("okButton", "yesButton",
// "noButton").
inline void AnswerNextBox(BoxSeen& seen, const char* buttonName, std::function<void()> after = {},
                          qint64 timeoutMs = 10000) {
  WhenModal<QMessageBox>(
      [&seen, buttonName, after = std::move(after)](QMessageBox& box) {
        seen.shown = true;
        seen.text = box.text();
        seen.caption = box.windowTitle();
        seen.icon = box.icon();
        for (QAbstractButton* button : box.buttons()) seen.buttons << button->text();
        for (QAbstractButton* button : box.buttons()) {
          if (button->objectName() == QLatin1String(buttonName)) {
            button->click();
            break;
          }
        }
        if (after) QTimer::singleShot(0, after);
      },
      "messageBox", nullptr, timeoutMs);
}

// Confirms `path` in an open-file dialog, as a user who types the name into
// its file name field and presses Open.
inline void ChooseInPicker(QFileDialog& picker, const std::string& path) {
  if (auto* name = picker.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    name->setText(QString::fromStdString(path));
  }
  QMetaObject::invokeMethod(&picker, "accept");
}

// Sets (value nullptr: removes) an environment variable for one scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  ~ScopedEnvironment() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

inline std::string ScreenshotFolder() {
  const std::string folder = std::string(ZORVAN_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace zorvan::uiqt_test
