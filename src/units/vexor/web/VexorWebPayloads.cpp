#include "units/vexor/web/VexorWebPayloads.h"

#include <algorithm>
#include <cmath>

#include "common/CodePage.h"
#include "common/CoerceBytes.h"
#include "units/framework/modSyncMarks.h"
#include "units/vexor/settings/MeterSettingsText.h"

namespace vexor::web {

namespace {

constexpr double kSecondsPerDay = 86400.0;

std::optional<double> DateTimeAt(std::string_view bytes, std::size_t offset) {
  return CoerceBytesToDateTime(bytes, static_cast<int>(offset) + 1);
}

void PutMark(ByteString& out, std::int32_t mark) { PutU16BE(out, static_cast<std::uint16_t>(mark & 0xFFFF)); }

// Records of a day or month answer: count bounded before anything is read.
std::optional<std::size_t> RecordCount(std::string_view payload, std::size_t recordSize) {
  if (payload.size() > kMaxWebAnswerBytes || payload.size() < 6) return std::nullopt;
  const std::size_t body = payload.size() - 6;
  if (body % recordSize != 0) return std::nullopt;
  const std::size_t n = body / recordSize;
  if (n > kMaxWebRecords) return std::nullopt;
  return n;
}

}  // namespace

std::optional<ByteString> RequestHead(std::uint8_t operation, std::string_view installationId,
                                      std::string_view clientId) {
  if (installationId.size() != 16 || clientId.size() != 5) return std::nullopt;
  ByteString head;
  head.reserve(kRequestHeadSize);
  PutU8(head, operation);
  head.append(installationId);
  head.append(clientId);
  return head;
}

std::int64_t DateTimeKey(double stamp) { return std::llround(stamp * kSecondsPerDay); }

double DateTimeOfKey(std::int64_t key) { return static_cast<double>(key) / kSecondsPerDay; }

std::size_t KeySize(int kind) { return kind == kKindMeasSettings ? 6 : 2; }

ByteString EncodeKey(int kind, std::int64_t key) {
  if (kind == kKindMeasSettings) return CoerceDateTimeToBytes(DateTimeOfKey(key));
  ByteString out;
  PutU16BE(out, static_cast<std::uint16_t>(key & 0xFFFF));
  return out;
}

std::optional<std::int64_t> HeadKey(std::string_view list, int kind) {
  const std::size_t size = KeySize(kind);
  if (list.size() < size) return std::nullopt;
  if (kind == kKindMeasSettings) {
    const auto stamp = DateTimeAt(list, 0);
    if (!stamp) return std::nullopt;
    return DateTimeKey(*stamp);
  }
  return GetU16BE(list, 0);
}

std::optional<ServerSyncList> ParseSyncList(std::string_view payload, int kind) {
  if (kind < kKindMeasSettings || kind > kKindInterruptions) return std::nullopt;
  if (payload.size() > kMaxWebAnswerBytes) return std::nullopt;
  const std::size_t keySize = KeySize(kind);
  const std::size_t pairSize = keySize + 2;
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
    const auto key = HeadKey(payload.substr(at, keySize), kind);
    if (!key) return std::nullopt;
    list.Pairs.push_back({*key, GetU16BE(payload, at + keySize)});
  }
  // The comparison walks both lists once, in key order.
  std::stable_sort(list.Pairs.begin(), list.Pairs.end(),
                   [](const SyncPair& a, const SyncPair& b) { return a.Key < b.Key; });
  for (std::size_t k = 1; k < list.Pairs.size(); ++k)
    if (list.Pairs[k].Key == list.Pairs[k - 1].Key) return std::nullopt;
  return list;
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
    case kKindMeasSettings: return DateTimeKey(permissionDate);
    case kKindMeasurements: key = std::llround(permissionDate) - static_cast<std::int64_t>(kSyncEpochSerial); break;
    case kKindInterruptions:
      // The calendar month of the date: midday never meets a window edge.
      key = SyncMonthNumber(std::floor(permissionDate) + 0.5);
      break;
    default: return std::nullopt;
  }
  if (key < 0) return std::nullopt;
  return key;
}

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
    while (t < target.size() && target[t].Key < s.Key) {
      if (target[t].Key >= *limit) lists.Delete += EncodeKey(kind, target[t].Key);
      ++t;
    }
    const bool same = t < target.size() && target[t].Key == s.Key && (target[t].Mark & 0xFFFF) == (s.Mark & 0xFFFF);
    if (t < target.size() && target[t].Key == s.Key) ++t;
    if (!same && s.Key >= *limit) {
      lists.Get += EncodeKey(kind, s.Key);
      PutMark(lists.Marks, s.Mark);
    }
  }
  for (; t < target.size(); ++t)
    if (target[t].Key >= *limit) lists.Delete += EncodeKey(kind, target[t].Key);
  return lists;
}

bool MeasurementsSyncDiffers(const std::vector<SyncPair>& localDays, std::int32_t lastDay, std::int32_t lastMark,
                             std::int32_t previousDay, std::int32_t previousMark) {
  if (lastDay == 0 && previousDay == 0) return false;
  const auto after = std::upper_bound(localDays.begin(), localDays.end(), static_cast<std::int64_t>(lastDay),
                                      [](std::int64_t key, const SyncPair& p) { return key < p.Key; });
  if (after == localDays.begin()) return true;
  const auto last = std::prev(after);
  if (last->Key != lastDay || last->Mark != (lastMark & 0xFFFF)) return true;
  if (last == localDays.begin()) return true;
  const auto previous = std::prev(last);
  return previous->Key != previousDay || previous->Mark != (previousMark & 0xFFFF);
}

