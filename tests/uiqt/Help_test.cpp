// The Help command of the main dialog, through the desktop toolkit: the help
// file of the locale is opened when it is there; otherwise the question, the
// picker, and No returning to the dialog as it was. Also the compiled help
// files themselves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <vector>

#include "uiqt/QtTestSupport.h"
#include "ui/qt/MainDialog.h"
#include "ui/qt/QtToolkit.h"

namespace zorvan::ui::qt {
namespace {

using uiqt_test::AnswerNextBox;
using uiqt_test::BoxSeen;
using uiqt_test::WhenModal;

// A locale number no help file is ever built for.
constexpr int kLocaleWithoutHelp = 4242;

// Each test gives a real toolkit an opener that records paths instead of starting a viewer, so
// opened_ shows what Help tried to open. What a test does inside the dialog is registered with
// WhenModal before ShowMainDialog, because that call returns only once the dialog has closed.
class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated letters over the six X characters, so it needs a writable
    // buffer, and folder_ takes the name only after the call has succeeded.
    std::string pattern = ::testing::TempDir() + "uiqt-help-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // The opener captures the fixture, so a toolkit built from these options must not be used after
  // the test object is gone. Returning true reports a successful open.
  QtToolkitOptions Options(int localeId) {
    return {localeId,
            [this](const std::string& path) {
              opened_.push_back(path);
              return true;
            },
            {}};
  }

