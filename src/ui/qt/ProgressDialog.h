#pragma once
// The progress window of a run: the mode's animation, its sentence and
// caption, a bar with how much of the document has been read and a line with
// the articles saved. It has no close box; Enter and Ctrl+Break do nothing,
// Escape closes it while the run goes on.
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>

#include "ui/Toolkit.h"

class QLabel;
class QProgressBar;

namespace zorvan::ui::qt {

class ProgressAnimation;

class ProgressDialog : public QWidget {
  Q_OBJECT

 public:
  ProgressDialog(ProgressMode mode, const MessageTable& messages);

  ProgressMode Mode() const { return mode_; }
  // bytesRead of totalBytes read (totalBytes 0: unknown), articles saved.
  void ShowProgress(std::uint64_t bytesRead, std::uint64_t totalBytes, std::int64_t articlesSaved);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ProgressMode mode_;
  const MessageTable& messages_;
  ProgressAnimation* animation_ = nullptr;
  QLabel* text_ = nullptr;      // control 1010
  QProgressBar* bar_ = nullptr;
  QLabel* status_ = nullptr;
};

// The toolkit's handle on one progress window. Update and Close may be called
// from the run's worker thread: they are carried over to the window's thread,
// and updates that come faster than the window draws are merged.
class QtProgressWindow : public ProgressWindow {
 public:
  // Makes and shows the window; call on the window thread.
  QtProgressWindow(ProgressMode mode, const MessageTable& messages);
  ~QtProgressWindow() override;

  void Update(std::uint64_t bytesRead, std::uint64_t totalBytes, std::int64_t articlesSaved) override;
  // Closes the window; harmless when it is already closed (also by Escape).
  void Close() override;

  // The window while it is open, else nullptr; window thread only.
  ProgressDialog* Window() const;

 private:
  struct Shared {
    QPointer<ProgressDialog> window;  // read and written on the window thread only
    std::atomic<std::uint64_t> bytesRead{0};
    std::atomic<std::uint64_t> totalBytes{0};
    std::atomic<std::int64_t> articlesSaved{0};
    std::atomic<bool> updatePending{false};
  };
  static void ApplyUpdate(Shared& shared);

  std::shared_ptr<Shared> shared_;
};

}  // namespace zorvan::ui::qt
