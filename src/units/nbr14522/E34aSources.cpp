// The condominium meter's report and exportation sources.
#include "units/nbr14522/E34aSources.h"

#include <optional>

#include "common/AppSettings.h"
#include "facility/UnitBillsReport.h"
#include "platform/DaoDatabase.h"
#include "units/exports/IntervalExportFile.h"
#include "units/modbus/ModbusMeterBilling.h"
#include "units/nbr14522/E34aVars.h"
#include "units/nbr14522/Unit_LandisGyr_E34A.h"

namespace vexor {

namespace {

constexpr std::size_t F = kE34aProfileFields;

std::string Dotted(std::string pattern) {
  for (char& c : pattern)
    if (c == '.') c = '/';
  return pattern;
}

std::string_view Kind(double state) {
  if (state == 2) return "R";
  if (state == 4) return "ER";
  return "E";
}

exports::IntervalTable E34aTable(std::span<const double> profile, double StartDate, double EndDate,
                                 const ExportationChoice& choice, std::vector<std::int64_t>& slotRecord) {
  exports::IntervalTable t;
  t.Grid = exports::IntervalGrid::Of(StartDate, EndDate, 15);
  t.MergeDateTime = choice.MergeDateTime;
  t.TimeSeconds = false;
  t.RedStamp = true;
  const std::string values = "#,###,##0.000";
  if (choice.StartEnd) {
    const std::string stamp = Dotted(DateFormatShort) + " hh:mm:ss";
    t.Columns.push_back({"Início", stamp, true, true});
    t.Columns.push_back({"Término", stamp, true, true});
  }
  t.Columns.push_back({"Tipo", "", true});
  for (const char* title : {"Tot Ep [kWh]", "Tot Eq+ [kvarh]", "Tot Eq- [kvarh]", "Ep [kWh]", "Eqt [kvarh]", "P [kW]",
                            "Q [kvar]", "S [kVA]", "FP", "Corr [kvar]"})
    t.Columns.push_back({title, values, true});

  slotRecord.assign(static_cast<std::size_t>(std::max<std::int64_t>(t.Grid.N, 0) + 1), -1);
  for (std::size_t r = 0; r + F <= profile.size(); r += F) {
    const std::optional<std::int64_t> slot = t.Grid.SlotOf(profile[r]);
    if (slot && *slot >= 1 && *slot <= t.Grid.N) slotRecord[static_cast<std::size_t>(*slot)] = static_cast<std::int64_t>(r);
  }
  const bool insert = choice.InsertMissing;
  const std::size_t first = choice.StartEnd ? 2 : 0;
  t.Line = [profile, &slotRecord, insert, first, se = choice.StartEnd](std::int64_t s, exports::IntervalLine& l) {
    const std::int64_t at = slotRecord[static_cast<std::size_t>(s)];
    if (at < 0) return false;
    const double* rec = profile.data() + at;
    const bool recorded = rec[1] == 2;
    if (!recorded && !insert) return false;
    if (se) {
      l.Values[0].Number = rec[2];
      l.Values[1].Number = rec[3];
    }
    l.Values[first].Label = Kind(rec[1]);
    // Totals, energies and powers in k-units; the power factor (field 12) as it is.
    for (std::size_t k = 0; k < 10; ++k) {
      const double v = rec[4 + k];
      l.Values[first + 1 + k].Number = k == 8 ? v : v / 1000;
    }
    l.Red = !recorded;
    return true;
  };
  return t;
}

}  // namespace

std::string E34aExportText(std::span<const double> profile, double StartDate, double EndDate,
                           const ExportationChoice& choice) {
  std::vector<std::int64_t> slots;
  return exports::IntervalTableText(E34aTable(profile, StartDate, EndDate, choice, slots));
}

// --- reports ---------------------------------------------------------------

std::string E34aReportSource::Id() const { return unit_.Id(false); }

std::string E34aReportSource::Identification() const { return unit_.Identification(); }

void E34aReportSource::EventHandlerAdd(const EventHandler& handler, std::uint8_t EventGroup) {
  unit_.EventHandlerAdd(handler, EventGroup);
}

void E34aReportSource::EventHandlerRemove(const EventHandler& handler, std::uint8_t EventGroup) {
  unit_.EventHandlerRemove(handler, EventGroup);
}

ReportPeriodDates E34aReportSource::GetPeriodDates() {
  ReportPeriodDates out;
  out.Restricted = true;
  out.Periods = unit_.BillingPeriods();
  return out;
}

std::vector<classReport> E34aReportSource::AssemblyReports(double StartDate, double EndDate,
                                                           const ReportTextMeter& OutputDevice,
                                                           const ReportAssemblyOptions& AssemblyOptions) {
  std::vector<classReport> reports(1);
  reports[0].SetTitle("Faturas");
  if (!AssemblyOptions) return reports;
  const std::optional<FacilityBilling> billing = unit_.UnitBillingLoad(StartDate, EndDate);
  if (!billing) {
    if (message_) message_("Faturamento não encontrado!");
    return reports;
  }
  if (const std::int32_t options = ReportAssemblyOption(AssemblyOptions, 0); options != 0)
    UnitBillsReport(OutputDevice, *billing, reports[0], options);
  return reports;
}

// --- exportation -------------------------------------------------------------

std::string E34aExportationSource::Id() const { return "Landis+Gyr-E34A-" + unit_.Id(false); }

void E34aExportationSource::EventHandlerAdd(const EventHandler& handler, std::uint8_t EventGroup) {
  unit_.EventHandlerAdd(handler, EventGroup);
}

void E34aExportationSource::EventHandlerRemove(const EventHandler& handler, std::uint8_t EventGroup) {
  unit_.EventHandlerRemove(handler, EventGroup);
}

std::vector<ReportPeriod> E34aExportationSource::GetPeriodDates(std::int32_t) {
  return ExportationPeriods(unit_.BillingPeriods(), unit_.MemMassStartDate(), unit_.MemMassEndDate());
}

std::int32_t E34aExportationSource::Export(const std::string& FileName, std::int32_t FileType, double StartDate,
                                           double EndDate, const ExportationOptions& ExportationOptions,
                                           std::string& ErrorDescription) {
  std::int32_t status = ExportationStatus::Failed;
  const std::optional<ExportationChoice> choice = exports::CheckIntervalExport(
      FileName, FileType, StartDate, EndDate, kOptions, {}, ExportationOptions, status, ErrorDescription);
  if (!choice) return status;
  auto db = DaoDatabase::Open(unit_.MemMassName(), DaoOpenOptions{false, true});
  if (!db) {
    ErrorDescription = db.status().description();
    return ExportationStatus::Failed;
  }
  auto rows = E34aReadProfileRows(*db, StartDate, EndDate);
  if (!rows) {
    ErrorDescription = rows.status().description();
    return ExportationStatus::Failed;
  }
  const std::vector<double> profile = E34aMemMassCalculate(StartDate, EndDate, *rows);
  std::vector<std::int64_t> slots;
  return exports::WriteIntervalTable(E34aTable(profile, StartDate, EndDate, *choice, slots), FileName, FileType,
                                     StartDate, EndDate, ErrorDescription);
}

}  // namespace vexor
