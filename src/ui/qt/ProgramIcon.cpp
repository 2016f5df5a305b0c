/*
 * Paints the icon from vector shapes whose coordinates are mostly fractions of the requested size,
 * then collects several such pixmaps into one QIcon. Paint order matters: the tile comes first,
 * the sheet covers it, and the drum overlaps the sheet's lower right corner.
 */
#include "ui/qt/ProgramIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace zorvan::ui::qt {

QPixmap ProgramIconPixmap(int size) {
  QPixmap pixmap(size, size);
  // A new QPixmap holds undefined pixels, so the corners outside the rounded tile must be cleared
  // first.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;

  // Rounded tile.
  QLinearGradient tile(0, 0, 0, s);
  tile.setColorAt(0, QColor(0x2f, 0x6f, 0xc4));
  tile.setColorAt(1, QColor(0x1b, 0x3f, 0x7a));
  painter.setPen(Qt::NoPen);
  painter.setBrush(tile);
  painter.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.18, s * 0.18);

  // Catalog sheet with a folded corner and text lines.
  const QRectF sheet(s * 0.16, s * 0.12, s * 0.42, s * 0.54);
  QPainterPath page;
  page.moveTo(sheet.topLeft());
  page.lineTo(sheet.right() - s * 0.12, sheet.top());
  page.lineTo(sheet.right(), sheet.top() + s * 0.12);
  page.lineTo(sheet.bottomRight());
  page.lineTo(sheet.bottomLeft());
  page.closeSubpath();
  painter.setBrush(QColor(0xfb, 0xfb, 0xf7));
  painter.drawPath(page);
  // The pen never gets thinner than one pixel: at size 16, s / 24 is 0.67 and becomes 1; at 48 it
  // is 2.
  painter.setPen(QPen(QColor(0x8a, 0x9b, 0xb5), qMax<qreal>(1.0, s / 24)));
  for (int line = 0; line < 3; ++line) {
    const qreal y = sheet.top() + s * (0.22 + 0.1 * line);
    painter.drawLine(QPointF(sheet.left() + s * 0.06, y), QPointF(sheet.right() - s * 0.07, y));
  }

  // Database cylinder.
  const QRectF drum(s * 0.48, s * 0.46, s * 0.38, s * 0.40);
  const qreal lid = s * 0.12;
  painter.setPen(QPen(QColor(0x7a, 0x4a, 0x00), qMax<qreal>(1.0, s / 32)));
  painter.setBrush(QColor(0xf2, 0xa9, 0x2c));
  QPainterPath body;
  body.moveTo(drum.left(), drum.top() + lid / 2);
  body.lineTo(drum.left(), drum.bottom() - lid / 2);
  // Starts at the left edge (180 degrees) and sweeps counterclockwise through the bottom to the
  // right edge, which gives the rounded base.
  body.arcTo(QRectF(drum.left(), drum.bottom() - lid, drum.width(), lid), 180, 180);
  body.lineTo(drum.right(), drum.top() + lid / 2);
  body.closeSubpath();
  painter.drawPath(body);
  painter.setBrush(QColor(0xff, 0xd0, 0x70));
  // Drawn last so that the lid hides the body's straight top edge.
  painter.drawEllipse(QRectF(drum.left(), drum.top(), drum.width(), lid));
  return pixmap;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(ProgramIconPixmap(size));
  return icon;
}

}  // namespace zorvan::ui::qt
