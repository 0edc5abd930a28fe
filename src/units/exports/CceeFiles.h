// The CCEE measurement files that meters export (the monthly hourly TXT and
// the daily 5-minute XML) and the export log of a unit's exportation folder.
// Each meter family reads its own counters into a FiveMinuteSeries; the
// layouts, names, number texts and the writing are shared here.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteString.h"
#include "common/DaySerial.h"
#include "common/LocaleInfo.h"
#include "platform/AtomicFile.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/OpenFolder.h"
#include "platform/moduleFileIO.h"
#include "units/framework/ExportedFile.h"
#include "units/framework/modUnit.h"

namespace vexor::exports {

// Values per 5-minute interval: row i ends at Start + (i + 1) × 5 minutes,
// one column per quantity asked; -1 is missing.
struct FiveMinuteSeries {
  double Start = 0;
  std::size_t Columns = 0;
  std::vector<double> Values;  // row after row

  [[nodiscard]] std::size_t Rows() const { return Columns == 0 ? 0 : Values.size() / Columns; }
  [[nodiscard]] double At(std::size_t row, std::size_t column) const { return Values[row * Columns + column]; }
};

inline constexpr double kMissingValue = -1;

// What a writer made: one entry per file written or attempted, and the reason
// when it wrote nothing at all (an argument refused, the data unreadable).
struct CceeWriteResult {
  std::vector<ExportedFile> Files;
  std::string Error;
};

// Rounded to three decimals, halves to even (the carried residuals).
double RoundHalfEven3(double value);
// "0,123": three decimals, halves away from zero, the locale's separator.
std::string CceeTxtNumber(double value, const LocaleInfo& locale);
// "0.123": the same with a point always.
std::string CceeXmlNumber(double value);

// The codes each composition asks for: TXT "0" (and anything else) {1},
// "1" {20}, "2" {1, 20}, "3" {20, 1}; XML "1" {20, 21, 22, 1, 16, 17},
// anything else {1, 16, 17, 20, 21, 22}.
std::vector<std::int32_t> CceeTxtCodes(std::string_view composition);
std::vector<std::int32_t> CceeXmlCodes(std::string_view composition);

// The settings that become file names, defaults put in for empty ones; a
// text that would not stay a plain name of its length (9.109's check: "/",
// NUL, control characters, "," or too long) gives the reason instead.
struct CceeTxtNames {
  std::string AgentCode, AssetCode, AssetType;
};
std::optional<CceeTxtNames> CceeTxtNamesOf(std::string_view agentCode, std::string_view assetCode,
                                           std::string_view assetType, std::string& reason);
std::optional<std::string> CceeXmlIdentificationOf(std::string_view identification, std::string& reason);

// The one naming of each file, for the writers and for the probes of a run:
// "<folder><agent>-<asset> (yyyy.mm).txt" for the month holding `month`, and
// "<folder>SCDE_<identification>_ME_yyyymmddhhmmss.xml" stamped with the day
// after the one it holds (`nextDay` at 00:00).
std::string CceeTxtFileName(std::string_view folder, std::string_view agentCode, std::string_view assetCode,
                            double month);
std::string CceeXmlFileName(std::string_view folder, std::string_view identification, double nextDay);

// The text of one month file: `hours` holds one value per hour of the month
// (days × 24, slot 0 from 00:00 to 01:00 of the 1st) in the file's unit,
// nothing for an hour without records; the residual carried when asked.
std::string CceeTxtMonthText(const CceeTxtNames& names, double month, const std::vector<std::optional<double>>& hours,
                             bool propagateResiduals, const LocaleInfo& locale);

// The text of one day file, reading by reading; each quantity carries its
// own residual from the first reading when asked.
class CceeXmlDayText {
 public:
  CceeXmlDayText(std::string_view serialNumber, std::string_view identification, bool propagateResiduals);
  // One reading stamped `stamp`: active in, active out, reactive in and
  // reactive out, in the file's unit; a missing one has no element.
  void Reading(double stamp, const std::array<std::optional<double>, 4>& values);
  // The same with the stamp split already (a day's readings share its date).
  void Reading(const DateParts& stamp, const std::array<std::optional<double>, 4>& values);
  // The file's bytes, its tail appended: Windows-1252, as the file carries
  // them (the readings are ASCII, so only the head is converted).
  ByteString FileBytes();

