/*
 * Converts the unit's settings, its days and its month answers between records and the byte bodies
 * exchanged with the central server. The settings builder and parser walk the same fields in the
 * same order, so a change to one needs the same change in the other. Day decoding goes through one
 * helper that the month answer and the batch record share, which gives both the same earliest
 * date. Whether parsed settings may be stored is a separate step that names the refused columns.
 * Nothing is kept between calls.
 */
#include "units/hotel/FidelioWeb.h"

#include <array>
#include <cmath>

#include "comm/IWebClient_.h"
#include "common/CoerceBytes.h"
#include "units/hotel/FidelioStore.h"
#include "units/websync/WebSyncKeys.h"
#include "units/websync/WebSyncSettings.h"

namespace vexor {

namespace {

using websync::StepRole;

// The kind that the month states of the table below run under; the two settings states use kind 0.
constexpr int kMonths = websync::kKindInterruptions;

constexpr std::array<websync::StateRow, 7> kStates{{
    {0, WebOperationCode::Nothing, "", -1, StepRole::None},
    {1, WebOperationCode::Download, "  Obtendo configurações gerais ...", 0, StepRole::SettingsGet},
    {2, WebOperationCode::Upload, "  Enviando configurações gerais ...", 0, StepRole::SettingsSend},
    {3, WebOperationCode::Synchronize, "  Sincronizando medições ...", kMonths, StepRole::List},
    {4, WebOperationCode::Download, "  Obtendo registros de  ", kMonths, StepRole::Get},
    {5, WebOperationCode::Upload, "  Enviando registros de  ", kMonths, StepRole::Send},
    {6, WebOperationCode::Delete, "  Excluindo registros de  ", kMonths, StepRole::Delete},
}};

constexpr std::size_t kDayBytes = kFidelioDayRecordSize;
constexpr std::size_t kTextSize = 100;
constexpr std::size_t kSourceSize = 255;

// Refuses instead of truncating: 65535 goes out as FF FF, while 65536 or -1 appends nothing and
// makes BuildFidelioSettings give up the record.
bool PutWord(ByteString& out, std::int32_t value) {
  if (value < 0 || value > 0xFFFF) return false;
  PutU16BE(out, static_cast<std::uint16_t>(value));
  return true;
}

std::optional<FidelioDay> DayAt(std::string_view data, std::size_t at) {
  // The offset is compared with the size first, so the subtraction cannot wrap and an offset near
  // the top of the range cannot pass as it might with at + kDayBytes.
  if (at > data.size() || data.size() - at < kDayBytes) return std::nullopt;
  // This conversion counts bytes from 1 and GetU16BE from 0, hence the + 1 here and none below.
  const auto date = CoerceBytesToDate(data, static_cast<int>(at) + 1);
  if (!date || *date < kFidelioFirstDay) return std::nullopt;
  return FidelioDay{*date, GetU16BE(data, at + 3), GetU16BE(data, at + 5)};
}

}  // namespace

websync::StateTable FidelioStates() { return kStates; }

std::string FidelioProgressPrefix(std::int64_t idNumber) {
  // The modulo keeps the last six digits, so 1234567 shows as 234567 and 42 as 000042. It also
  // keeps 6 - digits.size() from wrapping in the insert.
  std::string digits = std::to_string(idNumber < 0 ? 0 : idNumber % 1000000);
  digits.insert(0, 6 - digits.size(), '0');
  return "Fidelio - " + digits;
}

std::optional<ByteString> BuildFidelioSettings(const FidelioSettingsRecord& r) {
  using namespace websync;
  ByteString b;
  PutBool(b, r.Enabled);
  bool ok = PutText(b, r.Identification) && PutByte(b, r.Flag) && PutWord(b, r.Capacity) && PutText(b, r.Company) &&
            PutText(b, r.UserName) && PutText(b, r.Email) && PutText(b, r.Phone) && PutByte(b, r.Connection) &&
            PutText(b, r.DataSource);
  if (!ok) return std::nullopt;
  PutBool(b, r.AutoSyncSettings);
  PutBool(b, r.AutoSyncData);
  b += CoerceSingleToBytes(r.OccupationMin);
  b += CoerceSingleToBytes(r.OccupationMax);
  if (!PutByte(b, r.OccupationUnit)) return std::nullopt;
  return b;
}

std::optional<FidelioSettingsRecord> ParseFidelioSettings(std::string_view payload) {
  websync::RecordReader in(payload);
  FidelioSettingsRecord r;
  const auto word = [&] { return (static_cast<std::int32_t>(in.Byte()) << 8) | in.Byte(); };
  const auto single = [&] {
    ByteString bytes;
    for (int k = 0; k < 4; ++k) PutU8(bytes, in.Byte());
    return CoerceBytesToSingle(bytes, 1).value_or(0.0f);
  };
  r.Enabled = in.Bool();
  r.Identification = in.Text();
  r.Flag = in.Byte();
  r.Capacity = word();
  r.Company = in.Text();
  r.UserName = in.Text();
  r.Email = in.Text();
  r.Phone = in.Text();
  r.Connection = in.Byte();
  r.DataSource = in.Text();
  r.AutoSyncSettings = in.Bool();
  r.AutoSyncData = in.Bool();
  r.OccupationMin = single();
  r.OccupationMax = single();
  r.OccupationUnit = in.Byte();
  // Fields are read above without testing each one; this line decides for them all. A missing byte
  // and a byte left over both refuse the record, so a half-filled one is never returned.
  if (!in.ok() || !in.AtEnd()) return std::nullopt;
  return r;
}

std::vector<std::string> RefusedFidelioSettings(const FidelioSettingsRecord& r, bool webFed) {
  std::vector<std::string> refused;
  const auto text = [&](const char* column, const std::string& value, std::size_t size) {
    if (!websync::TextAccepted(value, size, true)) refused.emplace_back(column);
  };
  text("Identificação", r.Identification, kTextSize);
  text("Empresa", r.Company, kTextSize);
  text("Usuário", r.UserName, kTextSize);
  text("Email", r.Email, kTextSize);
  text("Telefone", r.Phone, kTextSize);
  // Without a server feed the column is refused whatever the record holds, even an empty text.
  if (!webFed)
    refused.emplace_back("Fonte de dados");
  else
    text("Fonte de dados", r.DataSource, kSourceSize);
  // Only upper bounds are tested, as a parsed byte or word is never negative. A capacity of 40000
  // fits the word it travels in and is refused here.
  if (r.Flag > 5) refused.emplace_back("Bandeira");
  if (r.Capacity > 0x7FFF) refused.emplace_back("Capacidade");
  if (!std::isfinite(r.OccupationMin)) refused.emplace_back("Cota mínima - ocupações");
  if (!std::isfinite(r.OccupationMax)) refused.emplace_back("Cota máxima - ocupações");
  return refused;
}

// Date in bytes 0 to 2, capacity in 3 and 4, occupation in 5 and 6, the offsets DayAt reads; a
// capacity of 300 goes out as 01 2C.
ByteString EncodeFidelioDay(const FidelioDay& day) {
  ByteString b = CoerceDateToBytes(day.Day);
  PutU16BE(b, static_cast<std::uint16_t>(day.Capacity & 0xFFFF));
  PutU16BE(b, static_cast<std::uint16_t>(day.Occupation & 0xFFFF));
  return b;
}

std::optional<FidelioMonthAnswer> ParseFidelioMonthAnswer(std::string_view payload) {
  // Six bytes of server date, then whole days: 6 bytes are an empty month, 20 are two days, 21 are
  // refused. The size test comes first because the unsigned subtraction would wrap on a shorter
  // payload.
  if (payload.size() < 6 || (payload.size() - 6) % kDayBytes != 0) return std::nullopt;
  const std::size_t n = (payload.size() - 6) / kDayBytes;
  if (n > websync::kMaxWebRecords) return std::nullopt;
  const auto date = CoerceBytesToDateTime(payload, 1);
  if (!date) return std::nullopt;
  FidelioMonthAnswer answer{*date, {}};
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t at = 6 + k * kDayBytes;
    // A day that is no date is refused alone, never rolled into another.
    if (const auto wire = websync::WireDateAt(payload, at); wire && std::isnan(*wire)) {
      // Kept under the marker date with its two words, so the rest of the answer is still read.
      answer.Days.push_back(FidelioDay{websync::kImpossibleDate, GetU16BE(payload, at + 3), GetU16BE(payload, at + 5)});
      continue;
    }
    const auto day = DayAt(payload, at);
    // A date before 2000 ends here and drops the whole answer, including the days already read.
    if (!day) return std::nullopt;
    answer.Days.push_back(*day);
  }
  return answer;
}

ByteString BuildFidelioMonthBody(std::string_view head, std::int32_t month, std::int32_t mark,
                                 const std::vector<FidelioDay>& days) {
  // The head is copied unchanged and followed by two words and seven bytes a day, so a month of 31
  // days adds 221 bytes. February 2024 is month 289 and goes out as 01 21.
  ByteString b(head);
  PutU16BE(b, static_cast<std::uint16_t>(month & 0xFFFF));
  PutU16BE(b, static_cast<std::uint16_t>(mark & 0xFFFF));
  for (const FidelioDay& d : days) b += EncodeFidelioDay(d);
  return b;
}

// The offset counts from 0. Bytes after the seven are left unread, unlike in a month answer, where
// the length must match.
std::optional<FidelioDay> ParseFidelioServerRecord(std::string_view data, std::size_t offset) {
  return DayAt(data, offset);
}

}  // namespace vexor
