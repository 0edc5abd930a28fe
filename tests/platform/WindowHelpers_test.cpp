/*
 * Checks the cursor, bitmap and array helpers, each against state it can read back: Qt's override
 * cursor, a window's cursor, the pixels of an image, or the bounds of a vector. The cursor tests
 * change state of the whole application, so each ends with code 0, which gives the cursor back.
 */
#include "platform/WindowHelpers.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QWindow>

#include "platform/ArrayHelpers.h"

namespace vexor {
namespace {

TEST(Cursors, CodesSetTheApplicationCursor) {
  SetMouseCursor(1);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  SetMouseCursor(2);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BitmapCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor()->hotSpot(), QPoint(4, 0));
  SetMouseCursor(5);  // unknown: unchanged
  EXPECT_EQ(QGuiApplication::overrideCursor()->hotSpot(), QPoint(4, 0));
  // One call with 0 is enough after several codes, so each code must replace the override cursor;
  // if they were stacked, one would still be set here.
  SetMouseCursor(0);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  for (int code : {3, 4}) {
    for (bool shadow : {false, true}) {
      const QCursor c = HandCursor(code, shadow);
      EXPECT_EQ(c.hotSpot(), QPoint(4, 1));
      EXPECT_EQ(c.pixmap().size(), QSize(32, 32));
    }
  }
}

// Code 1 takes the wait cursor, 0 releases it and puts the arrow back, and 2 leaves it held.
TEST(Cursors, WaitCursorIsHeldForWindows) {
  QWindow window;
  SetWindowWaitCursor(&window, 1);
  ASSERT_NE(WaitCursorHandle(), nullptr);
  EXPECT_EQ(window.cursor().shape(), Qt::WaitCursor);
  SetWindowWaitCursor(&window, 2);  // leaves it held
  EXPECT_NE(WaitCursorHandle(), nullptr);
  SetWindowWaitCursor(&window, 0);
  EXPECT_EQ(WaitCursorHandle(), nullptr);
  EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
  EXPECT_TRUE(InitializeCommonControls());
}

TEST(Bitmaps, CaptureThenRestoreBringsThePictureBack) {
  QImage picture(40, 30, QImage::Format_RGB32);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) picture.setPixel(x, y, qRgb(x * 5, y * 7, 99));
  }
  const QImage original = picture.copy();
  // The numbers are left 5, top 4, height 10 and width 8, while QImage::copy below takes the width
  // first.
  BitmapArea area{&picture, {}, 5, 4, 10, 8};
  BitmapCapture(area);
  // 10 rows of 8 pixels. The first entry is the bottom left pixel, x 5 and y 4 + 10 - 1 = 13; the
  // last is the top right one, x 12 and y 4. The mask leaves the alpha byte out.
  ASSERT_EQ(area.Pixels.size(), 80u);
  // Bottom row first, blue-green-red in memory.
  EXPECT_EQ(area.Pixels[0] & 0xFFFFFFu, qRgb(25, 13 * 7, 99) & 0xFFFFFFu);
  EXPECT_EQ(area.Pixels[79] & 0xFFFFFFu, qRgb(12 * 5, 28, 99) & 0xFFFFFFu);

  picture.fill(Qt::black);  // the marker drawn over it
  BitmapRestore(area);
  EXPECT_EQ(picture.copy(5, 4, 8, 10), original.copy(5, 4, 8, 10));

  // Partly outside: clipped, never out of bounds; short pixel arrays are refused.
  BitmapArea edge{&picture, {}, 35, 25, 10, 10};
  BitmapCapture(edge);
  // Only 5 by 5 pixels lie inside the 40 by 30 picture, yet the array keeps its full 10 by 10
  // size.
  EXPECT_EQ(edge.Pixels.size(), 100u);
  BitmapRestore(edge);
  edge.Pixels.resize(5);
  BitmapRestore(edge);
}

TEST(Arrays, BoundsOfArraysWithAndWithoutStorage) {
  const std::vector<int>* none = nullptr;
  const std::vector<int> empty;
  const std::vector<int> ten(10);
  EXPECT_EQ(ArrayUBound(none), -1);
  EXPECT_EQ(ArrayUBound(&empty), -1);
  EXPECT_EQ(ArrayUBound(&ten), 9);

  // Dimension 0 asks for the number of dimensions; 1 is the outer vector and 2 the inner one. A
  // dimension that does not exist gives -1, as does an array without elements.
  const std::vector<std::vector<double>> grid(4, std::vector<double>(100));
  EXPECT_EQ(ArrayDimUBound(&grid, 0), 2);
  EXPECT_EQ(ArrayDimUBound(&grid, 1), 3);
  EXPECT_EQ(ArrayDimUBound(&grid, 2), 99);
  EXPECT_EQ(ArrayDimUBound(&grid, 3), -1);
  EXPECT_EQ(ArrayDimUBound(&ten, 0), 1);
  EXPECT_EQ(ArrayDimUBound(&empty, 0), -1);

  const SafeArrayHeader h = GetSafeArrayHeader(&ten);
  EXPECT_EQ(h.cDims, 1);
  EXPECT_EQ(h.cbElements, sizeof(int));
  EXPECT_EQ(h.cElements, 10u);
  // The header points at the vector's own storage, so it holds only while the vector is neither
  // resized nor destroyed.
  EXPECT_EQ(h.pvData, ten.data());
  EXPECT_EQ(GetSafeArrayHeader(none).cElements, 0u);
  EXPECT_EQ(GetSafeArrayHeader(&empty).pvData, nullptr);
}

}  // namespace
}  // namespace vexor
