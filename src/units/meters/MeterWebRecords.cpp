/*
 * Converts the meters' web records to bytes and back, keeping no state beyond constant tables. The
 * fixed-layout parsers settle the length before reading fields and give up at the first bad one,
 * so a caller gets a whole record or nothing. The builders write fields in an order that is itself
 * the format, since nothing in the bytes names a field. The same MeterTotalsLayout must be used
 * for sizing, building and parsing. Received settings pass through ParseMeterSettings and then
 * CheckReceivedMeterSettings, which lists refused columns instead of rejecting the record.
 */
#include "units/meters/MeterWebRecords.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "comm/IWebClient_.h"
#include "common/CodePage.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/modSyncMarks.h"
#include "units/websync/WebSyncKeys.h"

namespace vexor {

namespace {

using websync::StepRole;

// The first column repeats the row's position, so a new state has to keep the numbering. The
// fourth is the kind, which is also the index into kKindWords; the idle row has -1 because it
// belongs to no kind.
constexpr std::array<websync::StateRow, 10> kStates{{
    {0, WebOperationCode::Nothing, "", -1, StepRole::None},
    {1, WebOperationCode::Download, "  Obtendo configurações gerais ...", 0, StepRole::SettingsGet},
    {2, WebOperationCode::Upload, "  Enviando configurações gerais ...", 0, StepRole::SettingsSend},
    {3, WebOperationCode::Synchronize, "  Sincronizando faturamentos ...", 1, StepRole::List},
    {4, WebOperationCode::Download, "  Obtendo faturamento de  ", 1, StepRole::Get},
    {5, WebOperationCode::Upload, "  Enviando faturamento de  ", 1, StepRole::Send},
    {6, WebOperationCode::Delete, "  Excluindo faturamentos ...", 1, StepRole::Delete},
    {7, WebOperationCode::Synchronize, "  Sincronizando medições ...", 2, StepRole::List},
    {8, WebOperationCode::Download, "  Obtendo medições de  ", 2, StepRole::Get},
    {9, WebOperationCode::Upload, "  Enviando medições de  ", 2, StepRole::Send},
}};

constexpr std::array<const char*, 3> kKindWords{"configurações gerais", "faturamentos", "medições"};
constexpr std::array<int, 3> kRecordKinds{0, 1, 2};
// The billing's length travels in 16 bits, so a longer text could not state its own size.
constexpr std::size_t kMaxBillingText = 0xFFFF;

// Comparing at with the size first keeps the unsigned subtraction from wrapping: at 10 in 8 bytes
// would otherwise look like a huge remainder. Offsets here count from 0 and the coercion's from 1,
// hence the + 1.
std::optional<double> DateAt(std::string_view bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < 6) return std::nullopt;
  return CoerceBytesToDateTime(bytes, static_cast<int>(at) + 1);
}

void PutDate(ByteString& out, double date) { out += CoerceDateTimeToBytes(date); }

}  // namespace

websync::StateTable MeterWebStates() { return kStates; }

std::span<const char* const> MeterKindWords() { return kKindWords; }

void PutWebTotal(ByteString& out, double value, MeterWebTotals coding) {
  if (coding == MeterWebTotals::Int32) {
    // In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes
    // 4. NaN and the infinities are sent as 0, while a finite 3e9 is sent as 2147483647.
    const double r = std::nearbyint(value);
    // A total beyond 32 bits travels as its nearest bound, never wrapped.
    const double bounded = std::isfinite(r) ? std::clamp(r, -2147483648.0, 2147483647.0) : 0.0;
    // The cast goes through the signed type because converting a negative double straight to
    // unsigned is undefined; -1 travels as FFFFFFFF.
    PutU32BE(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(bounded)));
    return;
  }
  PutU32BE(out, std::bit_cast<std::uint32_t>(static_cast<float>(value)));
}

// Callers here check the record's length beforehand. An Int32 total is finite whatever its bits,
// but a Single one can decode to NaN or infinity, which is why the parsers test each total
// afterwards.
double WebTotalAt(std::string_view bytes, std::size_t at, MeterWebTotals coding) {
  const std::uint32_t u = GetU32BE(bytes, at);
  if (coding == MeterWebTotals::Int32) return static_cast<std::int32_t>(u);
  return std::bit_cast<float>(u);
}

