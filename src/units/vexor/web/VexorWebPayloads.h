// Payloads of the per-unit page of the central server for registrar meters.
// Every answer is read whole into a record and checked (exact length, bounded
// counts, stamps inside the asked window) before anything is applied; a
// refused answer gives nothing, so nothing is written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteString.h"

namespace vexor::web {

// Most records one answer may carry.
inline constexpr std::size_t kMaxWebRecords = 10000;
// Answers above this size are refused before they are read.
inline constexpr std::size_t kMaxWebAnswerBytes = 1u << 20;
// Request head: code, installation identifier (16), client Id (5).
inline constexpr std::size_t kRequestHeadSize = 22;
inline constexpr std::size_t kIntervalRecordSize = 15;
inline constexpr std::size_t kInterruptionRecordSize = 24;

// Sync kinds.
inline constexpr int kKindGeneral = 0;
inline constexpr int kKindMeasSettings = 1;
inline constexpr int kKindMeasurements = 2;
inline constexpr int kKindInterruptions = 3;

// Nothing when the identifier or the client Id has the wrong size.
std::optional<ByteString> RequestHead(std::uint8_t operation, std::string_view installationId,
                                      std::string_view clientId);

// Keys: seconds since day 0 (date-time keys of kind 1), else day or month numbers.
std::int64_t DateTimeKey(double stamp);
double DateTimeOfKey(std::int64_t key);

struct SyncPair {
  std::int64_t Key = 0;
  std::int32_t Mark = 0;  // 0..65535
};

struct ServerSyncList {
  std::int64_t First = 0;       // the server's list start, as a key
  std::vector<SyncPair> Pairs;  // ascending keys, each once
};

// Answer to a sync-list request (kind 1: start 6 + 8 per row; kinds 2, 3:
// start 2 + 4 per day or month). Pairs are put in key order; a key listed
// twice refuses the answer.
std::optional<ServerSyncList> ParseSyncList(std::string_view payload, int kind);

// Answers that carry only the server's sync date (send and delete replies).
std::optional<double> ParseServerDate(std::string_view payload);

struct TransferLists {
  ByteString Get;     // keys to get (direction 1) or send (direction 2)
  ByteString Marks;   // one 2-byte mark per key of Get, of the source side
  ByteString Delete;  // keys to delete
};

// The limit key of a kind for a permission date; nothing when the permission
// is 0 (not granted) or the key falls before the numbering.
std::optional<std::int64_t> SyncLimitKey(int kind, double permissionDate);

// Both lists in ascending key order; one pass over each. Direction 1: the
// server is the source; 2: the unit is. Any other direction, or no limit,
// leaves the lists empty.
TransferLists WebSyncListsCompare(const std::vector<SyncPair>& local, const std::vector<SyncPair>& server, int kind,
                                  int direction, double permissionDate);

// Encoders of keys as they travel.
ByteString EncodeKey(int kind, std::int64_t key);
std::size_t KeySize(int kind);
// The key at the head of a transfer list.
std::optional<std::int64_t> HeadKey(std::string_view list, int kind);

// Whether the two newest day marks of the server's batch record differ from
// the local marks (ascending by day).
bool MeasurementsSyncDiffers(const std::vector<SyncPair>& localDays, std::int32_t lastDay, std::int32_t lastMark,
                             std::int32_t previousDay, std::int32_t previousMark);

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
// Exactly 6 + 15 n bytes, n at most kMaxWebRecords, every stamp in the day asked.
std::optional<DayAnswer> ParseDayAnswer(std::string_view payload, std::int32_t day);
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
// Exactly 6 + 24 n bytes, n at most kMaxWebRecords, every start in the month asked.
std::optional<MonthAnswer> ParseMonthAnswer(std::string_view payload, std::int32_t month);
ByteString BuildInterruptionsBody(std::string_view head, std::int32_t month, std::int32_t mark,
                                  const std::vector<InterruptionRecord>& records);

// Bodies of the sync-list and key requests.
ByteString BuildSyncListBody(std::string_view head, double syncStartDate);
ByteString BuildKeyBody(std::string_view head, std::string_view keys);

}  // namespace vexor::web
