// The hotel group's billing report: the figures of each installation, the
// executive report laid out from them, and the scroll state of a page.
// Nothing fills the figures yet; the window's callers hand them in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "reports/ReportTextMeter.h"
#include "reports/classReport.h"

namespace vexor {

struct GroupCosts {
  float Current = 0, Baseline = 0;
};

struct GroupInstallationFigures {
  std::string Identification;
  std::int32_t Tariff = 0, BaselineTariff = 0;  // 0 "Azul", 1 "Verde", 2 "Convencional"
  float ContractedDemandP = 0, BaselineContractedDemandP = 0;
  float ContractedDemandFP = 0, BaselineContractedDemandFP = 0;
  float RegisteredDemandP = 0, RegisteredDemandFP = 0;
  float Consumption = 0;
  std::array<GroupCosts, 3> Costs{};
  std::int32_t RoomNightsAvailable = 0, RoomNightsOccupied = 0;
  bool Valid = false;
  double StartDate = 0, EndDate = 0;
};

struct ReportScrollState {
  std::int32_t Value = 0;
  float Factor = 0;
  std::int32_t Max = 0;
  std::int32_t SmallChange = 0;
  std::int32_t LargeChange = 0;
  std::int32_t ContentHeight = 0;
};

struct ExecutiveReportLayout {
  // 0 the report picture, 1 the printer.
  std::int32_t Kind = 0;
  // The first day of the analysis month.
  double AnalysisMonth = 0;
  // Paper only: where a block's separator may lie at most.
  std::int32_t PrintableBottom = 0;
  // Screen only: the picture's height and its text height of "0".
  std::int32_t PictureHeight = 0;
  double PictureLineHeight = 0;
};

// Writes the executive report of the installations (element 0 is not
// reported) into report; on the screen it gives the page's new scroll state.
ReportScrollState AssemblyExecutiveReport(const ExecutiveReportLayout& layout,
                                          const std::vector<GroupInstallationFigures>& installations,
                                          const ReportTextMeter& meter, classReport& report);

// The tariff's name ("Azul", "Verde", "Convencional"); empty for another code.
std::string GroupTariffName(std::int32_t tariff);

}  // namespace vexor
