// The condominium meter's report and exportation sources.
#include "units/nbr14522/E34aSources.h"

#include "platform/DaoDatabase.h"
#include "units/nbr14522/E34aVars.h"
#include "units/nbr14522/Unit_LandisGyr_E34A.h"

namespace vexor {

namespace {

// Totals, energies and powers, the power factor (field 12) and the correction.
const MeterProfileLayout& Layout() {
  static const MeterProfileLayout layout = [] {
    MeterProfileLayout l{kE34aProfileFields, {}, 8};
    // The ten titles follow fields 4 to 13 of a record from E34aMemMassCalculate, so "FP", the
    // ninth, is field 12. A change of field order there has to be made here too.
    for (const char* title : {"Tot Ep [kWh]", "Tot Eq+ [kvarh]", "Tot Eq- [kvarh]", "Ep [kWh]", "Eqt [kvarh]", "P [kW]",
                              "Q [kvar]", "S [kVA]", "FP", "Corr [kvar]"})
      l.Values.push_back({title, "#,###,##0.000", true});
    return l;
  }();
  return layout;
}

}  // namespace

std::string E34aExportText(std::span<const double> profile, double StartDate, double EndDate,
                           const ExportationChoice& choice) {
  return MeterProfileText(Layout(), profile, StartDate, EndDate, choice);
}

// Three of the hooks hold the unit by reference, so it must outlive them. Profile captures nothing
// and reads from the database it is handed.
MeterSourceHooks E34aSourceHooks(Unit_LandisGyr_E34A& unit) {
  MeterSourceHooks h;
  h.BillingPeriods = [&unit] { return unit.ReadBillingPeriods(); };
  h.Billing = [&unit](double StartDate, double EndDate) { return unit.UnitBillingLoad(StartDate, EndDate); };
  h.ExportId = [&unit] { return "Landis+Gyr-E34A-" + unit.Id(false); };
  h.Profile = [](DaoDatabase& db, double StartDate, double EndDate) -> DaoResult<std::vector<double>> {
    auto rows = E34aReadProfileRows(db, StartDate, EndDate);
    // A failed read is passed on as its status; a period without readings is no failure and gives
    // an empty profile.
    if (!rows) return rows.status();
    return E34aMemMassCalculate(StartDate, EndDate, *rows);
  };
  h.Layout = &Layout();
  return h;
}

}  // namespace vexor
