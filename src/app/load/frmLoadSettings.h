// The settings loader: checks and upgrades the settings database and every
// unit and facility database, turns the unit tables into unit objects of the
// classes their types name, builds the facilities and the menus, and reloads
// all of it after a change of settings, keeping open windows on their units.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/load/LoadReport.h"
#include "app/load/MenuModel.h"
#include "app/load/UnitFileCheck.h"
#include "facility/Facility.h"
#include "ui/IReloadableWindow_.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/UnitLoadFailures.h"
#include "units/framework/UnitSettingsRead.h"
#include "units/framework/modSyncMarks.h"

namespace vexor {

class EventHandler;
class IConnClient_;
class Unit_;
class WebManager;
class xConnection;
class xWebServices;
struct WebManagerContext;

// At most this many units and this many facilities are loaded; the rest are
// logged.
inline constexpr std::int32_t kMaxLoadedObjects = 10000;

// Open windows filed under their index written as decimal text, in filing
// order. The shell files a window when it opens it and takes it off when the
// window closes.
class FormCollection {
 public:
  void Add(const std::string& key, IReloadableWindow_* window);
  IReloadableWindow_* Find(const std::string& key) const;
  void Remove(IReloadableWindow_* window);
  void Clear() { items_.clear(); }
  [[nodiscard]] std::size_t Count() const { return items_.size(); }
  [[nodiscard]] const std::vector<std::pair<std::string, IReloadableWindow_*>>& Items() const { return items_; }

 private:
  std::vector<std::pair<std::string, IReloadableWindow_*>> items_;
};

// The program-wide objects the loader builds and the rest of the program reads.
struct LoadedObjects {
  LoadedObjects();
  ~LoadedObjects();
  LoadedObjects(const LoadedObjects&) = delete;
  LoadedObjects& operator=(const LoadedObjects&) = delete;

  // Sorted by TabIndex; Units[i]->TabIndex() == i.
  std::vector<std::unique_ptr<Unit_>> Units;
  std::unique_ptr<WebManager> GlobalWebManager;
  // Sorted by their own TabIndex, which they keep.
  std::vector<std::unique_ptr<Facility>> Facilities;
  FormCollection UnitForms;
  FormCollection FacilityForms;
  FormCollection GroupForms;
  // Listens to the units reading their devices again after a repair, to end
  // the request kept in their files once they stored the reading whole.
  std::unique_ptr<EventHandler> ReadAgainDone;

  [[nodiscard]] std::int32_t UnitsCount() const { return static_cast<std::int32_t>(Units.size()); }
  [[nodiscard]] std::int32_t FacilitiesCount() const { return static_cast<std::int32_t>(Facilities.size()); }
  [[nodiscard]] std::vector<Unit_*> UnitPointers() const;
  // Gives the virtual units their view of these units, until these objects go.
  void ProvideUnits();
};

// The program's objects (the shell and the windows read them).
LoadedObjects& ProgramObjects();

// What the loader needs of the main window and the rest of the program.
struct LoaderShell {
  // Registered with every unit for event group 4 (may be null in tests).
  const EventHandler* MainEventHandler = nullptr;
  // The web-services control the manager sends its batches through.
  xWebServices* WebServices = nullptr;
  // Transports that may still hold old units; they are taken off first.
  xConnection* Connections = nullptr;
  // What the web-services manager needs of the main window.
  std::function<WebManagerContext()> WebContext;
  // Lets timers and painting run between records (never user input).
  std::function<void()> ProcessEvents;
  // A new object of a unit type; nullptr for a type without a driver.
  std::function<std::unique_ptr<Unit_>(std::int32_t UnitType)> CreateUnit;
  // Taken off by the shell before old units go (the dial-up scheduler).
  std::function<void(Unit_&)> ReleaseUnit;
  // Where the unit and facility databases are; DataFolder() when empty.
  std::string DataFolder;
  // The log; WriteLog when empty.
  std::function<void(const std::string&)> Log;
  // Deletes the log at the start of a load; DeleteLogFile when empty.
  std::function<void()> DeleteLog;
  // Unit menu captions show Ids (AppSettings.ShowIdEnabled when unset).
  std::function<bool()> ShowId;
  // What each facility bills and lays out its report with (progress window,
  // message boxes, the printed page).
  std::function<FacilityServices()> Facilities;
};

// The main window's side of a reload.
struct ReloadShell {
  // Shows the panel "Reconfigurando o Sistema . . ." and paints it at once.
  std::function<void()> ShowPanel;
  // Takes the panel off the screen (a new one is made for the next reload).
  std::function<void()> ClosePanel;
  // The operation panel of all units when the main window has an active child
  // window and the panel is loaded; null otherwise.
  std::function<IReloadableWindow_*()> OperationPanel;
  std::function<void()> UpdateToolbarButtons;
  // A queued message box (MsgBoxAdd).
  std::function<void(const std::string&)> Message;
  // The box the start-up shows with LoadReportText, offering the log;
  // `warns`: something is wrong (otherwise it only tells what came back);
  // `shown` is run once the box has been shown (ReportShown).
  std::function<void(const std::string& text, bool warns, std::function<void()> shown)> LoadReport;
  // Re-reads the application settings (LoadAppSettings when empty).
  std::function<void()> LoadAppSettings;
};

class frmLoadSettings {
 public:
  frmLoadSettings(LoadedObjects& objects, LoaderShell shell);
  ~frmLoadSettings();
  frmLoadSettings(const frmLoadSettings&) = delete;
  frmLoadSettings& operator=(const frmLoadSettings&) = delete;

