// What an ION meter exchanges with the central server: its states on the
// shared session, the current-data, server and sync records of the batch, the
// settings record and the day rows. Every answer is read whole into a checked
// record before anything is applied; no database here.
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

// Kinds of the ION: 0 settings, 2 days.
inline constexpr int kIonKindSettings = websync::kKindGeneral;
inline constexpr int kIonKindDays = websync::kKindMeasurements;

inline constexpr const char* kIonWebPage = "/Unit_PM_ION.asp";

// States 0 to 5: settings get and send, the days' list, get and send.
websync::StateTable IonWebStates();
// "Sincronismo - " + word, per kind.
std::span<const char* const> IonKindWords();
// "ION-" and the Id in eight digits.
std::string IonWebPrefix(std::int64_t idNumber);

// Graph parameter i (0 voltages, 1 currents, 2 demands, 3 power factors) by
// the quantity whose fields and unit codes it takes.
std::int32_t IonGraphQuantity(std::size_t i);

// ---- batch records ----

inline constexpr std::size_t kIonCurrentRecordSize = 132;
inline constexpr std::size_t kIonServerRecordSize = 134;
inline constexpr std::size_t kIonSyncRecordSize = 20;
// Active and reactive powers, voltages and their angles, currents and their
// angles (three each), then the frequency.
inline constexpr std::size_t kIonWebValues = 19;
inline constexpr std::size_t kIonRecordValues = 10;

struct IonWebCurrent {
  double Date = 0;
  std::array<float, kIonWebValues> Values{};
  double RecordDate = 0;
  std::array<float, kIonRecordValues> Record{};
  bool operator==(const IonWebCurrent&) const = default;
};
// Client Id (4), the date and values read, the last record's date and values.
ByteString BuildIonCurrentRecord(std::string_view webId, const IonWebCurrent& data);

struct IonServerRecord {
  double Stamp = 0;  // a date
  IonWebCurrent Data;
};
// The 134 bytes at offset; nothing when they do not fit, a date is not one
// or a value is not a number.
std::optional<IonServerRecord> ParseIonServerRecord(std::string_view data, std::size_t offset);
// The 20 bytes at offset: two day marks, the dates of settings and days.
std::optional<websync::ServerSyncRecord> ParseIonSyncRecord(std::string_view data, std::size_t offset);

// ---- settings record ----

struct IonSettingsRecord : websync::SettingsHead {
  double PuVoltage = 0, PuCurrent = 0;
  // By graph parameter: voltages, currents, demands, power factors.
  std::array<double, 4> Ymin{}, Ymax{};
  std::array<std::int32_t, 4> UnitCodes{}, Decimals{};
  // CCEE-XML, CCEE-TXT, XLS, TXT.
  std::array<std::string, 4> Exportation;

  bool operator==(const IonSettingsRecord&) const = default;
};
// The exportation columns in record order.
std::span<const char* const> IonExportationColumns();

// Head and the 40 fields; nothing when a text or a byte field does not fit
// (such a row is never cut or sent).
std::optional<ByteString> BuildIonSettingsBody(std::string_view head, const IonSettingsRecord& record);
// The record read whole; nothing when it is short or longer than its fields.
std::optional<IonSettingsRecord> ParseIonSettings(std::string_view payload);

using IonSettingsCheck = MeterSettingsCheck<IonSettingsRecord>;
// The kernel's checks of the head; texts without < or >; numbers finite; the
// exportation strings by their format's layout and the exportation folders.
IonSettingsCheck CheckReceivedIonSettings(const IonSettingsRecord& received,
                                          const websync::ExportationFolders& folders);

// ---- day rows ----

inline constexpr std::size_t kIonDayRowSize = 46;

struct IonDayRow {
  double Stamp = 0;
  std::array<float, kIonRecordValues> Values{};
  bool operator==(const IonDayRow&) const = default;
};
struct IonDayAnswer {
  double ServerDate = 0;
  std::vector<IonDayRow> Rows;  // also those outside the window of the day asked
};
// Exactly 6 + 46 n bytes, n at most kMaxWebRecords, every value a number; a
// stamp that comes again is the same row (the writer edits it).
std::optional<IonDayAnswer> ParseIonDayAnswer(std::string_view payload);
// Head, day, mark, the rows.
ByteString BuildIonDayBody(std::string_view head, std::int32_t day, std::int32_t mark,
                           const std::vector<IonDayRow>& rows);

}  // namespace vexor
