// The window of a Circutor CVM96 analyser (unit type 10) on the unit-window
// frame: the present values, a hidden day summary, the day-navigation bar, a
// legend and the graphs menu. It never polls its unit: it shows the present
// values when the unit reports new ones and reads the stored intervals of
// the day it stands on. The rules are CVM96WindowModel's; the window binds them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/legacy/cvm96/Unit_Circutor_CVM96.h"
#include "units/legacy/cvm96/ui/CVM96WindowModel.h"
#include "views/unitwindow/UnitWindowFrame.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vexor {

class frmUnit_Circutor_CVM96 : public UnitWindowFrame {
  Q_OBJECT

 public:
  // Clock: the present date and time (the reference of "hoje"); the system's when empty.
  frmUnit_Circutor_CVM96(std::int32_t FormIndex, UnitWindowHooks hooks, std::function<double()> Clock = {},
                         QWidget* parent = nullptr);
  ~frmUnit_Circutor_CVM96() override;

  // IChildWindow_
  bool ReadyToPrint() override { return false; }
  std::vector<GraphMenuItem> MenuGraphsCreate(std::int32_t Context) override;
  void MenuGraphs_Click(std::int32_t ItemId) override;

  // A button of the navigation bar, 0 "<<<" to 6 "hoje".
  void cmdGeneral_Click(std::int32_t Index);

  [[nodiscard]] double LcDate() const { return lcDate_; }
  [[nodiscard]] double ReferenceDate() const { return referenceDate_; }
  [[nodiscard]] const std::vector<CVM96IntervalVars>& DayVars() const { return dayVars_; }
  [[nodiscard]] const std::vector<CVM96PeriodVars>& DaySummary() const { return daySummary_; }
  // The outcome of the last reading of the day; the window shows nothing of it.
  [[nodiscard]] const DaoStatus& DayVarsStatus() const { return dayStatus_; }
  [[nodiscard]] const CVM96GraphMenu& GraphMenu() const { return menu_; }
  [[nodiscard]] QLabel* ValNow(std::size_t n) const { return lblValNow_.at(n); }
  [[nodiscard]] QLabel* Val(std::size_t n) const { return lblVal_.at(n); }
  [[nodiscard]] QLineEdit* TxtLcDate() const { return txtLcDate_; }
  [[nodiscard]] QGroupBox* DaySummaryFrame() const { return frame2_; }
  [[nodiscard]] QPushButton* NavigationButton(std::size_t Index) const { return cmdGeneral_.at(Index); }
  [[nodiscard]] std::size_t DayReadings() const { return dayReadings_; }

 protected:
  void BindUnit(Unit_& unit, bool FirstLoad) override;
  void UnbindUnit() override;
  std::int32_t Panels(Unit_&) override { return 1; }

 private:
  void UpdateTxtLcDate();
  void DayVarsLoad();
  void DaySummaryRefresh();
  void NowValuesRefresh();

  std::function<double()> clock_;
  Unit_Circutor_CVM96* mUnit_ = nullptr;
  // The unit's class events reach the window only while these are held.
  ClassEvent<>::Subscription varsUpdated_;
  ClassEvent<double>::Subscription memMassUpdated_;
  double lcDate_ = 0;
  double referenceDate_ = 0;
  std::array<CVM96GroupScale, 3> scales_{};
  std::vector<CVM96IntervalVars> dayVars_;
  std::vector<CVM96PeriodVars> daySummary_;
  DaoStatus dayStatus_;
  std::size_t dayReadings_ = 0;
  CVM96GraphMenu menu_;

  std::array<QLabel*, 21> lblValNow_{};
  std::array<QLabel*, 18> lblVal_{};
  QGroupBox* frame2_ = nullptr;
  QLineEdit* txtLcDate_ = nullptr;
  std::array<QPushButton*, 7> cmdGeneral_{};
};

// The window factory of unit type 10.
void RegisterCircutorCVM96UnitWindow(UnitWindowHooks hooks);

}  // namespace vexor
