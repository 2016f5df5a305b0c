// The help inside the program, for desktops without a CHM viewer: the table
// of contents and its pages, in both languages; and the log shown in a window
// when no desktop application opens it.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <vector>

#include "ui/Help.h"
#include "ui/HelpPages.h"
#include "ui/qt/HelpWindow.h"
#include "ui/qt/QtToolkit.h"
#include "uiqt/QtTestSupport.h"

namespace zorvan::ui::qt {
namespace {

using uiqt_test::WhenModal;

// The result ends in a slash, so callers append a file name directly: "en" and "toc.hhc" give
// help/en/toc.hhc under the build folder.
std::string BuiltPages(const char* language) { return std::string(ZORVAN_BINARY_DIR) + "/help/" + language + "/"; }

// Returns void because the ASSERT macros need it. A failed one leaves only this function, so the
// caller goes on, for example to close its modal window.
void SaveShot(QWidget& window, const std::string& name) {
  window.show();
  // Handles the pending show and layout events, so that the picture is taken of a window that is
  // already laid out.
  QCoreApplication::processEvents();
  const QPixmap picture = window.grab();
  ASSERT_FALSE(picture.isNull());
  ASSERT_TRUE(picture.save(QString::fromStdString(uiqt_test::ScreenshotFolder() + "/" + name + ".png"), "PNG"));
}

TEST(HelpWindowTest, ShowsTheTableOfContentsAndOpensEachTopic) {
  // Qt needs its application object before the first widget is constructed.
  uiqt_test::Application();
  for (auto [language, lang, first] : {std::tuple{Language::English, "en", "Zorvan Help"},
                                       std::tuple{Language::German, "de", "Zorvan-Hilfe"}}) {
    // The contents file is read here independently of the window and serves as the reference for
    // its titles, order and pages.
    const auto topics = ReadTableOfContents(BuiltPages(lang) + "toc.hhc");
    // Stops the test early, because topics[0] and the item at index 3 are used below without
    // another check.
    ASSERT_GE(topics.size(), 5u) << lang;
    const MessageTable messages(language);
    HelpWindow window(BuiltPages(lang), messages, nullptr);
    ASSERT_EQ(window.Contents()->topLevelItemCount(), static_cast<int>(topics.size()));
    EXPECT_EQ(window.Contents()->topLevelItem(0)->text(0).toStdString(), topics[0].title);
    EXPECT_EQ(window.windowTitle().toStdString(), first);
    EXPECT_FALSE(window.Page()->toPlainText().isEmpty()) << "the first topic is shown at once";
    for (int i = 0; i < window.Contents()->topLevelItemCount(); ++i) {
      // Selecting an entry is enough to load its page, and the checks follow without running the
      // event loop, so the load has to happen within this call.
      window.Contents()->setCurrentItem(window.Contents()->topLevelItem(i));
      EXPECT_EQ(window.Page()->source().toString().toStdString(), topics[static_cast<std::size_t>(i)].page);
      EXPECT_FALSE(window.Page()->toPlainText().isEmpty()) << topics[static_cast<std::size_t>(i)].page;
    }
    for (int i = 0; i < window.Contents()->topLevelItemCount(); ++i)
      EXPECT_EQ(window.Contents()->topLevelItem(i)->text(0).indexOf('&'), -1) << "entities are shown as letters";
    window.Contents()->setCurrentItem(window.Contents()->topLevelItem(3));
    SaveShot(window, std::string("help-window-") + lang);
  }
}

TEST(HelpWindowTest, WithoutACHMViewerHelpOpensTheWindowInsteadOfTheDesktop) {
  uiqt_test::Application();
  const std::filesystem::path previous = std::filesystem::current_path();
  // Moves to the build folder, which holds the pages under help/, because ShowHelp takes no path.
  std::filesystem::current_path(ZORVAN_BINARY_DIR);
  std::vector<std::string> opened;
  // The first callback records each path and reports success, so a hand-over to the desktop would
  // show up in opened. The second answers false, which stands for a desktop without a CHM viewer.
  QtToolkitOptions options{1033,
                           [&](const std::string& path) {
                             opened.push_back(path);
                             return true;
                           },
                           [](const std::string&) { return false; }};
  QtToolkit toolkit(nullptr, Language::English, options);
  const MessageTable messages(Language::English);
  // Stays 0 if the window never appears, which then fails the check for at least 5.
  int topics = 0;
  // Has to be set up before ShowHelp, which does not return while the modal window is open. The
  // callback runs meanwhile and ends it with reject().
  WhenModal<HelpWindow>([&](HelpWindow& window) {
    topics = window.Contents()->topLevelItemCount();
    window.reject();
  });
  ShowHelp(toolkit, messages, 1033);
  std::filesystem::current_path(previous);
  EXPECT_GE(topics, 5);
  EXPECT_TRUE(opened.empty()) << "nothing handed to a desktop that cannot show it";
}

TEST(HelpWindowTest, TheLogIsShownInAWindowAsItsLinesStand) {
  uiqt_test::Application();
  const std::string path = ::testing::TempDir() + "uiqt-log-window.log";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // shown. Binary mode keeps CRLF and the ISO 8859-1 bytes F6 and DF as written; the literal is
  // split before "e" because the hex escape would otherwise take it in as a digit.
  std::ofstream(path, std::ios::binary) << "06/18/2026 13:50:29 [INFO] : STARTED\r\n"
                                           "06/18/2026 13:50:30 [WARNUNG] : Gr\xF6\xDF" "e\r\n";
  QtToolkit toolkit(nullptr, Language::English, QtToolkitOptions{1033, {}, {}});
  const MessageTable messages(Language::English);
  std::string shown;
  WhenModal<TextFileWindow>([&](TextFileWindow& window) {
    shown = window.findChild<QPlainTextEdit*>("textFileContents")->toPlainText().toStdString();
    SaveShot(window, "log-window");
    window.reject();
  });
  EXPECT_TRUE(toolkit.ShowTextFile(path, path, messages));
  std::filesystem::remove(path);
  // Each CRLF has become one newline, and F6 and DF arrive as the UTF-8 pairs C3 B6 and C3 9F. The
  // level words stay as they were in the file, even in an English program.
  EXPECT_EQ(shown, "06/18/2026 13:50:29 [INFO] : STARTED\n06/18/2026 13:50:30 [WARNUNG] : Gr\xC3\xB6\xC3\x9F" "e\n");
}

// The boxes at the end of a run say how it ended, in both languages.
TEST(FinalBoxScreenshots, CommittedRolledBackAndFailedValidation) {
  uiqt_test::Application();
  for (auto [language, lang] : {std::pair{Language::English, "en"}, std::pair{Language::German, "de"}}) {
    const MessageTable messages(language);
    // Message numbers of the outcome and of the question after it. Both upload outcomes share
    // question 188, while the failed validation has its own.
    for (auto [outcome, question, name] : {std::tuple{557, 188, "committed"}, std::tuple{558, 188, "rolled-back"},
                                           std::tuple{559, 201, "not-valid"}}) {
      const std::string text = messages.Text(outcome) + "\n" + messages.Text(question);
      QMessageBox box(QMessageBox::Question, QString::fromStdString(messages.Text(189)), QString::fromStdString(text),
                      QMessageBox::Yes | QMessageBox::No);
      // The box is shown without being run modally, so nobody has to answer it. Three outcomes in
      // two languages give six pictures, such as final-box-rolled-back-de.png.
      SaveShot(box, std::string("final-box-") + name + "-" + lang);
    }
  }
}

}  // namespace
}  // namespace zorvan::ui::qt
