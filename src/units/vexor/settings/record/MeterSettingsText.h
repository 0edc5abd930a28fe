// A meter settings record as tagged text ("<K>105</K><Perdas de
// transformação %>0</Perdas de transformação %>..."): the one field table
// that drives the writer, the lenient reader of stored texts and the strict
// check of texts from outside (clipboard, central server), and the checksum
// that the table and the server keep beside each text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "units/vexor/settings/record/MeterSettingsRecord.h"

namespace vexor {

inline constexpr std::size_t kSettingsTextMaxChars = 9999;

enum class SettingsFieldKind { Text, Number, Integer, Boolean, Time };

// What the lenient reader makes of an integer above the last value of its list.
enum class SettingsIntegerOver { Zero, Last, LowBits };

struct SettingsField {
  std::string Tag;
  SettingsFieldKind Kind = SettingsFieldKind::Number;
  // Bit r set: the element is written for effective resolution r (1 to 3).
  std::uint8_t Resolutions = 0b1110;
  // Numbers: the range an outside or saved record must keep; only the
  // additional invoice items may be negative (the reader keeps their sign).
  double Min = 0;
  double Max = 1e12;
  // Integers: the last value of the list and how the reader limits.
  std::int32_t Last = 0;
  SettingsIntegerOver Over = SettingsIntegerOver::Zero;
  // Booleans and times: what an absent or unreadable value gives.
  bool DefaultFlag = false;
  double DefaultTime = 0;

  std::function<std::string&(MeterSettingsRecord&)> TextRef;
  std::function<double&(MeterSettingsRecord&)> NumberRef;  // numbers and times
  std::function<std::int32_t&(MeterSettingsRecord&)> IntegerRef;
  std::function<bool&(MeterSettingsRecord&)> FlagRef;

  bool WrittenAt(int resolution) const { return (Resolutions >> resolution) & 1; }
  bool Signed() const { return Min < 0; }
};

// Every element of every resolution in text order: head, the merged tariff
// blocks, tail (the elements of one resolution keep this order).
const std::vector<SettingsField>& MeterSettingsFields();
// The field of a tag, nullptr for an unknown one.
const SettingsField* FindSettingsField(std::string_view tag);

// The elements written for a record: 113 at resolution 1, 114 at 2 and 3.
std::size_t SettingsElementCount(int resolution);

// The settings text, or nothing when the record cannot be written whole: a
// text with "<" or ">", a number that is not finite, or more than 9,999
// characters (refused, never cut).
std::optional<std::string> SettingsRecordToText(const MeterSettingsRecord& record);

// The lenient reader of stored texts: every field from its element, or its
// default when absent or unreadable; minus signs dropped except on the
// additional items; integers limited to their lists. ValidFrom changes only
// by a valid "Data" element.
void SettingsRecordFromText(MeterSettingsRecord& record, std::string_view text);

// Why a record or text is refused: the tag of the field (empty for the
// whole text) and a Portuguese reason.
struct SettingsFault {
  std::string Tag;
  std::string Reason;
};

// Values a record may carry into storage or from outside: finite numbers in
// their ranges (0 to 1E+12, percentages 0 to 100, the additional items from
// -1E+12), PIS + COFINS + ICMS and ACL PIS + COFINS below 100 %, integers
// inside their lists, texts without "<" or ">", the whole text within
// 9,999 characters. everyField also checks fields that the record's
// resolution does not write. A record that passes has its settings text put
// in `text` when given.
std::optional<SettingsFault> CheckSettingsRecord(const MeterSettingsRecord& record, bool everyField,
                                                 std::string* text = nullptr);

// The strict check of a text from outside: only well-formed elements back to
// back, no "<" or ">" in a value, no tag twice, known tags with a value of
// their kind in range (unknown ones ignored), a "Data" element only as
// "yyyy.mm.dd hh:mm", at most 9,999 characters besides it. On success the
// record is read from the text (as the lenient reader would) and nothing is
// returned; on failure the record is left as it was.
std::optional<SettingsFault> ReadCheckedSettingsText(std::string_view text, MeterSettingsRecord& record);

// "Sincronismo" of a settings row as the central server sums it: the
// CRC-16/MODBUS (initial 255) of the text's Windows-1252 bytes, its two wire
// bytes c1, c2 read as 256 * c1 + c2.
std::int32_t SettingsTextChecksum(std::string_view settingsText);

}  // namespace vexor
