// The window of a Yokogawa 2480D analyser (unit type 20): the analysers'
// window with its differences (no distortion labels, the day summary shown,
// four legend entries, a graphs menu of 86 entries). It never polls its unit:
// it shows the present values when the unit reports new ones and reads the
// stored intervals of the day it stands on. A reload closes it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/ClassEvent.h"
#include "platform/DaoStatus.h"
#include "ui/ChildWindow.h"
#include "units/legacy/yokogawa_2480d/Unit_Yokogawa_2480D.h"
#include "units/legacy/yokogawa_2480d/ui/Yokogawa2480DWindowModel.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vexor {

class frmUnit_Yokogawa_2480D : public ChildWindowBase {
 public:
  // Clock: the present date and time (the reference of "hoje"); the system's when empty.
  frmUnit_Yokogawa_2480D(std::int32_t FormIndex, Unit_Yokogawa_2480D& unit, bool ShowId,
                         std::function<double()> Clock = {}, QWidget* parent = nullptr);

  bool ReadyToPrint() override { return false; }
  std::vector<GraphMenuItem> MenuGraphsCreate(std::int32_t Context) override;
  void MenuGraphs_Click(std::int32_t ItemId) override;
  // After a settings change the window closes instead of reloading.
  void Reload() override;

  // A button of the navigation bar, 0 "<<<" to 6 "hoje".
  void cmdGeneral_Click(std::int32_t Index);

  [[nodiscard]] double LcDate() const { return lcDate_; }
  [[nodiscard]] const std::vector<Yokogawa2480DIntervalVars>& DayVars() const { return dayVars_; }
  [[nodiscard]] const std::vector<Yokogawa2480DPeriodVars>& DaySummary() const { return daySummary_; }
  [[nodiscard]] const DaoStatus& DayVarsStatus() const { return dayStatus_; }
  [[nodiscard]] const Yokogawa2480DGraphMenu& GraphMenu() const { return menu_; }
  [[nodiscard]] QLabel* ValNow(std::size_t n) const { return lblValNow_.at(n); }
  [[nodiscard]] QLabel* Val(std::size_t n) const { return lblVal_.at(n); }
  [[nodiscard]] QLineEdit* TxtLcDate() const { return txtLcDate_; }
  [[nodiscard]] QGroupBox* DaySummaryFrame() const { return frame2_; }
  [[nodiscard]] QPushButton* NavigationButton(std::size_t Index) const { return cmdGeneral_.at(Index); }

 private:
  void DayVarsLoad();
  void DaySummaryRefresh();
  void NowValuesRefresh();

  Unit_Yokogawa_2480D& unit_;
  std::function<double()> clock_;
  double lcDate_ = 0;
  double referenceDate_ = 0;
  std::array<LegacyGroupScale, 3> scales_{};
  std::vector<Yokogawa2480DIntervalVars> dayVars_;
  std::vector<Yokogawa2480DPeriodVars> daySummary_;
  DaoStatus dayStatus_;
  Yokogawa2480DGraphMenu menu_;

  std::array<QLabel*, 19> lblValNow_{};
  std::array<QLabel*, 19> lblVal_{};
  QGroupBox* frame2_ = nullptr;
  QLineEdit* txtLcDate_ = nullptr;
  std::array<QPushButton*, 7> cmdGeneral_{};
  // The unit's class events reach the window only while these are held.
  ClassEvent<>::Subscription varsUpdated_;
  ClassEvent<double>::Subscription memMassUpdated_;
};

// The window factory of unit type 20; the window opens only on a unit that `unitAt` finds.
void RegisterYokogawa2480DUnitWindow(std::function<Unit_Yokogawa_2480D*(std::int32_t FormIndex)> unitAt,
                                     std::function<bool()> ShowIdEnabled);

}  // namespace vexor