  // Checks the settings database and every unit and facility database
  // (rebuilding outdated ones under FullCheck), then creates the units and
  // facilities. False only when the settings database cannot be used (no unit
  // is then created, and the previous objects stay) or a load is already
  // running, or a quit (QuitState) came while the unit files were checked:
  // that ends the load at once, whatever the check waits on. A unit or
  // facility whose database cannot be used is logged and left out.
  // LogFileUpdated is set when a line went to the log.
  bool LoadDatabases(bool FullCheck, const DatabaseProgress& PicBoxProgress, bool& LogFileUpdated);
  // Begins that load while the caller goes on: the settings database is
  // checked and read now, and the unit files are checked on worker threads
  // meanwhile; the next LoadDatabases takes what they found and ends it (its
  // own FullCheck then has no say). The start-up begins it while its splash
  // waits. False when a load is already running or begun.
  bool BeginLoadDatabases(bool FullCheck, const DatabaseProgress& PicBoxProgress);
  // When LoadDatabases met a database it could not open at all: the text of
  // the fatal message for the shell to show; empty otherwise.
  [[nodiscard]] const std::string& FatalMessage() const { return fatal_; }
  // The databases the last LoadDatabases found damaged and repaired with
  // rows lost, each named for the user (the unit or facility and the file).
  [[nodiscard]] const std::vector<std::string>& RepairedWithLoss() const { return repairedWithLoss_; }
  // The unit files it found unreadable as databases and made again, one line
  // each in plain words, by the name of the unit.
  [[nodiscard]] const std::vector<std::string>& MadeAgain() const { return madeAgain_; }
  // What the last LoadDatabases has to say of the restores from the server
  // the unit files owe or have done since the last start, one line per unit:
  // what a loss took beyond rows, what came back, or why it has not run yet.
  [[nodiscard]] const std::vector<std::string>& RestoreNotes() const { return restoreNotes_; }
  // Whether anything the last load reports is wrong (a unit left out, a
  // loss, a restore that waits); otherwise it only tells what came back.
  [[nodiscard]] bool ReportWarns() const;
  // The settings or facility files the last LoadDatabases refused to open
  // because their name is not a file's own (DaoCheckNames), each with why.
  [[nodiscard]] const std::vector<std::string>& RefusedFiles() const { return refusedFiles_; }
  // What to run once the box that tells the last load's report has been
  // shown: the repairs it told are no longer kept in their files to tell.
  // Until then a stop, even a kill, leaves them to the next start to tell.
  [[nodiscard]] std::function<void()> ReportShown() const;

  // Builds the three menus, hands them to the sink and starts empty window
  // collections.
  void LoadMenus(IMenuSink_& sink);
  // The model LoadMenus hands over, from the loaded lists and the settings database.
  MenusModel BuildMenusModel();

  // Reads the settings again, reloads every database, unit, facility and
  // menu, and binds the open windows to their units again by Key (facilities
  // by Id). A failed load keeps the previous units and tells the user.
  void ReloadAllSettings(IMenuSink_& sink, const ReloadShell& reload);

