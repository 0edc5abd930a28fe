// The steps the savers of units, facilities and menus share: what each
// writes into which database. The whole save (SettingsSave) and the savers of
// one part run them in their own order.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Tick.h"
#include "common/WorkerThreads.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoLocks.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"

namespace vexor {

struct StoredRow;

// Shows the progress window only when the whole pass would take more than a
// second, judged from the time the first units took.
class SetupProgress final {
 public:
  SetupProgress(const SetupWindowHooks& hooks, std::string label) : hooks_(hooks), label_(std::move(label)) {}
  ~SetupProgress() {
    if (shown_ && hooks_.ProgressClose) hooks_.ProgressClose();
  }
  // done of total finished; clockAt: the count at which the clock starts.
  void Step(double done, double total, double clockAt) {
    const auto percent = [&] {
      return static_cast<std::int32_t>(std::nearbyint(total > 0 ? done / total * 100 : 100));
    };
    if (shown_) {
      // Drawn again (the window's events run) only when the percentage
      // changes: a step per unit would run them thousands of times.
      if (const std::int32_t now = percent(); now != shownPercent_) {
        shownPercent_ = now;
        if (hooks_.ProgressValue) hooks_.ProgressValue(now);
      }
    } else if (done == clockAt) {
      start_ = TickCount();
    } else if (done > clockAt && total > 0) {
      const double elapsed = static_cast<double>((TickCount() - start_) & kTickMask);
      if (total / done * elapsed > 1000) {
        shown_ = true;
        shownPercent_ = percent();
        if (hooks_.ProgressLabel) hooks_.ProgressLabel(label_);
        if (hooks_.ProgressValue) hooks_.ProgressValue(shownPercent_);
        if (hooks_.ProgressShow) hooks_.ProgressShow();
      }
    }
  }

 private:
  const SetupWindowHooks& hooks_;
  std::string label_;
  bool shown_ = false;
  std::int32_t shownPercent_ = 0;
  std::uint32_t start_ = 0;
};

// One node of the units tree as the save writes it.
struct SavedUnit {
  // A node without a unit is passed over; one of a type without settings
  // only takes its position.
  bool Skipped = true;
  bool Written = false;
  std::int32_t RowIndex = -1;
  std::int32_t Type = 0;
  std::string Id, Identification, Path;
  std::int32_t Context = 0;
  // An ABB IDM96's registrar (0: none kept).
  std::int32_t SerialNumber = 0;
  // What the unit list keeps besides, to bring back a unit whose own file
  // lost its settings: its link ("Protocolo" as stored; none: not written),
  // and a hotel's data source.
  ConnSettings Link;
  std::optional<std::int32_t> Protocol;
  std::string DataSource;
  // The unit's file held no settings row for it: the save writes a new one,
  // over what the page showed (a new unit's row made with these).
  bool SettingsLost = false;
  NewUnitDefaults LostDefaults;
  // Such a row made without a link: its link columns are no one's statement.
  bool LinkLost = false;
  // Its file could not be read (why): the unit stays listed as it is, and
  // the file is left alone.
  std::string Unreadable;
  // Its place among the units, as the save writes it in its file and the list.
  std::int32_t Position = 0;
};

// The units of the tree's nodes in order, each Id checked for its family's
// form before it becomes a path; fails naming the first unit that is not.
SetupResult CollectSavedUnits(const SetupUnitsState& state, const SetupEnvironment& env, std::vector<SavedUnit>& units);

// The units' lines in the remote-unit tables of a new settings database.
DaoStatus WriteUnitList(DaoDatabase& settings, const std::vector<SavedUnit>& units);

// Writes the unit's "Configurações gerais" row (keyed by its Id), placed at
// position; newFile: into a file the save has just created, which owes the
// server's copy (of a unit the server may know) without it taking back what
// the user typed.
DaoStatus WriteUnitRow(const SetupUnitsState& state, const SavedUnit& unit, std::int32_t position, DaoDatabase& unitDb,
                       bool newFile = false);

// Whether WriteUnitRow would leave the unit's row as `stored` (what its file
// holds) and write nothing else: worked out in memory, with no file opened.
bool UnitRowUnchanged(const SetupUnitsState& state, const SavedUnit& unit, std::int32_t position,
                      const StoredRow& stored);

// Copies every table of the old settings database but the `written` ones
// into the new one, creating those the new file lacks: a table the window
// does not edit (virtual units, groups, one added later) survives the save.
// The connection log goes last, as the transports keep writing it while the
// window is open: nothing may run between this copy and the swap.
DaoStatus CopySettingsTables(const std::string& oldPath, const std::string& newPath,
                             const std::vector<std::string>& written);

// Facilities in tree order with the page read back; removed ones left out.
void PrepareFacilities(SetupUnitsState& state, const SetupWindowHooks& hooks);
// "Instalações" of a settings database.
SetupResult WriteFacilityList(const SetupUnitsState& state, DaoDatabase& settings, SetupResult result);
// One facility's own database: general row, groups, members and billings.
DaoStatus SaveFacility(const SetupFacilityRow& f, const std::string& path);
// Whether SaveFacility would leave every row of the file at `path` as it is
// (the file unchanged since the setup window read it): worked out in memory,
// with no file opened.
bool FacilityLeftAsItIs(const SetupFacilityRow& f, const std::string& path);
// The path of a facility's database.
std::string FacilityDatabasePath(const SetupEnvironment& env, const SetupFacilityRow& f);
// Deletes the bills of member units that no longer match their facility's
// billing periods.
SetupResult CheckFacilityBills(const SetupUnitsState& state, const SetupEnvironment& env, SetupResult result);

// Runs a step of the user's save that keeps nothing for later, and so may
// wait out another program's brief hold on a file (env.LockWait), on a
// worker let wait (DaoLockWait), while this thread runs the window's events
// (hooks.RunEvents): the polling and the menus go on meanwhile.
template <class Step>
auto RunLettingWait(const SetupEnvironment& env, const SetupWindowHooks& hooks, Step&& step) {
  std::optional<decltype(step())> done;
  RunOnWorkerThreads(
      1,
      [&](std::size_t) {
        const DaoLockWait mayWait(env.LockWait);
        done.emplace(step());
        return true;
      },
      hooks.RunEvents);
  return std::move(*done);
}

// The number of dated settings records of a registrar's meter and the start
// of the one in force at now (0 and 0 when the table is missing).
void ReadMeterBilling(DaoDatabase& db, std::int32_t meter, double now, SetupVexorUnitRow& row);

// A member key: a known type prefix and an Id of that type's form.
bool IsValidMemberKey(const std::string& key);

// The menu kinds and items into a settings database.
DaoStatus WriteMenus(const SetupUnitsState& state, DaoDatabase& settings);

}  // namespace vexor
