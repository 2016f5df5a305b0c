/*
 * Plays a looping animation in a small fixed-size widget, without any image files. A timer calls
 * Advance, which moves the frame counter on and requests a repaint; paintEvent then passes the
 * counter to DrawFrame, which picks one of two scene painters. Each scene is computed from the
 * frame number alone, so any frame can be drawn at any time and in any order. The scenes share the
 * sheet painter and lay themselves out mainly in fractions of the given size.
 */
#include "ui/qt/ProgressAnimation.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace zorvan::ui::qt {
namespace {

constexpr int kClipWidth = 88;
constexpr int kClipHeight = 56;

const QColor kPaper(0xfb, 0xfb, 0xf7);
const QColor kInk(0x5a, 0x6b, 0x85);
const QColor kLineColour(0x9a, 0xaa, 0xc2);
const QColor kDrum(0xf2, 0xa9, 0x2c);
const QColor kDrumTop(0xff, 0xd0, 0x70);
const QColor kDrumEdge(0x7a, 0x4a, 0x00);
const QColor kCheck(0x2e, 0x9a, 0x3c);

// Draws a page with its top right corner cut off and `lines` evenly spaced text lines. Zero lines
// gives a blank page, and the division by lines + 1 still holds then. The pen and brush of `p` are
// left changed, so callers set their own afterwards.
void DrawSheet(QPainter& p, const QRectF& r, int lines) {
  const qreal fold = r.width() * 0.28;
  QPainterPath page;
  page.moveTo(r.topLeft());
  page.lineTo(r.right() - fold, r.top());
  page.lineTo(r.right(), r.top() + fold);
  page.lineTo(r.bottomRight());
  page.lineTo(r.bottomLeft());
  page.closeSubpath();
  p.setPen(QPen(kInk, 1.0));
  p.setBrush(kPaper);
  p.drawPath(page);
  p.setPen(QPen(kLineColour, 1.2));
  const qreal step = (r.height() - fold) / (lines + 1);
  for (int i = 1; i <= lines; ++i) {
    const qreal y = r.top() + fold * 0.6 + step * i;
    p.drawLine(QPointF(r.left() + r.width() * 0.15, y), QPointF(r.right() - r.width() * 0.15, y));
  }
}

// Draws the cylinder from back to front: body, bands, then the lid over the body's straight top
// edge. `fill` runs from 0 to 1 and only decides the colour of the two bands.
void DrawDrum(QPainter& p, const QRectF& r, qreal fill) {
  const qreal lid = r.height() * 0.28;
  QPainterPath body;
  body.moveTo(r.left(), r.top() + lid / 2);
  body.lineTo(r.left(), r.bottom() - lid / 2);
  body.arcTo(QRectF(r.left(), r.bottom() - lid, r.width(), lid), 180, 180);
  body.lineTo(r.right(), r.top() + lid / 2);
  body.closeSubpath();
  p.setPen(QPen(kDrumEdge, 1.0));
  p.setBrush(kDrum);
  p.drawPath(body);
  // Bands that light up as the drum fills.
  for (int band = 1; band <= 2; ++band) {
    const qreal y = r.top() + lid / 2 + (r.height() - lid) * band / 3.0;
    // The cast cuts off the fraction, so a band lights once its third is complete: at frame 8 of
    // 24 fill * 3 is 1 and band 1 lights, at frame 16 band 2 follows.
    p.setPen(QPen(band <= static_cast<int>(fill * 3.0) ? kDrumTop : kDrumEdge, 1.0));
    // drawArc counts in sixteenths of a degree, unlike arcTo above, hence the factor 16.
    p.drawArc(QRectF(r.left(), y - lid / 2, r.width(), lid), 180 * 16, 180 * 16);
  }
  p.setPen(QPen(kDrumEdge, 1.0));
  p.setBrush(kDrumTop);
  p.drawEllipse(QRectF(r.left(), r.top(), r.width(), lid));
}

// Clip 135: a stack of pages on the left; one page at a time flies along an
// arc into the drum on the right, which fills as the loop goes round.
void DrawUploadFrame(QPainter& p, int frame, QSizeF size) {
  const qreal w = size.width();
  const qreal h = size.height();
  const QRectF stack(w * 0.04, h * 0.22, w * 0.26, h * 0.62);
  // The rear pages go first so that the front one covers them; their offsets are fixed pixels and
  // do not scale with `size`.
  DrawSheet(p, stack.translated(4, -4), 0);
  DrawSheet(p, stack.translated(2, -2), 0);
  DrawSheet(p, stack, 4);
  const QRectF drum(w * 0.64, h * 0.30, w * 0.32, h * 0.62);
  DrawDrum(p, drum, static_cast<qreal>(frame) / ProgressAnimation::kFrameCount);

  // The flying page: leaves the stack, rises and drops into the drum's lid.
  const qreal t = static_cast<qreal>(frame % 12) / 12.0;
  const QPointF from(stack.center().x() + w * 0.04, stack.top() + h * 0.12);
  const QPointF to(drum.center().x(), drum.top() + h * 0.06);
  const qreal x = from.x() + (to.x() - from.x()) * t;
  // A straight line from stack to drum, lifted by a sine that is zero at t = 0 and largest at t =
  // 0.5. The lift is subtracted because y grows downwards: at height 56 it peaks at 7.84 pixels. t
  // restarts every 12 frames, so two pages fly per loop.
  const qreal y = from.y() + (to.y() - from.y()) * t - std::sin(t * std::numbers::pi) * h * 0.14;
  const qreal scale = 0.8 - 0.45 * t;
  const QSizeF page(w * 0.16 * scale, h * 0.30 * scale);
  p.save();
  // With the origin moved to the page's centre, the rotation turns the page about itself; save and
  // restore keep both from affecting later drawing.
  p.translate(x, y);
  p.rotate(-25.0 + 50.0 * t);
  DrawSheet(p, QRectF(QPointF(-page.width() / 2, -page.height() / 2), page), 2);
  p.restore();
}

// Clip 137: a document whose lines a magnifying glass passes one by one; each
// line passed gets a check mark, and the loop starts over when all are done.
void DrawValidationFrame(QPainter& p, int frame, QSizeF size) {
  const qreal w = size.width();
  const qreal h = size.height();
  const QRectF sheet(w * 0.08, h * 0.06, w * 0.56, h * 0.88);
  DrawSheet(p, sheet, 0);

  constexpr int kLineCount = 4;
  const int perLine = ProgressAnimation::kFrameCount / kLineCount;
  const int line = frame / perLine;
  const qreal along = static_cast<qreal>(frame % perLine) / (perLine - 1);
  const qreal top = sheet.top() + sheet.height() * 0.24;
  const qreal step = sheet.height() * 0.14;
  const qreal left = sheet.left() + sheet.width() * 0.12;
  const qreal right = sheet.right() - sheet.width() * 0.26;
  for (int i = 0; i < kLineCount; ++i) {
    const qreal y = top + step * i;
    p.setPen(QPen(kLineColour, 1.6));
    p.drawLine(QPointF(left, y), QPointF(right, y));
    if (i < line) {
      p.setPen(QPen(kCheck, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const qreal cx = right + sheet.width() * 0.1;
      QPainterPath tick;
      tick.moveTo(cx - 4, y - 1);
      tick.lineTo(cx - 1, y + 2);
      tick.lineTo(cx + 5, y - 5);
      p.setBrush(Qt::NoBrush);
      p.drawPath(tick);
    }
  }

  // The glass over the line being read.
  const QPointF centre(left + (right - left) * along, top + step * line);
  const qreal radius = h * 0.14;
  p.setPen(QPen(kInk.darker(130), 3.0, Qt::SolidLine, Qt::RoundCap));
  const QPointF handle = centre + QPointF(radius * 0.75, radius * 0.75);
  p.drawLine(handle, handle + QPointF(radius * 0.9, radius * 0.9));
  p.setPen(QPen(kInk.darker(130), 2.0));
  // The alpha of 150 keeps the line under the glass visible.
  p.setBrush(QColor(0xd8, 0xec, 0xff, 150));
  p.drawEllipse(centre, radius, radius);
}

}  // namespace

ProgressAnimation::ProgressAnimation(Clip clip, QWidget* parent) : QWidget(parent), clip_(clip) {
  setObjectName(QStringLiteral("progressAnimation"));
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(kClipWidth, kClipHeight);
  timer_.setInterval(kFrameMilliseconds);
  connect(&timer_, &QTimer::timeout, this, &ProgressAnimation::Advance);
  timer_.start();
}

QSize ProgressAnimation::sizeHint() const { return {kClipWidth, kClipHeight}; }

// Needs no widget, only a painter. `frame` is expected in 0 .. kFrameCount - 1, since it is not
// wrapped here.
void ProgressAnimation::DrawFrame(QPainter& painter, Clip clip, int frame, QSize size) {
  painter.setRenderHint(QPainter::Antialiasing);
  if (clip == Clip::Upload) {
    DrawUploadFrame(painter, frame, QSizeF(size));
  } else {
    DrawValidationFrame(painter, frame, QSizeF(size));
  }
}

void ProgressAnimation::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawFrame(painter, clip_, frame_, size());
}

void ProgressAnimation::Advance() {
  frame_ = (frame_ + 1) % kFrameCount;
  // Unlike frame_ this never wraps. It counts timer steps, while update() may merge several
  // repaint requests into one.
  ++framesShown_;
  update();
}

}  // namespace zorvan::ui::qt
