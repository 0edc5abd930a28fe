// What the check of a unit file found, as kept with the file's mark, and the
// file that carries it from one run to the next: written at a clean close,
// read back at the next start.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/load/UnitFileCheck.h"
#include "platform/DaoFileMark.h"

namespace vexor {

struct KeptCheck {
  bool fullCheck = false;
  std::vector<UnitLoadRecord> records;
  std::vector<std::shared_ptr<const UnitSettingsRead>> reads;
  FileRestore restore;
  std::vector<UnitRestore> unitRestores;
  std::vector<bool> autoSyncOff;
  bool restoresRead = false;
};

// One kept check, named by its file and that file's mark when it was kept.
struct KeptCheckEntry {
  std::string path;
  DaoFileMark mark;  // the commits are this process's, never written
  KeptCheck check;
};

// The whole of what `entries` hold, as the file keeps it. An entry holding a
// read of a kind the file cannot carry is left out (its file is checked
// again at the next start).
std::string EncodeKeptChecks(const std::vector<const KeptCheckEntry*>& entries);

// What `bytes` hold; none when they are not such a file whole, of this
// layout (another program's file, a cut or damaged one, an older layout's).
std::optional<std::vector<KeptCheckEntry>> DecodeKeptChecks(std::string_view bytes);

}  // namespace vexor
