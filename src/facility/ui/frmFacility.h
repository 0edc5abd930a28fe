// The window of one facility: the report panel with the facility as its
// source, where the user processes a billing period and shows, copies,
// exports or prints the facility's reports.
#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/EventHandler.h"
#include "facility/Facility.h"
#include "facility/ui/FacilityWindowLayout.h"
#include "ui/ChildWindow.h"

class QFrame;

namespace vexor {

class IMessagePresenter_;
class QtMessagePresenter;
class IReportDialogs_;
class xPanelReports;
class xPanelSelector;

// What the window needs of the program around it.
struct FacilityWindowHooks {
  // The report panel asks its print and export questions through `dialogs`,
  // which must outlive every window.
  explicit FacilityWindowHooks(IReportDialogs_& dialogs) : Dialogs(&dialogs) {}

  // The facility at an index of the program's list (null outside it).
  std::function<Facility*(std::int32_t FormIndex)> FacilityAt;
  // The window's message boxes; the program's boxes when null.
  IMessagePresenter_* Messages = nullptr;
  // Never null.
  IReportDialogs_* Dialogs;
};

class frmFacility : public ChildWindowBase {
  Q_OBJECT

 public:
  frmFacility(std::int32_t FormIndex, FacilityWindowHooks hooks, QWidget* parent = nullptr);
  ~frmFacility() override;

  // Binds the facility now at FormIndex again, its periods read anew.
  void Reload() override;
  bool ReadyToPrint() override;
  void PrintContent() override;

  Facility* CurrentFacility() const { return facility_; }
  xPanelSelector* PanelSelector() const { return selector_; }
  xPanelReports* ReportsPanel() const { return reports_; }
  // Lays the report panel out for the client size, when it changed.
  void ResizePanels();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetupForm(bool ReloadOnly);
  void ShowReports();
  void Withdraw();

  FacilityWindowHooks hooks_;
  Facility* facility_ = nullptr;
  // What the facility that ended held, which the reports on screen were
  // drawn from: its successor takes it over when it is still its bill.
  struct EndedBill {
    FacilityBilling Billing;
    std::vector<FacilityGroup> Groups;
  };
  std::optional<EndedBill> ended_;
  std::unique_ptr<EventHandler> mEventHandler_;
  std::unique_ptr<QtMessagePresenter> ownMessages_;
  FacilityWindowLayout layout_;
  bool layoutLocked_ = true;
  // Resizes come in bursts while the user drags: the panel is laid out once
  // the burst has been handled.
  QTimer layoutTimer_;

  xPanelSelector* selector_ = nullptr;
  QFrame* imgVerticalBar_ = nullptr;
  xPanelReports* reports_ = nullptr;
};

// The factory of facility windows.
void RegisterFacilityWindow(FacilityWindowHooks hooks);

}  // namespace vexor
