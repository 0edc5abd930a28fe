/*
 * Exports a stored billing period into the formats the unit's settings ask for. ExportBilling
 * works in two passes over one read-only connection: the first turns settings and folders into
 * jobs and finds where each CCEE format resumes, the second writes, logs and copies. The passes
 * are apart because StoredCounters, shared by both CCEE formats, needs their joint period when it
 * is built. The billing rows must stand on their newest record before UseHead and the past-table
 * writers get them. Two further functions list stored periods, and the writer table at the end
 * offers the same exports one at a time.
 */
#include "units/nbr14522/exports/Nbr14522BillingExport.h"

#include <algorithm>
#include <optional>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "reports/ExportationSettings.h"
#include "units/exports/CceeFiles.h"
#include "units/framework/modUnit.h"
#include "units/nbr14522/exports/Nbr14522Files.h"

namespace vexor::nbr14522 {

namespace {

constexpr const char* kPast = "Faturamento histórico";
constexpr const char* kCurrent = "Faturamento atual";

// Keeps the files already listed and adds the folder with -1 behind them when the writer gave an
// error. The explicit move is needed because returning a member of a parameter would otherwise
// copy the vector.
std::vector<ExportedFile> WithFailure(CceeWriteResult r, const OpenFolder& folder) {
  if (!r.Error.empty()) r.Files.push_back({folder.Path(), -1});
  return std::move(r.Files);
}

}  // namespace

DaoResult<std::vector<ReportPeriod>> GetBillingPeriods(const std::string& DatabasePath) {
  std::vector<ReportPeriod> out;
  auto db = DaoDatabase::Open(DatabasePath);
  if (!db) return db.status();
  for (const char* table : {kPast, kCurrent}) {
    auto rs = db->OpenKeyed(table);
    if (!rs) return rs.status();
    // Column positions are looked up once per table and then serve each of its rows.
    const int s = rs->FieldIndex("Início"), e = rs->FieldIndex("Término");
    while (!rs->Eof()) {
      out.push_back({rs->FieldDouble(s), rs->FieldDouble(e)});
      // Comparing pointers is enough here, as the loop hands out the constants themselves. Leaving
      // before MoveNext is what limits the current table to its first row.
      if (table == kCurrent) break;
      if (DaoStatus st = rs->MoveNext(); !st) return st;
    }
  }
  return out;
}

DaoResult<std::vector<double>> SimulationGetDates(const std::string& DatabasePath) {
  std::vector<double> out;
  auto db = DaoDatabase::Open(DatabasePath);
  if (!db) return db.status();
  {
    auto rs = db->OpenKeyed(kCurrent);
    if (!rs) return rs.status();
    // The result is flat, start and end alternating. With a current period C and past periods P1,
    // P2 in key order it becomes C start, C end, P2 start, P2 end, P1 start, P1 end. The inner
    // block closes this recordset before the past table is opened.
    if (!rs->Eof()) out = {rs->FieldDouble(rs->FieldIndex("Início")), rs->FieldDouble(rs->FieldIndex("Término"))};
  }
  auto rs = db->OpenKeyed(kPast);
  if (!rs) return rs.status();
  if (!rs->Eof()) {
    if (DaoStatus s = rs->MoveLast(); !s) return s;
    const int s = rs->FieldIndex("Início"), e = rs->FieldIndex("Término");
    while (!rs->Bof()) {
      out.push_back(rs->FieldDouble(s));
      out.push_back(rs->FieldDouble(e));
      if (DaoStatus st = rs->MovePrevious(); !st) return st;
    }
  }
  // Callers get at least one element, so a lone 0 means no period and the length is then odd.
  if (out.empty()) out.push_back(0);
  return out;
}

bool ExportBilling(const std::string& ExportFolder, const std::string& Id, const std::string& DatabasePath,
                   const std::string& TableName, double now) {
  // Entry 0 is the unit's own folder and entry k + 1 belongs to format k. Too short a list ends
  // the run here, before there is a log to write to.
  const std::vector<std::string> folders = GetExportationFolders(ExportFolder, 50, Id);
  if (folders.size() < 7) return false;
  // The run's log lies in the unit's folder: a refused one gets nothing.
  ExportationFolderReach unitFolder = ReachExportationFolderLogged(ExportFolder, folders[0]);
  if (unitFolder.Refused) return false;
  exports::ExportLog log(std::move(unitFolder.Folder), now);
  const std::vector<ExportFormat> formats = ExportFormats(50);
  // Runs parallel to formats. An entry stays empty when the settings table can't be opened, has no
  // row or lacks the format's column; none of these ends the run.
  std::vector<std::string> settings(formats.size());
  double start = 0, end = 0;
  // One connection for the run: every format reads through it.
  auto db = DaoDatabase::Open(DatabasePath, {.readOnly = true});
  if (!db) {
    log.FormatFailed("NBR14522", folders[0], db.status().description());
    return false;
  }
  // The run only reads: in one read transaction its statements do not each
  // take the file's lock and look for changes again. A refused begin costs
  // only that.
  DaoTransaction reading(*db);
  (void)reading.Begin();
  // The settings row and both billing tables are read once for the run: the
  // formats' settings and the period here, the counters' constants and
  // channels, the Público and FK7 rows.
  auto general = db->OpenKeyed("Configurações gerais");
  if (general && !general->Eof())
    for (std::size_t k = 0; k < formats.size(); ++k) {
      const int at = general->FieldIndex(ExportationColumn(formats[k]));
      if (at >= 0) settings[k] = general->FieldOrNull(at).AsText();
    }
  auto past = db->OpenKeyed(kPast), current = db->OpenKeyed(kCurrent);
  std::optional<DaoResult<DaoRecordset>> other;
  // The name picks one of the two recordsets already open. Another table is opened into `other`,
  // declared outside so that the pointer stays valid for the rest of the run.
  DaoResult<DaoRecordset>* period = TableName == kPast ? &past : TableName == kCurrent ? &current : nullptr;
  if (period == nullptr) period = &other.emplace(db->OpenKeyed(TableName));
  if (!*period) {
    log.FormatFailed("NBR14522", folders[0], period->status().description());
    return false;
  }
  // Each on its newest row, or what failed there.
  for (DaoResult<DaoRecordset>* billing : {&past, &current, other ? &*other : nullptr}) {
    // A failed move ends the run only for the period's own table. For the other one the status
    // replaces the recordset, so that whoever uses it later meets the error instead of a row that
    // isn't the newest.
    if (billing == nullptr || !*billing || (*billing)->Eof()) continue;
    if (DaoStatus s = (*billing)->MoveLast(); !s) {
      if (billing == period) return false;
      *billing = s;
    }
  }
  // With an empty table start and end both stay 0 and the run goes on.
  if (!(*period)->Eof()) {
    start = (*period)->FieldDouble((*period)->FieldIndex("Início"));
    end = (*period)->FieldDouble((*period)->FieldIndex("Término"));
  }
  // What each format asks for, decided before anything is written so that
  // the counters of both CCEE formats are read once, over both periods.
  struct Job {
    std::vector<std::string> f;
    bool refused = false;
    // Reached once, before anything is probed: the writer, its log lines
    // and its copies go through this folder, whatever takes its path's place.
    ExportationFolderReach folder;
    std::string error;               // the format fails before writing
    std::optional<double> resumeAt;  // the CCEE writers' start
  };
  // At most four formats are handled, which with the seven folders required above keeps folders[k
  // + 1] in range.
  const std::size_t count = std::min<std::size_t>(formats.size(), 4);
  std::vector<std::optional<Job>> jobs(count);
  double from = 0, to = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const ExportFormat format = formats[k];
    Job job{ReadExportationFields(settings[k], format)};
    // The first field switches the format on. A format that is off leaves its job empty, and the
    // second pass skips it without a log line.
    if (!ExportationFlag(job.f[0])) continue;
    job.folder = ReachExportationFolder(ExportFolder, folders[k + 1]);
    // Two causes share this flag. The second pass tells them apart by testing the folder first,
    // since each has its own log line.
    job.refused = job.folder.Refused || !CheckExportationString(settings[k], format).Ok();
    if (!job.refused && format == ExportFormat::CCEEXml) {
      // Three outcomes follow: an error text makes the format fail, a resume point makes it write,
      // and neither means there is nothing to do.
      if (const auto id = exports::CceeXmlIdentificationOf(job.f[6], job.error))
        job.resumeAt = exports::CceeXmlResumeDay(job.folder.Folder, *id, start, end);
    } else if (!job.refused && format == ExportFormat::CCEETxt) {
      if (const auto names = exports::CceeTxtNamesOf(job.f[5], job.f[6], job.f[7], job.error))
        job.resumeAt = exports::CceeTxtResumeMonth(job.folder.Folder, *names, start, end);
    }
    if (job.resumeAt) {
      // Here 0 stands for no start yet. If one format resumes at 45000 and the other at 44986,
      // from becomes 44986 and a single read covers both.
      from = from == 0 ? *job.resumeAt : std::min(from, *job.resumeAt);
      to = end;
    }
    jobs[k] = std::move(job);
  }
  // When no CCEE format has work, from and to are both 0, and StoredCounters then takes no period
  // in advance.
  StoredCounters counters(*db, from, to);
  counters.UseHead(general, current, past);