 private:
  ByteString text_;  // Windows-1252 already
  bool propagate_;
  std::array<double, 4> residual_{};
};

// Months counted from January 2000 (0), and the first day of one.
int CceeMonthNumber(double date);
double CceeMonthStart(int month);

// Where an automatic run resumes over records from `first` (the start of the
// first one's interval) to `last`, after the newest file of its folder: the
// day (the month's first day) to pass the writer as start date, nothing when
// the folder holds every whole day (month) already.
std::optional<double> CceeXmlResumeDay(const OpenFolder& folder, std::string_view identification, double first,
                                       double last);
std::optional<double> CceeTxtResumeMonth(const OpenFolder& folder, const CceeTxtNames& names, double first,
                                         double last);

struct CceeTxtRequest {
  const OpenFolder& Folder;
  double StartDate = 0, EndDate = 0;
  CceeTxtNames Names;  // as CceeTxtNamesOf gives them
  bool PropagateResiduals = false;
  const LocaleInfo* Locale = nullptr;  // the current one when null
};
// One file per month complete by EndDate and not present yet; the series
// starts at StartDate and holds one column (added) or two (the first minus
// the second), in Wh. A file cannot be written: its entry has -1 and no file
// is left.
std::vector<ExportedFile> WriteCceeTxt(const CceeTxtRequest& request, const FiveMinuteSeries& series);

struct CceeXmlRequest {
  const OpenFolder& Folder;
  double StartDay = 0, EndDay = 0;  // whole days; EndDay itself is not written
  std::string Identification;       // as CceeXmlIdentificationOf gives it
  std::string SerialNumber;
  bool PropagateResiduals = false;
};
// One file per day from StartDay to the day before EndDay not present yet;
// the series starts at StartDay with the six columns of CceeXmlCodes.
std::vector<ExportedFile> WriteCceeXml(const CceeXmlRequest& request, const FiveMinuteSeries& series);

// The export log "~ log de exportação.txt" of a unit folder: every line of a
// run begins with the run's stamp ("yyyy.mm.dd hh:mm:ss"); names and folders
// as they are, "/" separating folders.
class ExportLog {
 public:
  // The log lies in the unit folder, open: its lines go beneath it.
  ExportLog(OpenFolder unitFolder, double runStart);
  [[nodiscard]] const std::string& Path() const { return path_; }
  void FileWritten(std::string_view name, std::string_view formatFolder);
  void FileCopied(std::string_view name, std::string_view copyFolder);
  void CopyFailed(std::string_view name, std::string_view copyFolder);
  void FileNotWritten(std::string_view name, std::string_view formatFolder);
  // A format that wrote nothing because of a failure of its own.
  void FormatFailed(std::string_view format, std::string_view formatFolder, std::string_view reason);
  // A format whose folder, or a folder on its way, is a link or not a folder
  // (`refused`): nothing was looked for, made or written through it.
  void FolderRefused(std::string_view format, std::string_view formatFolder, std::string_view refused);
  // Whether every line reached the file.
  [[nodiscard]] bool Ok() const { return ok_; }
  // The lines logged until Flush reach the file together, in one write.
  void Hold() { held_ = true; }
  void Flush();

