// What the meter settings editor does with one meter's list of dated
// records apart from showing their fields: load, add, delete, save, the
// paste buffer and the paste groups. The window binds it; tests drive it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "units/vexor/settings/record/MeterSettingsRecord.h"

namespace vexor {

struct MeterSettingsSaveResult {
  bool Saved = false;
  // Why nothing was written, for the message box.
  std::string Message;
  // The record and field to select for the user (-1 and empty when none).
  std::int32_t RecordIndex = -1;
  std::string Tag;
};

class MeterSettingsEditor {
 public:
  // The shell's fatal path: shows the message, then ends the program.
  using FatalPath = std::function<void(const std::string& message)>;

  std::int32_t UnitId = 0;
  std::int32_t Channel = 1;
  std::vector<MeterSettingsRecord> SettingsRecords;
  std::int32_t CurrentRecordIndex = -1;
  // The date list: the record index behind each entry, in list order.
  std::vector<std::int32_t> DateEntries;
  MeterSettingsRecord PasteBuffer;
  bool PasteAvailable = false;
  std::int32_t PasteOptions = -1;

  // UnitId names a file and Channel a table: only 0 to 999999 and 1 to 4.
  bool TargetValid() const;
  // DataFolder (ending in "/"), the six-digit UnitId, ".mdb".
  std::string DatabaseName(const std::string& dataFolder) const;
  // "Medidor " N " - configurações".
  std::string TableName() const;

  // Fills the list from the database (created when missing, the table too)
  // in ascending date order and selects the first record. On failure, runs
  // the fatal path with "Erro fatal em ..." and returns false.
  bool LoadAllSettings(const std::string& dataFolder, const FatalPath& fatal);

  // Replaces the meter's rows by the list and zeroes the meter's two
  // synchronisation dates, all in one transaction. Refused before anything
  // is written when a record holds a value it cannot store or two records
  // share a date; a database failure rolls every change back.
  MeterSettingsSaveResult SaveAllSettings(const std::string& dataFolder) const;

  // Appends the first record (empty list) or a copy of the selected one,
  // dated today at 00:00, and selects it.
  void AddSettingsRecord(double now);
  // Marks the selected record deleted and selects the entry now at its
  // place, or the last; an emptied list is cleared.
  void DeleteSettingsRecord();

  // Entry of the selected record, -1 when none.
  std::int32_t SelectedEntry() const;
  void SelectEntry(std::int32_t entry);

  enum class PasteStep { Nothing, Applied, AskGroups };
  // The paste command: nothing without settings on the clipboard or a
  // selected record; applied at once when asked and groups were chosen;
  // otherwise the window asks for the groups (PasteOptions then holds the
  // choice to offer) and hands the answer to PasteGroupsChosen.
  PasteStep PasteSettings(bool applyDirectly);
  // 0 (cancelled) keeps everything; any other choice is kept and applied.
  void PasteGroupsChosen(std::int32_t options);
  // Copies the chosen groups from the paste buffer into the selected record.
  void ApplyPasteGroups();

  // The clipboard routines on the selected record and the paste buffer.
  bool CopySettingsToClipboard() const;
  // Refreshes the buffer from the clipboard; false (buffer kept) when it
  // holds no settings of this version that pass the strict check.
  bool LoadSettingsFromClipboard();
};

// Texts of a validity date: the locale's date and " - hh:mm".
std::string ValidityDateText(double date);

}  // namespace vexor
