// A report source with fixed reports and periods, raising events on demand.
#pragma once

#include <string>
#include <vector>

#include "common/ObjectEventSource.h"
#include "reports/IReport_.h"

namespace vexor::testing {

// Stands in for a real source: the assembling, copying, exporting and period calls log themselves
// in calls in the order they arrive, while titles and periods are public so that a test can set
// them first. Events come from the ObjectEventSource base.
class FakeReportSource : public ObjectEventSource, public IReport_ {
 public:
  std::vector<std::string> titles{"Faturamento", "Consumo", "Demanda"};
  ReportPeriodDates periods;
  std::vector<std::string> calls;

  std::string Id() const override { return "000001"; }
  std::string Identification() const override { return "Instalação 000001"; }
  std::int32_t DataSourceType() const override { return 1; }
  std::vector<classReport> AssemblyReports(double, double, const ReportTextMeter& device,
                                           const ReportAssemblyOptions& options) override {
    // The log tells an engaged optional from an empty one, so an empty option list still counts as
    // options.
    calls.push_back(options ? "AssemblyReports options" : "AssemblyReports");
    std::vector<classReport> reports(titles.size());
    for (std::size_t k = 0; k < titles.size(); ++k) {
      reports[k].SetTitle(titles[k]);
      // Option k belongs to title k. Zero, also read past the end, leaves a report with its title
      // alone: {-1, 0} builds the first of three.
      const std::int32_t option = ReportAssemblyOption(options, k);
      if (option == 0) continue;
      reports[k].AddText(titles[k], 0, 0, "Arial", 9);
      if (device.IsPrinter()) reports[k].AddPageBreak();
      reports[k].SetPrintOptions(ReportPrintOptions{{0, titles[k], 1}});
    }
    return reports;
  }
  void CopyReports(double, double) override { calls.push_back("CopyReports"); }
  void EventHandlerAdd(const EventHandler& handler, std::uint8_t group) override {
    // The base is named because an unqualified call would come back here without end.
    ObjectEventSource::EventHandlerAdd(handler, group);
  }
  void EventHandlerRemove(const EventHandler& handler, std::uint8_t group) override {
    ObjectEventSource::EventHandlerRemove(handler, group);
  }
  std::int32_t ExportReports(double, double, const std::string& fileName, const ReportExportationOptions&,
                             std::string&) override {
    calls.push_back("ExportReports " + fileName);
    return 0;
  }
  ReportPeriodDates GetPeriodDates() override {
    calls.push_back("GetPeriodDates");
    return periods;
  }
};

}  // namespace vexor::testing