 private:
  void Append(const std::string& text);
  OpenFolder folder_;
  std::string path_, stamp_;
  bool ok_ = true;
  bool held_ = false;
  std::string pending_;  // held lines, CR LF between them
};

// A writer's results logged as written in `formatFolder` (where they were),
// each written file copied from it into `copyFolder` when `copy` is set and
// that folder exists ("/" added when it lacks one).
void LogAndCopy(ExportLog& log, const std::vector<ExportedFile>& files, const OpenFolder& formatFolder, bool copy,
                std::string copyFolder);

// Writes the new file `name` of the folder: nothing when a file is there,
// else written beside it and renamed when complete; false when it could not
// be written (no file left).
bool WriteNewFile(const OpenFolder& folder, std::string_view name, std::string_view bytes);

// The new files of one writer, made durable together (AtomicFileBatch):
// each Add lists its file in `out`, Commit gives each its result, -1 where
// no file was left. Add only a path found free just before building its
// bytes (the writers skip a file that is there, unread and unbuilt).
class NewFiles {
 public:
  // The files go into `folder`; `out` names them by its path.
  NewFiles(std::vector<ExportedFile>& out, const OpenFolder& folder) : out_(out), folder_(folder) {}
  void Add(std::string_view name, std::string_view bytes);
  void Commit();

 private:
  std::vector<ExportedFile>& out_;
  const OpenFolder& folder_;
  AtomicFileBatch batch_;
  std::vector<std::pair<std::size_t, std::size_t>> pending_;  // (index in out_, batch entry)
};

// What the writers over a meter's 5-minute records share.
// "Medições" by its key on "Data".
DaoResult<DaoRecordset> OpenCceeRecords(DaoDatabase& db);
// The first record's interval start and the last record's stamp; 0 and 0
// for an empty table.
DaoStatus CceeRecordSpan(DaoRecordset& rs, double& first, double& last);
// A record's quantity; nothing for a field without a value, which marks its
// hour (reading) but adds nothing.
std::optional<double> CceeQuantity(const DaoRecordset& rs, int at);
// The reason for a field "Medições" lacks.
std::string CceeMissingField(std::string_view name);
// The unit's Id: its database is named `prefix`, the Id and ".mdb".
std::string CceeSerialNumberOf(const std::string& DatabasePath, std::string_view prefix);

// One file of a period: refused names fail it without a look at the disk,
// an existing one is skipped (nothing listed), the others are built and
// written; a build that gives nothing (the database failed) lists nothing.
template <typename Build>
void WriteCceeFile(std::vector<ExportedFile>& out, const OpenFolder& folder, const std::string& name, bool namesOk,
                   Build&& build) {
  if (!namesOk || !OpenFolder::PlainName(name)) {
    out.push_back({folder.Path() + name, -1});
    return;
  }
  if (FileExists(folder, name)) return;
  std::optional<std::string> bytes = build();
  if (!bytes) return;
  out.push_back({folder.Path() + name, WriteNewFile(folder, name, *bytes) ? 0 : -1});
}

// The monthly TXT files of a meter's 5-minute records (stamped at their end),
// summed per hour: `quantity` reads a record's value at a field (nothing
// there marks the hour but adds nothing), `toMWh` turns an hour's sum into
// the file's unit. A period bound of 0 is the records' own. Files go into
// `out`; the error is the database's. `emptyPeriod` tells there was no
// period at all (an empty table and no bounds given): nothing to report.
DaoStatus WriteCceeTxtMonths(DaoRecordset& rs, int dateAt, int addedAt, int subtractedAt,
                             std::optional<double> (*quantity)(const DaoRecordset&, int),
                             const std::function<double(double)>& toMWh, const CceeTxtNames& names, bool namesOk,
                             const OpenFolder& Folder, double StartDate, double EndDate, bool PropagateResiduals,
                             std::vector<ExportedFile>& out, bool& emptyPeriod);

// A writer's items as the exportation-folder maintenance takes them: one
// that failed as a whole reports its folder with -1.
std::vector<ExportedFile> CceeMaintenanceItems(CceeWriteResult result, const OpenFolder& folder);

}  // namespace vexor::exports
