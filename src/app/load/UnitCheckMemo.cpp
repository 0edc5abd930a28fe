// The unit files' checks kept with the files' marks, for the reload.
#include "app/load/UnitCheckMemo.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vexor {

namespace {

struct KeptCheck {
  DaoFileMark mark;
  bool fullCheck = false;
  std::vector<UnitLoadRecord> records;
  std::vector<std::shared_ptr<const UnitSettingsRead>> reads;
  FileRestore restore;
  std::vector<UnitRestore> unitRestores;
  std::vector<bool> autoSyncOff;
  bool restoresRead = false;
};

struct Kept {
  std::mutex lock;
  std::map<std::string, KeptCheck> byPath;
};

Kept& TheKept() {
  static Kept kept;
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
  Kept& kept = TheKept();
  const std::lock_guard hold(kept.lock);
  const auto it = kept.byPath.find(path);
  if (it == kept.byPath.end()) return false;
  const KeptCheck& k = it->second;
  if (!mark || k.mark != *mark || (fullCheck && !k.fullCheck) || k.records != RecordsOf(file)) {
    kept.byPath.erase(it);
    return false;
  }
  file.Reads = k.reads;
  file.Restore = k.restore;
  file.UnitRestores = k.unitRestores;
  file.AutoSyncOff = k.autoSyncOff;
  file.RestoresRead = k.restoresRead;
  return true;
}

void KeepUnitCheck(const UnitFileCheck& file, bool fullCheck, const std::optional<DaoFileMark>& before) {
  if (!before || file.Records.empty() || !FoundNothing(file)) return;
  const std::string& path = file.Records.front()->DatabasePath;
  if (DaoMarkOf(path) != before) return;
  KeptCheck k{*before,      fullCheck,         RecordsOf(file),  file.Reads,
              file.Restore, file.UnitRestores, file.AutoSyncOff, file.RestoresRead};
  Kept& kept = TheKept();
  const std::lock_guard hold(kept.lock);
  kept.byPath.insert_or_assign(path, std::move(k));
}

}  // namespace vexor
