/*
 * Writes to and reads from the real application clipboard by format code: 0 is the program's own
 * format, 1 text and 2 HTML. A read returns the number of bytes, or 0 when it has nothing to give.
 */
#include "platform/modClipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>

namespace vexor {
namespace {

TEST(Clipboard, OwnFormatRoundTripsAndIsNotText) {
  ASSERT_TRUE(WriteClipboardData(Bytes({0x01, 0xFF, 0x7F}), 0));
  ByteString back;
  EXPECT_EQ(ReadClipboardData(0, back), 3);
  EXPECT_EQ(back, Bytes({0x01, 0xFF, 0x7F}));
  // When the format is absent the caller's buffer stays as it was.
  ByteString untouched = "keep";
  EXPECT_EQ(ReadClipboardData(1, untouched), 0);
  EXPECT_EQ(untouched, "keep");
}

TEST(Clipboard, TextIsUtf8ForOtherProgramsAndEndsAtNul) {
  // "Ação" in Windows-1252, then a NUL and bytes that must not travel.
  ASSERT_TRUE(WriteClipboardData(ByteString("A\xE7\xE3o\0tail", 9), 1));
  // E7 and E3 are ç and ã in Windows-1252. Other programs get Unicode, while a read with code 1
  // gives back the four original bytes.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Ação");
  ByteString back;
  EXPECT_EQ(ReadClipboardData(1, back), 4);
  EXPECT_EQ(back, "A\xE7\xE3o");
}

TEST(Clipboard, HtmlMatchesByPrefixAndLargeBlocksComeWhole) {
  auto* mime = new QMimeData;
  mime->setData(QStringLiteral("text/html;charset=utf-8"), QByteArray(250000, 'h'));
  QGuiApplication::clipboard()->setMimeData(mime);
  ByteString back;
  EXPECT_EQ(ReadClipboardData(2, back), 250000);
  EXPECT_EQ(back, std::string(250000, 'h'));

  auto* nulFirst = new QMimeData;
  // The format is present but its data starts with NUL: this also returns 0 but empties the
  // buffer, which held 250000 bytes.
  nulFirst->setData(QString::fromLatin1(kVexorFormatMime), QByteArray("\0abc", 4));
  QGuiApplication::clipboard()->setMimeData(nulFirst);
  EXPECT_EQ(ReadClipboardData(0, back), 0);
  EXPECT_TRUE(back.empty());
}

TEST(Clipboard, OwnFormatOnlyUnderItsExactTypeAndWithinTheLimit) {
  auto* lookalike = new QMimeData;
  lookalike->setData(QString::fromLatin1(kVexorFormatMime) + QStringLiteral("-other"), QByteArray("abc"));
  QGuiApplication::clipboard()->setMimeData(lookalike);
  ByteString back = "keep";
  EXPECT_EQ(ReadClipboardData(0, back), 0);
  EXPECT_EQ(back, "keep");

  ASSERT_TRUE(WriteClipboardData(std::string(1000, 'v'), 0));
  // Data over the limit is refused whole, not cut; exactly the limit still passes.
  EXPECT_EQ(ReadClipboardData(0, back, 999), 0);
  EXPECT_EQ(back, "keep");
  EXPECT_EQ(ReadClipboardData(0, back, 1000), 1000);
}

TEST(Clipboard, UnknownCodeEmptiesTheClipboard) {
  ASSERT_TRUE(WriteClipboardData("x", 3));
  // The write fails, yet what was there before is gone too.
  EXPECT_FALSE(WriteClipboardData("x", 7));
  ByteString back;
  for (int code = 0; code < 4; ++code) EXPECT_EQ(ReadClipboardData(code, back), 0) << code;
  EXPECT_EQ(ReadClipboardData(7, back), 0);
}

TEST(Clipboard, ViewerHearsChangesUntilRemovedOrGone) {
  int changes = 0;
  auto receiver = std::make_unique<QObject>();
  QMetaObject::Connection c = ClipboardViewerSet(receiver.get(), [&] { ++changes; });
  ASSERT_TRUE(WriteClipboardData("a", 0));
  EXPECT_EQ(changes, 1);
  ClipboardViewerRemove(c);
  ASSERT_TRUE(WriteClipboardData("b", 0));
  EXPECT_EQ(changes, 1);

  QMetaObject::Connection d = ClipboardViewerSet(receiver.get(), [&] { ++changes; });
  // The receiver is the connection's context, so destroying it ends the calls without
  // ClipboardViewerRemove.
  receiver.reset();
  ASSERT_TRUE(WriteClipboardData("c", 0));
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace vexor
