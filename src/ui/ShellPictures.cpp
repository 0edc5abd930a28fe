// Pictograms drawn on a 16-unit grid, at 16 and 32 pixels, with lines on
// half units so that they stay sharp at 16 pixels.
#include "ui/ShellPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <functional>
#include <map>

#include "platform/ProgramIcons.h"
#include "platform/WindowHelpers.h"

namespace vexor {

namespace {

using Drawing = std::function<void(QPainter&)>;

const QColor kFrame(64, 74, 90);
const QColor kTitleActive(38, 98, 190);
const QColor kTitleInactive(140, 158, 182);
const QColor kGreen(30, 140, 50);
const QColor kRed(205, 35, 35);
const QColor kBlue(30, 100, 200);

// Runs a drawing in grid units at the size asked. At 32 pixels the scale is 2: a line of width 1
// centred on 0.5 covers pixels 0 and 1 exactly, so it is as sharp as at 16. The fill comes first
// because a new pixmap's contents are undefined.
QPixmap Render(const Drawing& draw, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 16.0, size / 16.0);
  draw(p);
  // The painter lets go of the pixmap before it is returned.
  p.end();
  return pm;
}

// Draws the picture once per size instead of letting Qt stretch the small one, which would blur
// its lines.
QIcon IconOf(const Drawing& draw) {
  QIcon icon;
  icon.addPixmap(Render(draw, 16));
  icon.addPixmap(Render(draw, 32));
  return icon;
}

// A window: white body, a title bar three units high, a dark outline.
void Win(QPainter& p, qreal x, qreal y, qreal w, qreal h, bool active) {
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(x, y, w, h));
  p.setBrush(active ? kTitleActive : kTitleInactive);
  p.drawRect(QRectF(x, y, w, 3));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kFrame, 1));
  // Last, so that the outline lies over body and title bar. The half-unit inset keeps the pen
  // inside the rectangle from x to x + w.
  p.drawRect(QRectF(x + 0.5, y + 0.5, w - 1, h - 1));
}

