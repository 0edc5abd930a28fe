// Small helpers around windows: drop shadows, common controls, mouse cursors
// (arrow, hourglass, the program's hand cursors, a held wait cursor), the
// administrator shield, and saving and restoring a rectangle of a picture.
#pragma once

#include <QCursor>
#include <cstdint>
#include <vector>

class QImage;
class QObject;
class QWindow;

namespace vexor {

// Window-class drop shadows, the common-controls start-up and the
// administrator shield are Windows effects with no meaning on this desktop:
// these do nothing (the compositor draws shadows, Qt needs no start-up).
void RemoveDropShadow(QWindow* window);
void AddDropShadow(QWindow* window);
bool InitializeCommonControls();
void SetButtonShield(QObject* button);

// Cursor codes: 0 arrow, 1 hourglass, 2 hand over a link, 3 hand that drops,
// 4 hand that drags.
QCursor HandCursor(int code, bool shadow);
// Sets the application's cursor; other codes change nothing.
void SetMouseCursor(int code);

// The wait cursor held for the program's windows; null when none is held.
const QCursor* WaitCursorHandle();
// Mode 0 drops the held wait cursor, mode 1 holds the hourglass, any other
// mode leaves it; then the window shows the current state.
void SetWindowWaitCursor(QWindow* window, int mode);

// A rectangle of a picture and a copy of its pixels: 0xAARRGGBB values
// (blue, green, red, fourth byte in memory), bottom row first.
struct BitmapArea {
  QImage* hDC = nullptr;
  std::vector<std::uint32_t> Pixels;
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Height = 0;
  std::int32_t Width = 0;
};

// Pixels outside the picture read as 0 and are not written back.
void BitmapCapture(BitmapArea& area);
// Does nothing when Pixels holds fewer than Width x Height values.
void BitmapRestore(const BitmapArea& area);

}  // namespace vexor
