// The clipboard block "Vexor Format" of one dated meter settings record: the
// header line of this program version, the "Data" element and the settings
// text, as Windows-1252 bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/ByteString.h"
#include "units/vexor/settings/record/MeterSettingsRecord.h"

namespace vexor {

// Larger blocks are not ours: a record's text stays far below.
inline constexpr std::size_t kSettingsClipboardMaxBytes = 64 * 1024;

// "VexorMondrel 0.0.162" and CR LF for this version.
std::string SettingsTextHeader();

// The block of a record, or nothing when its settings text cannot be written.
std::optional<ByteString> SettingsClipboardBlock(const MeterSettingsRecord& record);

// The record of a block of this version that passes the strict check
// (ValidFrom from its "Data" element); nothing for any other block.
std::optional<MeterSettingsRecord> ReadSettingsClipboardBlock(std::string_view bytes);

// The same through the system clipboard under the own format.
bool CopySettingsToClipboard(const MeterSettingsRecord& record);
std::optional<MeterSettingsRecord> ReadSettingsFromClipboard();

}  // namespace vexor