// A solid arrow from the tail to the tip along one axis, with a white rim
// so that it reads over a window.
void Arrow(QPainter& p, QPointF tail, QPointF tip, const QColor& colour) {
  const QPointF d = tip - tail;
  // The sum of both parts is the true length along one axis. On a slant it is longer, so u is
  // shorter than 1 and the arrow comes out slimmer with a smaller head, while tail and tip stay
  // where they were asked.
  const qreal length = std::abs(d.x()) + std::abs(d.y());
  // Tail and tip in the same place give no direction, and the division below would be by zero.
  if (length <= 0) return;
  const QPointF u = d / length;    // along
  const QPointF n(-u.y(), u.x());  // across
  // A short arrow gives 60 % of its length to the head so that some shaft remains: length 5 has a
  // head of 3, length 10.8 the full 4.5.
  const qreal head = std::min<qreal>(4.5, length * 0.6);
  const QPointF neck = tip - u * head;
  QPolygonF shape;
  // Seven corners: along one side of the shaft, out to the head, over the tip and back down the
  // other side. The shaft is 2.4 wide and the head 8.
  shape << tail + n * 1.2 << neck + n * 1.2 << neck + n * 4.0 << tip << neck - n * 4.0 << neck - n * 1.2
        << tail - n * 1.2;
  // Half of the 1.6 pen falls inside the shape and is covered by the fill below, leaving a rim of
  // 0.8.
  p.setPen(QPen(QColor(255, 255, 255, 220), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(shape);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(shape);
}

// Strokes both diagonals twice, white 4.2 wide and then red 2.2, so a white rim of 1 unit stays on
// either side. The round caps reach past c ± r, which callers must allow for near the grid's edge.
void Cross(QPainter& p, QPointF c, qreal r) {
  p.setPen(QPen(Qt::white, 4.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
  p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
  p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
  p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
}

// White goes under green as in Cross, but the ends differ: the square caps carry the white to r +
// 2.2, while the flat green ends at r + 0.6. That leaves 1.6 of white at the tips and 1 along the
// sides.
void Plus(QPainter& p, QPointF c, qreal r) {
  p.setPen(QPen(Qt::white, 4.4, Qt::SolidLine, Qt::SquareCap));
  p.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
  p.drawLine(c + QPointF(0, -r), c + QPointF(0, r));
  p.setPen(QPen(kGreen, 2.4, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(c + QPointF(-r - 0.6, 0), c + QPointF(r + 0.6, 0));
  p.drawLine(c + QPointF(0, -r - 0.6), c + QPointF(0, r + 0.6));
}

void Led(QPainter& p, QRectF r, const QColor& on, bool lit) {
  // The gradient's centre lies up and left of the middle by a fifth of the size, which gives the
  // lamp its highlight.
  QRadialGradient g(r.center() - QPointF(r.width() / 5, r.height() / 5), r.width() * 0.7);
  if (lit) {
    g.setColorAt(0, on.lighter(170));
    g.setColorAt(1, on);
  } else {
    // An unlit lamp keeps its hue: darker(260) divides the brightness by 2.6, so red and green can
    // still be told apart.
    const QColor dark = on.darker(260);
    g.setColorAt(0, dark.lighter(150));
    g.setColorAt(1, dark);
  }
  p.setPen(QPen(QColor(40, 40, 40, 160), 0.8));
  p.setBrush(g);
  p.drawEllipse(r);
}

void Sheet(QPainter& p, qreal x, qreal y, qreal w, qreal h) {
  QPainterPath page;
  page.moveTo(x + 0.5, y + 0.5);
  // The top right corner is cut by 3 units.
  page.lineTo(x + w - 3.5, y + 0.5);
  page.lineTo(x + w - 0.5, y + 3.5);
  page.lineTo(x + w - 0.5, y + h - 0.5);
  page.lineTo(x + 0.5, y + h - 0.5);
  page.closeSubpath();
  p.setPen(QPen(kFrame, 1));
  p.setBrush(Qt::white);
  p.drawPath(page);
  p.setPen(QPen(QColor(150, 165, 185), 1));
  // Text lines start below the cut corner and stay clear of the bottom edge: a sheet 12 high at y
  // = 0 gets them at 5.5, 7.5 and 9.5.
  for (qreal ly = y + 5.5; ly < y + h - 2; ly += 2) p.drawLine(QPointF(x + 2.5, ly), QPointF(x + w - 2.5, ly));
}

// The drawings by toolbar key, built at the first call. Keys match exactly, so a key's spelling
// here must stay the one callers pass. std::less<> lets find take a string_view without building a
// string.
const std::map<std::string, Drawing, std::less<>>& ToolbarDrawings() {
  static const std::map<std::string, Drawing, std::less<>> drawings = {
      {"ShowOperationPanel",
       [](QPainter& p) {
         Win(p, 0, 1, 16, 14, true);
         const QColor leds[] = {QColor(40, 190, 60), QColor(240, 190, 20), QColor(220, 40, 40)};
         for (int i = 0; i < 3; ++i) {
           // Rows start at 5, 8.2 and 11.4, and their lines end at 13.5, 11.5 and 9.5, like texts
           // of different length.
           const qreal y = 5 + i * 3.2;
           Led(p, QRectF(2, y, 2.6, 2.6), leds[i], true);
           p.setPen(QPen(QColor(120, 130, 145), 1.2));
           p.drawLine(QPointF(6, y + 1.3), QPointF(13.5 - i * 2, y + 1.3));
         }
       }},
      {"ToogleWindows",
       [](QPainter& p) {
         Win(p, 0, 0, 10, 8, false);
         Win(p, 6, 8, 10, 8, true);
         // Drawn after both windows, so that the arrows and their rims lie on top.
         Arrow(p, QPointF(10.5, 3.5), QPointF(15.5, 3.5), kGreen);
         Arrow(p, QPointF(5.5, 12.5), QPointF(0.5, 12.5), kGreen);
       }},
      {"NextWindow",
       [](QPainter& p) {
         Win(p, 0, 1, 11, 14, true);
         Arrow(p, QPointF(5, 9), QPointF(15.8, 9), kGreen);
       }},
      {"PreviousWindow",
       [](QPainter& p) {
         Win(p, 5, 1, 11, 14, true);
         Arrow(p, QPointF(11, 9), QPointF(0.2, 9), kGreen);
       }},
      {"CascadeWindows",
       [](QPainter& p) {
         Win(p, 0, 0, 10, 9, false);
         Win(p, 3, 3, 10, 9, false);
         // The active window comes last because later drawings cover earlier ones.
         Win(p, 6, 6, 10, 10, true);
       }},
      {"HorizontalWindows",
       [](QPainter& p) {
         Win(p, 0, 0, 16, 8, true);
         Win(p, 0, 8, 16, 8, false);
       }},
      {"VerticalWindows",
       [](QPainter& p) {
         Win(p, 0, 0, 8, 16, true);
         Win(p, 8, 0, 8, 16, false);
       }},
      {"MinimizeWindows",
       [](QPainter& p) {
         Win(p, 1, 0, 14, 9, false);
         p.setPen(QPen(kFrame, 1));
         p.setBrush(kTitleActive);
         p.drawRect(QRectF(0.5, 12.5, 6, 3));
         p.drawRect(QRectF(9.5, 12.5, 6, 3));
         // Runs from the window's title bar down to the two small bars at the bottom.
         Arrow(p, QPointF(8, 2.5), QPointF(8, 12), kBlue);
       }},
      {"RestoreWindows",
       [](QPainter& p) {
         Win(p, 5, 0, 11, 9, false);
         Win(p, 0, 5, 11, 11, true);
       }},
      {"OpenWindows",
       [](QPainter& p) {
         Win(p, 0, 3, 12, 13, true);
         Plus(p, QPointF(12, 4), 3.2);
       }},
      {"CloseWindows",
       [](QPainter& p) {
         Win(p, 0, 0, 11, 9, false);
         Win(p, 3, 3, 11, 10, true);
         Cross(p, QPointF(12.5, 12.5), 2.6);
       }},
      {"CloseActiveWindow",
       [](QPainter& p) {
         Win(p, 0, 0, 13, 12, true);
         Cross(p, QPointF(12.5, 12.5), 2.6);
       }},
  };
  return drawings;
}

QPixmap Grayed(const QPixmap& source) {
  // The loop reads plain QRgb values, so the image must be in a 32-bit format whose colours are
  // not premultiplied by alpha.
  QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Squeezes the greys into the upper half: black becomes 128, white 128 + 127 = 255. Alpha
      // drops to three quarters, 255 to 191, and a transparent pixel stays transparent.
      const int grey = 128 + qGray(line[x]) / 2;
      line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 3 / 4);
    }
  }
  return QPixmap::fromImage(image);
}

void Printer(QPainter& p) {
  p.setPen(QPen(kFrame, 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(4.5, 0.5, 7, 6));
  QLinearGradient body(0, 5, 0, 13);
  body.setColorAt(0, QColor(205, 212, 222));
  body.setColorAt(1, QColor(140, 150, 165));
  // The body covers the lower edge of the sheet behind it, and the sheet drawn next covers the
  // body, so paper seems to pass through.
  p.setBrush(body);
  p.drawRoundedRect(QRectF(0.5, 5.5, 15, 7), 1.5, 1.5);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(4.5, 10.5, 7, 5));
  Led(p, QRectF(12, 7, 2, 2), QColor(40, 190, 60), true);
}

void Copy(QPainter& p) {
  Sheet(p, 0, 0, 10, 12);
  // Covers the lower right of the first sheet and ends exactly at the grid's edge: 5 + 11 and 4 +
  // 12 are both 16.
  Sheet(p, 5, 4, 11, 12);
}

void Export(QPainter& p) {
  Sheet(p, 0, 0, 11, 16);
  Arrow(p, QPointF(6, 9.5), QPointF(16, 9.5), kGreen);
}

void Server(QPainter& p, bool enabled) {
  QLinearGradient g(3, 0, 13, 0);
  g.setColorAt(0, enabled ? QColor(200, 210, 225) : QColor(190, 190, 190));
  g.setColorAt(1, enabled ? QColor(120, 135, 160) : QColor(130, 130, 130));
  p.setPen(QPen(kFrame, 1));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(3.5, 0.5, 9, 15), 1.2, 1.2);
  p.setPen(QPen(QColor(70, 80, 95), 1));
  for (qreal y : {3.5, 5.5, 7.5}) p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
  // Lit in both states; the colour, green or red, tells them apart.
  Led(p, QRectF(6.3, 10.5, 3.4, 3.4), enabled ? QColor(40, 190, 60) : QColor(220, 40, 40), true);
}

void Clock(QPainter& p) {
  p.setPen(QPen(kFrame, 1.2));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(1, 1, 14, 14));
  p.setPen(QPen(QColor(30, 30, 30), 1.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(8, 8), QPointF(8, 3.8));
  p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
}

void Synchronize(QPainter& p) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::FlatCap));
  // drawArc counts sixteenths of a degree, counter-clockwise from three o'clock. The arcs run from
  // 30 to 170 and from 210 to 350 degrees, leaving two gaps of 40.
  p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 140 * 16);
  p.drawArc(QRectF(2.5, 2.5, 11, 11), 210 * 16, 140 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawPolygon(QPolygonF({QPointF(11.2, 0.8), QPointF(15.4, 5.6), QPointF(9.8, 6.2)}));
  // The first head turned half a circle about (8, 8): (11.2, 0.8) becomes (4.8, 15.2). Move one
  // and the other must follow.
  p.drawPolygon(QPolygonF({QPointF(4.8, 15.2), QPointF(0.6, 10.4), QPointF(6.2, 9.8)}));
}

