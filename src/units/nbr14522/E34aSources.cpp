// The condominium meter's report and exportation sources.
#include "units/nbr14522/E34aSources.h"

#include <optional>

#include "common/AppSettings.h"
#include "platform/DaoDatabase.h"
#include "units/exports/IntervalExportFile.h"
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

MeterSourceHooks E34aSourceHooks(Unit_LandisGyr_E34A& unit) {
  MeterSourceHooks h;
  h.BillingPeriods = [&unit] { return unit.BillingPeriods(); };
  h.Billing = [&unit](double StartDate, double EndDate) { return unit.UnitBillingLoad(StartDate, EndDate); };
  h.ExportId = [&unit] { return "Landis+Gyr-E34A-" + unit.Id(false); };
  h.Profile = [](DaoDatabase& db, double StartDate, double EndDate) -> DaoResult<std::vector<double>> {
    auto rows = E34aReadProfileRows(db, StartDate, EndDate);
    if (!rows) return rows.status();
    return E34aMemMassCalculate(StartDate, EndDate, *rows);
  };
  h.Write = [](std::span<const double> profile, const std::string& FileName, std::int32_t FileType,
               double StartDate, double EndDate, const ExportationChoice& choice, std::string& ErrorDescription) {
    std::vector<std::int64_t> slots;
    return exports::WriteIntervalTable(E34aTable(profile, StartDate, EndDate, choice, slots), FileName, FileType,
                                       StartDate, EndDate, ErrorDescription);
  };
  return h;
}

}  // namespace vexor
