/*
 * Turns the settings, measurements, interruptions and current values of the flow and quantities
 * registrars into the byte layouts exchanged with the web server, and back. Builders append to a
 * head or id the caller has prepared; parsers take the received bytes and give no value for a
 * malformed answer instead of a partial one. The model decides value width, value count and
 * channel constants. A builder and its parser hold the same field order separately, so a change to
 * one needs the same change in the other.
 */
#include "units/vexor/channels/ChannelsWebRecords.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "comm/IWebClient_.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "units/framework/modSyncMarks.h"

namespace vexor {

namespace {

using websync::StepRole;

constexpr std::array<websync::StateRow, 9> kStates{{
    {0, WebOperationCode::Nothing, "", -1, StepRole::None},
    {1, WebOperationCode::Download, "  Obtendo configurações gerais ...", 0, StepRole::SettingsGet},
    {2, WebOperationCode::Upload, "  Enviando configurações gerais ...", 0, StepRole::SettingsSend},
    {3, WebOperationCode::Synchronize, "  Sincronizando medições ...", 2, StepRole::List},
    {4, WebOperationCode::Download, "  Obtendo medições de  ", 2, StepRole::Get},
    {5, WebOperationCode::Upload, "  Enviando medições de  ", 2, StepRole::Send},
    {6, WebOperationCode::Synchronize, "  Sincronizando interrupções ...", 3, StepRole::List},
    {7, WebOperationCode::Download, "  Obtendo interrupções de  ", 3, StepRole::Get},
    {8, WebOperationCode::Upload, "  Enviando interrupções de  ", 3, StepRole::Send},
}};

constexpr std::array<int, 3> kRecordKinds{websync::kKindGeneral, websync::kKindMeasurements,
                                          websync::kKindInterruptions};

// Offsets count from 0 here, while CoerceBytesToDateTime is given a position that counts from 1.
std::optional<double> DateAt(std::string_view bytes, std::size_t offset) {
  return CoerceBytesToDateTime(bytes, static_cast<int>(offset) + 1);
}

std::int32_t LongAt(std::string_view bytes, std::size_t offset) {
  return static_cast<std::int32_t>(GetU32BE(bytes, offset));
}

// A Word of the quantities registrar: 65535 is its "no value", kept as -1.
double ReadingAt(std::string_view bytes, std::size_t offset) {
  const std::uint16_t v = GetU16BE(bytes, offset);
  return v == 0xFFFF ? -1.0 : static_cast<double>(v);
}

// Whole numbers, as the record carries them; out of range saturates.
std::int32_t Whole(double v) {
  if (!std::isfinite(v)) return 0;
  // Halves round away from zero, so 2.5 gives 3. The limits are compared as doubles before the
  // cast, because casting a double that does not fit is undefined.
  const double r = std::round(v);
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

// Keeps the low 16 bits: -1 becomes 65535, which ReadingAt turns back into -1, and 70000 becomes
// 4464.
void PutLowWord(ByteString& out, double v) {
  PutU16BE(out, static_cast<std::uint16_t>(static_cast<std::uint32_t>(Whole(v)) & 0xFFFF));
}

// Records of a day or month answer: the count bounded before anything is read.
std::optional<std::size_t> RecordCount(std::string_view payload, std::size_t recordSize) {
  // Six bytes of server date come before the records. With 12-byte records, 30 bytes hold (30 - 6)
  // / 12 = 2, 31 are refused, and 6 are a valid answer without records. The size is tested before
  // the subtraction, which would wrap below 6.
  if (payload.size() > websync::kMaxWebAnswerBytes || payload.size() < 6) return std::nullopt;
  const std::size_t body = payload.size() - 6;
  if (body % recordSize != 0) return std::nullopt;
  const std::size_t n = body / recordSize;
  if (n > websync::kMaxWebRecords) return std::nullopt;
  return n;
}

}  // namespace

websync::StateTable ChannelsStates() { return kStates; }

const char* ChannelsPage(ChannelsModel model) {
  return model == ChannelsModel::Flow ? "/Unit_Vexor_HX.asp" : "/Unit_Vexor_HY.asp";
}

// Takes the last six digits, filled with zeros: for the flow model 42 gives HX-000042 and 1234567
// gives HX-234567. The remainder leaves six digits at most, so the fill count cannot wrap; a
// negative number counts as 0.
std::string ChannelsProgressPrefix(ChannelsModel model, std::int64_t idNumber) {
  std::string digits = std::to_string(idNumber < 0 ? 0 : idNumber % 1000000);
  digits.insert(0, 6 - digits.size(), '0');
  return (model == ChannelsModel::Flow ? "HX-" : "HY-") + digits;
}

// Channels count from 0 here and from 1 in the column name: channel 0 with "K1" gives "Canal 1 -
// K1", the form ReadChannelConstants looks up.
std::string ChannelColumn(std::size_t channel, std::string_view field) {
  return "Canal " + std::to_string(channel + 1) + " - " + std::string(field);
}

// The order of the puts is the layout that ParseChannelsSettings reads. K2 is written for the
// quantities model alone; in a flow body it would shift the fields after it. A text or byte that
// cannot be put ends the build without a body.
std::optional<ByteString> BuildChannelsSettingsBody(std::string_view head, const ChannelsSettingsRecord& r,
                                                    ChannelsModel model) {
  ByteString b(head);
  if (!websync::PutSettingsHead(b, r)) return std::nullopt;
  for (const ChannelSettings& c : r.Channels) {
    websync::PutBool(b, c.Enabled);
    if (!websync::PutText(b, c.Identification)) return std::nullopt;
    websync::PutDouble(b, c.K1);
    if (model == ChannelsModel::Quantities) websync::PutDouble(b, c.K2);
    websync::PutDouble(b, c.Ymin);
    websync::PutDouble(b, c.Ymax);
    if (!websync::PutByte(b, c.UnitCode) || !websync::PutByte(b, c.Decimals)) return std::nullopt;
  }
  return b;
}

// Fields are read without a test after each; the reader is asked once at the end, and on failure
// the partly filled record is dropped. CheckReceivedChannelsSettings judges the values themselves.
std::optional<ChannelsSettingsRecord> ParseChannelsSettings(std::string_view payload, ChannelsModel model) {
  websync::RecordReader in(payload);
  ChannelsSettingsRecord r;
  websync::ReadSettingsHead(in, r);
  for (ChannelSettings& c : r.Channels) {
    c.Enabled = in.Bool();
    c.Identification = in.Text();
    c.K1 = in.Double();
    if (model == ChannelsModel::Quantities) c.K2 = in.Double();
    c.Ymin = in.Double();
    c.Ymax = in.Double();
    c.UnitCode = in.Byte();
    c.Decimals = in.Byte();
  }
  if (!in.ok()) return std::nullopt;
  return r;
}

bool ChannelsSettingsCheck::Accepted(std::string_view column) const {
  return websync::ReceivedColumnTaken(Refused, Kept, column);
}

// A bad value does not refuse the whole record: its column goes into Refused, and Accepted then
// answers column by column. The flow model keeps its constant in K1 but its column is called "K",
// so the names must follow the model.
ChannelsSettingsCheck CheckReceivedChannelsSettings(const ChannelsSettingsRecord& received, ChannelsModel model) {
  ChannelsSettingsCheck c;
  c.Values = received;
  websync::CheckSettingsHead(c.Values, c.Refused);
  for (std::size_t n = 0; n < 4; ++n) {
    const ChannelSettings& ch = c.Values.Channels[n];
    if (!websync::TextAccepted(ch.Identification, websync::kChannelNameSize, true))
      c.Refused.push_back(ChannelColumn(n, "identificação"));
    const auto finite = [&](double v, const char* field) {
      if (!std::isfinite(v)) c.Refused.push_back(ChannelColumn(n, field));
    };
    if (model == ChannelsModel::Flow) {
      finite(ch.K1, "K");
    } else {
      finite(ch.K1, "K1");
      finite(ch.K2, "K2");
    }
    finite(ch.Ymin, "cota mínima");
    finite(ch.Ymax, "cota máxima");
  }
  return c;
}

std::size_t ChannelsDayRecordSize(ChannelsModel model) {
  return model == ChannelsModel::Flow ? kFlowDayRecordSize : kQuantitiesDayRecordSize;
}

std::size_t ChannelsValueCount(ChannelsModel model) { return model == ChannelsModel::Flow ? 8 : 12; }

// Row k starts at 6 + k * size with a six-byte date, then values of 4 bytes (flow) or 2
// (quantities). RecordCount has matched the length to the size, so the offsets hold as long as the
// size constant covers the date and its values. A stamp that gives no value refuses the whole
// answer.
std::optional<ChannelsDayAnswer> ParseChannelsDayAnswer(std::string_view payload, ChannelsModel model) {
  const std::size_t size = ChannelsDayRecordSize(model);
  const auto n = RecordCount(payload, size);
  if (!n) return std::nullopt;
  const auto server = DateAt(payload, 0);
  if (!server) return std::nullopt;
  ChannelsDayAnswer answer;
  answer.ServerDate = *server;
  answer.Rows.reserve(*n);
  const std::size_t values = ChannelsValueCount(model);
  for (std::size_t k = 0; k < *n; ++k) {
    const std::size_t at = 6 + k * size;
    const auto stamp = websync::WireDateTimeAt(payload, at);
    if (!stamp) return std::nullopt;
    ChannelsDayRow row;
    row.Stamp = *stamp;
    // Words are widened as signed, so 65535 arrives as -1, the missing marker
    // QuantitiesReadMeasurements tests for.
    for (std::size_t v = 0; v < values; ++v)
      row.Values[v] = model == ChannelsModel::Flow ? LongAt(payload, at + 6 + 4 * v)
                                                   : static_cast<std::int16_t>(GetU16BE(payload, at + 6 + 2 * v));
    answer.Rows.push_back(row);
  }
  return answer;
}

// After the head come day and mark, cut to 16 bits each (the 4 in the reserve), then rows in the
// layout ParseChannelsDayAnswer reads.
std::optional<ByteString> BuildChannelsDayBody(std::string_view head, std::int32_t day, std::int32_t mark,
                                               const std::vector<ChannelsDayRow>& rows, ChannelsModel model) {
  const std::size_t values = ChannelsValueCount(model);
  ByteString body(head);
  body.reserve(head.size() + 4 + rows.size() * ChannelsDayRecordSize(model));
  PutU16BE(body, static_cast<std::uint16_t>(day & 0xFFFF));
  PutU16BE(body, static_cast<std::uint16_t>(mark & 0xFFFF));
  for (const ChannelsDayRow& row : rows) {
    body += CoerceDateTimeToBytes(row.Stamp);
    for (std::size_t v = 0; v < values; ++v) {
      const std::int32_t value = row.Values[v];
      if (model == ChannelsModel::Flow) {
        PutU32BE(body, static_cast<std::uint32_t>(value));
      } else {
        // A value outside 16 bits stops the build: 40000 would be read back as -25536.
        if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
          return std::nullopt;
        PutU16BE(body, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
      }
    }
  }
  return body;
}

std::optional<ChannelsMonthAnswer> ParseChannelsMonthAnswer(std::string_view payload) {
  const auto n = RecordCount(payload, kChannelsMonthRecordSize);
  if (!n) return std::nullopt;
  const auto server = DateAt(payload, 0);
  if (!server) return std::nullopt;
  ChannelsMonthAnswer answer;
  answer.ServerDate = *server;
  answer.Rows.reserve(*n);
  for (std::size_t k = 0; k < *n; ++k) {
    const std::size_t at = 6 + k * kChannelsMonthRecordSize;
    // A date that gives no value refuses the whole answer, while an end that is NaN marks only its
    // own row.
    const auto start = websync::WireDateTimeAt(payload, at);
    const auto end = websync::WireDateTimeAt(payload, at + 6);
    if (!start || !end) return std::nullopt;
    // A row with a date that is none is refused whole, by its key.
    answer.Rows.push_back({std::isnan(*end) ? websync::kImpossibleDate : *start, *end});
  }
  return answer;
}

ByteString BuildChannelsMonthBody(std::string_view head, std::int32_t month, std::int32_t mark,
                                  const std::vector<ChannelsMonthRow>& rows) {
  ByteString body(head);
  body.reserve(head.size() + 4 + rows.size() * kChannelsMonthRecordSize);
  PutU16BE(body, static_cast<std::uint16_t>(month & 0xFFFF));
  PutU16BE(body, static_cast<std::uint16_t>(mark & 0xFFFF));
  for (const ChannelsMonthRow& row : rows) {
    body += CoerceDateTimeToBytes(row.Start);
    body += CoerceDateTimeToBytes(row.End);
  }
  return body;
}

std::optional<websync::ServerSyncRecord> ParseChannelsSyncRecord(std::string_view data, std::size_t offset) {
  return websync::ParseServerSyncRecord(data, offset, 8, kRecordKinds);
}

// After the id come the clock (6 bytes), statuses (4), deltas (32), totals (32), last record date
// (6) and its totals (32), 112 in all. ParseFlowServerRecord reads the same sequence after its
// stamp. Negative numbers keep their bits through the unsigned cast, and LongAt restores them.
ByteString BuildFlowLocalRecord(std::string_view webId, const FlowCurrentRecord& r) {
  ByteString out(webId);
  out.reserve(kFlowLocalRecordSize);
  out += CoerceDateTimeToBytes(r.UnitClock);
  for (double s : r.ChannelStatus) PutU8(out, static_cast<std::uint8_t>(Whole(s) & 0xFF));
  for (std::size_t n = 0; n < 4; ++n) {
    PutU32BE(out, static_cast<std::uint32_t>(Whole(r.DeltaPlus[n])));
    PutU32BE(out, static_cast<std::uint32_t>(Whole(r.DeltaMinus[n])));
  }
  for (std::size_t n = 0; n < 4; ++n) {
    PutU32BE(out, static_cast<std::uint32_t>(Whole(r.TotalPlus[n])));
    PutU32BE(out, static_cast<std::uint32_t>(Whole(r.TotalMinus[n])));
  }
  out += CoerceDateTimeToBytes(r.LastRecordDate);
  for (std::size_t n = 0; n < 4; ++n) {
    PutU32BE(out, static_cast<std::uint32_t>(Whole(r.LastRecordTotalPlus[n])));
    PutU32BE(out, static_cast<std::uint32_t>(Whole(r.LastRecordTotalMinus[n])));
  }
  return out;
}

std::optional<FlowServerRecord> ParseFlowServerRecord(std::string_view data, std::size_t offset) {
  // The first test guards the second: with an offset past the end, the unsigned subtraction would
  // wrap to a huge length and pass.
  if (offset > data.size() || data.size() - offset < kFlowServerRecordSize) return std::nullopt;
  const std::string_view r = data.substr(offset, kFlowServerRecordSize);
  const auto stamp = DateAt(r, 0);
  const auto clock = DateAt(r, 6);
  const auto interval = DateAt(r, 80);
  if (!stamp || !clock || !interval) return std::nullopt;
  FlowServerRecord out;
  out.Stamp = *stamp;
  FlowCurrentRecord& v = out.Values;
  v.UnitClock = *clock;
  // Plus and minus alternate, 8 bytes per channel: for n = 2 the plus delta is at 16 + 16 = 32,
  // the minus total at 52 + 16 = 68 and the last record's plus total at 86 + 16 = 102.
  for (std::size_t n = 0; n < 4; ++n) {
    v.ChannelStatus[n] = ByteAt(r, 12 + n);
    v.DeltaPlus[n] = LongAt(r, 16 + 8 * n);
    v.DeltaMinus[n] = LongAt(r, 20 + 8 * n);
    v.TotalPlus[n] = LongAt(r, 48 + 8 * n);
    v.TotalMinus[n] = LongAt(r, 52 + 8 * n);
    v.LastRecordTotalPlus[n] = LongAt(r, 86 + 8 * n);
    v.LastRecordTotalMinus[n] = LongAt(r, 90 + 8 * n);
  }
  v.LastRecordDate = *interval;
  return out;
}

// Elements 1 and 21 go out as dates, 5 to 20 and 22 to 33 as words that lose their fraction in
// PutLowWord. The other elements are not written.
ByteString BuildQuantitiesLocalRecord(std::string_view webId, const QuantitiesCurrentRecord& r) {
  ByteString out(webId);
  out.reserve(kQuantitiesLocalRecordSize);
  out += CoerceDateTimeToBytes(r[1]);
  for (std::size_t e = 5; e <= 20; ++e) PutLowWord(out, r[e]);
  out += CoerceDateTimeToBytes(r[21]);
  for (std::size_t e = 22; e <= 33; ++e) PutLowWord(out, r[e]);
  return out;
}

std::optional<QuantitiesServerRecord> ParseQuantitiesServerRecord(std::string_view data, std::size_t offset) {
  if (offset > data.size() || data.size() - offset < kQuantitiesServerRecordSize) return std::nullopt;
  const std::string_view r = data.substr(offset, kQuantitiesServerRecordSize);
  const auto stamp = DateAt(r, 0);
  const auto clock = DateAt(r, 6);
  const auto interval = DateAt(r, 44);
  if (!stamp || !clock || !interval) return std::nullopt;
  QuantitiesServerRecord out;
  out.Stamp = *stamp;
  out.Values[1] = *clock;
  // Sixteen words from offset 12 end at 44, where the interval date stands; twelve more from 50
  // end at 74. They go back to the elements BuildQuantitiesLocalRecord takes them from.
  for (std::size_t e = 0; e < 16; ++e) out.Values[5 + e] = ReadingAt(r, 12 + 2 * e);
  out.Values[21] = *interval;
  for (std::size_t e = 0; e < 12; ++e) out.Values[22 + e] = ReadingAt(r, 50 + 2 * e);
  return out;
}

double IntervalDateToMinute(double date) {
  // Rounds on whole seconds, not on the date fraction: 10:14:29 gives 10:14 and 10:14:30 gives
  // 10:15.
  const std::int64_t seconds = SerialToSeconds(date);
  const std::int64_t minutes = seconds / 60 + (seconds % 60 >= 30 ? 1 : 0);
  return SecondsToSerial(minutes * 60);
}

}  // namespace vexor