void Connector(QPainter& p, bool on) {
  const QColor body = on ? QColor(40, 150, 60) : QColor(150, 150, 150);
  p.setPen(QPen(kFrame, 1));
  p.setBrush(body);
  // Shortens each half on its inner side: connected, they end at 6.5 and 9.5; apart, at 4 and 12.
  const qreal gap = on ? 0 : 2.5;
  p.drawRoundedRect(QRectF(0.5, 5.5, 6 - gap, 5), 1, 1);
  p.drawRoundedRect(QRectF(9.5 + gap, 5.5, 6 - gap, 5), 1, 1);
  p.setPen(QPen(on ? QColor(30, 100, 40) : QColor(110, 110, 110), 1.2));
  // Connected, the pins bridge the halves from 6.5 to 9.5. Apart, they run from 4 to 10.5 and stop
  // 1.5 short of the right half.
  p.drawLine(QPointF(6.5 - gap, 7), QPointF(9.5 + gap - (on ? 0 : 1.5), 7));
  p.drawLine(QPointF(6.5 - gap, 9), QPointF(9.5 + gap - (on ? 0 : 1.5), 9));
}

// One list of pictures under a name. The order of the pictures is the order in which ImageListKeys
// reports them. name is a bare pointer, so it must point to text that outlives the list, as the
// literals below do.
struct NamedList {
  const char* name;
  std::vector<std::pair<std::string, std::function<QPixmap()>>> pictures;
};