  bool ok = true;
  for (std::size_t k = 0; k < count; ++k) {
    if (!jobs[k]) continue;
    const Job& job = *jobs[k];
    const std::vector<std::string>& f = job.f;
    const ExportFormat format = formats[k];
    const OpenFolder& folder = job.folder.Folder;
    const std::string name(ExportFormatName(format));
    if (job.folder.Refused) {
      log.FolderRefused(name, folders[k + 1], *job.folder.Refused);
      ok = false;
      continue;
    }
    if (job.refused) {
      log.FormatFailed(name, folder.Path(), "configuração \"" + ExportationColumn(format) + "\" recusada");
      ok = false;
      continue;
    }
    CceeWriteResult r;
    r.Error = job.error;
    // Tells a format that did something, or failed, from one with nothing to do. An error found in
    // the first pass counts as called, so it reaches the log without a writer being run.
    bool called = !job.error.empty();
    if (!called) {
      switch (format) {
        case ExportFormat::NBR14522Publico:
        case ExportFormat::NBR14522FK7:
          // These two formats are written from the past table alone; a run for any other table
          // leaves them uncalled.
          if (TableName != kPast) break;
          called = true;
          if (!past) {
            r.Error = past.status().description();
            break;
          }
          r = format == ExportFormat::NBR14522FK7 ? ExportNBR14522FK7(*past, folder, start, end, f[5])
                                                  : ExportNBR14522Publico(*past, folder, start, end, f[5]);
          break;
        case ExportFormat::CCEEXml:
          if (!job.resumeAt) break;
          called = true;
          r = ExportCCEEXml(counters, DatabasePath, folder, *job.resumeAt, end, f[6], f[7], ExportationFlag(f[8]));
          break;
        case ExportFormat::CCEETxt:
          if (!job.resumeAt) break;
          called = true;
          r = ExportCCEETxt(counters, folder, *job.resumeAt, end, f[5], f[6], f[7], f[8], ExportationFlag(f[9]));
          break;
        default: break;
      }
    }
    if (!called) continue;
    // Runs before the error is looked at, so files listed by a writer that failed midway are still
    // logged and copied.
    exports::LogAndCopy(log, r.Files, folder, ExportationFlag(f[1]), f[2]);
    for (const ExportedFile& file : r.Files) ok = ok && file.Result == 0;
    if (!r.Error.empty()) {
      log.FormatFailed(name, folder.Path(), r.Error);
      ok = false;
    }
  }
  return ok && log.Ok();
}

