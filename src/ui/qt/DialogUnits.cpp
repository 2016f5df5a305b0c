/*
 * Converts dialog units to pixels from two base numbers, measured once from the font in the
 * constructor. FitWindow measures the children as they stand, so it has to run after they are
 * placed.
 */
#include "ui/qt/DialogUnits.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace zorvan::ui::qt {
namespace {

// The average width of the 52 letters, rounded, as dialog units define it.
int AverageLetterWidth(const QFontMetrics& metrics) {
  const int total = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Rounds the average in integers: a total of 390 pixels gives 390 / 26 = 15, then (15 + 1) / 2 =
  // 8 for an average of 7.5.
  return std::max(1, (total / 26 + 1) / 2);
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  baseX_ = AverageLetterWidth(metrics);
  baseY_ = std::max(1, metrics.height());
}

// Adding half the divisor rounds to the nearest pixel: with baseX_ 7, 5 units give (35 + 2) / 4 =
// 9.
int DialogUnits::X(int units) const { return (units * baseX_ + 2) / 4; }
int DialogUnits::Y(int units) const { return (units * baseY_ + 4) / 8; }

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
  return {X(x), Y(y), X(width), Y(height)};
}

QSize DialogUnits::Size(int width, int height) const { return {X(width), Y(height)}; }

void DialogUnits::Place(QWidget& widget, int x, int y, int width, int height) const {
  QRect rect = Rect(x, y, width, height);
  const QSize hint = widget.sizeHint();
  if (hint.isValid()) {
    rect.setWidth(std::max(rect.width(), hint.width()));
    // The height at most doubles: 20 pixels with a hint of 50 become 40.
    rect.setHeight(std::max(rect.height(), std::min(hint.height(), rect.height() * 2)));
  }
  widget.setGeometry(rect);
}

void FitWindow(QWidget& window, const DialogUnits& units, int width, int height, int margin) {
  QRect children;
  for (const QObject* child : window.children()) {
    if (const auto* widget = qobject_cast<const QWidget*>(child); widget != nullptr && !widget->isWindow()) {
      children = children.united(widget->geometry());
    }
  }
  // QRect's right() is the last pixel inside, hence the 1.
  const int w = std::max(units.X(width), children.right() + 1 + units.X(margin));
  const int h = std::max(units.Y(height), children.bottom() + 1 + units.Y(margin));
  window.setFixedSize(w, h);
}

}  // namespace zorvan::ui::qt
