// What the flow (HX) and quantities (HY) registrars exchange with the central
// server: their states on the shared session, the settings record, the day
// and month records and the batch records. Every answer is read whole into a
// checked record before anything is applied; no database here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteString.h"
#include "units/vexor/channels/ChannelsCurrentValues.h"
#include "units/websync/WebSyncSession.h"
#include "units/websync/WebSyncSettings.h"

namespace vexor {

enum class ChannelsModel { Flow, Quantities };

// States 0 to 8: settings get and send, then list, get and send of the days
// (kind 2) and of the months (kind 3). Progress texts follow the prefix
// ("HX-" or "HY-" and the six-digit Id).
websync::StateTable ChannelsStates();
// "/Unit_Vexor_HX.asp" or "/Unit_Vexor_HY.asp".
const char* ChannelsPage(ChannelsModel model);
// "HX-004711".
std::string ChannelsProgressPrefix(ChannelsModel model, std::int64_t idNumber);

// ---- settings record ----

struct ChannelSettings {
  bool Enabled = false;
  std::string Identification;
  double K1 = 0;  // the flow registrar's K
  double K2 = 0;  // quantities only
  double Ymin = 0, Ymax = 0;
  std::int32_t UnitCode = 0;
  std::int32_t Decimals = 0;

  bool operator==(const ChannelSettings&) const = default;
};

struct ChannelsSettingsRecord : websync::SettingsHead {
  std::array<ChannelSettings, 4> Channels;

  bool operator==(const ChannelsSettingsRecord&) const = default;
};

// Nothing when a text or a byte field does not fit: such a row is never cut
// or sent.
std::optional<ByteString> BuildChannelsSettingsBody(std::string_view head, const ChannelsSettingsRecord& record,
                                                    ChannelsModel model);
// The record read whole (144 or 176 bytes and the texts); bytes after the
// last channel are ignored. Values as they came.
std::optional<ChannelsSettingsRecord> ParseChannelsSettings(std::string_view payload, ChannelsModel model);

// Column of a channel field: ChannelColumn(1, "K") is "Canal 2 - K".
std::string ChannelColumn(std::size_t channel, std::string_view field);

struct ChannelsSettingsCheck {
  ChannelsSettingsRecord Values;  // with the received limits applied
  std::vector<std::string> Refused;
  // Typed by the user since a loss: the unit's value stays (not a refusal).
  std::vector<std::string> Kept;
  [[nodiscard]] bool Accepted(std::string_view column) const;
};
ChannelsSettingsCheck CheckReceivedChannelsSettings(const ChannelsSettingsRecord& received, ChannelsModel model);

// ---- day and month records ----

inline constexpr std::size_t kFlowDayRecordSize = 38;
inline constexpr std::size_t kQuantitiesDayRecordSize = 30;
inline constexpr std::size_t kChannelsMonthRecordSize = 12;
std::size_t ChannelsDayRecordSize(ChannelsModel model);
// Values of a "Medições" row: eight Longs or twelve Integers.
std::size_t ChannelsValueCount(ChannelsModel model);

struct ChannelsDayRow {
  double Stamp = 0;
  std::array<std::int32_t, 12> Values{};
  bool operator==(const ChannelsDayRow&) const = default;
};
struct ChannelsDayAnswer {
  double ServerDate = 0;
  std::vector<ChannelsDayRow> Rows;
};
// Exactly 6 + 38 n (or 30 n) bytes, n at most kMaxWebRecords. A row outside
// the window of the day asked is read as any other: the writer stores it by
// its own date.
std::optional<ChannelsDayAnswer> ParseChannelsDayAnswer(std::string_view payload, ChannelsModel model);
// Head, day, mark, the rows; nothing when a value does not fit its width.
std::optional<ByteString> BuildChannelsDayBody(std::string_view head, std::int32_t day, std::int32_t mark,
                                               const std::vector<ChannelsDayRow>& rows, ChannelsModel model);

struct ChannelsMonthRow {
  double Start = 0;
  double End = 0;
  bool operator==(const ChannelsMonthRow&) const = default;
};
struct ChannelsMonthAnswer {
  double ServerDate = 0;
  std::vector<ChannelsMonthRow> Rows;
};
// Exactly 6 + 12 n bytes, n at most kMaxWebRecords; a start outside the month
// asked is read as any other (the writer stores it by its own date).
std::optional<ChannelsMonthAnswer> ParseChannelsMonthAnswer(std::string_view payload);
ByteString BuildChannelsMonthBody(std::string_view head, std::int32_t month, std::int32_t mark,
                                  const std::vector<ChannelsMonthRow>& rows);

// ---- batch records ----

inline constexpr std::size_t kFlowLocalRecordSize = 116;
inline constexpr std::size_t kFlowServerRecordSize = 118;
inline constexpr std::size_t kQuantitiesLocalRecordSize = 72;
inline constexpr std::size_t kQuantitiesServerRecordSize = 74;
// Offset of the sync record in the batch entries (after the Id).
inline constexpr std::size_t kChannelsSyncRecordSize = 26;
// The server's sync record: the two newest day marks and the dates of kinds 0, 2, 3.
std::optional<websync::ServerSyncRecord> ParseChannelsSyncRecord(std::string_view data, std::size_t offset);

// The local data records of the batch request, the Id first.
ByteString BuildFlowLocalRecord(std::string_view webId, const FlowCurrentRecord& record);
ByteString BuildQuantitiesLocalRecord(std::string_view webId, const QuantitiesCurrentRecord& record);

// A server record read whole: its stamp (a date) and the values of a current
// record as the registrar gave them; nothing when it does not fit or a date
// is not one.
struct FlowServerRecord {
  double Stamp = 0;
  FlowCurrentRecord Values;  // TickMs and the last record's deltas unset
};
std::optional<FlowServerRecord> ParseFlowServerRecord(std::string_view data, std::size_t offset);
struct QuantitiesServerRecord {
  double Stamp = 0;
  QuantitiesCurrentRecord Values{};  // 0 (tick) unset; 65535 as -1
};
std::optional<QuantitiesServerRecord> ParseQuantitiesServerRecord(std::string_view data, std::size_t offset);

// An interval date to the minute: 30 seconds and more round up.
double IntervalDateToMinute(double date);

}  // namespace vexor
