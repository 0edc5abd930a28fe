/*
 * Scales stored 5-minute records by the meter constants and writes them as CCEE text files by
 * month and XML files by day. Both writers check the names, open the database, take the factor and
 * resolve the columns before the first file. The automatic run reads the settings and the span of
 * the records, lets go of the database, then finds for each enabled format where its folder left
 * off and calls the writer from there to the last record. A refused name still goes to the writer,
 * so that its files are reported as failed. The maintenance writers wrap the same two functions.
 */
#include "units/itron/ItronQ1000Files.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "reports/ExportationSettings.h"
#include "units/framework/modUnit.h"
#include "units/itron/Unit_Itron_Q1000.h"

namespace vexor::itron {

namespace {

// A record is stamped at the end of its five minutes: a day runs from 00:05 to 00:00 of the next
// day.
constexpr std::int64_t kRecordSeconds = 300;

// K × Kv × Ki × 0.01 of the first settings row, 0 without one.
DaoResult<double> MeasuringSetFactor(DaoDatabase& db) {
  // K = 2, Kv = 3 and Ki = 4 give 24 × 0.01 = 0.24. A column the table lacks counts as 0 and makes
  // the whole product 0, without an error.
  auto rs = db.OpenRecordset("Configurações gerais");
  if (!rs) return rs.status();
  if (rs->Eof()) return 0.0;
  double f = 1;
  for (const char* name : {"K", "Kv", "Ki"}) {
    const int at = rs->FieldIndex(name);
    f *= at < 0 ? 0.0 : rs->FieldOrNull(at).AsDouble();
  }
  return f * 0.01;
}

// The fields a TXT composition adds and subtracts: -1 a field the table
// lacks, -2 nothing to subtract.
struct TxtFields {
  int added = -1, subtracted = -1;
  std::string names;
};

// The composition is one digit used as an index: "2" gives "Wh +" less "Wh -". An empty, longer or
// out-of-range text falls back to row 0, "Wh +" alone.
TxtFields TxtComposition(const DaoRecordset& rs, const std::string& c) {
  static const std::array<std::pair<const char*, const char*>, 8> kTable{{{"Wh +", nullptr},
                                                                          {"Wh -", nullptr},
                                                                          {"Wh +", "Wh -"},
                                                                          {"Wh -", "Wh +"},
                                                                          {"SLC Wh +", nullptr},
                                                                          {"SLC Wh -", nullptr},
                                                                          {"SLC Wh +", "SLC Wh -"},
                                                                          {"SLC Wh -", "SLC Wh +"}}};
  std::size_t k = 0;
  if (c.size() == 1 && c[0] >= '0' && c[0] <= '7') k = static_cast<std::size_t>(c[0] - '0');
  // The second index has two negative values so that the caller can refuse a missing column (-1)
  // and still accept a row with nothing to subtract (-2).
  return {rs.FieldIndex(kTable[k].first), kTable[k].second ? rs.FieldIndex(kTable[k].second) : -2,
          std::string(kTable[k].first) + (kTable[k].second ? std::string(" / ") + kTable[k].second : "")};
}

// The order of the four names is the order in which the values reach the day's text. "1" and "3"
// swap plus and minus within each pair, and an unknown text gives the same order as the default.
std::array<const char*, 4> XmlComposition(const std::string& c) {
  if (c == "1") return {"Wh -", "Wh +", "varh -", "varh +"};
  if (c == "2") return {"SLC Wh +", "SLC Wh -", "SLC varh +", "SLC varh -"};
  if (c == "3") return {"SLC Wh -", "SLC Wh +", "SLC varh -", "SLC varh +"};
  return {"Wh +", "Wh -", "varh +", "varh -"};
}

}  // namespace

CceeWriteResult ExportCCEETxt_Itron_Q1000(const std::string& DatabasePath, const OpenFolder& Folder, double StartDate,
                                          double EndDate, const std::string& AgentCode, const std::string& AssetCode,
                                          const std::string& AssetType, const std::string& Composition,
                                          bool PropagateResiduals) {
  CceeWriteResult out;
  std::string reason;
  const auto checked = exports::CceeTxtNamesOf(AgentCode, AssetCode, AssetType, reason);
  // Refused names are replaced by the texts as given, or by the defaults where empty, because the
  // failed files still need names to be reported under.
  const exports::CceeTxtNames names = checked.value_or(exports::CceeTxtNames{
      AgentCode.empty() ? "Agente" : AgentCode, AssetCode.empty() ? "Ativo" : AssetCode, AssetType});
  auto db = DaoDatabase::Open(DatabasePath);
  if (!db) return {{}, db.status().description()};
  auto factor = MeasuringSetFactor(*db);
  if (!factor) return {{}, factor.status().description()};
  auto rs = exports::OpenCceeRecords(*db);
  if (!rs) return {{}, rs.status().description()};
  const int dateAt = rs->FieldIndex("Data");
  const TxtFields q = TxtComposition(*rs, Composition);
  // Checked before the first file, so a table without the needed columns leaves the folder as it
  // was. Only -1 refuses the subtracted field.
  if (dateAt < 0 || q.added < 0 || q.subtracted == -1) return {{}, exports::CceeMissingField(q.names)};
  bool emptyPeriod = false;
  // The factor is applied to the sum, not to each record: with 0.24, a sum of 5000000 becomes 1.2.
  // The flag after the names tells whether they were accepted.
  const DaoStatus error = exports::WriteCceeTxtMonths(
      *rs, dateAt, q.added, q.subtracted, exports::CceeQuantity,
      [f = *factor](double sum) { return f * sum / 1000000.0; }, names, checked.has_value(), Folder, StartDate, EndDate,
      PropagateResiduals, out.Files, emptyPeriod);
  // With nothing in the period a refused name is not reported either.
  if (emptyPeriod) return out;
  if (!checked) out.Error = reason;
  // A DaoStatus is true on success. A database error replaces the reason of a refused name, while
  // the files already handled stay in the result.
  if (!error) out.Error = error.description();
  return out;
}

CceeWriteResult ExportCCEEXml_Itron_Q1000(const std::string& DatabasePath, const OpenFolder& Folder, double StartDate,
                                          double EndDate, const std::string& MeterIdentification,
                                          const std::string& Composition, bool PropagateResiduals) {
  CceeWriteResult out;
  std::string reason;
  const auto checked = exports::CceeXmlIdentificationOf(MeterIdentification, reason);
  // A refused identification is kept as given, only to name the files reported as failed.
  const std::string id = checked.value_or(MeterIdentification);
  auto db = DaoDatabase::Open(DatabasePath);
  if (!db) return {{}, db.status().description()};
  auto factor = MeasuringSetFactor(*db);
  if (!factor) return {{}, factor.status().description()};
  auto rs = exports::OpenCceeRecords(*db);
  if (!rs) return {{}, rs.status().description()};
  const int dateAt = rs->FieldIndex("Data");
  std::array<int, 4> at{};
  const std::array<const char*, 4> fields = XmlComposition(Composition);
  // The four columns are resolved once, before the day loop, so a missing one ends the export
  // before a file is started.
  for (std::size_t e = 0; e < 4; ++e)
    if ((at[e] = rs->FieldIndex(fields[e])) < 0) return {{}, exports::CceeMissingField(fields[e])};
  if (dateAt < 0) return {{}, exports::CceeMissingField("Data")};
  double first = 0, last = 0;
  if (DaoStatus s = exports::CceeRecordSpan(*rs, first, last); !s) return {{}, s.description()};
  // Both ends are cut to midnight and the end day is left out: 45000.25 to 45002.5 gives the days
  // 45000 and 45001. A date of 0 takes the matching end of the stored records.
  const double firstDay = DateOnly(StartDate != 0 ? StartDate : first);
  const double endDay = DateOnly(EndDate != 0 ? EndDate : last);
  // A span end of 0 means there are no records to take it from: no files and no error.
  if ((StartDate == 0 && first == 0) || (EndDate == 0 && last == 0)) return out;
  const std::string serial = exports::CceeSerialNumberOf(DatabasePath, "Itron-Q1000-");
  DaoStatus error;
  // The callback sets `error` through its reference capture, so a failed read of one day also
  // stops the days after it.
  for (double D = firstDay; D < endDay && error; D += 1) {
    // The file name is built from the midnight that ends the day, D + 1, not from D.
    const std::string name = exports::CceeXmlFileName("", id, D + 1);
    exports::WriteCceeFile(out.Files, Folder, name, checked.has_value(), [&]() -> std::optional<std::string> {
      exports::CceeXmlDayText day(serial, id, PropagateResiduals);
      const std::int64_t end = SerialToSeconds(D + 1);
      // The search starts at 00:05, since a record at 00:00 closes the day before and would
      // otherwise be counted in two files.
      if (error = rs->Seek(DaoSeek::GreaterEqual, {AddSeconds(D, kRecordSeconds)}); !error) return std::nullopt;
      while (!rs->NoMatch() && !rs->Eof()) {
        const double T = rs->FieldDouble(dateAt);
        // Compared in whole seconds, so that rounding in the date fraction cannot drop the 00:00
        // record, which still belongs to this day.
        if (SerialToSeconds(T) > end) break;
        std::array<std::optional<double>, 4> v;
        // A quantity without a value stays empty instead of becoming 0. With the factor 0.24, a
        // stored 5000 becomes 1.2.
        for (std::size_t e = 0; e < 4; ++e)
          if (const auto x = exports::CceeQuantity(*rs, at[e])) v[e] = *factor * *x / 1000.0;
        day.Reading(T, v);
        if (error = rs->MoveNext(); !error) return std::nullopt;
      }
      return day.FileBytes();
    });
  }
  if (!checked) out.Error = reason;
  if (!error) out.Error = error.description();
  return out;
}

bool RunAutomaticExportation(const std::string& ExportFolder, const std::string& Id, const std::string& DatabasePath,
                             double now) {
  const std::vector<std::string> folders = GetExportationFolders(ExportFolder, Unit_Itron_Q1000::kUnitType, Id);
  // The list is used by position: 0 the unit's folder, 1 XML, 2 text.
  if (folders.size() < 3) return false;
  // The run's log lies in the unit's folder: a refused one gets nothing.
  ExportationFolderReach unitFolder = ReachExportationFolderLogged(ExportFolder, folders[0]);
  if (unitFolder.Refused) return false;
  // The open folder moves into the log here, so unitFolder.Folder must not be used afterwards.
  exports::ExportLog log(std::move(unitFolder.Folder), now);
  std::string xmlSettings, txtSettings;
  double first = 0, last = 0;
  {
    // The block ends the life of the database and its recordsets before the writers open the same
    // path themselves.
    auto db = DaoDatabase::Open(DatabasePath);
    if (!db) {
      log.FormatFailed("CCEE", folders[0], db.status().description());
      return false;
    }
    auto settings = db->OpenRecordset("Configurações gerais");
    // A missing settings table or row is not a failure here: both texts stay empty and are parsed
    // like any other.
    if (settings && !settings->Eof()) {
      const auto text = [&](ExportFormat f) {
        const int at = settings->FieldIndex(ExportationColumn(f));
        return at < 0 ? std::string() : settings->FieldOrNull(at).AsText();
      };
      xmlSettings = text(ExportFormat::CCEEXml);
      txtSettings = text(ExportFormat::CCEETxt);
    }
    auto rs = exports::OpenCceeRecords(*db);
    DaoStatus s = rs ? exports::CceeRecordSpan(*rs, first, last) : rs.status();
    if (!s) {
      log.FormatFailed("CCEE", folders[0], s.description());
      return false;
    }
  }
  // A unit without records has nothing to export, which counts as success.
  if (last == 0) return true;
  bool ok = true;
  for (const ExportFormat format : {ExportFormat::CCEEXml, ExportFormat::CCEETxt}) {
    const bool xml = format == ExportFormat::CCEEXml;
    const std::string& value = xml ? xmlSettings : txtSettings;
    // The positions differ by format. Both have the switch at 0 and the copy settings at 1 and 2.
    // XML has identification, composition and residuals at 6 to 8; text has agent, asset and type
    // at 5 to 7, then composition and residuals at 8 and 9.
    const std::vector<std::string> f = ReadExportationFields(value, format);
    if (!ExportationFlag(f[0])) continue;
    // Reached once: the probes, the writer, its log lines and its copies
    // all go through this folder, whatever is put in its path's place.
    const ExportationFolderReach reach = ReachExportationFolder(ExportFolder, folders[xml ? 1 : 2]);
    const OpenFolder& folder = reach.Folder;
    if (reach.Refused) {
      log.FolderRefused(ExportFormatName(format), folders[xml ? 1 : 2], *reach.Refused);
      // A refused folder costs its own format only; the other one still runs.
      ok = false;
      continue;
    }
    // A refused name is not looked for on disk: the writer fails its files.
    std::string reason;
    std::optional<double> start;
    if (xml) {
      const auto id = exports::CceeXmlIdentificationOf(f[6], reason);
      // With a refused identification the start is the first record's day, so the writer reports
      // the whole period as failed.
      start = id ? exports::CceeXmlResumeDay(folder, *id, first, last) : std::optional<double>(DateOnly(first));
    } else {
      const auto names = exports::CceeTxtNamesOf(f[5], f[6], f[7], reason);
      start = names ? exports::CceeTxtResumeMonth(folder, *names, first, last)
                    : std::optional<double>(exports::CceeMonthStart(exports::CceeMonthNumber(first)));
    }
    // An empty start skips the format without counting as a failure.
    if (!start) continue;
    // The last record is the end, so its unfinished day or month waits for a later run. With the
    // last record at 14:00 on the 10th, the XML files stop at the 9th; a last record at 00:00 on
    // the 10th already completes the 9th.
    const CceeWriteResult r =
        xml ? ExportCCEEXml_Itron_Q1000(DatabasePath, folder, *start, last, f[6], f[7], ExportationFlag(f[8]))
            : ExportCCEETxt_Itron_Q1000(DatabasePath, folder, *start, last, f[5], f[6], f[7], f[8],
                                        ExportationFlag(f[9]));
    exports::LogAndCopy(log, r.Files, folder, ExportationFlag(f[1]), f[2]);
    // One failed file makes the run false, but the remaining formats and files are still handled.
    for (const ExportedFile& file : r.Files) ok = ok && file.Result == 0;
    if (!r.Error.empty()) {
      log.FormatFailed(std::string(ExportFormatName(format)), folder.Path(), r.Error);
      ok = false;
    }
  }
  return ok && log.Ok();
}

// The namespace in the call is needed: inside the class the member of the same name would hide the
// free function.
void ItronQ1000ProgramExportation::RunAutomaticExportation(Unit_Itron_Q1000& unit) {
  // Failures are in the export log; the reading goes on.
  (void)itron::RunAutomaticExportation(ExportFolder(), unit.Id(), unit.MemMassName(), Now());
}

// One instance, built on the first call and kept until the program ends; callers hold a reference
// and do not own it.
ItronQ1000ProgramExportation& ProgramExportation() {
  static ItronQ1000ProgramExportation e;
  return e;
}

// The lambdas capture nothing and pass their arguments on in order, so both signatures must stay
// in step with the writers. The folder is passed again for the report of a writer that failed as a
// whole.
ExportWriters ItronQ1000ExportWriters() {
  ExportWriters w;
  w.CCEEXml = [](const std::string& db, const OpenFolder& folder, double s, double e, const std::string& id,
                 const std::string& c, bool p) {
    return exports::CceeMaintenanceItems(ExportCCEEXml_Itron_Q1000(db, folder, s, e, id, c, p), folder);
  };
  w.CCEETxt = [](const std::string& db, const OpenFolder& folder, double s, double e, const std::string& a,
                 const std::string& b, const std::string& t, const std::string& c, bool p) {
    return exports::CceeMaintenanceItems(ExportCCEETxt_Itron_Q1000(db, folder, s, e, a, b, t, c, p), folder);
  };
  return w;
}

}  // namespace vexor::itron
