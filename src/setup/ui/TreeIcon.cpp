/*
 * Paints the 16 by 16 pixel icon for a key on its first request and keeps it in a map local to the
 * function, so later requests return the stored copy. A key's "OffGrayed" ending is cut off before
 * the shape is chosen, and only the lettered disc changes colour for it.
 */
#include "setup/ui/TreeIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <map>

namespace vexor {

QIcon TreeIcon(const std::string& key) {
  static std::map<std::string, QIcon> cache;
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  // The strict size test keeps a bare "OffGrayed" whole as a family of its own. "VexorOffGrayed"
  // has 14 characters, so its first 5 give "Vexor", drawn as a grey disc with a V.
  const bool off = key.size() > 9 && key.compare(key.size() - 9, 9, "OffGrayed") == 0;
  const std::string family = off ? key.substr(0, key.size() - 9) : key;
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (family == "MenuClosed" || family == "MenuUnitsOpened" || family == "MenuFacilitiesOpened") {
    p.setBrush(QColor(230, 190, 80));
    p.setPen(QColor(150, 110, 30));
    p.drawRect(QRectF(1.5, 3.5, 13, 10));
  } else if (family == "BarOff") {
    p.setBrush(QColor(200, 200, 200));
    p.setPen(QColor(120, 120, 120));
    p.drawRect(QRectF(1.5, 6.5, 13, 4));
  } else if (family == "Facility") {
    p.setBrush(QColor(120, 140, 170));
    p.setPen(QColor(60, 70, 90));
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 2; ++col) p.drawRect(QRectF(5 + 4 * col, 3.5 + 3.5 * row, 2, 2));
    }
  } else if (family == "Energy") {
    p.setBrush(QColor(250, 200, 30));
    p.setPen(QColor(160, 110, 0));
    p.drawPolygon(QPolygonF({QPointF(9, 1), QPointF(3, 9), QPointF(7.5, 9), QPointF(6, 15), QPointF(13, 6),
                             QPointF(8.5, 6), QPointF(10.5, 1)}));
  } else {
    const std::size_t h = std::hash<std::string>{}(family);
    // The remainder keeps the hue within 0 to 359, and equal family names get equal colours.
    QColor c = family == "Vexor" ? QColor(0, 70, 140) : QColor::fromHsv(static_cast<int>(h % 360), 170, 170);
    if (off) c = QColor(160, 160, 160);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QString::fromStdString(family.substr(0, 1)));
  }
  p.end();
  // Stored under the full key, so grey and coloured variants stay separate entries.
  return cache[key] = QIcon(pm);
}

}  // namespace vexor
