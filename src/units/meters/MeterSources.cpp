// The meters' bills report and load-profile exportation sources.
#include "units/meters/MeterSources.h"

#include <algorithm>

#include "common/AppSettings.h"
#include "facility/UnitBillsReport.h"
#include "platform/DaoDatabase.h"
#include "units/exports/IntervalExportFile.h"
#include "units/framework/Unit_.h"
#include "units/meters/MeterPeriods.h"
#include "units/meters/MeterProfileFrame.h"

namespace vexor {

namespace {

// Takes its copy by value, so the caller's pattern stays untouched; "dd.mm.yyyy" comes back as
// "dd/mm/yyyy".
std::string Dotted(std::string pattern) {
  for (char& c : pattern)
    if (c == '.') c = '/';
  return pattern;
}

// The state arrives as a double because a profile is one flat run of doubles; small whole numbers
// compare exactly. A state other than 2 or 4, 0 included, gives "E".
std::string_view Kind(double state) {
  if (state == 2) return "R";
  if (state == 4) return "ER";
  return "E";
}

// The table returned holds a closure that refers to slotRecord and views profile's memory, so both
// must outlive the table. slotRecord is the caller's for that reason: a local vector here would be
// gone before the first line is asked for.
exports::IntervalTable ProfileTable(const MeterProfileLayout& layout, std::span<const double> profile, double StartDate,
                                    double EndDate, const ExportationChoice& choice,
                                    std::vector<std::int64_t>& slotRecord) {
  exports::IntervalTable t;
  t.Grid = exports::IntervalGrid::Of(StartDate, EndDate, 15);
  t.MergeDateTime = choice.MergeDateTime;
  t.TimeSeconds = false;
  t.RedStamp = true;
  if (choice.StartEnd) {
    const std::string stamp = Dotted(DateFormatShort) + " hh:mm:ss";
    t.Columns.push_back({"Início", stamp, true, true});
    t.Columns.push_back({"Término", stamp, true, true});
  }
  // The column order must match the indexes the closure writes. With start and end, "Tipo" is
  // column 2 and the values begin at 3; without them, "Tipo" is 0 and the values begin at 1.
  t.Columns.push_back({"Tipo", "", true});
  t.Columns.insert(t.Columns.end(), layout.Values.begin(), layout.Values.end());

  const std::size_t F = layout.Fields;
  // One entry more than the grid's N lets slots 1 to N index directly, with entry 0 unused. -1
  // marks a slot without a record, since 0 is the offset of the first one.
  slotRecord.assign(static_cast<std::size_t>(std::max<std::int64_t>(t.Grid.N, 0) + 1), -1);
  // A trailing piece shorter than F is left out. F must be above 0, as r advances by it, and at
  // least 4 plus the number of value columns, as the closure reads that far into each record.
  for (std::size_t r = 0; r + F <= profile.size(); r += F) {
    const std::optional<std::int64_t> slot = t.Grid.SlotOf(profile[r]);
    // Stamps outside the grid are dropped, and when two records fall in one slot the later one in
    // the profile wins.
    if (slot && *slot >= 1 && *slot <= t.Grid.N)
      slotRecord[static_cast<std::size_t>(*slot)] = static_cast<std::int64_t>(r);
  }
  const bool insert = choice.InsertMissing;
  const std::size_t first = choice.StartEnd ? 2 : 0;
  t.Line = [profile, &slotRecord, insert, first, se = choice.StartEnd, values = layout.Values.size(),
            pf = layout.PowerFactor](std::int64_t s, exports::IntervalLine& l) {
    const std::int64_t at = slotRecord[static_cast<std::size_t>(s)];
    // A slot without any record gives no line even with InsertMissing: the lines that choice adds
    // come from unrecorded records in the profile, not from here.
    if (at < 0) return false;
    const double* rec = profile.data() + at;
    // State 2 alone counts as recorded. A state 4 record is therefore left out with the "E" ones
    // when InsertMissing is off, and is red when it is on.
    const bool recorded = rec[1] == 2;
    if (!recorded && !insert) return false;
    if (se) {
      l.Values[0].Number = rec[2];
      l.Values[1].Number = rec[3];
    }
    l.Values[first].Label = Kind(rec[1]);
    // Totals, energies and powers in k-units; the power factor as it is.
    for (std::size_t k = 0; k < values; ++k) {
      // k counts from the first value, not from the record's start: with PowerFactor 2, rec[6]
      // keeps its 0.92 while a 12500 in rec[4] becomes 12.5.
      const double v = rec[4 + k];
      l.Values[first + 1 + k].Number = k == pf ? v : v / 1000;
    }
    // Estimated lines never look recorded, wherever their run ends.
    l.Red = !recorded;
    return true;
  };
  return t;
}

}  // namespace

std::string MeterProfileText(const MeterProfileLayout& layout, std::span<const double> profile, double StartDate,
                             double EndDate, const ExportationChoice& choice) {
  // Declared ahead of the table, which refers to it, so it is still there while the text is made.
  std::vector<std::int64_t> slots;
  return exports::IntervalTableText(ProfileTable(layout, profile, StartDate, EndDate, choice, slots));
}

std::int32_t WriteMeterProfile(const MeterProfileLayout& layout, std::span<const double> profile,
                               const std::string& FileName, std::int32_t FileType, double StartDate, double EndDate,
                               const ExportationChoice& choice, std::string& ErrorDescription) {
  std::vector<std::int64_t> slots;
  return exports::WriteIntervalTable(ProfileTable(layout, profile, StartDate, EndDate, choice, slots), FileName,
                                     FileType, StartDate, EndDate, ErrorDescription);
}

// --- reports ---------------------------------------------------------------

ReportPeriodDates MeterBillsReportSource::GetPeriodDates() {
  ReportPeriodDates out;
  // Set before the read, so the restriction holds when the periods are unread or empty too.
  out.Restricted = true;
  DaoResult<std::vector<ReportPeriod>> periods = hooks_.BillingPeriods();
  if (!periods) {
    out.NoPeriods = kMeterBillingPeriodsUnread + periods.status().description() + ".";
    return out;
  }
  out.Periods = std::move(*periods);
  if (out.Periods.empty()) out.NoPeriods = kMeterNoBillingPeriods;
  return out;
}

std::vector<classReport> MeterBillsReportSource::AssemblyReports(double StartDate, double EndDate,
                                                                 const ReportTextMeter& OutputDevice,
                                                                 const ReportAssemblyOptions& AssemblyOptions) {
  // Every path returns this one titled report, so a caller can rely on reports[0] even after a
  // refusal.
  std::vector<classReport> reports(1);
  reports[0].SetTitle("Faturas");
  // Without options the bill is not looked up, so a missing one raises no message here.
  if (!AssemblyOptions) return reports;
  const std::optional<FacilityBilling> billing = hooks_.Billing(StartDate, EndDate);
  if (!billing) {
    // The message box is optional; the refusal on the report carries the same text when no handler
    // was set.
    if (message_) message_("Faturamento não encontrado!");
    reports[0].SetRefusal("Faturamento não encontrado!");
    return reports;
  }
  // The options of report 0; with none chosen the report stays empty, although a missing bill has
  // already been announced above.
  if (const std::int32_t options = ReportAssemblyOption(AssemblyOptions, 0); options != 0)
    UnitBillsReport(OutputDevice, *billing, reports[0], options);
  return reports;
}

// --- exportation -------------------------------------------------------------

std::vector<ReportPeriod> MeterProfileExportationSource::GetPeriodDates(std::int32_t) {
  // A failed read counts as no billing periods here, and its reason is not passed on, unlike in
  // the bills report.
  DaoResult<std::vector<ReportPeriod>> periods = hooks_.BillingPeriods();
  return ExportationPeriods(periods ? *periods : std::vector<ReportPeriod>(), unit_.MemMassStartDate(),
                            unit_.MemMassEndDate());
}

std::int32_t MeterProfileExportationSource::Export(const std::string& FileName, std::int32_t FileType, double StartDate,
                                                   double EndDate, const ExportationOptions& ExportationOptions,
                                                   std::string& ErrorDescription) {
  std::int32_t status = ExportationStatus::Failed;
  // Without a choice, the status and ErrorDescription the check left are the answer, and the
  // database has not been read.
  const std::optional<ExportationChoice> choice = exports::CheckIntervalExport(
      FileName, FileType, StartDate, EndDate, kOptions, {}, ExportationOptions, status, ErrorDescription);
  if (!choice) return status;
  std::vector<double> profile;
  const exports::PeriodRead reading = exports::UnitRead(unit_, StartDate, EndDate);
  // profile is filled on success alone, so after a failed read it is still empty when its ends are
  // worked out below.
  const DaoStatus st = reading.Run([&](DaoDatabase& db) -> DaoStatus {
    auto rows = hooks_.Profile(db, StartDate, EndDate);
    if (!rows) return rows.status();
    profile = std::move(*rows);
    return DaoStatus::Ok();
  });
  // An estimated line stands in for readings the file lacks.
  const std::vector<double> ends = ProfileReadEnds(profile, hooks_.Layout->Fields);
  // A period read in part is not written: its missing days would read as nothing measured.
  if (std::string unread = reading.Unread(st, ends); !unread.empty()) {
    ErrorDescription = std::move(unread);
    return ExportationStatus::Failed;
  }
  // The write runs as an argument of NamingLost, which gets its status together with the ends of
  // what was read.
  return reading.NamingLost(
      WriteMeterProfile(*hooks_.Layout, profile, FileName, FileType, StartDate, EndDate, *choice, ErrorDescription),
      ends, ErrorDescription);
}

}  // namespace vexor
