// The main window's child windows: opening them by unit, facility or
// panel, and the window commands that arrange and walk them.
#include "app/ui/MdiFrmMain.h"

#include <QDate>
#include <QMdiSubWindow>
#include <QStyle>
#include <QVariant>
#include <algorithm>

#include "app/shell/ProgramValues.h"
#include "app/shell/WindowArrangement.h"
#include "common/ProgramSwitches.h"
#include "platform/WindowHelpers.h"
#include "units/framework/Unit_.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {

// Property of a sub window tiled since its last cascade: its size before.
constexpr const char* kSizeBeforeTiling = "sizeBeforeTiling";

}  // namespace

// Null both when there is no current sub window and when its widget is not an IChildWindow_.
IChildWindow_* MdiFrmMain::ActiveChild() const {
  QMdiSubWindow* sub = mdi_->currentSubWindow();
  return sub == nullptr ? nullptr : dynamic_cast<IChildWindow_*>(sub->widget());
}

// The toolbar is updated only when the first window opens or the last one closes; going from 2 to
// 3 leaves it alone.
void MdiFrmMain::UpdateChildFormsCount(bool FormOpened) {
  childFormsCount_ += FormOpened ? 1 : -1;
  if ((FormOpened && childFormsCount_ == 1) || (!FormOpened && childFormsCount_ == 0)) {
    UpdateToolbarButtons();
  }
}

// Puts a child into the MDI area and ties its bookkeeping to the life of the sub window. Closing
// deletes the sub window, and its destruction takes the child off the collection and the count, so
// no caller has to do it. The caller still has to show it.
QMdiSubWindow* MdiFrmMain::Host(IChildWindow_* child, FormCollection* collection, const std::string& key) {
  QMdiSubWindow* sub = mdi_->addSubWindow(child->Widget());
  sub->setAttribute(Qt::WA_DeleteOnClose);
  if (collection != nullptr) collection->Add(key, child);
  UpdateChildFormsCount(true);
  // The child goes down with its sub window, so the handler uses the pointer only to find and
  // compare, and must not call into it. Resetting panel_ lets ShowOperationPanel create a new
  // panel. While unloading, the toolbar is no longer touched.
  connect(sub, &QObject::destroyed, this, [this, child, collection] {
    if (collection != nullptr) collection->Remove(child);
    if (child == panel_) panel_ = nullptr;
    if (!unloading_) UpdateChildFormsCount(false);
  });
  return sub;
}

// Calls are not counted: a single call with false enables the window again, however many calls
// with true came before.
void MdiFrmMain::HoldStill(bool busy) {
  SetMouseCursor(busy ? 1 : 0);
  setEnabled(!busy);
}

// Relies on the widget's direct parent being its sub window, as Host arranges it; a widget placed
// elsewhere is left alone.
void MdiFrmMain::BringToTop(IChildWindow_* window) {
  auto* sub = qobject_cast<QMdiSubWindow*>(window->Widget()->parentWidget());
  if (sub == nullptr) return;
  if (!sub->isMaximized()) sub->showMaximized();
  sub->raise();
  if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
}

// Keeps one window per index: an open one is returned as it is, even without a factory. Null means
// that there was no factory or that it made no window.
IChildWindow_* MdiFrmMain::OpenChildWindow(std::int32_t index, FormCollection& forms,
                                           const ChildWindowFactory* factory) {
  const std::string key = std::to_string(index);
  if (auto* w = dynamic_cast<IChildWindow_*>(forms.Find(key))) return w;
  if (factory == nullptr) return nullptr;
  IChildWindow_* w = (*factory)(index);
  if (w == nullptr) return nullptr;
  // The index is set before the window is hosted and shown, so it is known by the first paint.
  w->FormIndex(index);
  Host(w, &forms, key)->show();
  return w;
}

