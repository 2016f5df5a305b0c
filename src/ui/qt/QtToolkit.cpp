#include "ui/qt/QtToolkit.h"

#include <dlfcn.h>

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QProcess>
#include <QTranslator>
#include <QUrl>

#include <cstdlib>
#include <exception>
#include <optional>
#include <thread>

#include "ui/Help.h"
#include "ui/qt/GuiThread.h"
#include "ui/qt/HelpWindow.h"
#include "ui/qt/MainDialog.h"
#include "ui/qt/MessageBoxes.h"
#include "ui/qt/ProgramIcon.h"
#include "ui/qt/ProgressDialog.h"

namespace zorvan::ui::qt {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// A connection to the X server of DISPLAY through libxcb, loaded at run time
// so that the program does not depend on its headers. While it is open the
// server keeps running as it is: a bare server resets itself when its last
// client leaves, and a connection made during that reset fails.
class XDisplayProbe {
 public:
  XDisplayProbe() {
    library_ = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) return;
    auto connect = reinterpret_cast<Connect>(::dlsym(library_, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(::dlsym(library_, "xcb_connection_has_error"));
    disconnect_ = reinterpret_cast<Disconnect>(::dlsym(library_, "xcb_disconnect"));
    if (connect == nullptr || hasError == nullptr || disconnect_ == nullptr) return;
    connection_ = connect(nullptr, nullptr);
    answers_ = connection_ != nullptr && hasError(connection_) == 0;
  }
  ~XDisplayProbe() {
    if (connection_ != nullptr) disconnect_(connection_);
    if (library_ != nullptr) ::dlclose(library_);
  }
  XDisplayProbe(const XDisplayProbe&) = delete;
  XDisplayProbe& operator=(const XDisplayProbe&) = delete;

  bool Answers() const { return answers_; }

 private:
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);

  void* library_ = nullptr;
  void* connection_ = nullptr;
  Disconnect disconnect_ = nullptr;
  bool answers_ = false;
};

bool WaylandPluginPresent() {
  const QString folder = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/");
  return QFileInfo::exists(folder + QStringLiteral("libqwayland-generic.so"));
}

// The decision of DesktopReachable; `probe` is made when the X display is
// asked and stays open as long as the caller keeps it.
bool Reachable(std::optional<XDisplayProbe>& probe) {
  if (IsSet("QT_QPA_PLATFORM")) return true;
  if (IsSet("DISPLAY") && probe.emplace().Answers()) return true;
  return IsSet("WAYLAND_DISPLAY") && WaylandPluginPresent();
}

}  // namespace

bool DesktopReachable() {
  std::optional<XDisplayProbe> probe;
  return Reachable(probe);
}

QtToolkit::QtToolkit(std::unique_ptr<QApplication> application, Language language, QtToolkitOptions options)
    : application_(std::move(application)),
      messages_(language),
      localeId_(options.localeId != 0 ? options.localeId : LocaleIdFromEnvironment()),
      open_(std::move(options.open)),
      canOpen_(std::move(options.canOpen)) {
  // The program shows one window after another; the last one closing must
  // not end anything.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(ProgramIcon());
  if (language == Language::German) {
    // Qt's own texts (the file picker's) in German, where the translations
    // are installed.
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(translator.get());
      translator_ = std::move(translator);
    }
  }
}

QtToolkit::~QtToolkit() {
  if (translator_) QCoreApplication::removeTranslator(translator_.get());
  translator_.reset();
}

BoxAnswer QtToolkit::ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon,
                                    BoxButtons buttons) {
  return CallOnGuiThread([&] { return ShowBox(owner_.data(), messages_, text, caption, icon, buttons); });
}

DialogResult QtToolkit::ShowMainDialog(RunParameters& parameters, const MessageTable& messages) {
  return CallOnGuiThread([&] {
    MainDialog dialog(
        parameters, messages, [this, &messages] { ShowHelp(*this, messages, localeId_); },
        [](QWidget* owner, std::string_view filterName, std::string_view pattern) {
          return PickFileWith(owner, filterName, pattern);
        });
    const QPointer<QWidget> previousOwner = owner_;
    owner_ = &dialog;
    const int result = dialog.exec();
    owner_ = previousOwner;
    switch (result) {
      case QDialog::Accepted: return DialogResult::Ok;
      case QDialog::Rejected: return DialogResult::Cancel;
      default: return DialogResult::Other;
    }
  });
}

std::unique_ptr<ProgressWindow> QtToolkit::OpenProgress(ProgressMode mode, const MessageTable& messages) {
  return CallOnGuiThread([&]() -> std::unique_ptr<ProgressWindow> {
    auto window = std::make_unique<QtProgressWindow>(mode, messages);
    // Draw it before the run takes the thread.
    QCoreApplication::processEvents();
    return window;
  });
}

int QtToolkit::RunWithProgress(ProgressMode mode, const MessageTable& messages,
                               const std::function<int(ProgressWindow&)>& work) {
  // Called from a worker already: that thread does the work.
  if (!OnGuiThread()) return Toolkit::RunWithProgress(mode, messages, work);

  std::unique_ptr<ProgressWindow> window = OpenProgress(mode, messages);
  int result = 0;
  std::exception_ptr failure;
  QEventLoop loop;
  std::thread worker([&] {
    try {
      result = work(*window);
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  window->Close();
  if (failure) std::rethrow_exception(failure);
  return result;
}

std::optional<std::string> QtToolkit::PickFile(std::string_view filterName, std::string_view pattern) {
  return CallOnGuiThread([&] { return PickFileWith(owner_.data(), filterName, pattern); });
}

bool QtToolkit::OpenWithDesktop(const std::string& path) {
  if (path.empty()) return false;
  const std::string absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
  if (open_) return open_(absolute);
  return CallOnGuiThread(
      [&] { return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(absolute))); });
}

bool QtToolkit::DesktopCanOpen(const std::string& path) {
  if (canOpen_) return canOpen_(path);
  if (open_) return true;
  // The desktop's default application for the file's type, as xdg-open would
  // find it; a desktop without xdg-mime is simply tried.
  const QString type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path)).name();
  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
  if (!query.waitForStarted(2000)) return true;
  if (!query.waitForFinished(5000)) {
    query.kill();
    return true;
  }
  return !query.readAllStandardOutput().trimmed().isEmpty();
}

bool QtToolkit::ShowHelpPages(const std::string& folder, const MessageTable& messages) {
  return CallOnGuiThread([&] {
    HelpWindow window(folder, messages, owner_.data());
    window.exec();
    return true;
  });
}

bool QtToolkit::ShowTextFile(const std::string& path, std::string_view caption, const MessageTable& messages) {
  return CallOnGuiThread([&] {
    TextFileWindow window(path, std::string(caption), messages, owner_.data());
    window.exec();
    return true;
  });
}

std::unique_ptr<Toolkit> MakeQtToolkit(int& argc, char** argv) {
  std::unique_ptr<QApplication> application;
  if (QCoreApplication::instance() == nullptr) {
    // The probe's connection stays open until Qt has its own.
    std::optional<XDisplayProbe> probe;
    if (!Reachable(probe)) return nullptr;
    application = std::make_unique<QApplication>(argc, argv);
  }
  return std::make_unique<QtToolkit>(std::move(application), LanguageFromEnvironment());
}

}  // namespace zorvan::ui::qt
