// "Configurações de unidades, instalações e grupos": the units tree, the unit
// pages bound to their models, the new-unit panel and the facilities tab.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "setup/SetupSettings.h"
#include "setup/SetupUnitCommands.h"
#include "setup/SetupUnitOps.h"
#include "ui/MessagePresenter.h"
#include "setup/SetupUnitPage.h"
#include "units/framework/modSyncMarks.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QAction;

namespace vexor {

class IconAnimation;

// What a facility page gives the window once built.
struct FacilityPageHooks {
  std::function<void()> Insert;
  std::function<void()> Delete;
  // Copies the page into the facility on show.
  std::function<void()> PanelRead;
  // Save takes a value typed but not yet left in a box of the page.
  std::function<void(QWidget* active)> LeaveBox;
  // A meter's new name reached these members (MeterIdentificationPropagate).
  std::function<void(const std::vector<PropagatedMember>&)> MembersRenamed;
  // A save was refused after it reordered the facilities: the page anew, on
  // the facility, member or period and box the refusal names.
  std::function<void(const SetupResult&)> Refused;
};
// What the window lends the page: its "&Excluir" button and its message box.
struct FacilityPageFrame {
  std::function<void(bool)> EnableDelete;
  std::function<void(const std::string&)> Message;
};
// Builds the facilities page inside `page`; the window calls it the first
// time the page is shown.
FacilityPageHooks FacilityPanelCreate(QWidget* page, SetupUnitsState& state, const FacilityPageFrame& frame);

// The services and child windows the window uses; tests give doubles.
struct SetupUnitsServices {
  // Message box titled "Mondrel", with the icon of `style` (MsgBoxStyle:
  // Critical, Exclamation or Information).
  std::function<void(const std::string& text, std::int32_t style)> Message;
  // Yes/no question; true for yes.
  std::function<bool(const std::string& text)> Ask;
  // A failed save: the message that ends the program.
  std::function<void(const std::string& text)> Fatal;
  std::function<void(const std::string& urlOrPath)> OpenLink;
  // The meter settings editor: opened modeless over the owner; calls closed
  // with its paste options when it unloads. Empty: the command is disabled.
  std::function<QWidget*(QWidget* owner, const MeterEditorTarget& target, const std::string& identification,
                         std::int32_t pasteOptions, std::function<void(std::int32_t pasteOptions)> closed)>
      MeterEditor;
  // The exportation settings dialog; closed gets whether it saved and its settings.
  std::function<QWidget*(QWidget* owner, const std::string& id, std::int32_t type,
                         const std::vector<std::string>& settings,
                         std::function<void(bool updated, std::vector<std::string> settings)> closed)>
      Exportation;
  // The exportation folder maintenance dialog; closed may be empty (meter page).
  std::function<QWidget*(QWidget* owner, const std::string& id, std::int32_t type, bool warning,
                         std::function<void()> closed)>
      Maintenance;
  // The device set-up window, connected at once with the row's settings; it
  // reports what it read from the device through report.
  std::function<QWidget*(QWidget* owner, std::int32_t serial, const ConnSettings& conn,
                         std::function<void(const DeviceConnReport&)> report, std::function<void()> closed)>
      DeviceSetup;
  // Synchronises the database of the running unit with the key, drawing its
  // lines through progress with caption naming the database; false when no
  // running unit has it.
  std::function<bool(const std::string& key, const DatabaseProgress& progress, const std::string& caption)>
      SynchronizeDatabase;
  // A quit that arrives while the save writes (a signal, the server's order,
  // a second start's request) waits for it: called with true before the
  // save (true back: the program is unloading already, nothing is held nor
  // to be written), with false once it has ended, which carries out a quit
  // that came meanwhile and says whether the program is ending.
  std::function<bool(bool hold)> HoldQuit;
};

// Fills Exportation and Maintenance with the exportation settings and folder
// maintenance dialogs, on the data and exportation folders given.
void AddExportationServices(SetupUnitsServices& services, const std::string& dataFolder,
                            const std::string& exportFolder);

class frmSetupUnits : public QWidget {
  Q_OBJECT

 public:
  frmSetupUnits(QWidget* owner, SetupEnvironment env, SetupUnitsServices services);
  ~frmSetupUnits() override;

  // Opens on "Units" or "Facilities", modeless, owned by the owner.
  void ShowForm(const std::string& PanelKey);

  // The window's model and how its load went (a failed load ends the program).
  SetupUnitsState& State() { return state_; }
  const SetupResult& LoadResult() const { return loadResult_; }