ByteString BuildMeterCurrentRecord(std::string_view webId, const MeterCurrentData& d, const MeterTotalsLayout& layout) {
  // The Id takes exactly 4 bytes: a longer one is cut and a shorter one padded with zeros, so the
  // dates and totals keep their offsets.
  ByteString out(webId.substr(0, 4));
  out.resize(4, '\0');
  PutDate(out, d.ReadingDate);
  for (std::size_t k = 0; k < layout.Count; ++k) PutWebTotal(out, d.ReadingTotals[k], layout.Coding);
  PutDate(out, d.RecordDate);
  for (std::size_t k = 0; k < layout.Count; ++k) PutWebTotal(out, d.RecordTotals[k], layout.Coding);
  return out;
}

std::optional<MeterServerRecord> ParseMeterServerRecord(std::string_view data, std::size_t offset,
                                                        const MeterTotalsLayout& layout) {
  const std::size_t size = MeterServerRecordSize(layout);
  if (offset > data.size() || data.size() - offset < size) return std::nullopt;
  const std::string_view r = data.substr(offset, size);
  // With four totals the reading's totals start at 12, the record's date at 12 + 16 = 28 and its
  // totals at 34, ending at 50. With three, the date moves to 24 and the record ends at 42.
  const std::size_t recordAt = 12 + layout.Bytes();
  MeterServerRecord out;
  const auto stamp = DateAt(r, 0), reading = DateAt(r, 6), record = DateAt(r, recordAt);
  if (!stamp || !reading || !record) return std::nullopt;
  out.Stamp = *stamp;
  out.Data.ReadingDate = *reading;
  out.Data.RecordDate = *record;
  for (std::size_t k = 0; k < layout.Count; ++k) {
    out.Data.ReadingTotals[k] = WebTotalAt(r, 12 + 4 * k, layout.Coding);
    out.Data.RecordTotals[k] = WebTotalAt(r, recordAt + 6 + 4 * k, layout.Coding);
  }
  // All four slots are tested; those past the layout's count still hold their initial 0 and pass.
  for (double t : out.Data.ReadingTotals)
    if (!std::isfinite(t)) return std::nullopt;
  for (double t : out.Data.RecordTotals)
    if (!std::isfinite(t)) return std::nullopt;
  return out;
}

std::optional<websync::ServerSyncRecord> ParseMeterSyncRecord(std::string_view data, std::size_t offset) {
  return websync::ParseServerSyncRecord(data, offset, 8, kRecordKinds);
}

// ---- settings record ----

std::optional<ByteString> BuildMeterSettingsBody(std::string_view head, const ModbusSettingsRecord& r) {
  // The order of these calls must stay the same as in ParseMeterSettings. A field that does not
  // fit drops the partly built body.
  ByteString b(head);
  if (!websync::PutSettingsHead(b, r, false)) return std::nullopt;
  websync::PutDouble(b, r.K);
  websync::PutDouble(b, r.Kv);
  websync::PutDouble(b, r.Ki);
  if (!websync::PutGraphScales(b, r.Ymin, r.Ymax, r.UnitCodes, r.Decimals)) return std::nullopt;
  websync::PutDouble(b, r.PuVoltage);
  websync::PutDouble(b, r.PuCurrent);
  return b;
}

std::optional<ModbusSettingsRecord> ParseMeterSettings(std::string_view payload) {
  websync::RecordReader in(payload);
  ModbusSettingsRecord r;
  websync::ReadSettingsHead(in, r, false);
  r.K = in.Double();
  r.Kv = in.Double();
  r.Ki = in.Double();
  websync::ReadGraphScales(in, r.Ymin, r.Ymax, r.UnitCodes, r.Decimals);
  r.PuVoltage = in.Double();
  r.PuCurrent = in.Double();
  // The reads above are not checked one by one; this single test covers them, so r means nothing
  // until it passes.
  if (!in.ok()) return std::nullopt;
  return r;
}

ModbusSettingsCheck CheckReceivedMeterSettings(const ModbusSettingsRecord& received) {
  ModbusSettingsCheck check{received, {}};
  // The checks work on the copy in check.Values and leave the received record as it was. A
  // non-finite factor stays in the copy and only its column name goes into Refused, so whoever
  // stores the values must consult that list.
  ModbusSettingsRecord& v = check.Values;
  websync::CheckSettingsHead(v, check.Refused, 9600);
  RefuseTaggedHead(v, check.Refused);
  // Factors and limits are numbers the views divide and scale by.
  const auto finite = [&](const char* column, double value) {
    if (!std::isfinite(value)) check.Refused.emplace_back(column);
  };
  finite("K", v.K);
  finite("Kv", v.Kv);
  finite("Ki", v.Ki);
  RefuseInfiniteLimits(v.Ymin, v.Ymax, check.Refused);
  finite("1 PU - tensões", v.PuVoltage);
  finite("1 PU - correntes", v.PuCurrent);
  return check;
}

