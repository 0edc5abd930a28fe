/*
 * Measures text, shortens it to a given width and paints a caption over a picture. Shortening
 * turns the UTF-8 text into a list of code points, measures ever shorter pieces with the font's
 * metrics and converts the chosen piece back. Widths come in pixels or in twips (1440 to the
 * inch), with the resolution taken from the device, else from the primary screen, else set at 96.
 */
#include "platform/TextMeasure.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QScreen>
#include <QString>
#include <cctype>
#include <cmath>

namespace vexor {
namespace {

// Texts are cut by characters, not by UTF-8 bytes.
QList<uint> Chars(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4();
}

QString Piece(const QList<uint>& chars, qsizetype from, qsizetype count) {
  // A count of -1 would make fromUcs4 read on to a terminating zero that the list need not have,
  // so callers keep `count` at zero or above.
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()) + from, count);
}

std::string Utf8(const QString& s) { return s.toStdString(); }

int DpiX(const QPaintDevice* device) {
  if (device != nullptr) return device->logicalDpiX();
  if (const QScreen* s = QGuiApplication::primaryScreen())
    return static_cast<int>(std::lround(s->logicalDotsPerInchX()));
  return 96;
}

int DpiY(const QPaintDevice* device) {
  if (device != nullptr) return device->logicalDpiY();
  if (const QScreen* s = QGuiApplication::primaryScreen())
    return static_cast<int>(std::lround(s->logicalDotsPerInchY()));
  return 96;
}

QFontMetrics MetricsOf(const QFont& font, const QPaintDevice* device) {
  return device != nullptr ? QFontMetrics(font, device) : QFontMetrics(font);
}

const QString& Ellipsis() {
  static const QString e = QString::fromUtf8(kEllipsisText.data(), static_cast<qsizetype>(kEllipsisText.size()));
  return e;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

QString FontFamilyFor(std::string_view name) {
  for (std::string_view sans : {"Tahoma", "MS Sans Serif", "Arial", "Symbol"}) {
    if (SameName(name, sans)) return QStringLiteral("Liberation Sans");
  }
  if (SameName(name, "MS Serif")) return QStringLiteral("Liberation Serif");
  return QStringLiteral("DejaVu Sans");
}

QFont DesignFont(std::string_view name, double points, bool bold) {
  QFont f(FontFamilyFor(name));
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

TextSize GetTextExtent(const QFont& font, const QPaintDevice* device, std::string_view text, int mode) {
  const QFontMetrics fm = MetricsOf(font, device);
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  TextSize size{fm.horizontalAdvance(s), fm.height()};
  if (mode == 1) {
    // At 96 dots per inch a text 20 pixels wide gives 20 * 1440 / 96 = 300 twips.
    size.Width = static_cast<std::int32_t>(std::lround(size.Width * 1440.0 / DpiX(device)));
    size.Height = static_cast<std::int32_t>(std::lround(size.Height * 1440.0 / DpiY(device)));
  }
  return size;
}

std::string FitTextToControlWidth(const QFontMetrics& metrics, std::string_view text, int width) {
  const QList<uint> chars = Chars(text);
  const qsizetype len = chars.size();
  // `n` counts the characters kept from the end; it drops to -1 when `width` is zero or less, as
  // even an empty piece is then too wide.
  qsizetype n = len;
  while (n >= 0 && metrics.horizontalAdvance(Piece(chars, len - n, n)) >= width) --n;
  if (n == len) return std::string(text);
  // Five of the fitting characters make way for the ellipsis: with 20 characters of which the last
  // 12 fit, it is followed by the 7 from index 13.
  if (n >= 5) return Utf8(Ellipsis() + Piece(chars, len - n + 5, n - 5));
  if (metrics.horizontalAdvance(Ellipsis()) < width) return std::string(kEllipsisText);
  return n > 0 ? Utf8(Piece(chars, len - n, n)) : std::string();
}

std::string FitTextToDeviceWidth(const QFont& font, const QPaintDevice* device, std::string_view text, int widthTwips,
                                 int mode) {
  const QFontMetrics fm = MetricsOf(font, device);
  const QList<uint> chars = Chars(text);
  const qsizetype len = chars.size();
  // Rounded to whole twips: 96 dots per inch give 15, so 3000 twips are room for 200 pixels.
  const double twipsPerPixel = static_cast<double>(std::lround(1440.0 / DpiX(device)));
  const double room = widthTwips / twipsPerPixel;
  if (room >= fm.horizontalAdvance(Piece(chars, 0, len))) return std::string(text);
  const double r = static_cast<double>(std::lround(room - fm.horizontalAdvance(Ellipsis())));
  if (mode == 1) {
    // Keeps the start of the text and drops at least two characters; at k = 0 the ellipsis stands
    // alone, and the result is empty if even that does not fit.
    for (qsizetype k = len - 2; k >= 0; --k) {
      const QString piece = Piece(chars, 0, k);
      if (fm.horizontalAdvance(piece) <= r) return Utf8(piece + Ellipsis());
    }
    return {};
  }
  if (mode == 0) {
    for (qsizetype k = len - 1; k >= 1; --k) {
      const QString piece = Piece(chars, len - k, k);
      if (fm.horizontalAdvance(piece) <= r) return Utf8(Ellipsis() + piece);
    }
    // No piece fits beside the ellipsis, so the last character is returned by itself, whatever its
    // width.
    return len > 1 ? Utf8(Piece(chars, len - 1, 1)) : std::string();
  }
  return {};
}

void DrawProgressText(QImage& box, const QImage& container, const QPoint& boxTopLeft, const QFont& font,
                      const QColor& color, std::string_view text) {
  QPainter painter(&box);
  // Source replaces the pixels, alpha included, so the container's part under the box wipes out
  // earlier text; SourceOver below then blends the letters' soft edges into it.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QRect(QPoint(0, 0), box.size()), container, QRect(boxTopLeft, box.size()));
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(QRect(QPoint(0, 0), box.size()), Qt::AlignLeft | Qt::AlignTop,
                   QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace vexor