 Q_SIGNALS:
  void Unload(bool SettingsChanged);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The page of a family as the controls hold it.
  UnitPage CapturePage(PageFamily family) const;
  // Selects a node of the units tree and runs its click.
  void SelectNode(const std::string& key);
  void BuildFrame();
  void BuildNewUnitPanel(QWidget* panel);
  void BuildFamily(PageFamily family, QWidget* panel);
  QWidget* BuildConnection(PageFamily family);
  QWidget* BuildLimits(PageFamily family, const std::vector<std::array<int, 4>>& rows,
                       const std::vector<std::string>& captions, const std::vector<std::vector<std::string>>& units);
  QWidget* BuildDevice(PageFamily family, QWidget* extra);
  QWidget* BuildExportation(PageFamily family, const std::vector<std::pair<int, const char*>>& commands);
  QPushButton* NewCommand(PageFamily family, int index, const char* caption);
  void FillTree();
  QTreeWidgetItem* ItemOf(const std::string& key) const;
  void SyncItem(const std::string& key);
  // Shows a node's text, icon and tag on its item (the tree is filled without
  // looking each item up).
  static void ShowNode(QTreeWidgetItem& item, const SetupTree::Node& node);
  void PageActivate(int page);
  void UnitPageNodeClick(const std::string& key);
  void UnitPanelShow(std::int32_t mapIndex);
  void UnitPanelRead(std::int32_t unitType);
  void ApplyPage(const UnitPage& page);
  void ConnFieldsSetup(PageFamily family, std::int32_t unitType, std::int32_t connType);
  void SubPageShow(PageFamily family);
  void TextLeft(PageFamily family, int index);
  void MarkPort(PageFamily family);
  bool CommLinkShown(PageFamily family) const;
  void OnlineClicked(PageFamily family);
  void Insert();
  void Delete();
  void Save();
  // Load and save show the shell's progress window over the owner when slow.
  SetupWindowHooks ProgressHooks();
  void Move(bool down);
  void ConfirmNewUnit();
  void RefreshNewUnitConfirm();
  void RunCommand(PageFamily family, int index);
  void OpenChild(QWidget* child);
  void ChildClosed();
  // Disables the window and shows the wait while the save runs.
  // staying: the window stays open after the save (made editable again).
  void SetSaving(bool saving, bool staying = true);
  void GoToRefusal(const SetupResult& refused);
  void DatabaseCheck(PageFamily family, std::int32_t type, const std::string& id, const std::string& name);

  SetupEnvironment env_;
  SetupUnitsServices services_;
  SetupUnitsState state_;
  SetupResult loadResult_;
  bool panelFilling_ = false;
  bool settingsChanged_ = false;
  bool saving_ = false;
  bool unloaded_ = false;
  std::array<bool, 3> pageBuilt_{};
  std::int32_t metersPasteOptions_ = -1;
  bool exportationChanged_ = false;
  std::int32_t shownMeterType_ = -1;
  FacilityPageHooks facilityHooks_;
  // What each family's page showed when its row was put on it.
  std::array<UnitPage, 3> shown_;

  QTabBar* tabMain_ = nullptr;
  QStackedWidget* picPanel_ = nullptr;
  QWidget* facilitiesPage_ = nullptr;
  QTreeWidget* tvwGeneral_ = nullptr;
  std::vector<QAction*> tlb_;
  QStackedWidget* picPanel0_ = nullptr;
  QStackedWidget* picPanel1_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* loadFailure_ = nullptr;
  QLabel* registrar_ = nullptr;
  std::array<QRadioButton*, 2> optUnits_{};
  QComboBox* cboUnits_ = nullptr;
  QLineEdit* txtUnits_ = nullptr;
  QPushButton* cmdUnits_ = nullptr;
  QLabel* lblUnitsForm_ = nullptr;
  std::vector<QPushButton*> cmdGeneral_;
  std::array<QTabBar*, 3> tabGeneral_{};
  std::array<QStackedWidget*, 3> subPages_{};
  std::array<QWidget*, 3> picProgress_{};
  std::array<QLabel*, 3> picProgressLine_{};
  std::array<std::vector<QLineEdit*>, 3> txt_;
  std::array<std::vector<QCheckBox*>, 3> chk_;
  std::array<std::vector<QRadioButton*>, 3> opt_;
  std::array<std::vector<QComboBox*>, 3> cbo_;
  std::array<std::vector<QPushButton*>, 3> cmd_;
  // The connection rows: labels and the grid they sit in.
  std::array<std::vector<QLabel*>, 2> connLabels_;
  std::array<QGridLayout*, 2> connGrid_{};
  // Beside a COMM port: the device that its number opens.
  std::array<QLabel*, 2> portDevice_{};
  std::array<std::map<std::string, QLabel*>, 3> values_;
  QComboBox* brand_ = nullptr;
  IconAnimation* animation_ = nullptr;
  QPointer<QWidget> child_;
};

}  // namespace vexor
