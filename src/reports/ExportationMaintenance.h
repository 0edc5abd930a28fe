// The exportation folder maintenance of one unit: its folder rows, emptying
// the chosen folders, exporting the whole unit database into them again with
// the writers of the unit's type, and starting its exportation plug-in. No
// widgets: the maintenance window binds ExportationMaintenanceModel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/ExportationSettings.h"
#include "units/framework/ExportedFile.h"

namespace vexor {

struct UnitTypeDescriptor;

// Where the maintenance works and how it reaches the system.
struct ExportationEnvironment {
  std::string DataFolder;    // the unit databases, ending in "/"
  std::string ExportFolder;  // ending in "/"; every folder touched lies inside it
  std::string PluginFolder;  // ending in "/"
  // Starts a program with its arguments as a separate process, no shell, not
  // waited for; false when it did not start.
  std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> StartDetached;
  // One line of the program's log.
  std::function<void(std::string_view)> Log;

  // The program's folders, QProcess::startDetached and the log file.
  static ExportationEnvironment Program();
};

// One folder row: row 0 the unit's root export folder, the others its format
// folders in the order of the type's settings strings.
struct MaintenanceRow {
  std::string Caption;
  std::string Folder;                  // ending in "/"
  std::optional<ExportFormat> Format;  // none for row 0
};

// The rows of a unit: the root, then one per format for the maker's
// registrars (0 to 3) and the meters with exportation settings; the root
// alone for the other types with export folders. Empty when the Id does not
// have its family's form or the type has no export folders.
std::vector<MaintenanceRow> MaintenanceRows(std::int32_t unitType, std::string_view unitId,
                                            std::string_view exportFolder);

// What became of one row's folder.
struct MaintenanceRowResult {
  std::size_t Row = 0;
  bool Ok = true;
  std::string Error;                // why it failed, as logged
  std::vector<ExportedFile> Files;  // the writer's entries (export only)
  // Nothing can be written: the type writes nothing in the row's format, or
  // no plug-in is named. A writer that found nothing new is not this.
  bool NothingWritten = false;
};

struct MaintenanceResult {
  bool Ok = true;
  std::vector<MaintenanceRowResult> Rows;  // the checked rows, in order
  std::string Error;                       // a failure of the whole run (the database could not be read)
};

// Whether a folder of the maintenance may be touched: it lies inside the
// export folder once links and "." and ".." are resolved, and is not itself a
// symbolic link.
bool MaintenanceFolderSafe(std::string_view exportFolder, std::string_view folder);

// "&Limpar": with row 0 checked, the root is emptied and every export folder
// of the type made again; otherwise each checked row's folder is emptied.
// checked[i] stands for row i. Every step runs, also after a failure.
MaintenanceResult CleanExportationFolders(std::int32_t unitType, std::string_view unitId,
                                          const std::vector<bool>& checked, const ExportationEnvironment& env);

// "&Exportar": reads the unit's own row of "Configurações gerais", then for
// each checked format row calls the type's writer for the whole database
// into the row's folder, or starts the plug-in. A string that fails its check,
// a format without a writer, a writer entry that is not 0 or a plug-in that
// cannot be started fail their row; the other rows still run. Ok is the
// result 0 (false: -1).
MaintenanceResult ExportDatabase(std::int32_t unitType, std::string_view unitId, const std::vector<bool>& checked,
                                 const ExportationEnvironment& env);
// The same with the writers of the given descriptor (its code is the type).
MaintenanceResult ExportDatabase(const UnitTypeDescriptor& type, std::string_view unitId,
                                 const std::vector<bool>& checked, const ExportationEnvironment& env);

// What "&Exportar" tells the user of a run over `rows`: success, an
// unreadable database, a checked folder that is missing or takes no files
// (named, with how to make it), or else a file that could not be written.
std::string MaintenanceExportMessage(const MaintenanceResult& result, const std::vector<MaintenanceRow>& rows);

// Every checked format row ran (or none was checked) and none wrote
// anything: not a success to tell.
bool MaintenanceExportWroteNothing(const MaintenanceResult& result);

// The maintenance window's rules.
class ExportationMaintenanceModel {
 public:
  ExportationMaintenanceModel(std::int32_t unitType, std::string unitId, ExportationEnvironment env);

  // Always at least row 0.
  std::size_t RowCount() const { return rows_.size(); }
  const MaintenanceRow& Row(std::size_t i) const { return rows_.at(i); }
  // False for every row when the unit's folders cannot be used.
  bool RowEnabled(std::size_t i) const;
  // Why the rows are disabled (shown once when the window opens); empty when they are not.
  const std::string& RefusalMessage() const { return refusal_; }

  bool Checked(std::size_t i) const { return checked_.at(i); }
  // A click: row 0 gives every row its state; any other row unchecks row 0.
  void SetChecked(std::size_t i, bool checked);
  // "&Limpar" and "&Exportar": at least one row checked.
  bool ActionsEnabled() const;

  // The confirmations, each asked with OK and Cancel.
  std::string CleanQuestion() const;
  static std::string_view ExportQuestion();

  // What a run ends with: Ok picks the information or the error icon.
  struct Outcome {
    bool Ok = false;
    // Nothing failed and nothing was written.
    bool NothingWritten = false;
    std::string Message;
    MaintenanceResult Result;
  };
  Outcome Clean();
  Outcome Export();

  // A link click: the row's folder, made first when missing; nothing when it
  // cannot be made or may not be touched (nothing opens then).
  std::optional<std::string> FolderToOpen(std::size_t i) const;

 private:
  std::int32_t unitType_;
  std::string unitId_;
  ExportationEnvironment env_;
  std::vector<MaintenanceRow> rows_;
  std::vector<bool> checked_;
  std::string refusal_;
};

}  // namespace vexor