std::optional<MeasSettingsAnswer> ParseMeasSettingsAnswer(std::string_view payload, std::int64_t askedKey) {
  if (payload.size() > kMaxWebAnswerBytes || payload.size() < 16) return std::nullopt;
  const std::size_t length = GetU16BE(payload, 12);
  if (payload.size() != 16 + length) return std::nullopt;
  MeasSettingsAnswer answer;
  const auto server = DateTimeAt(payload, 0);
  const auto date = DateTimeAt(payload, 6);
  if (!server || !date || DateTimeKey(*date) != askedKey) return std::nullopt;
  answer.ServerDate = *server;
  answer.Date = *date;
  answer.Text = Win1252ToUtf8(payload.substr(14, length));
  MeterSettingsRecord record;
  if (ReadCheckedSettingsText(answer.Text, record)) return std::nullopt;
  answer.Mark = GetU16BE(payload, 14 + length);
  return answer;
}

std::optional<ByteString> BuildMeasSettingsBody(std::string_view head, std::optional<double> date,
                                                std::string_view textUtf8, std::int32_t mark) {
  ByteString body(head);
  if (!date) return body;
  const ByteString text = Utf8ToWin1252(textUtf8);
  if (text.size() > 0xFFFF) return std::nullopt;
  body += CoerceDateTimeToBytes(*date);
  PutU16BE(body, static_cast<std::uint16_t>(text.size()));
  body += text;
  PutMark(body, mark);
  return body;
}

std::optional<DayAnswer> ParseDayAnswer(std::string_view payload, std::int32_t day) {
  const auto n = RecordCount(payload, kIntervalRecordSize);
  if (!n) return std::nullopt;
  DayAnswer answer;
  const auto server = DateTimeAt(payload, 0);
  if (!server) return std::nullopt;
  answer.ServerDate = *server;
  answer.Records.reserve(*n);
  for (std::size_t k = 0; k < *n; ++k) {
    const std::size_t at = 6 + k * kIntervalRecordSize;
    const auto stamp = DateTimeAt(payload, at);
    if (!stamp || SyncDayNumber(*stamp) != day) return std::nullopt;
    IntervalRecord r;
    r.Stamp = *stamp;
    for (std::size_t i = 0; i < r.Octets.size(); ++i) r.Octets[i] = ByteAt(payload, at + 6 + i);
    answer.Records.push_back(r);
  }
  return answer;
}

ByteString BuildMeasurementsBody(std::string_view head, std::int32_t day, std::int32_t mark,
                                 const std::vector<IntervalRecord>& records) {
  ByteString body(head);
  body.reserve(head.size() + 4 + records.size() * kIntervalRecordSize);
  PutU16BE(body, static_cast<std::uint16_t>(day & 0xFFFF));
  PutMark(body, mark);
  for (const IntervalRecord& r : records) {
    body += CoerceDateTimeToBytes(r.Stamp);
    for (std::uint8_t o : r.Octets) PutU8(body, o);
  }
  return body;
}

std::optional<MonthAnswer> ParseMonthAnswer(std::string_view payload, std::int32_t month) {
  const auto n = RecordCount(payload, kInterruptionRecordSize);
  if (!n) return std::nullopt;
  MonthAnswer answer;
  const auto server = DateTimeAt(payload, 0);
  if (!server) return std::nullopt;
  answer.ServerDate = *server;
  answer.Records.reserve(*n);
  for (std::size_t k = 0; k < *n; ++k) {
    const std::size_t at = 6 + k * kInterruptionRecordSize;
    const auto start = DateTimeAt(payload, at);
    const auto end = DateTimeAt(payload, at + 6);
    const auto ssu = DateTimeAt(payload, at + 12);
    if (!start || !end || !ssu || SyncMonthNumber(*start) != month) return std::nullopt;
    InterruptionRecord r;
    r.Start = *start;
    r.End = *end;
    r.SsuDate = *ssu;
    for (std::size_t i = 0; i < r.Octets.size(); ++i) r.Octets[i] = ByteAt(payload, at + 18 + i);
    answer.Records.push_back(r);
  }
  return answer;
}

ByteString BuildInterruptionsBody(std::string_view head, std::int32_t month, std::int32_t mark,
                                  const std::vector<InterruptionRecord>& records) {
  ByteString body(head);
  body.reserve(head.size() + 4 + records.size() * kInterruptionRecordSize);
  PutU16BE(body, static_cast<std::uint16_t>(month & 0xFFFF));
  PutMark(body, mark);
  for (const InterruptionRecord& r : records) {
    body += CoerceDateTimeToBytes(r.Start);
    body += CoerceDateTimeToBytes(r.End);
    body += CoerceDateTimeToBytes(r.SsuDate);
    for (std::uint8_t o : r.Octets) PutU8(body, o);
  }
  return body;
}

ByteString BuildSyncListBody(std::string_view head, double syncStartDate) {
  return ByteString(head) + CoerceDateTimeToBytes(syncStartDate);
}

ByteString BuildKeyBody(std::string_view head, std::string_view keys) { return ByteString(head) + ByteString(keys); }

}  // namespace vexor::web