IChildWindow_* MdiFrmMain::OpenUnitWindow(std::int32_t index) {
  auto& objects = ProgramObjects();
  // The range is checked before the index is cast and used on Units; a negative one would turn
  // into a huge position.
  if (index < 0 || index >= objects.UnitsCount()) return nullptr;
  return OpenChildWindow(index, objects.UnitForms,
                         UnitWindowFactory(objects.Units[static_cast<std::size_t>(index)]->UnitType()));
}

IChildWindow_* MdiFrmMain::OpenFacilityWindow(std::int32_t index) {
  auto& objects = ProgramObjects();
  if (index < 0 || index >= objects.FacilitiesCount()) return nullptr;
  return OpenChildWindow(index, objects.FacilityForms, FacilityWindowFactory());
}

void MdiFrmMain::MenuUnits_Click(std::int32_t index) {
  if (IChildWindow_* w = OpenUnitWindow(index)) BringToTop(w);
}

void MdiFrmMain::MenuFacilities_Click(std::int32_t index) {
  if (IChildWindow_* w = OpenFacilityWindow(index)) BringToTop(w);
}

void MdiFrmMain::MenuGroups_Click(std::int32_t) {
  if (DebugMode) setWindowTitle(QStringLiteral("Grupo    ") + QDate::currentDate().toString(Qt::ISODate));
}

void MdiFrmMain::ShowOperationPanel() {
  // The panel belongs to no collection, and panel_ alone keeps it single. A second call only
  // brings the existing one to the top.
  if (panel_ == nullptr) {
    const ChildWindowFactory* factory = OperationPanelFactory();
    if (factory == nullptr) return;
    panel_ = (*factory)(0);
    if (panel_ == nullptr) return;
    Host(panel_, nullptr, {})->show();
  }
  BringToTop(panel_);
}

void MdiFrmMain::TileChildren(bool horizontal) {
  QList<QMdiSubWindow*> list;
  for (QMdiSubWindow* s : mdi_->subWindowList()) {
    if (!s->isMinimized() && s->isVisible()) list.append(s);
  }
  if (list.isEmpty()) return;
  const QRect area = mdi_->viewport()->rect();
  const int n = static_cast<int>(list.size());
  for (int i = 0; i < n; ++i) {
    // Restored before its size is read, so that a maximized window remembers its normal size. A
    // size already remembered is kept: a window of 800 by 600 tiled twice still gets 800 by 600
    // back.
    list[i]->showNormal();
    // A tile is no size of the window's own: the cascade gives this one back.
    if (!list[i]->property(kSizeBeforeTiling).isValid()) list[i]->setProperty(kSizeBeforeTiling, list[i]->size());
    list[i]->setGeometry(TilePlace(area.size(), n, i, horizontal));
  }
}

// Each window keeps its own size, as far as the room left at its step allows.
void MdiFrmMain::CascadeChildren() {
  QList<QMdiSubWindow*> list;
  for (QMdiSubWindow* s : mdi_->subWindowList(QMdiArea::CreationOrder)) {
    if (!s->isMinimized() && s->isVisible()) list.append(s);
  }
  if (list.isEmpty()) return;
  const QRect area = mdi_->viewport()->rect();
  // At least 1, so the placer never gets a step of zero from a style without a title bar height.
  const int step = std::max(1, list.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, list.front()));
  CascadePlacer placer(area.size(), step);
  // All restored first: restoring a maximized window raises it, and one
  // restored amid the placing would cover a title bar already placed.
  for (QMdiSubWindow* s : list) {
    if (s->isMaximized()) s->showNormal();
  }
  for (QMdiSubWindow* s : list) {
    QSize own = s->size();
    if (const QVariant tiled = s->property(kSizeBeforeTiling); tiled.isValid()) own = tiled.toSize();
    // An invalid QVariant removes the property, so the next tiling remembers the size the window
    // has by then.
    s->setProperty(kSizeBeforeTiling, QVariant());
    s->setGeometry(placer.Place(own, s->minimumSize()));
    // Raised in the order of placing, each window lies over the one before. The last is on top, so
    // it is also the one activated below; activating another would lift it out of the cascade.
    s->raise();
  }
  mdi_->setActiveSubWindow(list.back());
}

