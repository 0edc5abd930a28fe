// The window of a condominium meter: eight value boxes, the time of the
// values, the graph with its summary (page 1), the bills report (2), the
// exportation (4) and the connection (8). The Modbus meters' window with the
// condominium meter's layout, pages and bar-detail type.
#pragma once

#include <cstdint>
#include <functional>

#include "units/modbus/ui/frmUnit_ModbusMeter.h"

namespace vexor {

// The condominium meter's window layout: two rows of four boxes, no phasor,
// the summary and every panel in every layout.
extern const ModbusWindowLayout kE34aWindowLayout;

class frmUnit_LandisGyr_E34A : public frmUnit_ModbusMeter {
  Q_OBJECT

 public:
  frmUnit_LandisGyr_E34A(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent = nullptr);
};

// Page 2: the bills report of the condominium meter.
class E34aReportsPage : public ModbusMeterReportsPage {
  Q_OBJECT

 public:
  explicit E34aReportsPage(IReportDialogs_& dialogs, QWidget* parent = nullptr)
      : ModbusMeterReportsPage(dialogs, parent) {}
  ~E34aReportsPage() override;

 protected:
  IReport_* SourceFor(Unit_* unit, SourceMessage message) override;
  void ReleaseSource() override;
};

// Page 4: the exportation of the condominium meter's load profile.
class E34aExportationPage : public ModbusMeterExportationPage {
  Q_OBJECT

 public:
  explicit E34aExportationPage(QWidget* parent = nullptr) : ModbusMeterExportationPage(parent) {}

 protected:
  IExportation_* SourceFor(Unit_* unit) override;
};

// Pages 2 and 4 of the condominium meter's window, the reports asking through `dialogs`.
std::function<QWidget*(std::int32_t Page, QWidget* parent)> E34aPages(IReportDialogs_& dialogs);
// The program's hooks with those pages.
UnitWindowHooks ProgramE34aWindowHooks(QWidget* mainWindow, const std::function<void(Unit_&)>& RemoveClient,
                                       const std::function<void(Unit_&, bool, bool)>& AddClient,
                                       IReportDialogs_& dialogs);
// The window factory of unit type 90 and the meters' bar details.
void RegisterE34aUnitWindow(UnitWindowHooks hooks);

}  // namespace vexor
