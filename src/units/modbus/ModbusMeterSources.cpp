// The Modbus meter's report and exportation sources.
#include "units/modbus/ModbusMeterSources.h"

#include "platform/DaoDatabase.h"
#include "units/modbus/ModbusMeterUnit.h"
#include "units/modbus/ModbusMeterVars.h"

namespace vexor {

namespace {

// Totals, energies and powers, the power factor and the correction.
const MeterProfileLayout& Layout() {
  // Built on the first call and kept until the program ends, so the pointer the hooks take to it
  // stays valid.
  static const MeterProfileLayout layout = [] {
    MeterProfileLayout l{kLoadProfileFields, {}, 9};
    // An entry carries no field number, only title, format and flag, so its position alone ties it
    // to a value: keep the order when adding a column.
    for (const char* title : {"Tot Ep+ [kWh]", "Tot Ep- [kWh]", "Tot Eq+ [kvarh]", "Tot Eq- [kvarh]", "Ept [kWh]",
                              "Eqt [kvarh]", "P [kW]", "Q [kvar]", "S [kVA]", "FP"})
      l.Values.push_back({title, "#,###,##0.000", true});
    l.Values.push_back({"Corr [kvar]", "", false});
    return l;
  }();
  return layout;
}

}  // namespace

std::string MeterExportText(std::span<const double> profile, double StartDate, double EndDate,
                            const ExportationChoice& choice) {
  return MeterProfileText(Layout(), profile, StartDate, EndDate, choice);
}

std::int32_t WriteMeterExport(std::span<const double> profile, const std::string& FileName, std::int32_t FileType,
                              double StartDate, double EndDate, const ExportationChoice& choice,
                              std::string& ErrorDescription) {
  return WriteMeterProfile(Layout(), profile, FileName, FileType, StartDate, EndDate, choice, ErrorDescription);
}

// The lambdas hold the unit by reference, so it must outlive the returned hooks. The model is read
// at each call.
MeterSourceHooks ModbusMeterSourceHooks(ModbusMeterUnit& unit) {
  MeterSourceHooks h;
  h.BillingPeriods = [&unit] { return unit.ReadBillingPeriods(); };
  h.Billing = [&unit](double StartDate, double EndDate) { return unit.BillingReportData(StartDate, EndDate); };
  // Name is a string_view, which must become a string before text can be appended; Id 123 of
  // "ABB-M1M30" gives "ABB-M1M30-123".
  h.ExportId = [&unit] { return std::string(unit.Model().Name) + "-" + unit.Id(false); };
  h.Profile = [&unit](DaoDatabase& db, double StartDate, double EndDate) -> DaoResult<std::vector<double>> {
    auto rows = ReadLoadProfileRows(db, StartDate, EndDate);
    // A failed read passes its status on, and no profile is calculated.
    if (!rows) return rows.status();
    // With differences E+ 5 and E- 2, DirectionsAdded gives 7 and DirectionsSubtracted 3.
    return LoadProfile(StartDate, EndDate, *rows, unit.Model().Combination, unit.Model().CounterRollOver);
  };
  h.Layout = &Layout();
  return h;
}

}  // namespace vexor
