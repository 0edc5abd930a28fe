// What the main window asks of its child windows (unit windows, the facility
// window, the operation panel), and the factories that make them.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/GraphsMenu.h"
#include "ui/IReloadableWindow_.h"

namespace vexor {

class IChildWindow_ : public IReloadableWindow_ {
 public:
  virtual QWidget* Widget() = 0;
  // The class name the window is known by ("frmUnit_Vexor", "frmFacility").
  virtual std::string Name() const = 0;
  virtual void Refresh() = 0;
  // The graphs menu for a context; empty when the window has none.
  virtual std::vector<GraphMenuItem> MenuGraphsCreate(std::int32_t context) = 0;
  virtual void MenuGraphs_Click(std::int32_t ItemId) = 0;
  // After the main window's print command asked for the printer.
  virtual void PrintContent() = 0;
  virtual bool ReadyToPrint() = 0;
  virtual void MenuClick(std::int32_t Index) = 0;

 protected:
  ~IChildWindow_() = default;
};

// A plain QWidget child with the contract's quiet defaults.
class ChildWindowBase : public QWidget, public IChildWindow_ {
 public:
  explicit ChildWindowBase(std::string name, QWidget* parent = nullptr) : QWidget(parent), name_(std::move(name)) {}
  std::int32_t FormIndex() const override { return index_; }
  void FormIndex(std::int32_t Index) override { index_ = Index; }
  void Reload() override { Refresh(); }
  // Closes the sub-window that holds it.
  void Close() override;
  QWidget* Widget() override { return this; }
  std::string Name() const override { return name_; }
  void Refresh() override { update(); }
  std::vector<GraphMenuItem> MenuGraphsCreate(std::int32_t) override { return {}; }
  void MenuGraphs_Click(std::int32_t) override {}
  void PrintContent() override {}
  bool ReadyToPrint() override { return false; }
  void MenuClick(std::int32_t) override {}

 private:
  std::string name_;
  std::int32_t index_ = 0;
};

// Factories filled by the windows' own modules; with none registered nothing
// opens. The window is made with its FormIndex already written.
using ChildWindowFactory = std::function<IChildWindow_*(std::int32_t FormIndex)>;
void RegisterUnitWindow(std::int32_t UnitType, ChildWindowFactory factory);
void RegisterFacilityWindow(ChildWindowFactory factory);
void RegisterOperationPanel(ChildWindowFactory factory);
const ChildWindowFactory* UnitWindowFactory(std::int32_t UnitType);
const ChildWindowFactory* FacilityWindowFactory();
const ChildWindowFactory* OperationPanelFactory();

// Settings windows opened from the menus: each gets the main window as its
// owner and calls done(SettingsChanged) when it unloads.
using SettingsWindowFactory =
    std::function<QWidget*(QWidget* owner, const std::string& node, std::function<void(bool SettingsChanged)> done)>;
enum class SettingsWindow { System, Units, Facilities, VexorDevices };
void RegisterSettingsWindow(SettingsWindow which, SettingsWindowFactory factory);
const SettingsWindowFactory* SettingsWindowFactoryFor(SettingsWindow which);
void ClearWindowFactories();

}  // namespace vexor