bool Nbr14522BillingExport::ExportBilling(Unit_NBR14522& unit, const std::string& table) {
  // The qualification is needed: inside the class the plain name finds the method itself, not the
  // free function.
  return nbr14522::ExportBilling(ExportFolder(), unit.Id(), unit.MemMassName(), table, Now());
}

Nbr14522BillingExport& ProgramBillingExport() {
  // Built on the first call and kept until the program ends, so the reference may be stored.
  static Nbr14522BillingExport e;
  return e;
}

void DebugEx(Unit_NBR14522& unit) {
  (void)ProgramBillingExport().ExportBilling(unit, kPast);
  (void)ProgramBillingExport().ExportBilling(unit, kCurrent);
}

// These writers take the database by path, so each call stands alone, without the connection and
// counters ExportBilling shares. WithFailure folds the error text into the file list, the only
// thing they return.
ExportWriters Nbr14522ExportWriters() {
  ExportWriters w;
  w.NBR14522Publico = [](const std::string& db, const OpenFolder& folder, double s, double e, const std::string& g) {
    return WithFailure(ExportNBR14522Publico(db, folder, s, e, g), folder);
  };
  w.NBR14522FK7 = [](const std::string& db, const OpenFolder& folder, double s, double e, const std::string& g) {
    return WithFailure(ExportNBR14522FK7(db, folder, s, e, g), folder);
  };
  w.CCEEXml = [](const std::string& db, const OpenFolder& folder, double s, double e, const std::string& id,
                 const std::string& c,
                 bool p) { return WithFailure(ExportCCEEXml(db, folder, s, e, id, c, p), folder); };
  w.CCEETxt = [](const std::string& db, const OpenFolder& folder, double s, double e, const std::string& a,
                 const std::string& b, const std::string& t, const std::string& c,
                 bool p) { return WithFailure(ExportCCEETxt(db, folder, s, e, a, b, t, c, p), folder); };
  return w;
}

}  // namespace vexor::nbr14522
