/*
 * Makes the program's cursors, keeps the application's and windows' cursor state, and copies
 * rectangles of an image out and back. The hand cursors are painted at run time. The application
 * cursor goes through Qt's override stack, while the wait cursor for windows is held separately in
 * one static that SetWindowWaitCursor changes and applies. Capture and restore share one pixel
 * walk, so both agree on order and clipping.
 */
#include "platform/WindowHelpers.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWindow>
#include <optional>

namespace vexor {
namespace {

// Empty until a wait cursor is held, so no QCursor is built before the application object exists.
std::optional<QCursor>& HeldWaitCursor() {
  static std::optional<QCursor> cursor;
  return cursor;
}

// Qt stacks override cursors; changing the top one instead of pushing keeps repeated calls from
// piling up entries.
void SetOverride(const QCursor& cursor) {
  if (QGuiApplication::overrideCursor() != nullptr) {
    QGuiApplication::changeOverrideCursor(cursor);
  } else {
    QGuiApplication::setOverrideCursor(cursor);
  }
}

// A pointing hand, an open hand (drop) or a closed hand (drag), 32 x 32, the
// finger tip at the hot spot.
QImage DrawHand(int code, bool shadow) {
  QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath hand;
  if (code == 2) {
    hand.addRoundedRect(QRectF(2.5, 0.5, 4, 14), 2, 2);  // index finger
    hand.addRoundedRect(QRectF(6.5, 8.5, 4, 9), 2, 2);
    hand.addRoundedRect(QRectF(10.5, 9.5, 4, 8), 2, 2);
    hand.addRoundedRect(QRectF(14.5, 10.5, 4, 7), 2, 2);
  } else if (code == 3) {
    // Four fingers side by side, their tops at 1.5, 2.5, 3.5 and 1.5 through f % 3.
    for (int f = 0; f < 4; ++f) hand.addRoundedRect(QRectF(2.5 + 4 * f, 1.5 + (f % 3), 4, 14), 2, 2);
  } else {
    for (int f = 0; f < 4; ++f) hand.addRoundedRect(QRectF(2.5 + 4 * f, 6.5, 4, 8), 2, 2);
  }
  hand.addRoundedRect(QRectF(2.5, 12.5, 16, 10), 4, 4);  // palm
  hand.addRoundedRect(QRectF(0.5, 10.5, 4, 8), 2, 2);    // thumb
  // Merges the overlapping shapes into one outline; otherwise the pen would draw the edges inside
  // the hand too.
  hand = hand.simplified();
  // Painted before the hand, which then covers all but the offset rim.
  if (shadow) p.fillPath(hand.translated(2, 2), QColor(0, 0, 0, 90));
  p.fillPath(hand, Qt::white);
  p.setPen(QPen(Qt::black, 1));
  p.drawPath(hand);
  return img;
}

}  // namespace

void RemoveDropShadow(QWindow*) {}
void AddDropShadow(QWindow*) {}
bool InitializeCommonControls() { return true; }
void SetButtonShield(QObject*) {}

QCursor HandCursor(int code, bool shadow) {
  switch (code) {
    case 0: return QCursor(Qt::ArrowCursor);
    case 1: return QCursor(Qt::WaitCursor);
    // The hot spot lies on the index finger, which spans x 2.5 to 6.5 and starts at y 0.5.
    case 2: return QCursor(QPixmap::fromImage(DrawHand(2, shadow)), 4, 0);
    case 3: return QCursor(QPixmap::fromImage(DrawHand(3, shadow)), 4, 1);
    case 4: return QCursor(QPixmap::fromImage(DrawHand(4, shadow)), 4, 1);
    default: return QCursor(Qt::ArrowCursor);
  }
}

// Code 0 empties the whole override stack, including entries pushed elsewhere, so the windows' own
// cursors show again.
void SetMouseCursor(int code) {
  if (code == 0) {
    while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
    return;
  }
  // This desktop has no cursor-shadow setting: the plain pictures serve.
  if (code >= 1 && code <= 4) SetOverride(HandCursor(code, false));
}

// The pointer leads into the static holder; it must not be used after mode 0 has dropped the
// cursor.
const QCursor* WaitCursorHandle() {
  const std::optional<QCursor>& held = HeldWaitCursor();
  return held ? &*held : nullptr;
}

// The held state changes even for a null window; only the display step is skipped.
void SetWindowWaitCursor(QWindow* window, int mode) {
  if (mode == 0) HeldWaitCursor().reset();
  if (mode == 1) HeldWaitCursor() = QCursor(Qt::WaitCursor);
  if (window == nullptr) return;
  if (const QCursor* held = WaitCursorHandle()) {
    window->setCursor(*held);
  } else {
    window->unsetCursor();
  }
}

namespace {

// Visits the area's pixels that lie inside the image, bottom row first (the
// order the saved pixels keep), with the index of each in area.Pixels.
template <class Fn>
void ForEachAreaPixel(const BitmapArea& area, const QImage& img, Fn fn) {
  for (std::int32_t row = 0; row < area.Height; ++row) {
    // With Y = 10 and Height = 3, row 0 is y = 12 and row 2 is y = 10.
    const int y = area.Y + area.Height - 1 - row;
    if (y < 0 || y >= img.height()) continue;
    for (std::int32_t col = 0; col < area.Width; ++col) {
      const int x = area.X + col;
      if (x < 0 || x >= img.width()) continue;
      fn(x, y, static_cast<std::size_t>(row) * static_cast<std::size_t>(area.Width) + static_cast<std::size_t>(col));
    }
  }
}

}  // namespace

void BitmapCapture(BitmapArea& area) {
  // Multiplied in 64 bits, as two large 32-bit sides would overflow; a zero or negative side gives
  // an empty copy.
  const std::int64_t count = area.Width > 0 && area.Height > 0 ? std::int64_t{area.Width} * area.Height : 0;
  // Zeroed before the picture is looked at, so clipped pixels, or a null picture, leave zeros in a
  // buffer of full size.
  area.Pixels.assign(static_cast<std::size_t>(count), 0u);
  if (area.hDC == nullptr || count == 0) return;
  const QImage& img = *area.hDC;
  ForEachAreaPixel(area, img, [&](int x, int y, std::size_t i) { area.Pixels[i] = img.pixel(x, y); });
}

void BitmapRestore(const BitmapArea& area) {
  if (area.hDC == nullptr || area.Width <= 0 || area.Height <= 0) return;
  // Must come before the walk, which indexes Pixels without a bounds check.
  if (area.Pixels.size() < static_cast<std::size_t>(area.Width) * static_cast<std::size_t>(area.Height)) return;
  QImage& img = *area.hDC;
  ForEachAreaPixel(area, img, [&](int x, int y, std::size_t i) { img.setPixel(x, y, area.Pixels[i]); });
}

}  // namespace vexor
