// The hotel unit's window: brand logo and identification, the period chosen
// with the navigation bar or typed into the date box, and the summary of
// occupation, idleness and capacity over it. No graph area, no panels,
// nothing to print; the graphs menu keeps its states for the two slots.
#pragma once

#include <array>
#include <cstdint>

#include "common/ClassEvent.h"
#include "units/hotel/ui/FidelioWindowModel.h"
#include "views/unitwindow/UnitWindowFrame.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vexor {

class Unit_Fidelio;

class frmUnit_Fidelio : public UnitWindowFrame {
  Q_OBJECT

 public:
  frmUnit_Fidelio(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent = nullptr);
  ~frmUnit_Fidelio() override;

  bool ReadyToPrint() override { return false; }
  std::vector<GraphMenuItem> MenuGraphsCreate(std::int32_t Context) override { return menu_.Create(Context); }
  void MenuGraphs_Click(std::int32_t ItemId) override { menu_.Click(ItemId); }

  // What today is for "mês atual" (the clock by default).
  std::function<double()> Today;

  const FidelioPeriod& Period() const { return period_; }
  const FidelioGraphsMenu& GraphsMenu() const { return menu_; }
  QPushButton* NavButton(int index) const { return cmdGeneral_.at(static_cast<std::size_t>(index)); }
  QLineEdit* DateBox() const { return txtLcDate_; }
  QLabel* Value(int index) const { return lblGraphsValue_.at(static_cast<std::size_t>(index)); }
  QLabel* IdentificationLabel() const { return lblIdentification_; }
  // What the period's figures could not be read for, in red; empty when read.
  QLabel* Notice() const { return lblNotice_; }
  // The brand whose logo is shown (0 for an index outside 1 to 5).
  int LogoBrand() const { return logoBrand_; }

  // A button of the navigation bar, as its click.
  void Navigate(int button);
  // Enter in the date box.
  void AcceptDateBox();

 protected:
  void BindUnit(Unit_& unit, bool FirstLoad) override;
  void UnbindUnit() override;
  std::int32_t Panels(Unit_&) override { return 0; }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LoadPeriod();
  void UpdateTxtLcDate();

  Unit_Fidelio* unit_ = nullptr;
  ClassEvent<double, double>::Subscription updated_;
  FidelioPeriod period_;
  FidelioGraphsMenu menu_;
  int logoBrand_ = 0;
  QLabel* imgLogo_ = nullptr;
  QLabel* lblIdentification_ = nullptr;
  QLabel* lblNotice_ = nullptr;
  std::array<QPushButton*, kFidelioNavButtons> cmdGeneral_{};
  QLineEdit* txtLcDate_ = nullptr;
  std::array<QLabel*, 15> lblGraphsValue_{};
};

// The window factory of unit type 100.
void RegisterFidelioUnitWindow(UnitWindowHooks hooks);

}  // namespace vexor