  // Bound while the fixture is constructed, so the application exists before a test body creates
  // its toolkit.
  QApplication& application_ = uiqt_test::Application();
  std::string folder_;
  std::vector<std::string> opened_;
};

TEST_F(HelpTest, MissingHelpFileAsksAndNoReturnsToTheDialogUnchanged) {
  QtToolkit toolkit(nullptr, Language::English, Options(kLocaleWithoutHelp));
  const MessageTable messages(Language::English);
  RunParameters parameters;
  parameters.logFile = "kept.log";
  BoxSeen seen;
  bool dialogOpenAfterNo = false;
  QString logTextAfterNo;
  WhenModal<MainDialog>(
      [&](MainDialog& dialog) {
        // The answer has to be arranged before the click below, since the click does not return
        // while the question is open. The callback reads the dialog after No and then rejects it,
        // which is what ends ShowMainDialog.
        AnswerNextBox(seen, "noButton", [&] {
          dialogOpenAfterNo = dialog.isVisible() && QApplication::activeModalWidget() == &dialog;
          logTextAfterNo = dialog.findChild<QLineEdit*>("logFile")->text();
          dialog.reject();
        });
        dialog.findChild<QPushButton*>("helpButton")->click();
      },
      "mainDialog");
  // Cancel comes from the reject in the callback and not from answering No, which by itself leaves
  // the dialog running.
  EXPECT_EQ(toolkit.ShowMainDialog(parameters, messages), DialogResult::Cancel);
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(seen.text, "Help file not found. Do you want to choose the file?");
  EXPECT_EQ(seen.caption, "Choose File");
  EXPECT_EQ(seen.icon, QMessageBox::Question);
  EXPECT_EQ(seen.buttons, (QStringList{"&Yes", "&No"}));
  EXPECT_TRUE(dialogOpenAfterNo);
  EXPECT_EQ(logTextAfterNo, "kept.log");
  EXPECT_EQ(parameters.runMode, kNothingChosen);
  EXPECT_TRUE(opened_.empty());
}

TEST_F(HelpTest, YesOffersThePickerAndOpensTheChosenFile) {
  QtToolkit toolkit(nullptr, Language::German, Options(kLocaleWithoutHelp));
  const MessageTable messages(Language::German);
  const std::string chosen = folder_ + "/handbuch.chm";
  // The file must exist so that the picker can select it. ITSF is the signature at the start of a
  // CHM file, and the recording opener does not read it.
  std::ofstream(chosen) << "ITSF";
  RunParameters parameters;
  BoxSeen first, second;
  QString filter;
  WhenModal<MainDialog>(
      [&](MainDialog& dialog) {
        auto* help = dialog.findChild<QPushButton*>("helpButton");
        // First Yes, then the picker is cancelled: nothing is opened.
        AnswerNextBox(first, "yesButton", [&] {
          // The picker appears only after Yes, so its handler is registered from the callback of
          // the box and not beforehand.
          WhenModal<QFileDialog>([&](QFileDialog& picker) {
            filter = picker.nameFilters().join(';');
            picker.reject();
          }, "filePicker");
        });
        help->click();
        // By the time the click returns, the box and the picker have both closed, so an empty list
        // here means the cancelled picker opened nothing. The dialog stays up for the second
        // attempt.
        EXPECT_TRUE(opened_.empty());
        // Then Yes and a file chosen: it is opened.
        AnswerNextBox(second, "yesButton", [&] {
          WhenModal<QFileDialog>([&](QFileDialog& picker) {
            uiqt_test::ChooseInPicker(picker, chosen);
          }, "filePicker");
        });
        help->click();
        dialog.reject();
      },
      "mainDialog");
  toolkit.ShowMainDialog(parameters, messages);
  EXPECT_EQ(first.text, QString::fromStdString(messages.Text(222)));
  EXPECT_EQ(first.caption, QString::fromStdString(messages.Text(223)));
  EXPECT_EQ(first.buttons, (QStringList{"&Ja", "&Nein"}));
  EXPECT_EQ(filter, "CHM Files (*.CHM)");
  // Exactly one entry is expected: the cancelled round added nothing and the confirmed round added
  // the chosen path.
  EXPECT_EQ(opened_, std::vector<std::string>{chosen});
}

TEST_F(HelpTest, TheLocalesHelpFileInTheWorkingFolderIsOpenedWithoutAQuestion) {
  constexpr int kLocale = 2057;
  std::ofstream(folder_ + "/zorvan_2057.chm") << "ITSF";
  // The working folder belongs to the whole process. It is put back before the checks, and before
  // TearDown removes the folder that would otherwise still be the current one.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder_);
  QtToolkit toolkit(nullptr, Language::English, Options(kLocale));
  const MessageTable messages(Language::English);
  RunParameters parameters;
  bool boxShown = false;
  WhenModal<MainDialog>(
      [&](MainDialog& dialog) {
        // F1 anywhere in the dialog, here in the catalog field.
        dialog.activateWindow();
        // F1 works as a shortcut and needs an active window, so the key is sent only after
        // activation has been confirmed.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(dialog.findChild<QLineEdit*>("uploadFile"), Qt::Key_F1);
        boxShown = QApplication::activeModalWidget() != &dialog;
        dialog.reject();
      },
      "mainDialog");
  toolkit.ShowMainDialog(parameters, messages);
  std::filesystem::current_path(previous);
  EXPECT_FALSE(boxShown);
  // The opener receives the path with its folder in front, although the lookup went through the
  // working folder.
  EXPECT_EQ(opened_, std::vector<std::string>{folder_ + "/zorvan_2057.chm"});
}

TEST_F(HelpTest, TheHelpFileBesideTheProgramIsFoundFromAnyWorkingFolder) {
  // A locale number of this test only, so that parallel runs do not meet.
  constexpr int kLocale = 7771;
  // On Linux /proc/self/exe links to the running binary; resolving it gives the folder of the test
  // program, whatever the working folder is.
  const std::string beside = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/zorvan_7771.chm";
  std::ofstream(beside) << "ITSF";
  const std::filesystem::path previous = std::filesystem::current_path();
  // The scratch folder is empty, so a lookup in the working folder finds nothing and the file
  // beside the program has to be the one used.
  std::filesystem::current_path(folder_);
  QtToolkit toolkit(nullptr, Language::English, Options(kLocale));
  const MessageTable messages(Language::English);
  RunParameters parameters;
  WhenModal<MainDialog>(
      [&](MainDialog& dialog) {
        dialog.findChild<QPushButton*>("helpButton")->click();
        dialog.reject();
      },
      "mainDialog");
  toolkit.ShowMainDialog(parameters, messages);
  std::filesystem::current_path(previous);
  // This file lies outside folder_, so TearDown would leave it behind and later runs would find
  // it.
  std::filesystem::remove(beside);
  EXPECT_EQ(opened_, std::vector<std::string>{beside});
}

// The build compiles both help files next to the program; each holds its
// pages, its contents and its index.
TEST(HelpFilesTest, BothLanguagesAreBuiltBesideTheProgram) {
  // 1033 and 1031 are the Windows locale numbers of US English and German, the same numbers that
  // appear in the file names.
  for (int lcid : {1033, 1031}) {
    const std::string chm = std::string(ZORVAN_BINARY_DIR) + "/zorvan_" + std::to_string(lcid) + ".chm";
    // A missing file ends the test here, since there would be nothing to list.
    ASSERT_TRUE(std::filesystem::exists(chm)) << chm;
    QProcess list;
    list.start(QStringLiteral("chmls"), {QStringLiteral("-n"), QString::fromStdString(chm)});
    // A tool that cannot be started skips the rest instead of failing. The skip leaves the test at
    // once, so on such a machine just the existence of the first file has been checked.
    if (!list.waitForStarted()) GTEST_SKIP() << "chmls (fp-utils) is not installed";
    ASSERT_TRUE(list.waitForFinished());
    const QString names = QString::fromLocal8Bit(list.readAllStandardOutput());
    // The leading slash matters because the check is a plain substring search: without it
    // "log.html" would also be found inside "/dialog.html".
    for (const char* page : {"/index.html", "/dialog.html", "/progress.html", "/commandline.html", "/log.html",
                             "/setup.html", "/toc.hhc", "/index.hhk"}) {
      EXPECT_TRUE(names.contains(QLatin1String(page))) << chm << " " << page;
    }
  }
}

}  // namespace
}  // namespace zorvan::ui::qt
