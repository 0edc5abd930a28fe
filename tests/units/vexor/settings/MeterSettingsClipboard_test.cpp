/*
 * Takes meter settings through the application clipboard, from one editor to another, and checks
 * what is refused on the way. One sample record is copied and compared both as raw bytes and as
 * the record pasted elsewhere. Altered blocks are then put on the clipboard directly, past the
 * copying code, to test the reading side alone. The clipboard is shared by the whole process, so
 * each test puts its own content there before it checks anything.
 */
#include "units/vexor/settings/MeterSettingsClipboard.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "common/CodePage.h"
#include "common/DaySerial.h"
#include "platform/modClipboard.h"
#include "units/vexor/settings/MeterSettingsEditor.h"
#include "units/vexor/settings/record/MeterSettingsText.h"

namespace vexor {
namespace {

void PutOnClipboard(const std::string& mime, const std::string& bytes) {
  auto* data = new QMimeData;
  data->setData(QString::fromStdString(mime), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // The clipboard takes ownership of the data object, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
}

// The accents make Windows-1252 and UTF-8 bytes differ, and the 45 seconds show what the date
// format loses.
MeterSettingsRecord Sample() {
  MeterSettingsRecord r = NewMeterSettingsRecord(DateSerial(2020, 1, 1));
  r.ValidFrom = DateTimeSerial(2020, 3, 2, 14, 30, 45);
  r.Description = "à mudança do contrato";
  r.ExtraItemAmount[4][1] = -12.5;
  r.IcmsPercent = 18;
  return r;
}

TEST(MeterSettingsClipboard, CopyInOneEditorPasteInAnother) {
  MeterSettingsEditor from;
  from.SettingsRecords = {Sample()};
  from.CurrentRecordIndex = 0;
  ASSERT_TRUE(from.CopySettingsToClipboard());

  ByteString bytes;
  ASSERT_GT(ReadClipboardData(0, bytes), 0);
  const std::string expectedStart = "VexorMondrel 0.0.162\r\n<Data>2020.03.02 14:30</Data><Descrição>";
  // The expected text is converted first and its converted size is used, since each accented
  // letter takes one byte fewer than in UTF-8.
  EXPECT_EQ(bytes.substr(0, Utf8ToWin1252(expectedStart).size()), Utf8ToWin1252(expectedStart)) << "Windows-1252 bytes";

  MeterSettingsEditor to;
  ASSERT_TRUE(to.LoadSettingsFromClipboard());
  EXPECT_TRUE(to.PasteAvailable);
  MeterSettingsRecord expected = Sample();
  expected.ValidFrom = DateTimeSerial(2020, 3, 2, 14, 30, 0);  // seconds are not carried
  EXPECT_TRUE(to.PasteBuffer == expected);
}

TEST(MeterSettingsClipboard, OtherBlocksLeaveThePasteDisabledAndTheBufferKept) {
  // The block is held as UTF-8 so that the accented tags can be searched for; each case is
  // converted back before it goes on the clipboard.
  const std::string good = Win1252ToUtf8(*SettingsClipboardBlock(Sample()));
  std::string otherVersion = good;
  otherVersion.replace(otherVersion.find("0.0.162"), 7, "0.0.161");
  std::string angle = good;
  // The replacement has the same six characters' length, so the stray < is the only thing wrong.
  angle.replace(angle.find("<K>105"), 6, "<K>1<5");
  std::string huge = good;
  huge.insert(huge.find("<Descrição>"), "<Enchimento>" + std::string(65 * 1024, 'x') + "</Enchimento>");
  std::string noData = good;
  noData.erase(noData.find("<Data>"), noData.find("<Descrição>") - noData.find("<Data>"));
  struct Case {
    const char* why;
    std::string mime;
    std::string bytes;
  } cases[] = {
      {"version 0.0.161", kVexorFormatMime, otherVersion},
      {"another MIME type", "text/plain", good},
      {"a type that only begins like ours", std::string(kVexorFormatMime) + "-x", good},
      {"65 KiB", kVexorFormatMime, huge},
      {"a value with <", kVexorFormatMime, angle},
      {"no date", kVexorFormatMime, noData},
      {"lower-case header", kVexorFormatMime, "vexormondrel 0.0.162\r\n<Data>2020.03.02 14:30</Data>"},
  };
  for (const Case& c : cases) {
    MeterSettingsEditor e;
    // The editor starts with pasting enabled and a named buffer, so a refusal has to clear the one
    // and leave the other.
    e.PasteBuffer.Description = "anterior";
    e.PasteAvailable = true;
    PutOnClipboard(c.mime, Utf8ToWin1252(c.bytes));
    EXPECT_FALSE(e.LoadSettingsFromClipboard()) << c.why;
    EXPECT_FALSE(e.PasteAvailable) << c.why;
    EXPECT_EQ(e.PasteBuffer.Description, "anterior") << c.why;
  }
  // The unaltered block passes the same conversions and is accepted, so the refusals above come
  // from the alterations.
  PutOnClipboard(kVexorFormatMime, Utf8ToWin1252(good));
  EXPECT_TRUE(ReadSettingsFromClipboard());
}

TEST(MeterSettingsClipboard, NothingIsCopiedWithoutARecordOrWithAnUnwritableOne) {
  MeterSettingsEditor e;
  // The "x" stands for whatever the user had copied before; both refused copies must leave it
  // there.
  PutOnClipboard("text/plain", "x");
  EXPECT_FALSE(e.CopySettingsToClipboard());
  e.SettingsRecords = {Sample()};
  e.SettingsRecords[0].Utility = "a<b";
  e.CurrentRecordIndex = 0;
  EXPECT_FALSE(e.CopySettingsToClipboard());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "x");
}

}  // namespace
}  // namespace vexor
