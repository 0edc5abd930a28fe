// The window of an ABB PCD unit (unit type 60): the blinking state lamps,
// TRIP and CLOSE behind the password dialog, and the captions of the
// measurement frame. The rules are ABBPCDWindowModel's; the window binds them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "common/ClassEvent.h"
#include "ui/ChildWindow.h"
#include "units/legacy/abb_pcd/ui/ABBPCDWindowModel.h"

class QLabel;
class QPushButton;
class QTimer;

namespace vexor {

// A filled shape with a 3-pixel border: the lamps and the squares.
class ABBPCDShape : public QWidget {
 public:
  ABBPCDShape(QWidget* parent, bool round) : QWidget(parent), round_(round) {}
  void SetLook(const ABBPCDLook& look);
  [[nodiscard]] const ABBPCDLook& Look() const { return look_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool round_;
  ABBPCDLook look_;
};

class frmUnit_ABB_PCD : public ChildWindowBase {
 public:
  // UnitAt: the unit of an index (null when there is none). AskPassword shows
  // the password dialog and answers whether it accepted the passwords; the
  // program's dialog when empty.
  frmUnit_ABB_PCD(std::int32_t FormIndex, std::function<Unit_ABB_PCD*(std::int32_t)> UnitAt,
                  std::function<bool(QWidget* owner)> AskPassword = {}, QWidget* parent = nullptr);

  // Takes the unit at FormIndex again.
  void Reload() override;
  bool ReadyToPrint() override { return false; }

  // A command button: 0 TRIP, 1 CLOSE, 2 and 3 the small ones (no action).
  void cmdGeneral_Click(std::int32_t Index);
  void tmrDisplay_Timer();

  [[nodiscard]] const ABBPCDWindowModel& Model() const { return model_; }
  [[nodiscard]] Unit_ABB_PCD* mUnit() const { return mUnit_; }
  [[nodiscard]] QPushButton* Button(std::size_t Index) const { return cmdGeneral_.at(Index); }
  [[nodiscard]] ABBPCDShape* Shape(std::size_t Index) const { return shpGeneral_.at(Index); }
  [[nodiscard]] QTimer* DisplayTimer() const { return tmrDisplay_; }

 private:
  void Bind();

  std::function<Unit_ABB_PCD*(std::int32_t)> unitAt_;
  std::function<bool(QWidget*)> askPassword_;
  Unit_ABB_PCD* mUnit_ = nullptr;
  // The unit's event reaches the window only while this is held.
  ClassEvent<>::Subscription varsUpdated_;
  ABBPCDWindowModel model_;
  std::array<ABBPCDShape*, 9> shpGeneral_{};
  std::array<QPushButton*, 4> cmdGeneral_{};
  QTimer* tmrDisplay_ = nullptr;
};

// The window factory of unit type 60: a window only for a unit its opener finds.
void RegisterABBPCDUnitWindow(std::function<Unit_ABB_PCD*(std::int32_t FormIndex)> unitAt);

}  // namespace vexor