QPixmap At16(const Drawing& d) { return Render(d, 16); }

// Built once, but it holds functions and no pixmaps: building it draws nothing, and a picture is
// rendered when it is asked for.
const std::vector<NamedList>& Lists() {
  static const std::vector<NamedList> lists = [] {
    std::vector<NamedList> out;
    out.push_back(
        {"imlWebServices",
         {{"ServerEnabled", [] { return At16([](QPainter& p) { Server(p, true); }); }},
          {"ServerDisabled", [] { return At16([](QPainter& p) { Server(p, false); }); }},
          {"WebOpSynchronize", [] { return At16(Synchronize); }},
          {"WebOpUpload", [] { return At16([](QPainter& p) { Arrow(p, QPointF(8, 15.5), QPointF(8, 0.5), kBlue); }); }},
          {"WebOpDownload",
           [] { return At16([](QPainter& p) { Arrow(p, QPointF(8, 0.5), QPointF(8, 15.5), kBlue); }); }},
          {"WebOpDelete", [] { return At16([](QPainter& p) { Cross(p, QPointF(8, 8), 5); }); }},
          {"WebOpTimer", [] { return At16(Clock); }},
          {"WebOpNone", [] { return At16([](QPainter&) {}); }}}});
    out.push_back({"imlxPanelReports",
                   {{"PrintGrayed", [] { return Grayed(At16(Printer)); }},
                    {"Print", [] { return At16(Printer); }},
                    {"CopyGrayed", [] { return Grayed(At16(Copy)); }},
                    {"Copy", [] { return At16(Copy); }},
                    {"ExportGrayed", [] { return Grayed(At16(Export)); }},
                    {"Export", [] { return At16(Export); }}}});
    NamedList operation{"imlxPanelOperation", {}};
    // Six pictures for five dots, as none lit counts too: Dots0 to Dots5.
    for (int lit = 0; lit <= 5; ++lit) {
      // Activity dots: the first lit dots of five.
      operation.pictures.emplace_back("Dots" + std::to_string(lit), [lit] {
        // lit is copied into both lambdas, since they run long after the loop has ended.
        return At16([lit](QPainter& p) {
          // The last dot, i = 4, spans 12.8 to 15.4 and so still fits the grid.
          for (int i = 0; i < 5; ++i) Led(p, QRectF(0.4 + i * 3.1, 6.4, 2.6, 2.6), QColor(40, 190, 60), i < lit);
        });
      });
    }
    const std::pair<const char*, QColor> leds[] = {
        {"Green", QColor(40, 190, 60)}, {"Yellow", QColor(240, 190, 20)}, {"Red", QColor(220, 40, 40)}};
    for (const auto& [name, colour] : leds) {
      // On before Off within a colour: GreenOn, GreenOff, YellowOn and so on.
      for (const bool on : {true, false}) {
        const QColor c = colour;
        operation.pictures.emplace_back(std::string(name) + (on ? "On" : "Off"), [c, on] {
          return At16([c, on](QPainter& p) { Led(p, QRectF(2.5, 2.5, 11, 11), c, on); });
        });
      }
    }
    operation.pictures.emplace_back("ConnectionOn", [] { return At16([](QPainter& p) { Connector(p, true); }); });
    operation.pictures.emplace_back("ConnectionOff", [] { return At16([](QPainter& p) { Connector(p, false); }); });
    out.push_back(std::move(operation));
    NamedList marks{"imlMenuItemBitmaps", {}};
    // The keys are the menu numbers as text, "1" to "3", matching the cases of MenuItemBitmap; a
    // new case there needs a higher bound here.
    for (int i = 1; i <= 3; ++i)
      marks.pictures.emplace_back(std::to_string(i), [i] { return MenuItemBitmap(i).pixmap(16, 16); });
    out.push_back(std::move(marks));
    out.push_back({"imlMousePointers", {{"hiperlink", [] { return HandCursor(2, false).pixmap(); }}}});
    out.push_back({"imlExplorer", {{"vexor", [] { return ProgramIconPixmap(16); }}}});
    return out;
  }();
  return lists;
}

}  // namespace

