// An ION meter's exchange with the central server: the batch records, and
// the unit's own page on the meters' shared exchange with the ION's settings
// and day records and its day window.
#include <algorithm>
#include <cmath>

#include "comm/WebManager.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "platform/SystemFolders.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitLogName.h"
#include "units/framework/modSyncMarks.h"
#include "units/framework/modUnit.h"
#include "units/ion/Unit_PM_ION.h"
#include "units/ion/modUnit_PM_ION.h"
#include "units/meters/MeterWebRows.h"
#include "units/websync/WebReceived.h"
#include "units/websync/WebRows.h"
#include "units/websync/WebSyncClient.h"

namespace vexor {

namespace {

// Turns a record's stamp from days into milliseconds, the unit current_[ion::kStamp] holds: a
// stamp of 0.5 becomes 43200000.
constexpr double kMsPerDay = 86400000.0;

// The current values in the order of the batch records.
constexpr std::array<std::size_t, kIonWebValues> kWebValuePositions{
    ion::kP1,     ion::kP1 + 1,  ion::kP1 + 2,      ion::kQ1,          ion::kQ1 + 1,      ion::kQ1 + 2, ion::kV1,
    ion::kV1 + 1, ion::kV1 + 2,  ion::kVAngle1,     ion::kVAngle1 + 1, ion::kVAngle1 + 2, ion::kI1,     ion::kI1 + 1,
    ion::kI1 + 2, ion::kIAngle1, ion::kIAngle1 + 1, ion::kIAngle1 + 2, ion::kFrequency};

// First and last moment of the synchronisation day a date falls in. Days start at 00:02:30, so a
// record of 00:00 belongs to the window of the day before.
DatePair DayWindowOf(double date) {
  const std::int32_t day = SyncDayNumber(date, kPMIONDayWindowSeconds);
  return {SyncDayFirst(day, kPMIONDayWindowSeconds), SyncDayLast(day, kPMIONDayWindowSeconds)};
}

}  // namespace

// Built anew at each call, so the WebFed() flag in it is the one in force when the storage is read
// or written, not an earlier one.
IonWebTarget Unit_PM_ION::WebTarget() const { return {memMassName_, id_, WebFed()}; }

void Unit_PM_ION::WebLog(const std::string& line) const {
  websync::LogLine(webContext_.get(), UnitLogLine(*this, line));
}

// The clock is nonzero once values were taken from the server too, so a unit that is not polled
// can also meet the first condition.
bool Unit_PM_ION::AccessLocked() { return WebAccessLocked(current_[ion::kClock] != 0, polling_.FirstReadingDone()); }

// ---- batch records ----

void Unit_PM_ION::WebAppendCurrentLocalData(ByteString& Request, std::int32_t& RequestPtr) {
  // The stamp tells whether the values changed since the last append; an unchanged one adds
  // nothing. RequestPtr counts from 1.
  const double stamp = current_[ion::kStamp];
  if (stamp == lastAppendedStamp_ || RequestPtr < 1) return;
  IonWebCurrent d;
  d.Date = current_[ion::kClock];
  for (std::size_t k = 0; k < kIonWebValues; ++k) d.Values[k] = static_cast<float>(current_[kWebValuePositions[k]]);
  d.RecordDate = lastRecordDate_;
  d.Record = lastRecordValues_;
  const ByteString record = BuildIonCurrentRecord(webId_, d);
  // The stamp is remembered after the record is in the request. If it could not be put there, the
  // next call tries the same values again.
  if (!websync::PutRecordAt(Request, RequestPtr, record)) return;
  lastAppendedStamp_ = stamp;
}

// Takes the server's current values for a unit this program does not read itself. Start counts
// from 1, so 1 means offset 0 of ServerData. The checks run from cheap to costly, and no member
// changes until the stamp is newer and any new row is stored.
void Unit_PM_ION::WebProcessServerRecords(const ByteString& ServerData, std::int32_t Start) {
  if (Start < 1) return;
  const auto record = ParseIonServerRecord(ServerData, static_cast<std::size_t>(Start - 1));
  if (!record) {
    WebLog("registro do servidor ilegível; ignorado.");
    return;
  }
  // A meter this program reads keeps its own readings.
  if (!WebFed()) {
    WebLog("valores atuais do servidor ignorados: a unidade é lida por este programa.");
    return;
  }
  const double stamp = record->Stamp * kMsPerDay;
  // An equal stamp is the record already held and is passed over without a log line; an older one
  // is logged.
  if (stamp == current_[ion::kStamp]) return;
  if (stamp < current_[ion::kStamp]) {
    WebLog("valores atuais do servidor mais antigos que os da unidade; ignorados.");
    return;
  }
  const IonWebCurrent& d = record->Data;
  // The row first: a record that cannot be stored leaves the unit as it was,
  // so the same record is taken again with the next batch.
  std::optional<DatePair> window;
  // A row is stored when the clock and the record date both reach the epoch and the date differs
  // from the last one taken. Otherwise window stays empty and no stored-records event follows.
  if (d.Date >= kSyncEpochSerial && d.RecordDate != lastRecordDate_ && d.RecordDate >= kSyncEpochSerial) {
    IonRecord r;
    r.Date = d.RecordDate;
    r.Values = d.Record;
    const bool saved = SaveRecords({r}, true).has_value();
    // Outside a polling pass the file is not kept open.
    sessionDb_.Close();
    if (!saved) return;
    window = DayWindowOf(d.RecordDate);
  }
  // From here a repeat of this record is ignored by the stamp test above, which is why a failed
  // save must return before this line.
  current_[ion::kStamp] = stamp;
  current_[ion::kClock] = d.Date;
  for (std::size_t k = 0; k < kIonWebValues; ++k) current_[kWebValuePositions[k]] = d.Values[k];
  // With a clock before the epoch the values are kept, but the last record stays as it was and no
  // event is raised.
  if (d.Date < kSyncEpochSerial) return;
  if (d.RecordDate != lastRecordDate_) {
    lastRecordDate_ = d.RecordDate;
    lastRecordValues_ = d.Record;
  }
  currentDue_ = true;
  if (window) {
    // The periods are invalidated before the event, so a listener that reacts at once does not
    // find them still marked as current.
    VarsPeriodsInvalidate(*window);
    RaiseUnitEvent(ObjectEventCode::RecordsStored, *window);
  }
  RaiseUnitEvent(ObjectEventCode::CurrentValuesUpdated, d.Date);
}

// ---- the unit's page ----

MeterWebPage Unit_PM_ION::WebPage() const {
  // The day window is the one DayWindowOf uses, so the page's days and the windows sent with
  // events have the same limits.
  return {.Page = kIonWebPage,
          .StatusPrefix = "ION-",
          .DayWindowSeconds = kPMIONDayWindowSeconds,
          .StatusIdDigits = 8,
          .ContextDayFormat = true};
}

// A failed read gives nothing, while a read that finds no settings record gives the head alone.
// The caller can thus tell an error from an empty unit.
std::optional<ByteString> Unit_PM_ION::WebSettingsBody(const ByteString& head) {
  auto record = ReadIonSettingsRecord(WebTarget());
  if (!record) return std::nullopt;
  if (!*record) return head;
  return BuildIonSettingsBody(head, **record);
}

std::optional<ByteString> Unit_PM_ION::WebDayBody(const ByteString& head, std::int32_t day, std::int32_t serverMark,
                                                  const MeterTotalsLayout&) {
  const IonWebTarget target = WebTarget();
  auto rows = ReadIonDayRows(target, day);
  if (!rows) return std::nullopt;
  // The head's size and the row size go along with the finished body, as the rows start right
  // after the head. Nothing comes back if this step fails, just as for a failed read.
  auto body = WholeDayBody(target.DatabasePath, nullptr, day, BuildIonDayBody(head, day, serverMark, *rows),
                           head.size(), kIonDayRowSize);
  if (!body) return std::nullopt;
  return std::move(*body);
}

// Parses the answer at once but leaves the storing to the returned function, which the caller runs
// with the dates to write.
std::optional<MeterDayReceived> Unit_PM_ION::WebDayAnswer(const ByteString& payload, std::int32_t day,
                                                          std::int32_t serverMark, const MeterTotalsLayout&) {
  auto answer = ParseIonDayAnswer(payload);
  if (!answer) return std::nullopt;
  // Must be built before the rows are moved into the function below; afterwards answer->Rows no
  // longer holds them.
  std::string refused =
      webrows::RefusedStampsText(answer->Rows.size(), [&](std::size_t r) { return answer->Rows[r].Stamp; });
  // The function owns the rows and a copy of the payload, so it may run after this method returns.
  // It keeps a pointer to the unit, which must still exist then.
  return MeterDayReceived{answer->ServerDate,
                          [this, day, serverMark, rows = std::move(answer->Rows), wire = payload](
                              const std::optional<websync::SyncDateWrite>& dates, bool keepHeld) {
                            return StoreIonDayAnswer(WebTarget(), day, serverMark, rows, dates, keepHeld, wire);
                          },
                          std::move(refused)};
}

// Hands TakeReceivedSettings the four steps: parse, check, store with the sync dates, and take
// into memory. On false, the graph periods are left alone and no event is raised.
bool Unit_PM_ION::WebSettingsReceived(const ByteString& payload, const std::optional<websync::SyncDateWrite>& dates,
                                      const std::function<void()>& commit,
                                      const std::function<void(const std::string&)>& end) {
  if (!TakeReceivedSettings(
          payload, commit, end, [](const ByteString& p) { return ParseIonSettings(p); },
          [](const IonSettingsRecord& r) {
            return CheckReceivedIonSettings(r, {ExportFolder(), PluginFolder()});
          },
          [&](const std::optional<IonSettingsCheck>& c) { return StoreIonSettings(WebTarget(), c, dates); },
          [this](const IonSettingsCheck& c) { WebTakeSettings(c); }))
    return false;
  // The graph sets follow the new parameters; the recorder frames are built
  // from the address at each request.
  for (DatePair& p : periods_) p = {0, 0};
  // Raised after the periods are reset, so listeners start from the new settings.
  RaiseUnitEvent(ObjectEventCode::SettingsLoaded, 0);
  return true;
}

// Brings checked settings into the running unit. A column the check refused keeps its value in
// memory; the full reading flag, decimals and unit prefixes are taken without asking.
void Unit_PM_ION::WebTakeSettings(const IonSettingsCheck& check) {
  const IonSettingsRecord& r = check.Values;
  const auto take = [&](const char* column) { return check.Accepted(column); };
  if (take("Identificação")) identification_ = r.Identification;
  websync::TakeConnSettings(r, take, connPars_);
  polling_.FullReading(r.FullReading);
  vexor::VarsGraphPars& g = VarsGraphPars();
  // The loop below writes parameters 0 to 3, so they are sized first.
  g.RedimPars(3);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto n = static_cast<std::int32_t>(i);
    const std::int32_t q = IonGraphQuantity(i);
    // The suffix completes the column names asked of the check, so it must match the names under
    // which the limits were checked.
    const std::string suffix(QuantityFieldSuffix(q));
    // A refused limit keeps the one shown.
    if (take(("Cota mínima - " + suffix).c_str())) g.Ymin(n, r.Ymin[i]);
    if (take(("Cota máxima - " + suffix).c_str())) g.Ymax(n, r.Ymax[i]);
    // Prefix text and factor come from one result, so a caption and the scaling of its value
    // agree.
    GraphPrefix prefix = QuantityPrefix(q, r.UnitCodes[i]);
    g.Format(n, GraphFormat(r.Decimals[i]));
    g.Prefix(n, std::move(prefix.prefix));
    g.PrefixFactor(n, prefix.factor);
  }
  if (take("1 PU - tensões")) g.PU(0, VoltagePuBase(r.PuVoltage));
  if (take("1 PU - correntes")) g.PU(1, CurrentPuBase(r.PuCurrent));
}

}  // namespace vexor
