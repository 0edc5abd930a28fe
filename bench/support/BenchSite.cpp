#include "BenchSite.h"

#include <cstdlib>
#include <string>

#include "platform/SystemFolders.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/registry/RegisterAllUnitTypes.h"

namespace bench {

std::optional<NewSite> MakeNewSite(const std::filesystem::path& root) {
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
  vexor::RegisterAllUnitTypes();
  // No program folder of its own: the folders go under XDG_DATA_HOME, where
  // the program started from its build folder finds them.
  if (!vexor::SetupSystemFolders((root / "no-program").string())) return std::nullopt;
  NewSite site;
  site.Env.DataFolder = vexor::DataFolder();
  site.Env.ExportFolder = vexor::ExportFolder();
  const std::string settings = site.Env.DataFolder + vexor::kSettingsDatabaseFileName;
  if (!std::filesystem::exists(settings) && !vexor::DatabaseCreate(settings, vexor::GetSettingsDatabaseSchema()).ok())
    return std::nullopt;
  site.Units.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
  return site;
}

}  // namespace bench
