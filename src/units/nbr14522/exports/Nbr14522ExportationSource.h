// The NBR 14522 unit as a source of the exportation panel: a table of
// integration intervals of its 5-minute counters, one column per channel,
// headed, scaled and aggregated as the current billing's command 21 answers say.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "reports/IExportation_.h"
#include "reports/UnitSources.h"
#include "units/exports/IntervalExportFile.h"

namespace vexor {
class Unit_NBR14522;
}

namespace vexor::nbr14522 {

enum class ChannelKind { Sum, Minimum, Maximum };
struct ChannelColumn {
  std::string Header;  // empty: no quantity known for the channel
  double Factor = 0;
  ChannelKind Kind = ChannelKind::Sum;
};
// The 21 channels from the stored command 21 answers of the groups (texts;
// an answer that is not one whole block leaves its three channels empty).
// A channel whose denominator is 0 stays empty too.
std::array<ChannelColumn, 21> ChannelTable(const std::array<std::string, 7>& answers21, double Kv, double Ki,
                                           std::int32_t Interval);

class Nbr14522ExportationSource : public UnitExportationSource {
 public:
  static constexpr std::int32_t kOptions = 43;
  explicit Nbr14522ExportationSource(Unit_NBR14522& unit);
  std::string Id() const override;
  std::int32_t Export(const std::string& FileName, std::int32_t FileType, double StartDate, double EndDate,
                      const ExportationOptions& ExportationOptions, std::string& ErrorDescription) override;
  std::int32_t GetExportationOptions() override { return kOptions; }
  std::vector<std::int32_t> GetIntervals() override { return Intervals(); }
  static std::vector<std::int32_t> Intervals() { return {5, 10, 15, 30, 60, 180, 360, 720, 1440}; }
  // The billing periods, past ones first, the current one last.
  std::vector<ReportPeriod> GetPeriodDates(std::int32_t Options) override;

 private:
  Unit_NBR14522& unit_;
};

// The export itself, from a cache database (what Export does for the unit).
std::int32_t ExportIntervalTable(const std::string& DatabasePath, const std::string& FileName, std::int32_t FileType,
                                 double StartDate, double EndDate, const ExportationOptions& ExportationOptions,
                                 std::string& ErrorDescription);
// The same through `reading`, which names what stands instead of a period
// not read whole.
std::int32_t ExportIntervalTable(const exports::PeriodRead& reading, const std::string& FileName, std::int32_t FileType,
                                 double StartDate, double EndDate, const ExportationOptions& ExportationOptions,
                                 std::string& ErrorDescription);

}  // namespace vexor::nbr14522
