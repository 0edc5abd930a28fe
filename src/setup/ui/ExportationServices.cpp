// The setup window's exportation dialogs: the automatic exportation
// settings of a unit and the maintenance of its exportation folders.
#include <QWidget>

#include "reports/ui/frmSetupUnits_Exportation.h"
#include "reports/ui/frmSetupUnits_Exportation_Maintenance.h"
#include "setup/ui/frmSetupUnits.h"
#include "ui/ScreenFit.h"
#include "ui/Controls.h"

namespace vexor {

// Fills in two of the setup window's services, each a function that creates a dialog, hands it the
// unit and the folders, shows it and returns it. The folders are captured by value, so the
// functions do not depend on this call's arguments afterwards. Each dialog reports back through
// its Unload signal, which calls the caller's `closed`: one with the updated flag and the
// settings, the other with nothing.
void AddExportationServices(SetupUnitsServices& services, const std::string& dataFolder,
                            const std::string& exportFolder) {
  services.Exportation = [exportFolder](QWidget* owner, const std::string& id, std::int32_t type,
                                        const std::vector<std::string>& settings,
                                        std::function<void(bool, std::vector<std::string>)> closed) -> QWidget* {
    auto* d = new frmSetupUnits_Exportation(nullptr, owner);
    // The dialog deletes itself on closing, so the pointer returned is good only until then.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->UnitId(id);
    d->UnitType(type);
    d->ExportationSettings(settings);
    d->ExportFolder(exportFolder);
    // 75 twips right of and 390 below the owner's corner.
    if (owner != nullptr)
      MoveOntoScreen(d, owner->frameGeometry().topLeft() + QPoint(75 / kTwipsPerPixel, 390 / kTwipsPerPixel));
    // The owner, when there is one, is the connection's context: if it is destroyed first,
    // `closed` is not called.
    QObject::connect(d, &frmSetupUnits_Exportation::Unload, owner != nullptr ? static_cast<QObject*>(owner) : d,
                     [d, closed](bool updated) {
                       if (closed) closed(updated, d->ExportationSettings());
                     });
    d->ShowForm(owner);
    return d;
  };
  services.Maintenance = [dataFolder, exportFolder](QWidget* owner, const std::string& id, std::int32_t type,
                                                    bool warning, std::function<void()> closed) -> QWidget* {
    auto* d = new frmSetupUnits_Exportation_Maintenance(nullptr, owner);
    d->setAttribute(Qt::WA_DeleteOnClose);
    // Starts from the program's environment and replaces just the two folders.
    ExportationEnvironment env = ExportationEnvironment::Program();
    env.DataFolder = dataFolder;
    env.ExportFolder = exportFolder;
    d->Environment(std::move(env));
    d->UnitId(id);
    d->UnitType(type);
    d->WarningMessageEnabled(warning);
    if (closed) {
      QObject::connect(d, &frmSetupUnits_Exportation_Maintenance::Unload, owner != nullptr ? static_cast<QObject*>(owner) : d,
                       [closed] { closed(); });
    }
    d->ShowForm(owner);
    return d;
  };
}

}  // namespace vexor
