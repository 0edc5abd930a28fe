#include "BenchSite.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <tuple>

#include "platform/SystemFolders.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/registry/RegisterAllUnitTypes.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

// A folder of the user's own that the program uses: from the environment
// as it was, before the maker points it at its root.
fs::path UsersFolder(const char* variable, const char* underHome) {
  if (const char* set = std::getenv(variable); set && *set == '/') return set;
  const char* home = std::getenv("HOME");
  return home && *home == '/' ? fs::path(home) / underHome : fs::path();
}

// `path` is `folder` or lies in it.
bool Inside(const fs::path& path, const fs::path& folder) {
  const fs::path rel = path.lexically_normal().lexically_relative(folder.lexically_normal());
  return !rel.empty() && *rel.begin() != "..";
}

// Only a scratch folder: an absolute path below the system's temporary
// folder (links resolved), whose settings and data folders are not the
// user's own. Anything else could be a real installation, whose settings
// database the maker would replace.
bool IsScratchRoot(const fs::path& root) {
  if (!root.is_absolute()) return false;
  std::error_code ec;
  const fs::path temp = fs::weakly_canonical(fs::temp_directory_path(ec), ec);
  if (ec || temp.empty()) return false;
  const fs::path at = fs::weakly_canonical(root, ec);
  if (ec || !Inside(at, temp) || Inside(temp, at)) return false;
  for (const auto& [variable, underHome, ours] :
       {std::tuple{"XDG_CONFIG_HOME", ".config", "config"}, std::tuple{"XDG_DATA_HOME", ".local/share", "share"}}) {
    const fs::path users = UsersFolder(variable, underHome);
    if (users.empty()) continue;
    const fs::path real = fs::weakly_canonical(users, ec);
    if (ec) return false;
    const fs::path mine = fs::weakly_canonical(at / ours, ec);
    if (ec || Inside(mine, real) || Inside(real, mine)) return false;
  }
  return true;
}

}  // namespace

std::optional<NewSite> MakeNewSite(const std::filesystem::path& root) {
  if (!IsScratchRoot(root)) {
    std::error_code ec;
    std::fprintf(stderr, "refused root %s: not a scratch folder (an absolute folder under %s, not the user's own)\n",
                 root.c_str(), std::filesystem::temp_directory_path(ec).c_str());
    return std::nullopt;
  }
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

void AddMeterFacility(NewSite& site) {
  vexor::SetupFacilityRow f;
  f.Id = "000001";
  f.Name = "Condomínio";
  for (std::size_t m = 0; m < site.Units.MeterUnitRows.size(); ++m) {
    char index[24];
    std::snprintf(index, sizeof index, ".%04zu", m + 1);
    f.Members.push_back({index, "Kron-MultK-" + site.Units.MeterUnitRows[m].Id, "", "Loja", 0.01, 2});
  }
  site.Units.Facilities = {f};
}

void RenameUnits(vexor::SetupUnitsState& s, int n, bool every) {
  const std::string suffix = " " + std::to_string(n);
  if (every) {
    for (auto& row : s.VexorUnitRows) row.Identification += suffix;
    for (auto& row : s.MeterUnitRows) row.Identification += suffix;
  } else {
    s.MeterUnitRows.at(static_cast<std::size_t>(n) % s.MeterUnitRows.size()).Identification += suffix;
  }
}

}  // namespace bench
