/*
 * Turns dates, day numbers and month numbers into integer keys and back into their wire bytes, and
 * uses those keys to work out what a unit and the server must exchange. A server list passes
 * through ParseSyncList, which checks, sorts and refuses duplicates; WebSyncListsCompare then
 * walks it beside the local list and fills the transfer lists, which KeepGets can thin out and
 * HeadKey reads back. Both comparisons rely on ascending keys. Nothing here keeps state between
 * calls; unusable input mostly comes back as an empty optional.
 */
#include "units/websync/WebSyncKeys.h"

#include <algorithm>
#include <cmath>

#include "comm/xHttp.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "units/framework/modSyncMarks.h"

namespace vexor::websync {

namespace {

constexpr double kSecondsPerDay = 86400.0;

// The offset counts from 0, while the coercion functions take a position counted from 1.
std::optional<double> DateTimeAt(std::string_view bytes, std::size_t offset) {
  return CoerceBytesToDateTime(bytes, static_cast<int>(offset) + 1);
}

// Only the low 16 bits travel, so the comparison below masks marks in the same way.
void PutMark(ByteString& out, std::int32_t mark) { PutU16BE(out, static_cast<std::uint16_t>(mark & 0xFFFF)); }

}  // namespace

std::optional<ByteString> RequestHead(std::uint8_t operation, std::string_view installationId,
                                      std::string_view clientId) {
  // With these sizes a head is 21 or 22 bytes long.
  if (installationId.size() != 16 || (clientId.size() != 4 && clientId.size() != 5)) return std::nullopt;
  ByteString head;
  head.reserve(1 + installationId.size() + clientId.size());
  PutU8(head, operation);
  head.append(installationId);
  head.append(clientId);
  return head;
}

namespace {

// The parts of a wire date that stand for no date: size 6 with the time.
bool WirePartsImpossible(std::string_view bytes, std::size_t offset, std::size_t size) {
  // Bytes past size read as 0, so a 3-byte date passes the hour, minute and second tests without
  // having those parts.
  const auto b = [&](std::size_t k) { return k < size ? static_cast<int>(ByteAt(bytes, offset + k)) : 0; };
  const int month = b(0), day = b(1), yy = b(2);
  // Day 0 travels as 30 December 99.
  const int year = month == 12 && day == 30 && yy == 99 ? 1999 : 2000 + yy;
  // The month is tested before DaysInMonth is called, so that call only sees 1 to 12. Parts 2, 29,
  // 23 mean 29 February 2023 and are impossible, while 2, 29, 24 pass.
  return yy > 99 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || b(3) > 23 || b(4) > 59 ||
         b(5) > 59;
}

}  // namespace

std::optional<double> WireDateTimeAt(std::string_view bytes, std::size_t offset) {
  // The offset is compared first because the subtraction is unsigned and would wrap for an offset
  // past the end.
  if (offset > bytes.size() || bytes.size() - offset < 6) return std::nullopt;
  // Too few bytes give nothing, impossible parts give NaN: callers can tell a cut record from a
  // bad date.
  if (WirePartsImpossible(bytes, offset, 6)) return kImpossibleDate;
  return CoerceBytesToDateTime(bytes, static_cast<int>(offset) + 1);
}

std::optional<double> WireDateAt(std::string_view bytes, std::size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 3) return std::nullopt;
  if (WirePartsImpossible(bytes, offset, 3)) return kImpossibleDate;
  return CoerceBytesToDate(bytes, static_cast<int>(offset) + 1);
}

// There is no lower limit, only the one ahead: with now in 2030, a year byte of 99 read as 2099 is
// refused.
bool PossibleReceivedDate(double date, double now) { return !std::isnan(date) && date <= now + kFarAheadDays; }

bool PossibleReceivedDate(double date) { return PossibleReceivedDate(date, Now()); }

bool RecordsBeyondLimit(std::string_view payload, std::size_t recordSize) {
  // A payload that is not a head plus whole records is not "too large" but unreadable, so it gives
  // false. The first two tests also keep the division from a zero divisor and the subtraction from
  // wrapping.
  if (recordSize == 0 || payload.size() < 6 || (payload.size() - 6) % recordSize != 0) return false;
  // Either limit is enough: 10001 records of 20 bytes fail by count, 6000 records of 200 bytes
  // (1200006 bytes) by size.
  return (payload.size() - 6) / recordSize > kMaxWebRecords || payload.size() > kMaxWebAnswerBytes;
}

std::string ReceivedRefusedText(std::string_view what, bool feminine, std::string_view payload,
                                std::size_t recordSize) {
  const std::string refused = feminine ? "; recusadas." : "; recusados.";
  if (!RecordsBeyondLimit(payload, recordSize)) return std::string(what) + " ilegíveis" + refused;
  return std::string(what) + " grandes demais (" + std::to_string((payload.size() - 6) / recordSize) +
         " registros; no máximo " + std::to_string(kMaxWebRecords) + ")" + refused;
}

