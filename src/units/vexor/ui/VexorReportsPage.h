// Page 2 of the registrar window: the report panel bound to the unit's
// report source, with the print tool alone; the assembly's progress, its
// messages and the printed page's bottom come from the window layer.
#pragma once

#include <memory>

#include "reports/ui/xPanelReports.h"
#include "ui/IUnitPage_.h"

namespace vexor {

class ProgressWindowSink;
class SimulationProgress;

class VexorReportsPage : public xPanelReports, public IUnitPage_ {
  Q_OBJECT

 public:
  // progressOwner: the window the progress window stands over.
  explicit VexorReportsPage(IReportDialogs_& dialogs, QWidget* progressOwner = nullptr, QWidget* parent = nullptr);
  ~VexorReportsPage() override;

  // Binds a registrar or virtual unit (anything else, or null, unbinds).
  void SetUnit(Unit_* unit) override;
  // For tests: the progress and the message boxes the assembly uses.
  void UseProgress(SimulationProgress* progress) { progress_ = progress; }
  void UseMessages(IMessagePresenter_* messages);

 private:
  std::unique_ptr<ProgressWindowSink> ownProgress_;
  SimulationProgress* progress_ = nullptr;
  std::unique_ptr<QtMessagePresenter> ownMessages_;
  IMessagePresenter_* messages_ = nullptr;
};

}  // namespace vexor
