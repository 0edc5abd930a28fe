// An exportation source with fixed options, intervals and periods that
// writes a small table of its period through the shared writer, and records
// what it was asked.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/ObjectEventSource.h"
#include "platform/ExportSheet.h"
#include "reports/IExportation_.h"

namespace vexor::testing {

class FakeExportationSource : public ObjectEventSource, public IExportation_ {
 public:
  struct ExportCall {
    std::string FileName;
    std::int32_t FileType = -1;
    double StartDate = 0;
    double EndDate = 0;
    ExportationOptions Options;
  };

  std::string id = "ABB-M1M30-000001";
  std::int32_t options = 43;
  std::vector<std::int32_t> intervals{5, 10, 15, 30, 60, 180, 360, 720, 1440};
  std::vector<ReportPeriod> periods;
  std::vector<ExportCall> exports;
  int periodCalls = 0;
  // Runs inside Export before anything is written (may throw).
  std::function<void()> whileExporting;
  // Answered instead of writing.
  std::optional<std::int32_t> status;
  std::string error;
  // What a written export names (days a loss took); empty for none.
  std::string written;

  std::string Id() const override { return id; }
  void EventHandlerAdd(const EventHandler& handler, std::uint8_t group) override {
    ObjectEventSource::EventHandlerAdd(handler, group);
  }
  void EventHandlerRemove(const EventHandler& handler, std::uint8_t group) override {
    ObjectEventSource::EventHandlerRemove(handler, group);
  }
  std::int32_t GetExportationOptions() override { return options; }
  std::vector<std::int32_t> GetIntervals() override { return intervals; }
  std::vector<ReportPeriod> GetPeriodDates(std::int32_t) override {
    ++periodCalls;
    return periods;
  }

  // A header and one row per interval of the period (at most 100): the
  // date and time, merged or apart, and a reading.
  std::int32_t Export(const std::string& FileName, std::int32_t FileType, double StartDate, double EndDate,
                      const ExportationOptions& chosen, std::string& ErrorDescription) override {
    exports.push_back({FileName, FileType, StartDate, EndDate, chosen});
    if (whileExporting) whileExporting();
    if (status) {
      ErrorDescription = error;
      return *status;
    }
    const std::optional<ExportationChoice> choice = ReadExportationOptions(options, chosen);
    if (!choice) {
      ErrorDescription = "Opções de exportação inválidas.";
      return ExportationStatus::Failed;
    }
    const double step = (choice->Interval > 0 ? choice->Interval : 15) / 1440.0;
    ExportSheet sheet;
    sheet.Title = "Medições";
    sheet.Rows.push_back(
        choice->MergeDateTime
            ? std::vector<ExportCell>{ExportCell::Text("Data e hora"), ExportCell::Text("Consumo")}
            : std::vector<ExportCell>{ExportCell::Text("Data"), ExportCell::Text("Hora"), ExportCell::Text("Consumo")});
    ExportCellStyle whole, day, time;
    whole.Pattern = "dd/mm/yyyy hh:nn";
    day.Pattern = "dd/mm/yyyy";
    time.Pattern = "hh:nn";
    for (int k = 0; k < 100 && StartDate + k * step < EndDate - 1e-9; ++k) {
      const double at = StartDate + k * step;
      std::vector<ExportCell> row;
      if (choice->MergeDateTime) {
        row.push_back(ExportCell::Date(at, whole));
      } else {
        row.push_back(ExportCell::Date(at, day));
        row.push_back(ExportCell::Date(at, time));
      }
      row.push_back(ExportCell::Number(10.5 * (k + 1)));
      sheet.Rows.push_back(std::move(row));
    }
    const std::int32_t st = WriteExportationSheet(sheet, FileName, FileType, ErrorDescription);
    if (st == ExportationStatus::Written) ErrorDescription = written;
    return st;
  }
};

}  // namespace vexor::testing
