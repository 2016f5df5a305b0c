// The progress window and the toolkit's run beside it: the two forms with
// their sentences, captions and clips, the keys, updates from the worker
// thread, and the window drawing while the work goes on.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "uiqt/QtTestSupport.h"
#include "ui/qt/GuiThread.h"
#include "ui/qt/ProgressAnimation.h"
#include "ui/qt/ProgressDialog.h"
#include "ui/qt/QtToolkit.h"

namespace zorvan::ui::qt {
namespace {

using uiqt_test::AnswerNextBox;
using uiqt_test::BoxSeen;

QString Text(const MessageTable& messages, int id) { return QString::fromStdString(messages.Text(id)); }

// The toolkit is used in two ways: some tests build a QtProgressWindow and drive it on the test's
// own thread, others let RunWithProgress run a function on a worker while this thread serves the
// window.
class ProgressTest : public ::testing::Test {
 protected:
  // Members are initialised in the order of declaration, so moving this line below toolkit_ would
  // build the toolkit without an application.
  QApplication& application_ = uiqt_test::Application();  // before the toolkit
  QtToolkit toolkit_{nullptr, Language::English, QtToolkitOptions{1033, [](const std::string&) { return true; }, {}}};
};

TEST_F(ProgressTest, EachFormShowsItsSentenceCaptionAndClip) {
  struct Case {
    ProgressMode mode;
    int sentence, caption;
    Clip clip;
  };
  // Each row ties a mode to its message numbers and clip, and the loops below try both rows in
  // both languages.
  const Case cases[] = {{ProgressMode::Upload, 172, 173, Clip::Upload},
                        {ProgressMode::Validation, 174, 175, Clip::Validation}};
  for (Language language : {Language::English, Language::German}) {
    const MessageTable messages(language);
    for (const Case& c : cases) {
      QtProgressWindow progress(c.mode, messages);
      ProgressDialog* window = progress.Window();
      ASSERT_NE(window, nullptr);
      // Constructing the progress object is enough to show the window; no event loop has to run
      // first.
      EXPECT_TRUE(window->isVisible());
      EXPECT_EQ(window->windowTitle(), Text(messages, c.caption));
      EXPECT_EQ(window->findChild<QLabel*>("progressText")->text(), Text(messages, c.sentence));
      auto* animation = window->findChild<ProgressAnimation*>("progressAnimation");
      ASSERT_NE(animation, nullptr);
      EXPECT_EQ(animation->ShownClip(), c.clip);
      // No close box: the run closes the window.
      EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
      EXPECT_FALSE(window->windowFlags() & Qt::WindowSystemMenuHint);
      progress.Close();
      EXPECT_EQ(progress.Window(), nullptr);
    }
  }
}

TEST_F(ProgressTest, EnterIsIgnoredAndEscapeClosesOnlyTheWindow) {
  const MessageTable messages(Language::English);
  QtProgressWindow progress(ProgressMode::Upload, messages);
  // A QPointer turns null when its object is destroyed, so the window's end can be checked without
  // touching freed memory.
  QPointer<ProgressDialog> window = progress.Window();
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Pause}) {
    QTest::keyClick(window.data(), key);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window && window->isVisible()) << key;
  }
  // Ctrl with Pause is the Break key, tried separately because it arrives with a modifier.
  QTest::keyClick(window.data(), Qt::Key_Pause, Qt::ControlModifier);
  EXPECT_TRUE(window && window->isVisible());

  QTest::keyClick(window.data(), Qt::Key_Escape);
  // A window released with deleteLater is destroyed only when its deferred delete event is
  // handled. Sending that event explicitly saves the test from running an event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  // The run goes on and reports into a window that is gone, then closes it.
  progress.Update(10, 100, 1);
  progress.Close();
  // The second call checks that Close may be repeated, also when the user has already closed the
  // window.
  progress.Close();
}