// An unknown key gives a null icon. A known one is drawn afresh at both sizes on each call, so a
// caller that needs it often should keep it.
QIcon ToolbarPicture(std::string_view key) {
  const auto& drawings = ToolbarDrawings();
  const auto it = drawings.find(key);
  return it == drawings.end() ? QIcon() : IconOf(it->second);
}

QIcon MenuItemBitmap(int index) {
  switch (index) {
    case 1:  // hide to the tray
      return IconOf([](QPainter& p) {
        Win(p, 0, 0, 12, 10, true);
        p.setPen(QPen(kFrame, 1));
        p.setBrush(QColor(200, 208, 220));
        p.drawRect(QRectF(0.5, 13.5, 15, 2));
        // Points from the window down to the bar; the next picture has it the other way round, in
        // green.
        Arrow(p, QPointF(7, 3.5), QPointF(13, 13), kBlue);
      });
    case 2:  // show from the tray
      return IconOf([](QPainter& p) {
        Win(p, 4, 0, 12, 10, true);
        p.setPen(QPen(kFrame, 1));
        p.setBrush(QColor(200, 208, 220));
        p.drawRect(QRectF(0.5, 13.5, 15, 2));
        Arrow(p, QPointF(3, 13), QPointF(9, 4), kGreen);
      });
    case 3:  // quit: the power sign
      return IconOf([](QPainter& p) {
        QRadialGradient g(QPointF(6, 5), 10);
        g.setColorAt(0, QColor(240, 90, 80));
        g.setColorAt(1, QColor(170, 20, 20));
        p.setPen(QPen(QColor(110, 10, 10), 1));
        p.setBrush(g);
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        // From 125 degrees over 290 to 415, that is 55: the ring stays open for 70 degrees at the
        // top, where the upright stroke goes.
        p.drawArc(QRectF(4, 4.2, 8, 8), 125 * 16, 290 * 16);
        p.drawLine(QPointF(8, 2.8), QPointF(8, 7.6));
      });
    // Other numbers give a null icon.
    default: return {};
  }
}

// Finds the list by name, then the picture by key, and draws it now. An unknown list or key gives
// a null pixmap, unlike "WebOpNone", which is a real but fully transparent one.
QPixmap ImageListPicture(std::string_view list, std::string_view key) {
  for (const NamedList& l : Lists()) {
    if (list != l.name) continue;
    for (const auto& [k, draw] : l.pictures) {
      if (k == key) return draw();
    }
  }
  return {};
}

// The keys in list order, each valid for ImageListPicture with the same list name; an unknown name
// gives an empty vector.
std::vector<std::string> ImageListKeys(std::string_view list) {
  std::vector<std::string> keys;
  for (const NamedList& l : Lists()) {
    if (list != l.name) continue;
    for (const auto& entry : l.pictures) keys.push_back(entry.first);
  }
  return keys;
}

}  // namespace vexor
