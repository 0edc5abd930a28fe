// What the meters on the shared page exchange send and receive: their states
// on the shared session, the current-data, server and sync records of the
// batch, the Modbus meters' settings record and the day and billing records.
// Every answer is read whole into a checked record before anything is
// applied; no database here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteString.h"
#include "units/meters/MeterSettingsCheck.h"
#include "units/websync/WebSyncSession.h"
#include "units/websync/WebSyncSettings.h"

namespace vexor {

// How "Medições" keeps the totals.
enum class MeterTotalsStorage : std::uint8_t {
  Single,       // single precision
  LongHalfEven  // 32-bit integer, rounded half to even
};

// How the web records carry the energy totals.
enum class MeterWebTotals : std::uint8_t { Single, Int32 };

// Kinds of the meters: 0 settings, 1 billings (6-byte date keys), 2 days.
inline constexpr int kMeterKindSettings = websync::kKindGeneral;
inline constexpr int kMeterKindBillings = 1;
inline constexpr int kMeterKindDays = websync::kKindMeasurements;

// States 0 to 9: settings get and send, the billings' list, get, send and
// delete, the days' list, get and send.
websync::StateTable MeterWebStates();
// "Sincronismo - " + word, per kind.
std::span<const char* const> MeterKindWords();

// Totals as the model's records carry them (4 bytes each).
void PutWebTotal(ByteString& out, double value, MeterWebTotals coding);
double WebTotalAt(std::string_view bytes, std::size_t at, MeterWebTotals coding);

// Which totals a meter's records carry: the first Count of the four slots
// ("Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-" for the Modbus meters), each in
// 4 bytes. The condominium meter carries three and no exported active energy.
struct MeterTotalsLayout {
  // Implicit: a coding alone is the four-total layout.
  MeterTotalsLayout(MeterWebTotals coding = MeterWebTotals::Single, std::size_t count = 4)
      : Coding(coding), Count(count < 4 ? count : 4) {}
  MeterWebTotals Coding;
  std::size_t Count;
  [[nodiscard]] std::size_t Bytes() const { return 4 * Count; }
};

// ---- batch records ----

// Sizes with four totals.
inline constexpr std::size_t kMeterCurrentRecordSize = 48;
inline constexpr std::size_t kMeterServerRecordSize = 50;
inline constexpr std::size_t kMeterSyncRecordSize = 26;
// Client Id, then the reading and the record, each a date and its totals.
[[nodiscard]] inline std::size_t MeterCurrentRecordSize(const MeterTotalsLayout& l) { return 4 + 2 * (6 + l.Bytes()); }
// Stamp, then the reading and the record.
[[nodiscard]] inline std::size_t MeterServerRecordSize(const MeterTotalsLayout& l) { return 6 + 2 * (6 + l.Bytes()); }
[[nodiscard]] inline std::size_t MeterDayRecordSize(const MeterTotalsLayout& l) { return 6 + l.Bytes(); }

struct MeterCurrentData {
  double ReadingDate = 0;
  std::array<double, 4> ReadingTotals{};
  double RecordDate = 0;
  std::array<double, 4> RecordTotals{};
  bool operator==(const MeterCurrentData&) const = default;
};
// Client Id (4), reading date and totals, record date and totals; totals
// past the layout's count are not carried.
ByteString BuildMeterCurrentRecord(std::string_view webId, const MeterCurrentData& data,
                                   const MeterTotalsLayout& layout);

struct MeterServerRecord {
  double Stamp = 0;  // a date
  MeterCurrentData Data;
};
// The record at offset (50 bytes with four totals); nothing when it does not
// fit or a date is not one. Totals past the layout's count are 0.
std::optional<MeterServerRecord> ParseMeterServerRecord(std::string_view data, std::size_t offset,
                                                        const MeterTotalsLayout& layout);
// The 26 bytes at offset: two day marks and the dates of kinds 0, 1 and 2.
std::optional<websync::ServerSyncRecord> ParseMeterSyncRecord(std::string_view data, std::size_t offset);

// ---- settings record ----

struct ModbusSettingsRecord : websync::SettingsHead {
  double K = 0, Kv = 0, Ki = 0;
  std::array<double, 5> Ymin{}, Ymax{};
  std::array<std::int32_t, 5> UnitCodes{}, Decimals{};
  double PuVoltage = 0, PuCurrent = 0;

  bool operator==(const ModbusSettingsRecord&) const = default;
};
// Head and the 42 fields; nothing when a text or a byte field does not fit
// (such a row is never cut or sent).
std::optional<ByteString> BuildMeterSettingsBody(std::string_view head, const ModbusSettingsRecord& record);
// The record read whole (161 bytes and the texts); bytes after the last field
// are ignored. Values as they came.
std::optional<ModbusSettingsRecord> ParseMeterSettings(std::string_view payload);

using ModbusSettingsCheck = MeterSettingsCheck<ModbusSettingsRecord>;
// The kernel's checks of the head; every text also refuses < and >.
ModbusSettingsCheck CheckReceivedMeterSettings(const ModbusSettingsRecord& received);

// ---- day and billing records ----

inline constexpr std::size_t kMeterDayRecordSize = 22;

struct MeterDayRow {
  double Stamp = 0;
  std::array<double, 4> Totals{};
  bool operator==(const MeterDayRow&) const = default;
};
struct MeterDayAnswer {
  double ServerDate = 0;
  std::vector<MeterDayRow> Rows;  // also those outside the window of the day asked
};
// Exactly 6 + n rows of MeterDayRecordSize bytes (22 with four totals), n at
// most kMaxWebRecords.
std::optional<MeterDayAnswer> ParseMeterDayAnswer(std::string_view payload, const MeterTotalsLayout& layout);
// Head, day, mark, the rows.
ByteString BuildMeterDayBody(std::string_view head, std::int32_t day, std::int32_t mark,
                             const std::vector<MeterDayRow>& rows, const MeterTotalsLayout& layout);

struct MeterBilling {
  double Date = 0;
  std::string Text;  // UTF-8
  std::int32_t Mark = 0;
  bool operator==(const MeterBilling&) const = default;
};
struct MeterBillingAnswer {
  double ServerDate = 0;
  MeterBilling Billing;
};
// Exactly 16 + L bytes whose billing date is the key asked (seconds since day 0).
std::optional<MeterBillingAnswer> ParseMeterBillingAnswer(std::string_view payload, std::int64_t key);
// Head, date, length, text (Windows-1252), mark; the head alone for a billing
// the unit does not hold; nothing for a text over 65,535 bytes.
std::optional<ByteString> BuildMeterBillingBody(std::string_view head, const std::optional<MeterBilling>& billing);

}  // namespace vexor
