// A real run from the dialog on a real (virtual) X display: the test fills
// in the dialog and presses Upload, watches the progress window move while
// the catalog is loaded into a scratch SQLite server, and answers the
// completion box. Runs on an Xvfb display of its own (ctest:
// uiqt.DesktopRunUnderXvfb).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "run/Program.h"
#include "support/ServerFixture.h"
#include "uiqt/QtTestSupport.h"
#include "uiqt/VirtualDisplay.h"
#include "ui/qt/MainDialog.h"
#include "ui/qt/ProgressAnimation.h"
#include "ui/qt/ProgressDialog.h"
#include "ui/qt/QtToolkit.h"

namespace zorvan::ui::qt {
namespace {

using uiqt_test::AnswerNextBox;
using uiqt_test::BoxSeen;
using uiqt_test::WhenModal;

using testsupport::ReadFile;

std::string SampleCatalog() { return ReadFile(std::string(ZORVAN_SOURCE_DIR) + "/examples/sample-catalog.xml"); }

// The sample catalog with its articles repeated `copies` more times under new
// article numbers (about 23 KB each), so that the upload takes a while.
std::string LargerCatalog(int copies) {
  const std::string sample = SampleCatalog();
  const std::size_t first = sample.find("<ARTICLE mode=");
  const std::size_t last = sample.rfind("</ARTICLE>");
  if (first == std::string::npos || last == std::string::npos) return sample;
  const std::size_t end = last + std::string("</ARTICLE>").size();
  const std::string articles = sample.substr(first, end - first);
  const std::regex number("<SUPPLIER_AID>([^<]*)</SUPPLIER_AID>");
  std::string repeated;
  for (int copy = 1; copy <= copies; ++copy) {
    repeated += "\n    ";
    repeated += std::regex_replace(articles, number, "<SUPPLIER_AID>$1-C" + std::to_string(copy) + "</SUPPLIER_AID>");
  }
  return sample.substr(0, end) + repeated + sample.substr(end);
}

// What the test saw of the progress window while the run worked.
struct ProgressSeen {
  bool shown = false;
  QString caption;
  int firstFrames = -1;
  int lastFrames = -1;
  int samples = 0;
  int highestBar = 0;
  QString lastStatus;
  std::string screenshot;  // file name of a picture taken while it works; empty: none
};

// Samples the progress window every 40 ms while it is open.
void WatchProgress(ProgressSeen& seen) {
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [&seen, poll] {
    ProgressDialog* window = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == QLatin1String("progressWindow") && top->isVisible()) {
        window = qobject_cast<ProgressDialog*>(top);
      }
    }
    if (window != nullptr) {
      const int frames = window->findChild<ProgressAnimation*>()->FramesShown();
      if (!seen.shown) seen.firstFrames = frames;
      seen.shown = true;
      seen.caption = window->windowTitle();
      seen.lastFrames = frames;
      ++seen.samples;
      seen.highestBar = std::max(seen.highestBar, window->findChild<QProgressBar*>("progressBar")->value());
      seen.lastStatus = window->findChild<QLabel*>("progressStatus")->text();
      if (seen.samples == 3 && !seen.screenshot.empty()) {
        window->grab().save(QString::fromStdString(uiqt_test::ScreenshotFolder() + "/" + seen.screenshot), "PNG");
      }
    } else if (seen.shown) {
      *poll = nullptr;  // closed: done
      return;
    }
    QTimer::singleShot(40, *poll);
  };
  QTimer::singleShot(0, *poll);
}

class XvfbDesktopRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("ZORVAN_UIQT_XVFB") == nullptr) GTEST_SKIP() << "runs on Xvfb: ctest -R uiqt.DesktopRunUnderXvfb";
    display_ = std::make_unique<uiqt_test::VirtualDisplay>();
    if (display_->Display().empty()) GTEST_SKIP() << "Xvfb (package xvfb) could not be started";
    server_ = std::make_unique<testsupport::TestServer>(testsupport::TestBackend::Sqlite);
    server_->AddPartner("Kontorwaren Beispiel GmbH", "314159265");
    ::setenv("DRAVIK_CONFIG", server_->ConfigPath().c_str(), 1);
  }

  // Starts the program without arguments, as a desktop user does, with the
  // desktop toolkit chosen the way the program chooses it. Fills in the
  // dialog, presses Upload, watches the progress and answers the completion
  // box with No. Returns the exit status.
  int RunFromTheDialog(const std::string& catalog, ProgressSeen& progress, BoxSeen& completion,
                       const std::string& schema = {}) {
    Program program(Language::English, [this](const MessageTable&) {
      std::unique_ptr<Toolkit> toolkit = MakeQtToolkit(argc_, argv_);
      EXPECT_NE(toolkit, nullptr) << "the X display of xvfb-run did not answer";
      return toolkit;
    });
    EXPECT_EQ(QGuiApplication::platformName(), "xcb");
    WhenModal<MainDialog>(
        [&](MainDialog& dialog) {
          dialog.findChild<QLineEdit*>("uploadFile")->setText(QString::fromStdString(catalog));
          dialog.findChild<QLineEdit*>("logFile")->setText(QString::fromStdString(server_->LogPath()));
          dialog.findChild<QLineEdit*>("schemaFile")->setText(QString::fromStdString(schema));
          dialog.findChild<QComboBox*>("logDetails")->setCurrentIndex(2);
          if (!dialogScreenshot_.empty()) {
            dialog.grab().save(QString::fromStdString(uiqt_test::ScreenshotFolder() + "/" + dialogScreenshot_), "PNG");
          }
          WatchProgress(progress);
          // The completion box comes when the run is done, which takes
          // long in a build with sanitizers.
          AnswerNextBox(completion, "noButton", {}, 240000);
          dialog.findChild<QPushButton*>(schema.empty() ? "uploadButton" : "validateButton")->click();
        },
        "mainDialog");
    return program.Run({});
  }

  std::unique_ptr<uiqt_test::VirtualDisplay> display_;
  std::unique_ptr<testsupport::TestServer> server_;
  std::string dialogScreenshot_;
  int argc_ = 1;
  char name_[8] = "zorvan";
  char* argv_[2] = {name_, nullptr};
};

