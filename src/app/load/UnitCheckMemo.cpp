// The unit files' checks kept with the files' marks, for the reload.
#include "app/load/UnitCheckMemo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/load/KeptUnitChecks.h"
#include "platform/AtomicFile.h"
#include "platform/DaoConnection.h"
#include "platform/DaoFileMemo.h"

namespace vexor {

namespace {

DaoFileMemo<KeptCheck>& TheKept() {
  static DaoFileMemo<KeptCheck> kept;
  return kept;
}

// The reading of the file a clean close left, begun at start while the
// window's thread reads the settings; the first check waits for its end.
struct Armed {
  std::mutex lock;
  std::future<void> reading;
};
Armed& TheArmed() {
  static Armed armed;
  return armed;
}

// The whole of the file at `path` when it is this user's own regular file;
// none otherwise (missing, a link, another's).
std::optional<std::string> OwnFileBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
    std::string all(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t at = 0;
    while (at < all.size()) {
      const ssize_t n = ::read(fd, all.data() + at, all.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    if (at == all.size()) bytes = std::move(all);
  }
  ::close(fd);
  return bytes;
}

// What the last clean close kept, taken as this run's own: each file under
// its identity then and this process's count of commits to it now, so that
// this process's own write from here on tells as any other does. What this
// run already learnt of a file stays. Nothing when the file cannot be had
// whole: every file is then checked as without it.
void TakeFile(const std::string& path) {
  try {
    const std::optional<std::string> bytes = OwnFileBytes(path);
    if (!bytes) return;
    std::optional<std::vector<KeptCheckEntry>> entries = DecodeKeptChecks(*bytes);
    if (!entries) return;
    for (KeptCheckEntry& e : *entries) {
      // A file open in this process now is not at rest: nothing to take.
      if (DaoConnection::OpenAnywhere(e.mark.device, e.mark.inode, e.mark.commits)) continue;
      TheKept().Put(e.path, e.mark, std::move(e.check));
    }
  } catch (...) {
    // Memory short for it: the files are checked as without it.
  }
}

void WaitForArmedFile() {
  Armed& armed = TheArmed();
  const std::lock_guard hold(armed.lock);
  if (armed.reading.valid()) armed.reading.get();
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
  WaitForArmedFile();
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

void ArmKeptUnitChecks(const std::string& path, bool lastStopClean) {
  Armed& armed = TheArmed();
  const std::lock_guard hold(armed.lock);
  if (armed.reading.valid()) armed.reading.get();
  if (lastStopClean) {
    armed.reading = std::async(std::launch::async, [path] { TakeFile(path); });
    return;
  }
  // What a clean close kept before an unclean stop is never taken.
  (void)::unlink(path.c_str());
}

bool SaveKeptUnitChecks(const std::string& path) {
  std::vector<KeptCheckEntry> entries;
  TheKept().ForEach([&](const std::string& file, const DaoFileMark& mark, const KeptCheck& check) {
    // Written or replaced since its check (by this run's units, another
    // program): checked again at the next start.
    if (DaoMarkOf(file) == mark) entries.push_back({file, mark, check});
  });
  std::vector<const KeptCheckEntry*> all;
  all.reserve(entries.size());
  for (const KeptCheckEntry& e : entries) all.push_back(&e);
  return WriteFileAtomically(path, EncodeKeptChecks(all), 0600);
}

void ForgetKeptUnitChecks() {
  WaitForArmedFile();
  TheKept().Clear();
}

}  // namespace vexor
