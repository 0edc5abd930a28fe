/*
 * Frames a measurement export: the request is checked first, the records are then read through a
 * PeriodRead, and the finished table goes out as text or workbook. A PeriodRead joins the way to
 * reach a database with the texts for a read that failed or lost days, so the reading code of an
 * export is the same for an open database, a path or a unit.
 */
#include "units/exports/IntervalExportFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <string_view>

#include "common/DaySerial.h"
#include "platform/AtomicFile.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/ExportSheet.h"
#include "platform/moduleFileIO.h"
#include "units/framework/UnreadReadings.h"
#include "units/framework/cUnitBase.h"

namespace vexor::exports {

std::optional<ExportationChoice> CheckIntervalExport(const std::string& FileName, std::int32_t FileType,
                                                     double StartDate, double EndDate, std::int32_t declared,
                                                     const std::vector<std::int32_t>& intervals,
                                                     const ExportationOptions& options, std::int32_t& status,
                                                     std::string& ErrorDescription) {
  ErrorDescription.clear();
  status = ExportationStatus::Failed;
  const auto failed = [&](const char* text) -> std::optional<ExportationChoice> {
    ErrorDescription = text;
    return std::nullopt;
  };
  if (FileType != ExportationFileType::Spreadsheet && FileType != ExportationFileType::Text)
    return failed("Tipo de arquivo desconhecido.");
  const std::optional<ExportationChoice> choice = ReadExportationOptions(declared, options);
  if (!choice) return failed("Opções de exportação inválidas.");
  if ((declared & ExportationOption::Interval) != 0 &&
      std::find(intervals.begin(), intervals.end(), choice->Interval) == intervals.end())
    return failed("Intervalo de integração inválido.");
  if (FileType == ExportationFileType::Spreadsheet) {
    std::string ext = FileName.size() >= 5 ? FileName.substr(FileName.size() - 5) : std::string();
    // tolower takes the byte as unsigned char, since a negative char would be undefined. The
    // suffix is lowered first, so "A.XLSX" passes.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != ".xlsx") return failed("A planilha é gravada no formato .xlsx; escolha um nome com essa extensão.");
  }
  // An Interval below 1 would leave N at -1 and look like a bad period, so the count uses at least
  // 15. One whole day from midnight gives (1440 - 15) / 15 + 1 = 96 lines.
  const std::int64_t lines = IntervalGrid::Of(StartDate, EndDate, std::max(choice->Interval, 15)).N;
  // Of clamps an end before the start to N = 0, so that order is tested on the dates; lines < 0
  // catches finite values too large to be dates.
  if (!std::isfinite(StartDate) || !std::isfinite(EndDate) || EndDate < StartDate || lines < 0)
    return failed("Período de exportação inválido.");
  if (lines > kMaxIntervalLines)
    return failed("O período tem mais intervalos de integração do que uma planilha comporta.");
  if (!CanReplaceFile(FileName)) {
    status = ExportationStatus::NotReplaced;
    return std::nullopt;
  }
  status = ExportationStatus::Written;
  return choice;
}

std::int32_t WriteIntervalTable(const IntervalTable& table, const std::string& FileName, std::int32_t FileType,
                                double StartDate, double EndDate, std::string& ErrorDescription) {
  if (FileType == ExportationFileType::Text) {
    // A year is megabytes: made and handed over a piece at a time, in the
    // file's code page, each piece on its way to the disk while the next is made.
    const auto pieces = [&table](const std::function<bool(std::string_view)>& put) {
      return WriteIntervalTableText(table, true, put);
    };
    if (WriteFileAtomicallyStreamed(FileName, pieces, 0644)) return ExportationStatus::Written;
    ErrorDescription = std::string(kExportTargetFailed);
    return ExportationStatus::Failed;
  }
  const ExportStatus written = WriteExportXlsx(IntervalTableSheet(table, StartDate, EndDate), FileName);
  if (written.ok()) return ExportationStatus::Written;
  ErrorDescription = written.Text;
  return ExportationStatus::Failed;
}

namespace {

std::string OwnDescription(const DaoStatus& read, const std::vector<double>&) {
  return read.ok() ? std::string() : read.description();
}

}  // namespace

DaoStatus ReadFiveMinuteRecords(DaoRecordset& rs, int dateAt, const IntervalGrid& grid, double StartDate,
                                double EndDate, std::vector<double>& stamps,
                                const std::function<void(std::int64_t k)>& record) {
  // Greater leaves out a record stamped exactly StartDate, which closes the interval before the
  // period. The break below needs rs in ascending order of stamp.
  if (DaoStatus s = rs.Seek(DaoSeek::Greater, {StartDate}); !s) return s;
  const std::int64_t endSeconds = SerialToSeconds(EndDate);
  while (!rs.NoMatch() && !rs.Eof()) {
    const double T = rs.FieldDouble(dateAt);
    if (SerialToSeconds(T) > endSeconds) break;
    // Slots count from 1, k from 0. With Origin 0 and Interval 15 a stamp of 00:20 gives (20 - 5)
    // / 15 + 1 = 2, so k = 1.
    const std::int64_t k = grid.FiveMinuteSlot(T) - 1;
    if (k < 0 || k >= grid.N)
      return {kDaoErrEngine, "Registro de " + FormatYmdHms(T) + " fora dos intervalos do período."};
    // stamps is appended to and not emptied here, so a read run again after a repair must clear it
    // first.
    stamps.push_back(T);
    record(k);
    if (DaoStatus s = rs.MoveNext(); !s) return s;
  }
  return DaoStatus::Ok();
}

// db is held by reference and must outlive the PeriodRead. Lost stays unset, so NamingLost adds
// nothing.
PeriodRead ReadOn(DaoDatabase& db) {
  return {[&db](const std::function<DaoStatus(DaoDatabase&)>& read) { return read(db); }, OwnDescription};
}

PeriodRead ReadAt(const std::string& path) {
  // The path is copied into the lambda, which may run after the argument is gone; a failed open
  // comes back as the read's own status.
  return {[path](const std::function<DaoStatus(DaoDatabase&)>& read) {
            auto db = DaoDatabase::Open(path);
            return db ? read(*db) : db.status();
          },
          OwnDescription};
}

PeriodRead UnitRead(cUnitBase& unit, double StartDate, double EndDate) {
  return {[&unit](const std::function<DaoStatus(DaoDatabase&)>& read) {
            // Opening inside the callback gives a repeated read a newly opened file instead of a
            // handle from before the repair.
            return unit.ReadRepairing([&] {
              auto db = DaoDatabase::Open(unit.MemMassName(), DaoOpenOptions{false, true});
              return db ? read(*db) : db.status();
            });
          },
          [&unit, StartDate, EndDate](const DaoStatus& read, const std::vector<double>& intervalEnds) {
            return UnreadOrAwaitedText(unit, StartDate, EndDate, read, intervalEnds);
          },
          [&unit, StartDate, EndDate](const std::vector<double>& intervalEnds) {
            return LostReadingsOf(unit, StartDate, EndDate, intervalEnds).Note;
          }};
}

std::int32_t PeriodRead::NamingLost(std::int32_t status, const std::vector<double>& intervalEnds,
                                    std::string& ErrorDescription) const {
  // A failed write keeps its reason. After a written file the description is replaced, by empty
  // text when no day was lost.
  if (status == ExportationStatus::Written && Lost) ErrorDescription = Lost(intervalEnds);
  return status;
}

}  // namespace vexor::exports
