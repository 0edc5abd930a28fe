// The all-units window "Unidades": one status row per registrar or
// controller, stacked under a header with the column captions, shaded in
// turn and scrolled by a bar when they do not fit.
#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/ChildWindow.h"
#include "views/panels/xPanelOperation.h"

class QFrame;
class QScrollBar;

namespace vexor {

class Unit_;
class xPanelSelector;

struct OperationWindowHooks {
  // The loaded units by TabIndex; the hosting window's when null.
  std::function<std::vector<Unit_*>()> Units;
};

class frmUnitsOperation : public ChildWindowBase {
  Q_OBJECT

 public:
  explicit frmUnitsOperation(OperationWindowHooks hooks, QWidget* parent = nullptr);
  ~frmUnitsOperation() override;

  // Rows again from the units now loaded, and the scroll range with them.
  void Reload() override;

  // Lays the header, the view and the rows out for the client size now.
  void ArrangeView();

  const std::vector<xPanelOperation*>& Rows() const { return rows_; }
  QWidget* View() const { return picPanel_; }
  QWidget* Title() const { return picTitle_; }
  QScrollBar* ScrollBar() const { return vsbPanel_; }
  QTimer& RefreshTimer() { return tmrRefresh_; }
  const OperationTabs& Tabs() const { return tabs_; }
  std::int32_t StackHeight() const { return stackHeight_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LoadRows(bool reload);
  void ComputeScrollRange();
  void PlaceRows();

  OperationWindowHooks hooks_;
  QTimer tmrRefresh_;
  QTimer layoutTimer_;
  LedImageList images_;
  OperationTabs tabs_{};
  std::vector<xPanelOperation*> rows_;
  std::int32_t stackHeight_ = 0;
  bool busy_ = false;

  xPanelSelector* selector_ = nullptr;
  QFrame* imgVerticalBar_ = nullptr;
  QWidget* picTitle_ = nullptr;
  QWidget* picPanel_ = nullptr;
  QScrollBar* vsbPanel_ = nullptr;
};

// The factory of the all-units window.
void RegisterOperationPanel(OperationWindowHooks hooks);

}  // namespace vexor
