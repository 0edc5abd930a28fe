// What a unit reads from its own database to load, read before the unit is
// made: the settings loader reads every unit database on a worker thread,
// through a connection of its own, while the units themselves are made and
// loaded one after another on the loader's thread.
#pragma once

#include <memory>
#include <string>

namespace vexor {

class DaoDatabase;

struct UnitSettingsRead {
  virtual ~UnitSettingsRead() = default;
  // The file and the unit it was read for: a unit takes it only when both
  // are its own, and reads for itself otherwise.
  std::string DatabasePath;
  std::string Id;
  [[nodiscard]] bool IsFor(const std::string& path, const std::string& id) const {
    return DatabasePath == path && Id == id;
  }
};

// Reads what the unit Id needs to load from db, the open file at path; null
// when a read fails (the unit then reads for itself and reports why). Runs on
// any thread: it touches nothing but db.
using UnitSettingsReader = std::shared_ptr<const UnitSettingsRead> (*)(DaoDatabase& db, const std::string& path,
                                                                       const std::string& Id);

}  // namespace vexor
