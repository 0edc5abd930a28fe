// Copying and pasting a meter settings record through the clipboard.
#include "units/vexor/settings/MeterSettingsClipboard.h"

#include "common/AppInfo.h"
#include "common/CodePage.h"
#include "common/DaySerial.h"
#include "platform/modClipboard.h"
#include "units/vexor/settings/record/MeterSettingsText.h"

namespace vexor {

// Because the version is part of the header, a block copied by a different version fails the
// prefix test when it is read.
std::string SettingsTextHeader() { return "VexorMondrel " + std::string(kVersionText) + "\r\n"; }

std::optional<ByteString> SettingsClipboardBlock(const MeterSettingsRecord& record) {
  const std::optional<std::string> text = SettingsRecordToText(record);
  if (!text) return std::nullopt;
  const std::string stamp = FormatYmdHms(record.ValidFrom).substr(0, 16);
  // The parts are joined as UTF-8 and converted once at the end, matching the single conversion
  // back when reading.
  return Utf8ToWin1252(SettingsTextHeader() + "<Data>" + stamp + "</Data>" + *text);
}

std::optional<MeterSettingsRecord> ReadSettingsClipboardBlock(std::string_view bytes) {
  // Tested before the conversion, so an oversized block costs no further work.
  if (bytes.size() > kSettingsClipboardMaxBytes) return std::nullopt;
  const std::string text = Win1252ToUtf8(bytes);
  const std::string header = SettingsTextHeader();
  // A text shorter than the header also compares unequal, so the substr below never starts past
  // the end.
  if (text.compare(0, header.size(), header) != 0) return std::nullopt;
  const std::string_view rest = std::string_view(text).substr(header.size());
  if (rest.substr(0, 6) != "<Data>") return std::nullopt;
  MeterSettingsRecord record;
  // A value returned here is a fault, so the record is handed out only when the check reports
  // none. The text passed still includes the "Data" element.
  if (ReadCheckedSettingsText(rest, record)) return std::nullopt;
  return record;
}

bool CopySettingsToClipboard(const MeterSettingsRecord& record) {
  const std::optional<ByteString> block = SettingsClipboardBlock(record);
  return block && WriteClipboardData(*block, 0);
}

std::optional<MeterSettingsRecord> ReadSettingsFromClipboard() {
  ByteString bytes;
  if (ReadClipboardData(0, bytes, kSettingsClipboardMaxBytes) <= 0) return std::nullopt;
  return ReadSettingsClipboardBlock(bytes);
}

}  // namespace vexor
