// What the condominium meter exchanges with the central server beyond what
// it shares with the Modbus meters' records: its states, its totals (three,
// as whole numbers), its batch record sizes and its settings record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteString.h"
#include "units/meters/MeterSettingsCheck.h"
#include "units/meters/MeterWebExchange.h"
#include "units/websync/WebSyncSettings.h"

namespace vexor {

// "/Unit_LG_E34A.asp", "E34A-", three totals as 32-bit whole numbers.
MeterWebPage E34aWebPage();
// "Tot Ep+", "Tot Eq+", "Tot Eq-".
std::span<const char* const> E34aTotalColumns();

// Batch records: the current data block, the server record, the sync record.
inline constexpr std::size_t kE34aCurrentRecordSize = 40;
inline constexpr std::size_t kE34aServerRecordSize = 42;
inline constexpr std::size_t kE34aSyncRecordSize = 26;

struct E34aSettingsRecord : websync::SettingsHead {
  E34aSettingsRecord() { Seal.emplace(); }
  std::string MasterId;  // "Id master"
  // Demands, power factors, consumptions.
  std::array<double, 3> Ymin{}, Ymax{};
  std::array<std::int32_t, 3> UnitCodes{}, Decimals{};

  bool operator==(const E34aSettingsRecord&) const = default;
};

// Head, then the 31 fields; nothing when a text or a byte field does not fit
// (such a row is never cut or sent).
std::optional<ByteString> BuildE34aSettingsBody(std::string_view head, const E34aSettingsRecord& record);
// The record read whole; bytes after the last field are ignored.
std::optional<E34aSettingsRecord> ParseE34aSettings(std::string_view payload);

using E34aSettingsCheck = MeterSettingsCheck<E34aSettingsRecord>;
// The kernel's checks of the head; "Id master" empty or one isRegistrar
// admits; texts without < or >; finite limits.
E34aSettingsCheck CheckReceivedE34aSettings(const E34aSettingsRecord& received,
                                            const std::function<bool(const std::string& id)>& isRegistrar);

}  // namespace vexor
