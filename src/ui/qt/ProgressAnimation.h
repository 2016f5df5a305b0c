#pragma once
// The looping animations of the progress window, drawn frame by frame: clip
// 135 shows catalog pages flying into a database (upload), clip 137 a
// magnifying glass checking a document line by line (validation).
#include <QTimer>
#include <QWidget>

namespace zorvan::ui::qt {

enum class Clip : int { Upload = 135, Validation = 137 };

class ProgressAnimation : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int frame READ Frame)
  Q_PROPERTY(int framesShown READ FramesShown)

 public:
  static constexpr int kFrameCount = 24;
  static constexpr int kFrameMilliseconds = 70;

  ProgressAnimation(Clip clip, QWidget* parent);

  Clip ShownClip() const { return clip_; }
  // The frame on screen, 0 .. kFrameCount - 1.
  int Frame() const { return frame_; }
  // Frames shown since the animation started, for watching it move.
  int FramesShown() const { return framesShown_; }

  QSize sizeHint() const override;
  // Draws frame `frame` of `clip` into `painter` over a `size` area.
  static void DrawFrame(QPainter& painter, Clip clip, int frame, QSize size);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Advance();

  Clip clip_;
  int frame_ = 0;
  int framesShown_ = 0;
  QTimer timer_;
};

}  // namespace zorvan::ui::qt
