// The meter windows without graphs (NBR 14522, Itron Q1000, ION): page 1 holds
// fifteen current values, the time of the values and the phasor diagram;
// the exportation page joins the values and connection pages when the
// program offers it. No graph, no graphs menu, nothing to print.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "views/unitwindow/MeterValueBoxes.h"
#include "views/unitwindow/UnitWindowFrame.h"

class QLabel;

namespace vexor {

class xCaption;
class xGraphPhasorial;

// Follows the time of the values while the unit no longer answers.
inline constexpr const char* kValuesNotCurrent = "  -  sem resposta da unidade: valores não atuais";

class MeterValuesWindow : public UnitWindowFrame {
  Q_OBJECT

 public:
  ~MeterValuesWindow() override;

  bool ReadyToPrint() override { return false; }
  std::vector<GraphMenuItem> MenuGraphsCreate(std::int32_t) override { return {}; }
  void MenuGraphs_Click(std::int32_t) override {}

  const std::array<xCaption*, kMeterValueBoxes>& ValueBoxes() const { return boxes_; }
  QLabel* TimeLabel() const { return lblVarsValue_; }
  QLabel* DataLabel() const { return lblVars_; }
  xGraphPhasorial* Phasors() const { return phasors_; }

 protected:
  // Builds page 1 and binds the unit at FormIndex.
  MeterValuesWindow(std::string name, std::int32_t FormIndex, UnitWindowHooks hooks, std::array<int, 5> rowTops,
                    QWidget* parent, MeterValuesOptions options = {});

  void BindUnit(Unit_& unit, bool FirstLoad) override;
  void UnbindUnit() override;
  std::int32_t Panels(Unit_&) override { return MeterValuesPanels(exportationPage_); }
  std::string Caption(const Unit_& unit, bool ShowId) const override;
  void UnitEvent(std::int32_t code, const EventArgs& args) override;

 private:
  double ValuesTime() const;
  void ShowValuesTime();

  std::array<int, 5> rowTops_;
  MeterValuesOptions options_;
  std::array<xCaption*, kMeterValueBoxes> boxes_{};
  QLabel* lblVars_ = nullptr;
  QLabel* lblVarsValue_ = nullptr;
  xGraphPhasorial* phasors_ = nullptr;
  bool exportationPage_ = false;
};

}  // namespace vexor
