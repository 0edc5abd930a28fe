// A blue disc with a yellow lightning bolt: the program's mark. The animated
// frames run a bright arc once round the rim in forty steps, like the disc of
// an energy meter. The analyser windows' icons show a panel instrument.
#include "platform/ProgramIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cctype>
#include <string>

namespace vexor {

QPixmap ProgramIconPixmap(int size, int frame) {
  if (size <= 0) return {};
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn on a 32-unit square whatever the size.
  p.scale(size / 32.0, size / 32.0);

  QLinearGradient disc(0, 2, 0, 30);
  disc.setColorAt(0, QColor(52, 138, 222));
  disc.setColorAt(1, QColor(12, 62, 138));
  p.setPen(QPen(QColor(8, 42, 96), 1.4));
  p.setBrush(disc);
  p.drawEllipse(QRectF(1.7, 1.7, 28.6, 28.6));

  if (frame >= 0) {
    const int step = frame % kProgramIconFrames;
    // Clockwise from the top, nine degrees a frame (Qt counts sixteenths,
    // counter-clockwise).
    const int head = (90 - step * 9) * 16;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(150, 225, 255, 120), 3.2, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(QRectF(4.2, 4.2, 23.6, 23.6), head + 70 * 16, -70 * 16);
    p.setPen(QPen(QColor(200, 245, 255), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(4.2, 4.2, 23.6, 23.6), head + 25 * 16, -25 * 16);
  }

  QPainterPath bolt;
  bolt.moveTo(18.5, 4.2);
  bolt.lineTo(9.0, 17.8);
  bolt.lineTo(15.0, 17.8);
  bolt.lineTo(12.2, 28.0);
  bolt.lineTo(23.2, 13.2);
  bolt.lineTo(17.4, 13.2);
  bolt.lineTo(21.6, 4.2);
  bolt.closeSubpath();
  p.setPen(QPen(QColor(110, 70, 0), size < 24 ? 1.6 : 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QLinearGradient gold(0, 4, 0, 28);
  gold.setColorAt(0, QColor(255, 236, 120));
  gold.setColorAt(1, QColor(250, 180, 20));
  p.setBrush(gold);
  p.drawPath(bolt);
  p.end();
  return pm;
}

namespace {

// A panel analyser seen from the front: a grey bezel, a green display with
// three rows of readings and two keys below it. Drawn on a 16-unit square.
QPixmap AnalyserPixmap(int size) {
  if (size <= 0) return {};
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 16.0, size / 16.0);
  QLinearGradient bezel(0, 0, 0, 16);
  bezel.setColorAt(0, QColor(214, 218, 224));
  bezel.setColorAt(1, QColor(132, 140, 152));
  p.setPen(QPen(QColor(64, 74, 90), 1));
  p.setBrush(bezel);
  p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 1.5, 1.5);
  p.setPen(QPen(QColor(30, 60, 30), 1));
  p.setBrush(QColor(150, 210, 110));
  p.drawRect(QRectF(2.5, 2.5, 11, 8));
  p.setPen(QPen(QColor(20, 70, 20), 1.2, Qt::SolidLine, Qt::FlatCap));
  for (const qreal y : {4.6, 6.6, 8.6}) p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
  p.setPen(QPen(QColor(64, 74, 90), 0.8));
  p.setBrush(QColor(205, 35, 35));
  p.drawEllipse(QRectF(3, 12, 2.5, 2.5));
  p.setBrush(QColor(60, 70, 84));
  p.drawEllipse(QRectF(10.5, 12, 2.5, 2.5));
  p.end();
  return pm;
}

bool SameUpperName(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != upper[i]) return false;
  }
  return true;
}

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 20, 24, 32, 48, 64, 128, 256}) icon.addPixmap(ProgramIconPixmap(size));
  return icon;
}

QPixmap LoadProgramIconResource(std::string_view name, int size) {
  if (SameUpperName(name, "ICSUPPCIRCUTOR")) return AnalyserPixmap(size);
  static constexpr std::string_view kBase = "ICVEXORMONDREL";
  if (name.size() != kBase.size() && name.size() != kBase.size() + 2) return {};
  if (!SameUpperName(name.substr(0, kBase.size()), kBase)) return {};
  if (name.size() == kBase.size()) return ProgramIconPixmap(size);
  const char tens = name[kBase.size()];
  const char ones = name[kBase.size() + 1];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return {};
  const int frame = (tens - '0') * 10 + (ones - '0');
  if (frame >= kProgramIconFrames) return {};
  return ProgramIconPixmap(size, frame);
}

}  // namespace vexor
