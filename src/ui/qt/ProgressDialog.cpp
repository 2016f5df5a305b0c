/*
 * Shows the progress of a run in a top-level window and lets the run report to it from another
 * thread. QtProgressWindow stores the latest amounts in a shared block of atomics and has
 * ApplyUpdate hand them to ProgressDialog on the window thread. The dialog deletes itself when
 * closed, so the handle watches it through a QPointer and skips it once it is gone. The shared
 * block is reference counted, so a queued update can still run after the handle has been
 * destroyed.
 */
#include "ui/qt/ProgressDialog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include "ui/ConsoleProgress.h"
#include "ui/qt/DialogUnits.h"
#include "ui/qt/GuiThread.h"
#include "ui/qt/ProgramIcon.h"
#include "ui/qt/ProgressAnimation.h"

namespace zorvan::ui::qt {
namespace {

constexpr int kUploadSentence = 172;
constexpr int kUploadCaption = 173;
constexpr int kValidationSentence = 174;
constexpr int kValidationCaption = 175;
constexpr int kReadingDocument = 306;
// The sentence and the caption are fetched into buffers of 512 characters.
constexpr std::size_t kTextUnits = 512;
// QProgressBar works with int while the byte counts have 64 bits, so amounts are scaled to
// thousandths.
constexpr int kBarSteps = 1000;

}  // namespace

ProgressDialog::ProgressDialog(ProgressMode mode, const MessageTable& messages)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), mode_(mode), messages_(messages) {
  setObjectName(QStringLiteral("progressWindow"));
  // The window frees itself and its child widgets on close, so it must be created with new and
  // nobody else may delete it. `messages` is kept by reference and must outlive it.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowIcon(ProgramIcon());
  const bool upload = mode == ProgressMode::Upload;
  setWindowTitle(QString::fromStdString(LoadMessage(messages_, upload ? kUploadCaption : kValidationCaption, kTextUnits)));

  const DialogUnits du(font());
  animation_ = new ProgressAnimation(upload ? Clip::Upload : Clip::Validation, this);
  animation_->move(5, 5);

  text_ = new QLabel(QString::fromStdString(LoadMessage(messages_, upload ? kUploadSentence : kValidationSentence, kTextUnits)), this);
  text_->setObjectName(QStringLiteral("progressText"));
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The animation has a fixed pixel size while dialog units follow the font, so with a small font
  // the text moves right to clear it. QRect::right() is the last pixel inside, hence the + 1: 5 +
  // 88 gives 93.
  const int textLeft = std::max(du.X(61), animation_->geometry().right() + 1 + du.X(4));
  text_->setGeometry(textLeft, du.Y(6), du.X(225), du.Y(19));

  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("progressBar"));
  bar_->setTextVisible(false);
  bar_->setGeometry(textLeft, du.Y(27), du.X(225), du.Y(9));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("progressStatus"));
  status_->setGeometry(textLeft, du.Y(38), du.X(225), du.Y(9));
  if (upload) {
    bar_->setRange(0, kBarSteps);
    bar_->setValue(0);
    status_->setText(QString::fromStdString(messages_.Text(kReadingDocument)));
  } else {
    // Validation reports no amounts: the bar only shows that work goes on.
    bar_->setRange(0, 0);
  }
  FitWindow(*this, du, 301, 49, 4);

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centring uses the window's own rect, so this has to follow the sizing above.
    move(screen->availableGeometry().center() - rect().center());
  }
}

// An unknown total leaves the bar as it is, which also avoids a division by zero. Otherwise the
// count is capped at the total and scaled before dividing: 300 of 1200 bytes gives 250. Setting
// the range again turns a busy bar into a measured one.
void ProgressDialog::ShowProgress(std::uint64_t bytesRead, std::uint64_t totalBytes, std::int64_t articlesSaved) {
  if (totalBytes > 0) {
    const std::uint64_t shown = bytesRead > totalBytes ? totalBytes : bytesRead;
    bar_->setRange(0, kBarSteps);
    bar_->setValue(static_cast<int>(shown * kBarSteps / totalBytes));
  }
  status_->setText(QString::fromStdString(ProgressLine(messages_, bytesRead, totalBytes, articlesSaved)));
}

void ProgressDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // A cancel command closes the window; the run itself goes on.
      close();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Pause:
    case Qt::Key_Cancel:
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  // Accepting stops the key from travelling further. After Escape the object still exists here,
  // because close() only schedules its deletion.
  event->accept();
}

QtProgressWindow::QtProgressWindow(ProgressMode mode, const MessageTable& messages)
    : shared_(std::make_shared<Shared>()) {
  auto* window = new ProgressDialog(mode, messages);
  shared_->window = window;
  window->show();
  window->raise();
}

// Close may already have been called by then; the second call finds no window and does nothing.
QtProgressWindow::~QtProgressWindow() { Close(); }

ProgressDialog* QtProgressWindow::Window() const { return shared_->window.data(); }

void QtProgressWindow::ApplyUpdate(Shared& shared) {
  // Cleared before the amounts are read: an Update that stores newer values from now on posts
  // again. Clearing it afterwards could lose the last amounts.
  shared.updatePending = false;
  if (shared.window) shared.window->ShowProgress(shared.bytesRead, shared.totalBytes, shared.articlesSaved);
}

void QtProgressWindow::Update(std::uint64_t bytesRead, std::uint64_t totalBytes, std::int64_t articlesSaved) {
  shared_->bytesRead = bytesRead;
  shared_->totalBytes = totalBytes;
  shared_->articlesSaved = articlesSaved;
  if (OnGuiThread()) {
    // The run works on the window thread itself: draw now, so the window
    // does not freeze while the document is read.
    ApplyUpdate(*shared_);
    // This also runs the animation's timer and pending key presses, so Escape can close the window
    // during this call.
    QCoreApplication::processEvents();
    return;
  }
  // exchange returns the earlier value, so only the first Update since the last drawing posts. If
  // 100, 200 and 300 bytes arrive before the window thread gets to run, one call shows 300.
  if (shared_->updatePending.exchange(true)) return;
  PostToGuiThread([shared = shared_] { ApplyUpdate(*shared); });
}

void QtProgressWindow::Close() {
  if (QCoreApplication::instance() == nullptr) return;
  CallOnGuiThread([shared = shared_] {
    if (shared->window) {
      shared->window->close();
      // Deletion after close() is deferred, so the QPointer would stay set for a while; clearing
      // it makes later updates and Close calls skip the window at once.
      shared->window = nullptr;
    }
  });
}

}  // namespace zorvan::ui::qt