  // The lists the last LoadDatabases built.
  [[nodiscard]] const std::vector<UnitLoadRecord>& UnitLoadRecords() const { return unitRecords_; }
  [[nodiscard]] const std::vector<std::int32_t>& FacilityLoadList() const { return facilityList_; }
  [[nodiscard]] const std::vector<std::int32_t>& GroupLoadList() const { return groupList_; }

  // Gives the factory its lists without a database pass (the setup window's
  // own units, tests).
  void SetLoadLists(std::vector<UnitLoadRecord> records, std::vector<std::int32_t> facilities) {
    unitRecords_ = std::move(records);
    facilityList_ = std::move(facilities);
    settingsReads_.clear();
    restoreReads_.clear();
    foldersMade_.clear();
    checkFailures_.clear();
    readAgain_.clear();
  }

  // Replaces the units from UnitLoadRecords and the facilities from
  // FacilityLoadList (LoadDatabases calls both at its end). A unit that
  // cannot be made is logged once and listed in UnitLoadFailures(), with
  // those whose database the check refused; the others load.
  void LoadUnits();
  void LoadFacilities();

  // How many schemas the last check loop asked for (one per unit type).
  [[nodiscard]] std::int32_t SchemaRequests() const { return schemaRequests_; }

 private:
  struct Impl;
  std::string Folder() const;
  void Log(const std::string& line);
  // A line for the log alone: what was said before and is not news, so it
  // opens no box at the start.
  void LogQuietly(const std::string& line);
  void Pump();
  void ReleaseUnits();
  struct PendingLoad;
  // The first part of a load: the settings database read into `load`, and
  // the check of its unit files begun on worker threads.
  void BeginLoad(PendingLoad& load, const DatabaseProgress& PicBoxProgress);
  // The rest: the check of the unit files waited for, then the units and
  // facilities made from what it found.
  bool EndLoad(PendingLoad& load, const DatabaseProgress& PicBoxProgress);
  void FailFile(PendingLoad& load, const std::string& path, const std::string& why);
  // A unit file repaired with rows lost: named for the user, and read again.
  void RepairedLoss(const UnitLoadRecord& r);
  // The same for a file made again: said in plain words instead.
  void MadeAgainSaid(const UnitLoadRecord& r);

  LoadedObjects& objects_;
  LoaderShell shell_;
  std::vector<UnitLoadRecord> unitRecords_;
  // What each record's unit reads to load, read on the check's workers; null
  // where the unit reads for itself. Used by the next LoadUnits only.
  std::vector<std::shared_ptr<const UnitSettingsRead>> settingsReads_;
  // What the check read of each record's restore state, the same way; none
  // where the unit reads it at its first session.
  struct RestoreRead {
    FileRestore File;
    UnitRestore Unit;
  };
  std::vector<std::optional<RestoreRead>> restoreReads_;
  // Each record's exportation folders, made on the check's workers (the type
  // whose folders they are, and whether all are there); none where the unit
  // makes them itself.
  struct MadeFolders {
    std::int32_t Type = 0;
    bool Made = false;
  };
  std::vector<std::optional<MadeFolders>> foldersMade_;
  std::vector<std::int32_t> facilityList_;
  std::vector<std::int32_t> groupList_;
  // Units whose database the last check refused.
  std::vector<UnitLoadFailure> checkFailures_;
  std::vector<std::string> repairedWithLoss_;
  std::vector<std::string> madeAgain_;
  std::vector<std::string> restoreNotes_;
  bool restoreWarns_ = false;
  std::vector<std::string> refusedFiles_;
  // The repairs the last load told (each file and the line it keeps), ended
  // in their files once the box has been shown.
  std::vector<std::pair<std::string, std::string>> repairsTold_;
  // Unit files whose repair lost rows: the next LoadUnits has one unit of
  // each read again all its device holds.
  std::set<std::string> readAgain_;
  // Those of them made again by a step before the check (said as such).
  std::set<std::string> madeAgainFiles_;
  std::string fatal_;
  bool loading_ = false;
  bool logged_ = false;
  std::int32_t schemaRequests_ = 0;
  // A load begun ahead and not ended yet.
  std::unique_ptr<PendingLoad> pending_;
};

// Writes the site's general settings row into a Kron MultK meter's database
// when Id (eight digits) is one of the site's channels; nothing otherwise.
void Populate_Kron_MulK_MemMass(const std::string& MemMassName, const std::string& Id);

}  // namespace vexor
