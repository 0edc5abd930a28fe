// Keeps a sheet of pictures for a look by eye when VEXOR_SHOTS names a folder.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <cstdlib>
#include <vector>

namespace vexor::test {

inline void SaveSheet(const std::vector<QPixmap>& pictures, const char* name) {
  const char* dir = std::getenv("VEXOR_SHOTS");
  if (dir == nullptr) return;
  const int cell = 40;
  // Each picture gets a 40-pixel column, so three pictures give a sheet 120 wide and 88 high.
  QImage sheet(cell * static_cast<int>(pictures.size()), cell * 2 + 8, QImage::Format_ARGB32);
  sheet.fill(QColor(236, 236, 236));
  QPainter p(&sheet);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const int x = static_cast<int>(i) * cell;
    // The small copy is centred in its cell: (40 - 16) / 2 = 12.
    p.drawPixmap(x + 12, 12, pictures[i].scaled(16, 16));
    // The large copy sits below, centred across by (40 - 32) / 2 = 4, and spans y 44 to 76 of the
    // 88.
    p.drawPixmap(x + 4, cell + 4, pictures[i].scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
  p.end();
  sheet.save(QString::fromUtf8(dir) + "/" + QString::fromLatin1(name));
}

}  // namespace vexor::test
