// The unit files' checks kept with the files' marks, for the reload.
#include "app/load/UnitCheckMemo.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/DaoFileMemo.h"

namespace vexor {

namespace {

struct KeptCheck {
  bool fullCheck = false;
  std::vector<UnitLoadRecord> records;
  std::vector<std::shared_ptr<const UnitSettingsRead>> reads;
  FileRestore restore;
  std::vector<UnitRestore> unitRestores;
  std::vector<bool> autoSyncOff;
  bool restoresRead = false;
};

DaoFileMemo<KeptCheck>& TheKept() {
  static DaoFileMemo<KeptCheck> kept;
  return kept;
}

std::vector<UnitLoadRecord> RecordsOf(const UnitFileCheck& file) {
  std::vector<UnitLoadRecord> records;
  records.reserve(file.Records.size());
  for (const UnitLoadRecord* r : file.Records) records.push_back(*r);
  return records;
}

// Nothing told, mended or owed: a check that found any of it is run again.
bool FoundNothing(const UnitFileCheck& file) {
  return file.Failure.empty() && file.Lines.empty() && !file.RepairLostRows && !file.MadeAgain && !file.MarksOwed &&
         !file.ReadAgain && !file.Upgraded && file.LostTables.empty() && file.Recreated.empty() &&
         file.Restore.RepairUntold.empty() && !file.Restore.ReadAgain;
}

}  // namespace

bool TakeKeptUnitCheck(UnitFileCheck& file, bool fullCheck, std::optional<DaoFileMark>& mark) {
  mark.reset();
  // A file a step before the check repaired owes what the check does then.
  if (file.Records.empty() || file.RepairLostRows || file.MarksOwed) return false;
  const std::string& path = file.Records.front()->DatabasePath;
  mark = DaoMarkOf(path);
  const std::vector<UnitLoadRecord> records = RecordsOf(file);
  return TheKept().Take(path, mark, [&](const KeptCheck& k) {
    if ((fullCheck && !k.fullCheck) || k.records != records) return false;
    file.Reads = k.reads;
    file.Restore = k.restore;
    file.UnitRestores = k.unitRestores;
    file.AutoSyncOff = k.autoSyncOff;
    file.RestoresRead = k.restoresRead;
    return true;
  });
}

void KeepUnitCheck(const UnitFileCheck& file, bool fullCheck, const std::optional<DaoFileMark>& before) {
  if (!before || file.Records.empty() || !FoundNothing(file)) return;
  const std::string& path = file.Records.front()->DatabasePath;
  KeptCheck k{fullCheck,         RecordsOf(file),  file.Reads,       file.Restore,
              file.UnitRestores, file.AutoSyncOff, file.RestoresRead};
  TheKept().Keep(path, before, [&](KeptCheck& kept) { kept = std::move(k); });
}

}  // namespace vexor