// The limit applies to the payload, so the echoed head and the envelope are added: a 21-byte head
// allows 1048576 + 21 + 4 = 1048601 bytes.
bool AnswerTooLarge(std::string_view response, std::size_t headSize) {
  return response.size() > kMaxWebAnswerBytes + headSize + kAnswerEnvelope;
}

std::optional<WebAnswer> CheckSessionAnswer(std::string_view response, std::string_view head) {
  if (AnswerTooLarge(response, head.size())) return std::nullopt;
  return CheckWebAnswer(response, head);
}

KeyForm KeyFormOf(int kind) { return kind == kKindMeasSettings ? KeyForm::Date : KeyForm::Word; }

// Rounds because a second is seldom an exact fraction of a day in a double; truncating could give
// the second before. A stamp of 1.5 becomes 129600.
std::int64_t DateTimeKey(double stamp) { return std::llround(stamp * kSecondsPerDay); }

double DateTimeOfKey(std::int64_t key) { return static_cast<double>(key) / kSecondsPerDay; }

double ItemDateOfKey(int kind, std::int64_t key) {
  if (kind == kKindMeasSettings) return DateTimeOfKey(key);
  if (kind == kKindMeasurements) return kSyncEpochSerial + static_cast<double>(key);
  // Other kinds count months from January 2000 as 0: key 25 gives year 2002 and month 2, so 1
  // February 2002.
  return DateSerial(2000 + static_cast<int>(key / 12), 1 + static_cast<int>(key % 12), 1);
}

std::size_t KeySize(int kind) { return KeyFormOf(kind) == KeyForm::Date ? 6 : 2; }

// A Word key keeps its low 16 bits, so only 0 to 65535 come back unchanged through HeadKey.
ByteString EncodeKey(int kind, std::int64_t key) {
  if (KeyFormOf(kind) == KeyForm::Date) return CoerceDateTimeToBytes(DateTimeOfKey(key));
  ByteString out;
  PutU16BE(out, static_cast<std::uint16_t>(key & 0xFFFF));
  return out;
}

std::optional<std::int64_t> HeadKey(std::string_view list, int kind) {
  const std::size_t size = KeySize(kind);
  if (list.size() < size) return std::nullopt;
  if (KeyFormOf(kind) == KeyForm::Date) {
    const auto stamp = DateTimeAt(list, 0);
    if (!stamp) return std::nullopt;
    return DateTimeKey(*stamp);
  }
  return GetU16BE(list, 0);
}

TransferLists KeepGets(const TransferLists& lists, int kind, const std::function<bool(std::int64_t key)>& keep) {
  const std::size_t size = KeySize(kind);
  TransferLists kept;
  kept.Delete = lists.Delete;
  // The two positions advance together even when a key is dropped, which keeps each mark with its
  // key.
  for (std::size_t at = 0, m = 0; at + size <= lists.Get.size(); at += size, m += 2) {
    const auto key = HeadKey(std::string_view(lists.Get).substr(at, size), kind);
    if (!key || !keep(*key)) continue;
    kept.Get += lists.Get.substr(at, size);
    // substr throws for a start past the end; the min turns a missing mark into an empty string.
    kept.Marks += lists.Marks.substr(std::min(m, lists.Marks.size()), 2);
  }
  return kept;
}

std::optional<ServerSyncList> ParseSyncList(std::string_view payload, int kind) {
  if (kind < kKindMeasSettings || kind > kKindInterruptions) return std::nullopt;
  if (payload.size() > kMaxWebAnswerBytes) return std::nullopt;
  const std::size_t keySize = KeySize(kind);
  const std::size_t pairSize = keySize + 2;
  // The payload must be one start key and whole pairs. For a Word kind 10 bytes are 2 + 2 * 4, two
  // pairs; 11 bytes are refused.
  if (payload.size() < keySize || (payload.size() - keySize) % pairSize != 0) return std::nullopt;
  const std::size_t n = (payload.size() - keySize) / pairSize;
  if (n > kMaxWebRecords) return std::nullopt;
  ServerSyncList list;
  const auto first = HeadKey(payload, kind);
  if (!first) return std::nullopt;
  list.First = *first;
  list.Pairs.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t at = keySize + k * pairSize;
    if (KeyFormOf(kind) == KeyForm::Date) {
      // A dated key that cannot be one is never asked, so never stored under another date.
      const auto date = WireDateTimeAt(payload, at);
      if (date && !PossibleReceivedDate(*date)) {
        // The pair is skipped and counted, and the rest of the list stays usable.
        ++list.Refused;
        continue;
      }
    }
    const auto key = HeadKey(payload.substr(at, keySize), kind);
    if (!key) return std::nullopt;
    list.Pairs.push_back({*key, GetU16BE(payload, at + keySize)});
  }
  // The comparison walks both lists once, in key order.
  std::stable_sort(list.Pairs.begin(), list.Pairs.end(),
                   [](const SyncPair& a, const SyncPair& b) { return a.Key < b.Key; });
  // Sorting has put equal keys side by side, so comparing neighbours finds every duplicate.
  for (std::size_t k = 1; k < list.Pairs.size(); ++k)
    if (list.Pairs[k].Key == list.Pairs[k - 1].Key) return std::nullopt;
  return list;
}

