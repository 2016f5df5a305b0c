#pragma once
// Dialog units: positions and sizes given in quarters of the font's average
// character width and eighths of its height, so that a window laid out in them
// keeps its proportions with any font and scale.
#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

namespace zorvan::ui::qt {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  int X(int units) const;
  int Y(int units) const;
  QRect Rect(int x, int y, int width, int height) const;
  QSize Size(int width, int height) const;

  // Places `widget` at the rectangle; a text control whose text needs more
  // room than the rectangle gives is widened so that nothing is cut off.
  void Place(QWidget& widget, int x, int y, int width, int height) const;

 private:
  int baseX_;
  int baseY_;
};

// Makes the client area of `window` at least `width` by `height` units and
// large enough for every child with a margin of `margin` units.
void FitWindow(QWidget& window, const DialogUnits& units, int width, int height, int margin);

}  // namespace zorvan::ui::qt
