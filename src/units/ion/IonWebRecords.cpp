/*
 * Turns the unit's web records into bytes and back: current values, settings and the 5-minute rows
 * of a day. Builders append fields in a fixed order and the parsers read them back at the same
 * places, so the two sides of a record must change together. A parser gives either a whole record
 * or nothing; one unreadable date or non-finite measured value refuses all of it. Received
 * settings pass a second step, which lists by column name the values not to be accepted. The
 * functions keep no state; the tables at the top are constant.
 */
#include "units/ion/IonWebRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "comm/IWebClient_.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/modSyncMarks.h"
#include "units/ion/modUnit_PM_ION.h"
#include "units/websync/WebSyncKeys.h"

namespace vexor {

namespace {

using websync::StepRole;

// Rows stand in the order of their state numbers. States 1 and 2 exchange settings, 3 to 5 the
// days; state 0 has no kind, hence -1.
constexpr std::array<websync::StateRow, 6> kStates{{
    {0, WebOperationCode::Nothing, "", -1, StepRole::None},
    {1, WebOperationCode::Download, "  Obtendo configurações gerais ...", kIonKindSettings, StepRole::SettingsGet},
    {2, WebOperationCode::Upload, "  Enviando configurações gerais ...", kIonKindSettings, StepRole::SettingsSend},
    {3, WebOperationCode::Synchronize, "  Sincronizando medições ...", kIonKindDays, StepRole::List},
    {4, WebOperationCode::Download, "  Obtendo medições de  ", kIonKindDays, StepRole::Get},
    {5, WebOperationCode::Upload, "  Enviando medições de  ", kIonKindDays, StepRole::Send},
}};

constexpr std::array<const char*, 3> kKindWords{"configurações gerais", "", "medições"};
constexpr std::array<int, 2> kRecordKinds{kIonKindSettings, kIonKindDays};
constexpr std::array<std::int32_t, 4> kGraphQuantity{3, 4, 0, 1};
// Shares its order with kExportFormats and with the Exportation strings of the settings record:
// CheckReceivedIonSettings walks all three with one index.
constexpr std::array<const char*, 4> kExportColumns{"Exportação - CCEE-XML", "Exportação - CCEE-TXT",
                                                    "Exportação - XLS", "Exportação - TXT"};
constexpr std::array<ExportFormat, 4> kExportFormats{ExportFormat::CCEEXml, ExportFormat::CCEETxt, ExportFormat::XLS,
                                                     ExportFormat::TXT};

std::optional<double> DateAt(std::string_view bytes, std::size_t at) {
  // Testing `at` first keeps the unsigned subtraction from wrapping round to a huge length.
  if (at > bytes.size() || bytes.size() - at < 6) return std::nullopt;
  // Offsets here count from 0 while the conversion counts from 1, hence the + 1, as in SingleAt.
  return CoerceBytesToDateTime(bytes, static_cast<int>(at) + 1);
}

// A single that is a number; nothing otherwise.
std::optional<float> SingleAt(std::string_view bytes, std::size_t at) {
  const auto v = CoerceBytesToSingle(bytes, static_cast<int>(at) + 1);
  // NaN and infinity count as missing, so the parsers refuse the record instead of passing them on
  // to stored rows and graphs.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

void PutDate(ByteString& out, double date) { out += CoerceDateTimeToBytes(date); }
void PutSingle(ByteString& out, float value) { out += CoerceSingleToBytes(value); }

}  // namespace

websync::StateTable IonWebStates() { return kStates; }

std::span<const char* const> IonKindWords() { return kKindWords; }

std::string IonWebPrefix(std::int64_t idNumber) {
  char text[24];
  std::snprintf(text, sizeof text, "ION-%08lld", static_cast<long long>(idNumber));
  return text;
}

// An index past the table gives -1 rather than reading beyond it.
std::int32_t IonGraphQuantity(std::size_t i) { return i < kGraphQuantity.size() ? kGraphQuantity[i] : -1; }

std::span<const char* const> IonExportationColumns() { return kExportColumns; }

// ---- batch records ----

ByteString BuildIonCurrentRecord(std::string_view webId, const IonWebCurrent& d) {
  // The identifier fills exactly four bytes: a longer one is cut and a shorter one padded with
  // zeros, so the fields after it keep their offsets.
  ByteString out(webId.substr(0, 4));
  out.resize(4, '\0');
  PutDate(out, d.Date);
  for (float v : d.Values) PutSingle(out, v);
  PutDate(out, d.RecordDate);
  for (float v : d.Record) PutSingle(out, v);
  return out;
}

std::optional<IonServerRecord> ParseIonServerRecord(std::string_view data, std::size_t offset) {
  // The offset is tested before the subtraction, which would wrap for an offset beyond the data.
  if (offset > data.size() || data.size() - offset < kIonServerRecordSize) return std::nullopt;
  const std::string_view r = data.substr(offset, kIonServerRecordSize);
  IonServerRecord out;
  // The stamp is at 0, the date of the current values at 6 and that of the last record at 88. The
  // space from 12 to 88 takes 19 singles, and the record's own values start at 94.
  const auto stamp = DateAt(r, 0), date = DateAt(r, 6), record = DateAt(r, 88);
  if (!stamp || !date || !record) return std::nullopt;
  out.Stamp = *stamp;
  out.Data.Date = *date;
  out.Data.RecordDate = *record;
  for (std::size_t k = 0; k < kIonWebValues; ++k) {
    const auto v = SingleAt(r, 12 + 4 * k);
    if (!v) return std::nullopt;
    out.Data.Values[k] = *v;
  }
  for (std::size_t k = 0; k < kIonRecordValues; ++k) {
    const auto v = SingleAt(r, 94 + 4 * k);
    if (!v) return std::nullopt;
    out.Data.Record[k] = *v;
  }
  return out;
}

std::optional<websync::ServerSyncRecord> ParseIonSyncRecord(std::string_view data, std::size_t offset) {
  return websync::ParseServerSyncRecord(data, offset, 8, kRecordKinds);
}

// ---- settings record ----

std::optional<ByteString> BuildIonSettingsBody(std::string_view head, const IonSettingsRecord& r) {
  ByteString b(head);
  if (!websync::PutSettingsHead(b, r, true)) return std::nullopt;
  websync::PutDouble(b, r.PuVoltage);
  websync::PutDouble(b, r.PuCurrent);
  if (!websync::PutGraphScales(b, r.Ymin, r.Ymax, r.UnitCodes, r.Decimals)) return std::nullopt;
  for (const std::string& s : r.Exportation)
    if (!websync::PutText(b, s)) return std::nullopt;
  return b;
}

std::optional<IonSettingsRecord> ParseIonSettings(std::string_view payload) {
  // Fields are read without a test after each one; the reader's state is checked once at the end,
  // before the values can reach a caller.
  websync::RecordReader in(payload);
  IonSettingsRecord r;
  websync::ReadSettingsHead(in, r, true);
  r.PuVoltage = in.Double();
  r.PuCurrent = in.Double();
  websync::ReadGraphScales(in, r.Ymin, r.Ymax, r.UnitCodes, r.Decimals);
  for (std::string& s : r.Exportation) s = in.Text();
  // A record with more than its fields is not the one this unit speaks.
  if (!in.ok() || !in.AtEnd()) return std::nullopt;
  return r;
}

IonSettingsCheck CheckReceivedIonSettings(const IonSettingsRecord& received,
                                          const websync::ExportationFolders& folders) {
  // Works on a copy of the received record and collects the names of refused columns. An empty
  // Refused means that none of the checks objected.
  IonSettingsCheck check{received, {}};
  IonSettingsRecord& v = check.Values;
  websync::CheckSettingsHead(v, check.Refused, 9600);
  RefuseTaggedHead(v, check.Refused);
  // Limits and bases are numbers the views divide and scale by.
  if (!std::isfinite(v.PuVoltage)) check.Refused.emplace_back("1 PU - tensões");
  if (!std::isfinite(v.PuCurrent)) check.Refused.emplace_back("1 PU - correntes");
  // IonGraphQuantity is passed along so that the limits can be matched to their quantities.
  RefuseInfiniteLimits(v.Ymin, v.Ymax, check.Refused, IonGraphQuantity);
  // The strings name folders files are copied to and CCEE names that become file names.
  for (std::size_t i = 0; i < kExportColumns.size(); ++i)
    if (!websync::ExportationStringAccepted(v.Exportation[i], kExportFormats[i], folders))
      check.Refused.emplace_back(kExportColumns[i]);
  return check;
}

// ---- day rows ----

std::optional<IonDayAnswer> ParseIonDayAnswer(std::string_view payload) {
  // Six bytes of server date come first, then whole rows. A payload of exactly 6 bytes is a valid
  // answer without rows, while a partial row refuses it all.
  if (payload.size() < 6 || (payload.size() - 6) % kIonDayRowSize != 0) return std::nullopt;
  const std::size_t n = (payload.size() - 6) / kIonDayRowSize;
  // Limits the row count before memory is reserved for it.
  if (n > websync::kMaxWebRecords) return std::nullopt;
  IonDayAnswer a;
  const auto serverDate = DateAt(payload, 0);
  if (!serverDate) return std::nullopt;
  a.ServerDate = *serverDate;
  a.Rows.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    // Row k starts at 6 + k × kIonDayRowSize: a 6-byte stamp, then four bytes for each value.
    const std::size_t at = 6 + k * kIonDayRowSize;
    const auto stamp = websync::WireDateTimeAt(payload, at);
    if (!stamp) return std::nullopt;
    IonDayRow row{*stamp, {}};
    for (std::size_t q = 0; q < kIonRecordValues; ++q) {
      const auto v = SingleAt(payload, at + 6 + 4 * q);
      if (!v) return std::nullopt;
      row.Values[q] = *v;
    }
    a.Rows.push_back(row);
  }
  return a;
}

ByteString BuildIonDayBody(std::string_view head, std::int32_t day, std::int32_t mark,
                           const std::vector<IonDayRow>& rows) {
  // After `head` come the day and the mark, two bytes each with the high byte first, then the rows
  // as ParseIonDayAnswer lays them out.
  ByteString b(head);
  b.reserve(head.size() + 4 + rows.size() * kIonDayRowSize);
  // Keeps the low 16 bits: day 45000 goes out as AF C8 in hexadecimal, and a mark of -1 would go
  // out as 65535.
  PutU16BE(b, static_cast<std::uint16_t>(day & 0xFFFF));
  PutU16BE(b, static_cast<std::uint16_t>(mark & 0xFFFF));
  for (const IonDayRow& r : rows) {
    PutDate(b, r.Stamp);
    for (float v : r.Values) PutSingle(b, v);
  }
  return b;
}

}  // namespace vexor