TEST_F(ProgressTest, UpdatesFromAWorkerThreadReachTheWindow) {
  const MessageTable messages(Language::English);
  QtProgressWindow progress(ProgressMode::Upload, messages);
  ProgressDialog* window = progress.Window();
  auto* bar = window->findChild<QProgressBar*>("progressBar");
  auto* status = window->findChild<QLabel*>("progressStatus");
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(status->text(), Text(messages, 306));

  std::thread worker([&] {
    // Reports from 0 to 4 MiB in steps of 256 KiB, 17 calls in all, against a total of 8 MiB. The
    // last one leaves the bar at half.
    for (std::uint64_t read = 0; read <= 4u << 20; read += 1u << 18) progress.Update(read, 8u << 20, 250);
  });
  // The window's thread waits here without handling events, so Update must not wait for that
  // thread, or both would stand still.
  worker.join();
  // The worker's updates are still queued for this thread; handling its events is what brings them
  // to the bar and the label.
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->value(), bar->maximum() / 2);
  EXPECT_EQ(status->text(), "4.0 of 8.0 MB read (50%), 250 articles saved.");

  // Without a total the bar keeps its place and the line says what was read.
  progress.Update(3u << 20, 0, 7);
  // A total of 0 stands for unknown, so there is no percentage. Called on the window's own thread,
  // the update shows without events being processed first.
  EXPECT_EQ(status->text(), "3.0 MB read, 7 articles saved.");
}

TEST_F(ProgressTest, ValidationFormShowsABusyBar) {
  const MessageTable messages(Language::English);
  QtProgressWindow progress(ProgressMode::Validation, messages);
  auto* bar = progress.Window()->findChild<QProgressBar*>("progressBar");
  EXPECT_EQ(bar->minimum(), 0);
  // A QProgressBar whose minimum and maximum are both 0 shows a moving busy mark instead of a
  // share.
  EXPECT_EQ(bar->maximum(), 0);
}

TEST_F(ProgressTest, WorkRunsOnAWorkerWhileTheAnimationMoves) {
  const MessageTable messages(Language::English);
  // Starts as true, so the later check also fails if the work was never run.
  std::atomic<bool> onWindowThread{true};
  QPointer<ProgressDialog> window;
  int framesBefore = -1;
  int framesAfter = -1;
  const int result = toolkit_.RunWithProgress(ProgressMode::Upload, messages, [&](ProgressWindow& progress) {
    onWindowThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    auto& qtProgress = dynamic_cast<QtProgressWindow&>(progress);
    // Widgets may be touched only on the thread of the application, so the worker has the window
    // looked up and its frames read there.
    CallOnGuiThread([&] {
      window = qtProgress.Window();
      framesBefore = window->findChild<ProgressAnimation*>()->FramesShown();
    });
    for (int step = 1; step <= 10; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      progress.Update(static_cast<std::uint64_t>(step), 10, step);
    }
    CallOnGuiThread([&] { framesAfter = window->findChild<ProgressAnimation*>()->FramesShown(); });
    // The value returned by the work comes back through RunWithProgress, and 42 cannot be mistaken
    // for a default.
    return 42;
  });
  EXPECT_EQ(result, 42);
  EXPECT_FALSE(onWindowThread);
  // About 600 ms of work at 70 ms a frame.
  EXPECT_GE(framesAfter - framesBefore, 4);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
}

TEST_F(ProgressTest, AFailureOfTheWorkPassesThroughAfterTheWindowIsClosed) {
  const MessageTable messages(Language::English);
  QPointer<ProgressDialog> window;
  // The exception is thrown on the worker but must reach the caller of RunWithProgress with its
  // type kept. The lambda states its int result because a body that only throws would be deduced
  // as void.
  EXPECT_THROW(toolkit_.RunWithProgress(ProgressMode::Validation, messages,
                                        [&](ProgressWindow& progress) -> int {
                                          CallOnGuiThread([&] {
                                            window = dynamic_cast<QtProgressWindow&>(progress).Window();
                                          });
                                          throw std::runtime_error("disk gone");
                                        }),
               std::runtime_error);
  // The window may be waiting for its deferred deletion, so that is carried out before the pointer
  // is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
}