// Commands 0 to 2 arrange, 4 and 5 minimize and restore, 6 to 8 change the active window, 9 to 12
// open, 13 to 16 close by kind, and 17 closes the active one. Unknown numbers are ignored.
void MdiFrmMain::DoWindowCommand(std::int32_t Command) {
  auto& objects = ProgramObjects();
  // Only child windows: the progress and update windows are not theirs to walk.
  const QList<QMdiSubWindow*> children = mdi_->subWindowList(QMdiArea::CreationOrder);
  QMdiSubWindow* active = mdi_->currentSubWindow();
  switch (Command) {
    case 0: CascadeChildren(); break;
    case 1: TileChildren(true); break;
    case 2: TileChildren(false); break;
    case 3: break;
    case 4:
      for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->showMinimized();
      break;
    case 5:
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if ((*it)->isMinimized()) (*it)->showNormal();
      }
      break;
    case 6: {
      if (active == nullptr) break;
      const QList<QMdiSubWindow*> stack = mdi_->subWindowList(QMdiArea::StackingOrder);
      // The stacking order runs from the bottom to the top, so the last but one lies directly
      // under the top window: with three windows that is position 1.
      if (stack.size() >= 2) mdi_->setActiveSubWindow(stack[stack.size() - 2]);
      break;
    }
    case 7:
    case 8: {
      if (active == nullptr) break;
      const auto place = static_cast<std::int32_t>(children.indexOf(active));
      // Commands 7 and 8 differ only in the direction passed on. A negative result leaves the
      // active window as it is.
      const std::int32_t to = WrapWindowIndex(place, static_cast<std::int32_t>(children.size()), Command == 7);
      if (to >= 0) mdi_->setActiveSubWindow(children[to]);
      break;
    }
    case 9:
    case 10:
    case 11:
    case 12: {
      // The plan is made from what is open before the first new window appears, so the windows
      // opened below do not influence it.
      const OpenPlan plan = PlanOpenWindows(
          Command, objects.UnitsCount(),
          [&](std::int32_t i) { return objects.UnitForms.Find(std::to_string(i)) != nullptr; },
          objects.FacilitiesCount(),
          [&](std::int32_t i) { return objects.FacilityForms.Find(std::to_string(i)) != nullptr; });
      for (std::int32_t i : plan.Units) {
        if (IChildWindow_* w = OpenUnitWindow(i)) BringToTop(w);
      }
      for (std::int32_t i : plan.Facilities) {
        if (IChildWindow_* w = OpenFacilityWindow(i)) BringToTop(w);
      }
      // Ends with one window on top: the first of the first collection that is not empty, with
      // units before facilities and facilities before groups.
      for (FormCollection* c : {&objects.UnitForms, &objects.FacilityForms, &objects.GroupForms}) {
        if (c->Count() > 0) {
          if (auto* w = dynamic_cast<IChildWindow_*>(c->Items().front().second)) BringToTop(w);
          break;
        }
      }
      break;
    }
    case 13:
    case 14:
    case 15:
    case 16: {
      // The panel is in none of the collections, so the loop below would miss it.
      if (Command == 16 && panel_ != nullptr) panel_->Close();
      std::vector<FormCollection*> which;
      if (Command == 13 || Command == 16) which.push_back(&objects.UnitForms);
      if (Command == 14 || Command == 16) which.push_back(&objects.FacilityForms);
      if (Command == 15 || Command == 16) which.push_back(&objects.GroupForms);
      for (FormCollection* c : which) {
        // A copy, because closing a window leads to Host's handler, which removes it from the
        // collection being walked.
        auto items = c->Items();
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
          if (auto* w = dynamic_cast<IChildWindow_*>(it->second)) {
            w->Refresh();
            w->Close();
          }
        }
      }
      break;
    }
    case 17:
      if (active != nullptr) active->close();
      break;
    default: break;
  }
}

}  // namespace vexor