TEST_F(XvfbDesktopRun, LoadsTheSampleCatalogFromTheDialog) {
  const std::string catalog = std::string(ZORVAN_SOURCE_DIR) + "/examples/sample-catalog.xml";
  ProgressSeen progress;
  BoxSeen completion;
  const int status = RunFromTheDialog(catalog, progress, completion);
  const std::string log = ReadFile(server_->LogPath());
  EXPECT_EQ(status, 0) << log;
  EXPECT_TRUE(progress.shown);
  EXPECT_EQ(progress.caption, "Zorvan upload is in progress");
  EXPECT_TRUE(completion.shown);
  EXPECT_EQ(completion.text, "The upload was committed.\nZorvan is completed. Do you want to open the log file?");
  EXPECT_EQ(completion.caption, "Zorvan");
  EXPECT_EQ(completion.icon, QMessageBox::Question);
  EXPECT_NE(log.find("STARTED"), std::string::npos) << log;
  EXPECT_NE(log.find("committed"), std::string::npos) << log;
  EXPECT_NE(log.find("END"), std::string::npos) << log;
  const std::string dump = server_->Dump();
  EXPECT_NE(dump.find("KS-1001"), std::string::npos) << dump.substr(0, 2000);
}

TEST_F(XvfbDesktopRun, ProgressWindowMovesWhileALargerCatalogLoads) {
  // Large enough that the load lasts about a second however fast it is.
  const std::string catalog = server_->WriteFile("larger-catalog.xml", LargerCatalog(3000));
  dialogScreenshot_ = "xvfb-main-dialog.png";
  ProgressSeen progress;
  progress.screenshot = "xvfb-progress-upload.png";
  BoxSeen completion;
  const int status = RunFromTheDialog(catalog, progress, completion);
  const std::string log = ReadFile(server_->LogPath());
  EXPECT_EQ(status, 0) << log;
  ASSERT_TRUE(progress.shown);
  // The window's thread kept drawing while the run worked on its own thread.
  EXPECT_GE(progress.samples, 5);
  EXPECT_GE(progress.lastFrames - progress.firstFrames, 5);
  // The bar followed the bytes read (about 69 MB, one report per MiB).
  EXPECT_GT(progress.highestBar, 0);
  EXPECT_TRUE(progress.lastStatus.contains("articles saved")) << progress.lastStatus.toStdString();
  EXPECT_EQ(completion.text, "The upload was committed.\nZorvan is completed. Do you want to open the log file?");
  const std::string dump = server_->Dump();
  EXPECT_NE(dump.find("KS-1001-C3000"), std::string::npos);
}

TEST_F(XvfbDesktopRun, ValidatesTheSampleCatalogFromTheDialog) {
  const std::string catalog = std::string(ZORVAN_SOURCE_DIR) + "/examples/sample-catalog.xml";
  const std::string schema =
      std::string(ZORVAN_CORPUS_DIR) + "/HenrikPilz__BMEcatConverter/xsd_1.2_modular/bmecat_new_catalog_1_2.xsd";
  if (!std::filesystem::exists(schema)) GTEST_SKIP() << "no BMEcat 1.2 schema in the corpus: " << schema;
  ProgressSeen progress;
  BoxSeen completion;
  const int status = RunFromTheDialog(catalog, progress, completion, schema);
  const std::string log = ReadFile(server_->LogPath());
  EXPECT_EQ(status, 0) << log;
  EXPECT_TRUE(progress.shown);
  EXPECT_EQ(progress.caption, "Zorvan validation is in progress");
  EXPECT_EQ(completion.text, "The validation passed.\nZorvan verify is completed. Do you want to open the log file?");
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  // Nothing is loaded by a validation.
  EXPECT_EQ(server_->Dump().find("KS-1001"), std::string::npos);
}

TEST_F(XvfbDesktopRun, AFailedValidationIsLoggedAndEndsWithTheSameBox) {
  const std::string schema =
      std::string(ZORVAN_CORPUS_DIR) + "/HenrikPilz__BMEcatConverter/xsd_1.2_modular/bmecat_new_catalog_1_2.xsd";
  if (!std::filesystem::exists(schema)) GTEST_SKIP() << "no BMEcat 1.2 schema in the corpus: " << schema;
  // An element the schema does not know, inside the first article.
  std::string broken = SampleCatalog();
  const std::size_t at = broken.find("<ARTICLE_DETAILS>");
  ASSERT_NE(at, std::string::npos);
  broken.insert(at, "<NOT_IN_THE_SCHEMA>x</NOT_IN_THE_SCHEMA>");
  const std::string catalog = server_->WriteFile("broken.xml", broken);
  ProgressSeen progress;
  BoxSeen completion;
  const int status = RunFromTheDialog(catalog, progress, completion, schema);
  const std::string log = ReadFile(server_->LogPath());
  EXPECT_EQ(status, 1) << log;
  EXPECT_TRUE(progress.shown);
  EXPECT_EQ(completion.text, "The validation failed: the document does not match the schema.\nZorvan verify is completed. Do you want to open the log file?");
  EXPECT_NE(log.find("NOT_IN_THE_SCHEMA"), std::string::npos) << log;
  EXPECT_NE(log.find("Cannot validate the xml file."), std::string::npos) << log;
}

}  // namespace
}  // namespace zorvan::ui::qt
