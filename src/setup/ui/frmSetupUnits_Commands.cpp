// The commands of the setup window's unit pages: the child windows they open
// over it, the hotel file check and the database check.
#include "setup/ui/frmSetupUnits.h"

#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "setup/ui/frmSetupUnits_Shared.h"
#include "ui/ChildWindow.h"
#include "ui/ScreenFit.h"
#include "units/framework/UnitTypes.h"

namespace vexor {

using namespace setup_window;

// Carries out the command buttons of the unit pages. RunCommand answers a hotel page with a file
// check and stops there; for the other families it reads the page into the current row, copies
// what the command needs and opens a child window or starts the database check. A child passed to
// OpenChild disables this window until its closed callback reaches ChildClosed, while a null child
// changes nothing. Results arrive through callbacks that look up the current row again and update
// both the row and the page.
void frmSetupUnits::OpenChild(QWidget* child) {
  if (!child) return;
  child_ = child;
  DisableOwnerUnder(this, child);
}

// A closed callback given to a child opened through OpenChild has to end here, or this window
// stays disabled. It is enabled before it is activated, because a disabled window cannot take
// keyboard input.
void frmSetupUnits::ChildClosed() {
  child_ = nullptr;
  setEnabled(true);
  activateWindow();
}

void frmSetupUnits::RunCommand(PageFamily family, int index) {
  if (family == PageFamily::Hotel) {
    // The file check reads the boxes as they stand; the row is not touched.
    const int f = F(PageFamily::Hotel);
    // The first hotel type that has a file check decides the outcome; later entries of the table
    // are not asked.
    for (const UnitTypeDescriptor& type : UnitTypeTable()) {
      if (type.family != UnitFamily::Hotel || type.fileCheck == nullptr) continue;
      const UnitFileCheckResult r = type.fileCheck(S(txt_[f][1]->text()), S(txt_[f][6]->text()));
      if (services_.Message) services_.Message(r.Text, r.Ok ? MsgBoxStyle::Information : MsgBoxStyle::Critical);
      break;
    }
    return;
  }
  const bool vexorPage = family == PageFamily::Vexor;
  // A negative index means that no row is on show. Leaving here also protects the indexing of the
  // row lists below.
  if (vexorPage ? state_.CurrentVexorUnitRow < 0 : state_.CurrentMeterUnitRow < 0) return;
  // Commands work on the row as the page now holds it.
  UnitPanelRead(vexorPage ? state_.VexorUnitRows[state_.CurrentVexorUnitRow].UnitType
                          : state_.MeterUnitRows[state_.CurrentMeterUnitRow].UnitType);
  // The values are copied out of the row, so the switch below handles both families alike.
  ConnSettings conn;
  std::string id, name;
  std::int32_t type = 0;
  std::vector<std::string> exportation;
  if (vexorPage) {
    const SetupVexorUnitRow& row = state_.VexorUnitRows[state_.CurrentVexorUnitRow];
    conn = row, id = row.Id, name = row.Identification, type = row.UnitType;
    exportation.assign(row.Exportation.begin(), row.Exportation.end());
  } else {
    const SetupMeterUnitRow& row = state_.MeterUnitRows[state_.CurrentMeterUnitRow];
    conn = row, id = row.Id, name = row.Identification, type = row.UnitType;
    exportation = row.Exportation;
  }
  // Meter index 0 becomes -1 and falls to the default branch, so cases 0 and 1 are reached from
  // the Vexor page only.
  const int command = vexorPage ? index : (index == 0 ? -1 : index + 2);  // meter 1, 2, 3 -> 3, 4, 5
  switch (command) {
    case 0:
      if (services_.DeviceSetup) {
        // Captured by value, as the report can arrive after this method has returned. An id
        // shorter than six characters is taken whole.
        const std::string asked = id.substr(0, 6);
        OpenChild(services_.DeviceSetup(
            this, DeviceSerialOf(id), conn,
            [this, asked](const DeviceConnReport& report) {
              // A report from another serial number is applied only after a yes; a no returns
              // before any row is touched. Without an Ask service the report is applied with no
              // question.
              if (report.Serial != asked && services_.Ask &&
                  !services_.Ask("A unidade conectada informou o número de série " + report.Serial + ", e não " +
                                 asked + ". Aplicar as configurações de conexão às unidades " + report.Serial + "?")) {
                return;
              }
              // The page is read into its row first, since ApplyPage below redraws the boxes from
              // the row and would drop whatever had not been read.
              if (state_.CurrentVexorUnitRow >= 0)
                UnitPanelRead(state_.VexorUnitRows[state_.CurrentVexorUnitRow].UnitType);
              ApplyDeviceConnReport(state_.VexorUnitRows, report);
              // Tests whether the Id starts with the reported serial: 123456 matches any Id
              // beginning with those digits, whatever follows them.
              if (state_.CurrentVexorUnitRow >= 0 &&
                  state_.VexorUnitRows[state_.CurrentVexorUnitRow].Id.rfind(report.Serial, 0) == 0) {
                ApplyPage(vexor::UnitPanelShow(state_.VexorUnitRows[state_.CurrentVexorUnitRow]));
                // Captured after ApplyPage, so that the snapshot matches the page as just filled
                // from its row.
                shown_[F(PageFamily::Vexor)] = CapturePage(PageFamily::Vexor);
              }
            },
            [this] { ChildClosed(); }));
      }
      break;
    case 1:
      if (services_.MeterEditor) {
        OpenChild(services_.MeterEditor(this, MeterEditorTargetOf(id), S(txt_[0][0]->text()), metersPasteOptions_,
                                        [this](std::int32_t paste) {
                                          // The window keeps the paste options, so the next editor
                                          // opens with those the last one returned.
                                          metersPasteOptions_ = paste;
                                          if (state_.CurrentVexorUnitRow >= 0) {
                                            SetupVexorUnitRow& row = state_.VexorUnitRows[state_.CurrentVexorUnitRow];
                                            RefreshMeterBilling(env_, row);
                                            const UnitPage p = vexor::UnitPanelShow(row);
                                            // Just the two billing labels are set, which leaves
                                            // the other controls of the page as they are.
                                            values_[0]["count"]->setText(Q(p.BillingCount));
                                            values_[0]["start"]->setText(Q(p.BillingStart));
                                          }
                                          ChildClosed();
                                        }));
      }
      break;
    case 3:
      if (services_.Exportation) {
        OpenChild(services_.Exportation(
            this, id, type, exportation, [this, family](bool updated, std::vector<std::string> settings) {
              QTreeWidgetItem* item = tvwGeneral_->currentItem();
              const SetupTree::Node* node = item ? state_.Tree.Find(S(item->data(0, kKeyRole).toString())) : nullptr;
              // The unit type comes from the tree node selected when the dialog closes, not from
              // the type it was opened with. With no item, no node or a negative tag it is -3.
              const std::int32_t t = node && node->Tag >= 0 ? state_.UnitTreeMap[node->Tag].UnitType : -3;
              if (updated && TakesExportation(t)) {
                ExportationTaken taken;
                if (family == PageFamily::Vexor) {
                  auto& row = state_.VexorUnitRows[state_.CurrentVexorUnitRow];
                  std::vector<std::string> v(row.Exportation.begin(), row.Exportation.end());
                  taken = TakeExportation(v, settings);
                  // At most three entries go back to the row: from a list of five, the last two
                  // would be left out.
                  for (std::size_t i = 0; i < v.size() && i < 3; ++i) row.Exportation[i] = v[i];
                } else {
                  taken = TakeExportation(state_.MeterUnitRows[state_.CurrentMeterUnitRow].Exportation, settings);
                }
                if (taken.Changed) {
                  // Remembered for the maintenance command, which passes it on as its warning
                  // argument.
                  exportationChanged_ = true;
                  values_[F(family)]["exportation"]->setText(Q(taken.Caption));
                }
              }
              ChildClosed();
            }));
      }
      break;
    case 4:
      if (services_.Maintenance) {
        // Only the Vexor page goes through OpenChild. The meter page passes an empty closed
        // callback, so nothing would call ChildClosed to enable the window again.
        if (vexorPage) {
          OpenChild(services_.Maintenance(this, id, type, exportationChanged_, [this] { ChildClosed(); }));
        } else {
          // The meter page's maintenance leaves the window usable.
          services_.Maintenance(this, id, type, exportationChanged_, {});
        }
      }
      break;
    case 5: DatabaseCheck(family, type, id, name); break;
    default: break;
  }
}

// Runs the whole synchronisation inside this call. The window is disabled and the progress box
// shown beforehand, and both are restored before any message appears.
void frmSetupUnits::DatabaseCheck(PageFamily family, std::int32_t type, const std::string& id,
                                  const std::string& name) {
  const int f = F(family);
  QWidget* box = picProgress_[f];
  QLabel* line = picProgressLine_[f];
  setEnabled(false);
  line->clear();
  box->show();
  const std::string key = DatabaseCheckKey(type, id);
  // For a meter unit with id M1 the caption is "...-M1.mdb"; a Vexor unit gets an empty one.
  const std::string caption = family == PageFamily::Vexor ? std::string() : "...-" + id + ".mdb";
  // Painted at once rather than through the event loop, so nothing else runs
  // while the unit's database is being rebuilt.
  const DatabaseProgress progress = [line](const std::string& text) {
    line->setText(Q(text));
    line->repaint();
  };
  // An empty key, an absent service and a service that returns false all count as not done and
  // lead to the same message.
  const bool done =
      !key.empty() && services_.SynchronizeDatabase && services_.SynchronizeDatabase(key, progress, caption);
  line->clear();
  box->hide();
  setEnabled(true);
  if (!done && services_.Message) {
    services_.Message(
        "A unidade \"" + name + "\" ainda não está em funcionamento: salve as configurações e tente novamente.",
        MsgBoxStyle::Information);
  }
}

}  // namespace vexor
