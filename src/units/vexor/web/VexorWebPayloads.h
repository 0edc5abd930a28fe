// Payloads of the per-unit page of the central server for registrar meters.
// Every answer is read whole into a record and checked (exact length, bounded
// counts, readable dates) before anything is applied; a refused answer gives
// nothing, so nothing is written. A row outside the window of the day or
// month asked is read as any other: the writer stores it by its own date.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteString.h"
#include "units/websync/WebSyncKeys.h"

namespace vexor::web {

using websync::kKindGeneral;
using websync::kKindInterruptions;
using websync::kKindMeasSettings;
using websync::kKindMeasurements;
using websync::kMaxWebAnswerBytes;
using websync::kMaxWebRecords;
// Request head: code, installation identifier (16), client Id (5).
inline constexpr std::size_t kRequestHeadSize = 22;
inline constexpr std::size_t kIntervalRecordSize = 15;
inline constexpr std::size_t kInterruptionRecordSize = 24;

// The shared key lists, their comparison and the head of every request.
using websync::DateTimeKey;
using websync::DateTimeOfKey;
using websync::EncodeKey;
using websync::HeadKey;
using websync::ItemDateOfKey;
using websync::KeySize;
using websync::MeasurementsSyncDiffers;
using websync::ParseServerDate;
using websync::ParseSyncList;
using websync::ServerSyncList;
using websync::ServerUrlAccepted;
using websync::SyncLimitKey;
using websync::SyncPair;
using websync::TransferLists;
using websync::WebSyncListsCompare;

// The registrar's client Id is 5 bytes: nothing for any other size.
std::optional<ByteString> RequestHead(std::uint8_t operation, std::string_view installationId,
                                      std::string_view clientId);

// ---- measurement settings (kind 1) ----

struct MeasSettingsAnswer {
  double ServerDate = 0;
  double Date = 0;
  std::string Text;  // UTF-8, passed by the strict settings check
  std::int32_t Mark = 0;
};
// Exactly 16 + L bytes, the row's date equal to the date asked.
std::optional<MeasSettingsAnswer> ParseMeasSettingsAnswer(std::string_view payload, std::int64_t askedKey);
// Head, date, length, Windows-1252 text, mark; nothing when the coded text
// passes 65535 bytes. Without a row (no date) the head alone.
std::optional<ByteString> BuildMeasSettingsBody(std::string_view head, std::optional<double> date,
                                                std::string_view textUtf8, std::int32_t mark);

// ---- measurements (kind 2) and interruptions (kind 3) ----

struct IntervalRecord {
  double Stamp = 0;
  std::array<std::uint8_t, 9> Octets{};
};
struct DayAnswer {
  double ServerDate = 0;
  std::vector<IntervalRecord> Records;
};
// Exactly 6 + 15 n bytes, n at most kMaxWebRecords.
std::optional<DayAnswer> ParseDayAnswer(std::string_view payload);
ByteString BuildMeasurementsBody(std::string_view head, std::int32_t day, std::int32_t mark,
                                 const std::vector<IntervalRecord>& records);

struct InterruptionRecord {
  double Start = 0;
  double End = 0;
  double SsuDate = 0;
  std::array<std::uint8_t, 6> Octets{};  // "SSU - Octeto 2" to 7
};
struct MonthAnswer {
  double ServerDate = 0;
  std::vector<InterruptionRecord> Records;
};
// Exactly 6 + 24 n bytes, n at most kMaxWebRecords.
std::optional<MonthAnswer> ParseMonthAnswer(std::string_view payload);
ByteString BuildInterruptionsBody(std::string_view head, std::int32_t month, std::int32_t mark,
                                  const std::vector<InterruptionRecord>& records);

// Bodies of the sync-list and key requests.
ByteString BuildSyncListBody(std::string_view head, double syncStartDate);
ByteString BuildKeyBody(std::string_view head, std::string_view keys);

}  // namespace vexor::web
