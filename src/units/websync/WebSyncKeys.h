// The parts of a unit's exchange with its page of the central server that do
// not depend on the unit: the request head, the answer check, the kinds and
// their key forms, the server's list of marks and its comparison with ours.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/modWebAnswer.h"
#include "common/ByteString.h"
#include "common/DaySerial.h"

namespace vexor::websync {

// Most records one answer may carry.
inline constexpr std::size_t kMaxWebRecords = 10000;
// Answers above this size are refused before they are read.
inline constexpr std::size_t kMaxWebAnswerBytes = 1u << 20;
// The envelope around a payload: statistics (2) and CRC (2), beside the echo.
inline constexpr std::size_t kAnswerEnvelope = 4;

// Whether a payload of whole records of recordSize after its 6-byte head is
// refused for its size alone: more records, or more bytes, than an answer may carry.
[[nodiscard]] bool RecordsBeyondLimit(std::string_view payload, std::size_t recordSize);
// The log line of a received answer refused: "<what> grandes demais (N
// registros; no máximo M); recusad<as|os>." when it was only too large
// (RecordsBeyondLimit), else "<what> ilegíveis; recusad<as|os>.".
std::string ReceivedRefusedText(std::string_view what, bool feminine, std::string_view payload, std::size_t recordSize);

// A date received from the server that is not a date at all: wire parts
// out of their range (WireDateTimeAt).
inline constexpr double kImpossibleDate = std::numeric_limits<double>::quiet_NaN();
// Dates further ahead of the present than this cannot be readings, settings
// or bills: a two-digit year of the last century read as this one.
inline constexpr double kFarAheadDays = 10 * 365.25;
// The 6-byte date-time at offset as the wire carries it: nothing when it does
// not fit, kImpossibleDate when a part lies outside its range (month 1 to
// 12, a day of that month, hour 0 to 23, minute and second 0 to 59), never
// rolled over into another date.
std::optional<double> WireDateTimeAt(std::string_view bytes, std::size_t offset);
// The same for a 3-byte date.
std::optional<double> WireDateAt(std::string_view bytes, std::size_t offset);
// Whether a received date can be stored: a date, and not far ahead of now.
[[nodiscard]] bool PossibleReceivedDate(double date, double now);
[[nodiscard]] bool PossibleReceivedDate(double date);

// Sync kinds, by the codes the units give them; the arrays of a session are
// indexed by these.
inline constexpr int kKindGeneral = 0;
inline constexpr int kKindMeasSettings = 1;
inline constexpr int kKindMeasurements = 2;
inline constexpr int kKindInterruptions = 3;
inline constexpr int kSyncKinds = 5;

// Code, installation identifier (16), client Id (4 bytes, or 5 for the
// registrar meter); nothing when a size is wrong.
std::optional<ByteString> RequestHead(std::uint8_t operation, std::string_view installationId,
                                      std::string_view clientId);

// The envelope of an answer to the request that began with head: nothing for
// one over the size limit (not even read), "Error! ", an empty one, a failed
// CRC or a wrong echo.
std::optional<WebAnswer> CheckSessionAnswer(std::string_view response, std::string_view head);
[[nodiscard]] bool AnswerTooLarge(std::string_view response, std::size_t headSize);

// How the keys of a kind travel: the measurement settings by a 6-byte date,
// the days and months by a Word.
enum class KeyForm { Word, Date };
KeyForm KeyFormOf(int kind);

// Keys: seconds since day 0 (date-time keys), else day or month numbers.
std::int64_t DateTimeKey(double stamp);
double DateTimeOfKey(std::int64_t key);
// The date a key of a kind stands for (a day or a month at 00:00).
double ItemDateOfKey(int kind, std::int64_t key);

// A local period the file stored from the server's answer and cannot send
// back as the server holds it (ReadMarks, ServerHeldPeriods.h): kHeldAlone
// when it holds only rows the server filed under another period, else the
// server's mark of the copy that must not be sent over while it lists it.
inline constexpr std::int32_t kNotHeld = -1;
inline constexpr std::int32_t kHeldAlone = -2;

struct SyncPair {
  std::int64_t Key = 0;
  std::int32_t Mark = 0;  // 0..65535
  std::int32_t Held = kNotHeld;
  bool operator==(const SyncPair&) const = default;
};

struct ServerSyncList {
  std::int64_t First = 0;       // the server's list start, as a key
  std::vector<SyncPair> Pairs;  // ascending keys, each once
  // Dated keys left out: their date cannot be a setting or a bill
  // (PossibleReceivedDate).
  std::size_t Refused = 0;
};
// The log line of a list's refused keys; empty when none.
std::string RefusedKeysText(const ServerSyncList& list);

// Answer to a list request: the start key, then key and Word mark pairs.
// Pairs are put in key order; a key listed twice refuses the answer.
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
// The keys of lists.Get that keep passes, each with its mark; Delete as it is.
TransferLists KeepGets(const TransferLists& lists, int kind, const std::function<bool(std::int64_t key)>& keep);

// Whether the two newest day marks of the server's batch record differ from
// the local marks (ascending by day). Both days 0: no difference.
bool MeasurementsSyncDiffers(const std::vector<SyncPair>& localDays, std::int32_t lastDay, std::int32_t lastMark,
                             std::int32_t previousDay, std::int32_t previousMark);

// The server's sync record of one unit in a batch answer: its two newest day
// marks, then one date per kind.
struct ServerSyncRecord {
  std::int32_t LastDay = 0, LastMark = 0, PreviousDay = 0, PreviousMark = 0;
  std::array<double, kSyncKinds> Dates{};
};

// A per-unit server address from the central server is taken only on the
// configured server's scheme and host (case-insensitive host); nothing else.
bool ServerUrlAccepted(const std::string& configuredUrl, const std::string& offeredUrl);

}  // namespace vexor::websync
