/*
 * Keeps one process-wide writer function behind a mutex, which setting, testing and running it
 * share. A run copies the writer under the lock and calls the copy after release.
 */
#include "units/framework/ListedSettingsRows.h"

#include <mutex>
#include <utility>

namespace vexor {

namespace {

// Units repair on their own threads while a reload may hand a new list.
std::mutex& ListedRowWriterMutex() {
  static std::mutex m;
  return m;
}

ListedSettingsRowWriter& ListedRowWriter() {
  static ListedSettingsRowWriter writer;
  return writer;
}

}  // namespace

void SetListedSettingsRowWriter(ListedSettingsRowWriter writer) {
  const std::lock_guard lock(ListedRowWriterMutex());
  ListedRowWriter() = std::move(writer);
}

bool ListedSettingsRowsKnown() {
  const std::lock_guard lock(ListedRowWriterMutex());
  return static_cast<bool>(ListedRowWriter());
}

DaoResult<bool> WriteListedSettingsRow(std::int32_t unitType, const std::string& id, DaoDatabase& unitDb) {
  ListedSettingsRowWriter writer;
  {
    // The lock ends with this block: the writer's database work holds up no other thread, and it
    // may call these functions itself without deadlock.
    const std::lock_guard lock(ListedRowWriterMutex());
    writer = ListedRowWriter();
  }
  if (!writer) return DaoStatus(kDaoErrInvalidArgument, "A lista de unidades não foi lida.");
  return writer(unitType, id, unitDb);
}

}  // namespace vexor
