// A meter as the report panel's and the exportation panel's source: its
// bills ("Faturas") and its load profile written to a text file or a
// workbook. Each meter gives what differs through its hooks and its
// profile's layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "facility/FacilityBilling.h"
#include "platform/DaoStatus.h"
#include "reports/IExportation_.h"
#include "reports/IReport_.h"
#include "reports/UnitSources.h"
#include "units/exports/IntervalTable.h"
#include "units/framework/cUnitBase.h"

namespace vexor {

class DaoDatabase;
class Unit_;

// How a meter's load-profile records become the exported table: each record
// holds Fields doubles (the stamp, the state, the interval's start and end,
// then its values); Values are the columns of the values from field 4 on,
// in k-units but for the one at PowerFactor, written as it is.
struct MeterProfileLayout {
  std::size_t Fields = 0;
  std::vector<exports::IntervalColumn> Values;
  std::size_t PowerFactor = 0;
};

// The exported table of a load profile for the period: with merge, start and
// end and insert as ExportationChoice names them; "Tipo" "E", "R" or "ER".
// Every unrecorded line is red in the workbook, from its stamp on.
std::string MeterProfileText(const MeterProfileLayout& layout, std::span<const double> profile, double StartDate,
                             double EndDate, const ExportationChoice& choice);
// Writes the same table to FileName (FileType 0 workbook, 1 text).
std::int32_t WriteMeterProfile(const MeterProfileLayout& layout, std::span<const double> profile,
                               const std::string& FileName, std::int32_t FileType, double StartDate, double EndDate,
                               const ExportationChoice& choice, std::string& ErrorDescription);

// What a meter's bills report and load-profile exportation read of it
// beyond its unit: the parts that differ between meters.
struct MeterSourceHooks {
  // The stored billing periods, or why they could not be read.
  std::function<DaoResult<std::vector<ReportPeriod>>()> BillingPeriods;
  // The unit's bill of exactly that period, if stored.
  std::function<std::optional<FacilityBilling>(double StartDate, double EndDate)> Billing;
  // The exportation's Id: the meter's kind and the unit's Id.
  std::function<std::string()> ExportId;
  // The load profile of the period from the open unit database.
  std::function<DaoResult<std::vector<double>>(DaoDatabase& db, double StartDate, double EndDate)> Profile;
  // How the profile is written; lives as long as the program.
  const MeterProfileLayout* Layout = nullptr;
};

// Why a meter's "Faturas" has no period: its bills come from the facilities
// it belongs to.
inline constexpr const char* kMeterNoBillingPeriods =
    "Esta unidade não tem períodos de faturamento: suas faturas vêm das instalações de que ela é membro. "
    "Cadastre os períodos em Configurações › Instalações, aba \"Faturamento\", e processe cada período na "
    "janela da instalação; as faturas desta unidade aparecem então aqui.";
// Why it has none to offer when they could not be read; the reason follows.
inline constexpr const char* kMeterBillingPeriodsUnread =
    "Os períodos de faturamento desta unidade não puderam ser lidos: ";

class MeterBillsReportSource : public UnitReportSource {
 public:
  MeterBillsReportSource(Unit_& unit, MeterSourceHooks hooks) : UnitReportSource(unit), hooks_(std::move(hooks)) {}

  // One report, "Faturas": the unit's bill of exactly that period. A period
  // without its bill leaves it empty and says so through Message.
  std::vector<classReport> AssemblyReports(double StartDate, double EndDate, const ReportTextMeter& OutputDevice,
                                           const ReportAssemblyOptions& AssemblyOptions = {}) override;
  // The stored billing periods; only they may be processed. None says why.
  ReportPeriodDates GetPeriodDates() override;

  // The window's message boxes.
  void SetMessage(std::function<void(const std::string&)> message) { message_ = std::move(message); }

 private:
  MeterSourceHooks hooks_;
  std::function<void(const std::string&)> message_;
};

class MeterProfileExportationSource : public UnitExportationSource {
 public:
  MeterProfileExportationSource(cUnitBase& unit, MeterSourceHooks hooks)
      : UnitExportationSource(unit), unit_(unit), hooks_(std::move(hooks)) {}

  std::string Id() const override { return hooks_.ExportId(); }
  // The load profile of the period, read for the export alone: the graph's
  // loaded period stays as it was. Written beside the target and renamed
  // over it; a FileType other than 0 or 1 is refused with a text, and so is
  // a period not read whole (its text names it).
  std::int32_t Export(const std::string& FileName, std::int32_t FileType, double StartDate, double EndDate,
                      const ExportationOptions& ExportationOptions, std::string& ErrorDescription) override;
  std::int32_t GetExportationOptions() override { return kOptions; }
  std::vector<std::int32_t> GetIntervals() override { return {15, 30, 60, 180, 360, 720, 1440}; }
  // The billing periods with the stored data around them, else calendar months.
  std::vector<ReportPeriod> GetPeriodDates(std::int32_t Options) override;

  static constexpr std::int32_t kOptions = ExportationOption::OpenFile | ExportationOption::MergeDateTime |
                                           ExportationOption::StartEnd | ExportationOption::InsertMissing;

 private:
  cUnitBase& unit_;
  MeterSourceHooks hooks_;
};

}  // namespace vexor