TEST_F(ProgressTest, ABoxAskedForByTheWorkIsShownOnTheWindowThread) {
  const MessageTable messages(Language::English);
  BoxSeen seen;
  // Set up on the window's thread before the work starts, since that thread is busy inside
  // RunWithProgress when the box appears.
  AnswerNextBox(seen, "yesButton");
  const int answer = toolkit_.RunWithProgress(ProgressMode::Upload, messages, [&](ProgressWindow& progress) {
    // The progress window is closed first, so the question has to appear without it while the work
    // is still running on its thread.
    progress.Close();
    return toolkit_.ShowMessageBox("Go on?", "Zorvan", BoxIcon::Question, BoxButtons::YesNo) == BoxAnswer::Yes ? 1
                                                                                                             : 0;
  });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(seen.text, "Go on?");
  EXPECT_EQ(seen.icon, QMessageBox::Question);
  EXPECT_EQ(seen.buttons, (QStringList{"&Yes", "&No"}));
}

TEST_F(ProgressTest, BoxesCarryTheirIconsAndButtonsInTheUsersLanguage) {
  // One box: what is asked for, the object name of the button to click, and what must be seen and
  // returned.
  struct Case {
    Language language;
    BoxIcon icon;
    BoxButtons buttons;
    const char* click;
    QMessageBox::Icon shownIcon;
    QStringList shownButtons;
    BoxAnswer answer;
  };
  const Case cases[] = {
      {Language::English, BoxIcon::Information, BoxButtons::Ok, "okButton", QMessageBox::Information, {"OK"}, BoxAnswer::Ok},
      {Language::English, BoxIcon::Error, BoxButtons::Ok, "okButton", QMessageBox::Critical, {"OK"}, BoxAnswer::Ok},
      {Language::English, BoxIcon::Question, BoxButtons::YesNo, "noButton", QMessageBox::Question, {"&Yes", "&No"}, BoxAnswer::No},
      {Language::German, BoxIcon::Question, BoxButtons::YesNo, "yesButton", QMessageBox::Question, {"&Ja", "&Nein"}, BoxAnswer::Yes},
      {Language::German, BoxIcon::Warning, BoxButtons::Ok, "okButton", QMessageBox::Warning, {"OK"}, BoxAnswer::Ok},
  };
  for (const Case& c : cases) {
    // The language given to the toolkit decides the button texts, so each case builds its own. The
    // opener stays empty because no help is requested here.
    QtToolkit toolkit(nullptr, c.language, QtToolkitOptions{1031, {}, {}});
    BoxSeen seen;
    AnswerNextBox(seen, c.click);
    EXPECT_EQ(toolkit.ShowMessageBox("Text", "Caption", c.icon, c.buttons), c.answer);
    EXPECT_EQ(seen.caption, "Caption");
    EXPECT_EQ(seen.icon, c.shownIcon);
    EXPECT_EQ(seen.buttons, c.shownButtons);
  }
}

TEST_F(ProgressTest, EscapeAnswersAQuestionWithNo) {
  bool closed = false;
  // WhenModal is used in place of AnswerNextBox because the box has to be left by a key and not by
  // clicking a button.
  uiqt_test::WhenModal<QMessageBox>(
      [&](QMessageBox& box) {
        QTest::keyClick(&box, Qt::Key_Escape);
        closed = true;
      },
      "messageBox");
  EXPECT_EQ(toolkit_.ShowMessageBox("Open the log?", "Zorvan", BoxIcon::Question, BoxButtons::YesNo), BoxAnswer::No);
  // Shows that the handler ran to its end, so the No above was the answer to the key press.
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace zorvan::ui::qt