std::string RefusedKeysText(const ServerSyncList& list) {
  if (list.Refused == 0) return {};
  return list.Refused == 1
             ? "1 registro datado listado pelo servidor com data impossível; recusado, não é pedido nem enviado."
             : std::to_string(list.Refused) +
                   " registros datados listados pelo servidor com data impossível; recusados, não são "
                   "pedidos nem enviados.";
}

std::optional<double> ParseServerDate(std::string_view payload) {
  if (payload.size() != 6) return std::nullopt;
  return DateTimeAt(payload, 0);
}

std::optional<std::int64_t> SyncLimitKey(int kind, double permissionDate) {
  // 0 means "not permitted" for every kind.
  if (permissionDate == 0 || !std::isfinite(permissionDate)) return std::nullopt;
  std::int64_t key = 0;
  switch (kind) {
    // Returns at once, so the test for negative keys below applies only to days and months.
    case kKindMeasSettings: return DateTimeKey(permissionDate);
    case kKindMeasurements: key = std::llround(permissionDate) - static_cast<std::int64_t>(kSyncEpochSerial); break;
    case kKindInterruptions:
      // The calendar month of the date: midday never meets a window edge.
      key = SyncMonthNumber(std::floor(permissionDate) + 0.5);
      break;
    default: return std::nullopt;
  }
  // A permission before the numbering starts gives no limit, which makes WebSyncListsCompare
  // return empty lists.
  if (key < 0) return std::nullopt;
  return key;
}

// Keys below the limit are neither fetched nor deleted. Example for direction 1 with limit 5:
// local 5 (mark 7) and 6 (mark 1), server 5 (mark 9) and 7 (mark 3) give Get 5 and 7 with marks 9
// and 3, and Delete 6.
TransferLists WebSyncListsCompare(const std::vector<SyncPair>& local, const std::vector<SyncPair>& server, int kind,
                                  int direction, double permissionDate) {
  TransferLists lists;
  if (direction != 1 && direction != 2) return lists;
  const auto limit = SyncLimitKey(kind, permissionDate);
  if (!limit) return lists;
  // Source and target: the source's keys missing or differing go to Get with
  // the source's mark; the target's keys the source lacks go to Delete.
  const std::vector<SyncPair>& source = direction == 1 ? server : local;
  const std::vector<SyncPair>& target = direction == 1 ? local : server;
  std::size_t t = 0;
  for (const SyncPair& s : source) {
    // The source ascends, so a target key below the current source key cannot turn up in it later.
    while (t < target.size() && target[t].Key < s.Key) {
      if (target[t].Key >= *limit) lists.Delete += EncodeKey(kind, target[t].Key);
      ++t;
    }
    const bool same = t < target.size() && target[t].Key == s.Key && (target[t].Mark & 0xFFFF) == (s.Mark & 0xFFFF);
    // Steps past a matching key even when the marks differ; otherwise the next round would also
    // put it in Delete.
    if (t < target.size() && target[t].Key == s.Key) ++t;
    if (!same && s.Key >= *limit) {
      lists.Get += EncodeKey(kind, s.Key);
      PutMark(lists.Marks, s.Mark);
    }
  }
  // What remains lies beyond the last source key. With an empty source, that is every target key.
  for (; t < target.size(); ++t)
    if (target[t].Key >= *limit) lists.Delete += EncodeKey(kind, target[t].Key);
  return lists;
}

bool MeasurementsSyncDiffers(const std::vector<SyncPair>& localDays, std::int32_t lastDay, std::int32_t lastMark,
                             std::int32_t previousDay, std::int32_t previousMark) {
  if (lastDay == 0 && previousDay == 0) return false;
  // Finds the first local day after lastDay, so newer local days do not count as a difference.
  const auto after = std::upper_bound(localDays.begin(), localDays.end(), static_cast<std::int64_t>(lastDay),
                                      [](std::int64_t key, const SyncPair& p) { return key < p.Key; });
  if (after == localDays.begin()) return true;
  const auto last = std::prev(after);
  if (last->Key != lastDay || last->Mark != (lastMark & 0xFFFF)) return true;
  if (last == localDays.begin()) return true;
  // The previous day must be the direct neighbour in the local list. For server days 11 and 10,
  // local 10, 11, 12 with equal marks do not differ, but 9, 11, 12 do.
  const auto previous = std::prev(last);
  return previous->Key != previousDay || previous->Mark != (previousMark & 0xFFFF);
}

bool ServerUrlAccepted(const std::string& configuredUrl, const std::string& offeredUrl) {
  const HttpUrlParts configured = SplitHttpUrl(configuredUrl);
  const HttpUrlParts offered = SplitHttpUrl(offeredUrl);
  if (!configured.Valid || !offered.Valid) return false;
  // Folds only the ASCII letters, so the result does not depend on the locale.
  const auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  return lower(configured.Scheme) == lower(offered.Scheme) && lower(configured.Host) == lower(offered.Host);
}

}  // namespace vexor::websync