// ---- day and billing records ----

std::optional<MeterDayAnswer> ParseMeterDayAnswer(std::string_view payload, const MeterTotalsLayout& layout) {
  const std::size_t rowSize = MeterDayRecordSize(layout);
  // The row count comes from the length alone. With 22-byte rows, 50 bytes give (50 - 6) / 22 = 2
  // rows, 51 are refused, and 6 are a valid answer with no rows. Testing for 6 first keeps the
  // subtraction from wrapping.
  if (payload.size() < 6 || (payload.size() - 6) % rowSize != 0) return std::nullopt;
  const std::size_t n = (payload.size() - 6) / rowSize;
  // The limit comes before the reserve, so an oversized answer allocates nothing for its rows.
  if (n > websync::kMaxWebRecords) return std::nullopt;
  MeterDayAnswer a;
  const auto serverDate = DateAt(payload, 0);
  if (!serverDate) return std::nullopt;
  a.ServerDate = *serverDate;
  a.Rows.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t at = 6 + k * rowSize;
    const auto stamp = websync::WireDateTimeAt(payload, at);
    if (!stamp) return std::nullopt;
    MeterDayRow row{*stamp, {}};
    for (std::size_t t = 0; t < layout.Count; ++t) {
      row.Totals[t] = WebTotalAt(payload, at + 6 + 4 * t, layout.Coding);
      // One bad total discards the whole answer, including the rows already read.
      if (!std::isfinite(row.Totals[t])) return std::nullopt;
    }
    a.Rows.push_back(row);
  }
  return a;
}

ByteString BuildMeterDayBody(std::string_view head, std::int32_t day, std::int32_t mark,
                             const std::vector<MeterDayRow>& rows, const MeterTotalsLayout& layout) {
  ByteString b(head);
  b.reserve(head.size() + 4 + rows.size() * MeterDayRecordSize(layout));
  // Day and mark each keep only their low 16 bits, so a mark of -1 travels as 65535. These 4 bytes
  // are the ones WholeDayBody adds to the head's size.
  PutU16BE(b, static_cast<std::uint16_t>(day & 0xFFFF));
  PutU16BE(b, static_cast<std::uint16_t>(mark & 0xFFFF));
  for (const MeterDayRow& r : rows) {
    PutDate(b, r.Stamp);
    for (std::size_t t = 0; t < layout.Count; ++t) PutWebTotal(b, r.Totals[t], layout.Coding);
  }
  return b;
}

std::optional<MeterBillingAnswer> ParseMeterBillingAnswer(std::string_view payload, std::int64_t key) {
  if (payload.size() < 16) return std::nullopt;
  // The text's length sits at 12, the text at 14 and the mark right after it. A length of 5
  // therefore needs exactly 21 bytes, with the mark at 19.
  const std::size_t length = GetU16BE(payload, 12);
  if (payload.size() != 16 + length) return std::nullopt;
  const auto serverDate = DateAt(payload, 0), date = DateAt(payload, 6);
  if (!serverDate || !date) return std::nullopt;
  // Only the billing asked for: another date would replace a row unasked.
  if (websync::DateTimeKey(*date) != key) return std::nullopt;
  MeterBillingAnswer a;
  a.ServerDate = *serverDate;
  a.Billing.Date = *date;
  // The length counts Windows-1252 bytes, so the text is cut out first and converted afterwards.
  a.Billing.Text = Win1252ToUtf8(payload.substr(14, length));
  a.Billing.Mark = GetU16BE(payload, 14 + length);
  return a;
}

std::optional<ByteString> BuildMeterBillingBody(std::string_view head, const std::optional<MeterBilling>& billing) {
  ByteString b(head);
  if (!billing) return b;
  // The limit applies to the converted text, whose size is what gets sent: "ç" takes two bytes in
  // UTF-8 but one here.
  const ByteString text = Utf8ToWin1252(billing->Text);
  if (text.size() > kMaxBillingText) return std::nullopt;
  PutDate(b, billing->Date);
  PutU16BE(b, static_cast<std::uint16_t>(text.size()));
  b += text;
  PutU16BE(b, static_cast<std::uint16_t>(billing->Mark & 0xFFFF));
  return b;
}

}  // namespace vexor
