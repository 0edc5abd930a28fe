/*
 * Codes and decodes the binary payloads exchanged with the central server for measurement
 * settings, measurements and interruptions. The parsers check the size first, then read at fixed
 * offsets, and return nothing if a required part cannot be read. The builders append their fields
 * to a head made beforehand by RequestHead. Answers and bodies are laid out differently: an answer
 * opens with the 6-byte server date, while a measurements or interruptions body has the day or
 * month and the mark after its head.
 */
#include "units/vexor/web/VexorWebPayloads.h"

#include <algorithm>
#include <cmath>

#include "common/CodePage.h"
#include "common/CoerceBytes.h"
#include "units/framework/modSyncMarks.h"
#include "units/vexor/settings/record/MeterSettingsText.h"

namespace vexor::web {

namespace {

std::optional<double> DateTimeAt(std::string_view bytes, std::size_t offset) {
  // Offsets here count from 0 and the conversion counts from 1, so offset 6 is passed as 7.
  return CoerceBytesToDateTime(bytes, static_cast<int>(offset) + 1);
}

// Keeps the low 16 bits, so -1 is sent as 65535.
void PutMark(ByteString& out, std::int32_t mark) { PutU16BE(out, static_cast<std::uint16_t>(mark & 0xFFFF)); }

// Records of a day or month answer: count bounded before anything is read.
std::optional<std::size_t> RecordCount(std::string_view payload, std::size_t recordSize) {
  if (payload.size() > kMaxWebAnswerBytes || payload.size() < 6) return std::nullopt;
  // The 6 bytes of the server date are not part of the records. With 15-byte records, 36 bytes
  // hold 30 / 15 = 2 of them, 37 bytes are refused, and 6 bytes are a valid answer with no
  // records.
  const std::size_t body = payload.size() - 6;
  if (body % recordSize != 0) return std::nullopt;
  const std::size_t n = body / recordSize;
  if (n > kMaxWebRecords) return std::nullopt;
  return n;
}

}  // namespace

std::optional<ByteString> RequestHead(std::uint8_t operation, std::string_view installationId,
                                      std::string_view clientId) {
  if (clientId.size() != 5) return std::nullopt;
  return websync::RequestHead(operation, installationId, clientId);
}

std::optional<MeasSettingsAnswer> ParseMeasSettingsAnswer(std::string_view payload, std::int64_t askedKey) {
  if (payload.size() > kMaxWebAnswerBytes || payload.size() < 16) return std::nullopt;
  const std::size_t length = GetU16BE(payload, 12);
  // 16 is two dates of 6 bytes, the length and the mark of 2 each; a text of 100 bytes needs
  // exactly 116. The minimum size tested above makes it possible to read the length first.
  if (payload.size() != 16 + length) return std::nullopt;
  MeasSettingsAnswer answer;
  const auto server = DateTimeAt(payload, 0);
  const auto date = DateTimeAt(payload, 6);
  // Dates are compared by key, not as doubles.
  if (!server || !date || DateTimeKey(*date) != askedKey) return std::nullopt;
  answer.ServerDate = *server;
  answer.Date = *date;
  answer.Text = Win1252ToUtf8(payload.substr(14, length));
  MeterSettingsRecord record;
  // A result here means the text failed the check. The record just serves that check and is
  // dropped; the answer carries the text.
  if (ReadCheckedSettingsText(answer.Text, record)) return std::nullopt;
  answer.Mark = GetU16BE(payload, 14 + length);
  return answer;
}

std::optional<ByteString> BuildMeasSettingsBody(std::string_view head, std::optional<double> date,
                                                std::string_view textUtf8, std::int32_t mark) {
  ByteString body(head);
  if (!date) return body;
  const ByteString text = Utf8ToWin1252(textUtf8);
  // Measured after conversion, because the length sent counts Windows-1252 bytes: "ç" takes two
  // bytes in UTF-8 and one here.
  if (text.size() > 0xFFFF) return std::nullopt;
  body += CoerceDateTimeToBytes(*date);
  PutU16BE(body, static_cast<std::uint16_t>(text.size()));
  body += text;
  PutMark(body, mark);
  return body;
}

std::optional<DayAnswer> ParseDayAnswer(std::string_view payload) {
  const auto n = RecordCount(payload, kIntervalRecordSize);
  if (!n) return std::nullopt;
  DayAnswer answer;
  const auto server = DateTimeAt(payload, 0);
  if (!server) return std::nullopt;
  answer.ServerDate = *server;
  answer.Records.reserve(*n);
  for (std::size_t k = 0; k < *n; ++k) {
    // Record 2 starts at 6 + 2 * 15 = 36, with its date in bytes 36 to 41 and its nine octets in
    // 42 to 50.
    const std::size_t at = 6 + k * kIntervalRecordSize;
    const auto stamp = websync::WireDateTimeAt(payload, at);
    // One unreadable date refuses the whole day, including the records already read.
    if (!stamp) return std::nullopt;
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
  // The 4 extra bytes are the day and the mark, so two records add 4 + 30 = 34 bytes to the head.
  body.reserve(head.size() + 4 + records.size() * kIntervalRecordSize);
  PutU16BE(body, static_cast<std::uint16_t>(day & 0xFFFF));
  PutMark(body, mark);
  for (const IntervalRecord& r : records) {
    body += CoerceDateTimeToBytes(r.Stamp);
    for (std::uint8_t o : r.Octets) PutU8(body, o);
  }
  return body;
}

std::optional<MonthAnswer> ParseMonthAnswer(std::string_view payload) {
  const auto n = RecordCount(payload, kInterruptionRecordSize);
  if (!n) return std::nullopt;
  MonthAnswer answer;
  const auto server = DateTimeAt(payload, 0);
  if (!server) return std::nullopt;
  answer.ServerDate = *server;
  answer.Records.reserve(*n);
  for (std::size_t k = 0; k < *n; ++k) {
    const std::size_t at = 6 + k * kInterruptionRecordSize;
    const auto start = websync::WireDateTimeAt(payload, at);
    const auto end = websync::WireDateTimeAt(payload, at + 6);
    const auto ssu = websync::WireDateTimeAt(payload, at + 12);
    // A date that gives nothing refuses the whole answer, while one that reads as NaN spoils its
    // own row alone.
    if (!start || !end || !ssu) return std::nullopt;
    InterruptionRecord r;
    // A row with a date that is none is refused whole, by its key.
    r.Start = std::isnan(*end) || std::isnan(*ssu) ? websync::kImpossibleDate : *start;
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
  // Three dates of 6 bytes and six octets make the 24 bytes of a row, in the order
  // ParseMonthAnswer reads them.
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

// The keys are appended as they come, so they must already be coded.
ByteString BuildKeyBody(std::string_view head, std::string_view keys) { return ByteString(head) + ByteString(keys); }

}  // namespace vexor::web
