/*
 * Works out the program's folders from environment variables, the password database and the disk.
 * The settings path is computed afresh on each call, whereas the data, export and plug-in paths
 * are stored by the set-up and then handed out by reference. A later successful set-up therefore
 * also changes what a reference kept from before reads.
 */
#include "platform/SystemFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/moduleFileIO.h"

namespace vexor {
namespace {

struct Folders {
  std::string data;
  std::string exports;
  std::string plugins;
};

Folders& CurrentFolders() {
  static Folders folders;
  return folders;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/";
}

// The XDG rules: a relative or empty value is ignored.
std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
  if (const char* v = std::getenv(variable); v != nullptr && v[0] == '/') {
    // "/srv/cfg//" becomes "/srv/cfg", and "/" alone is kept.
    std::string s = v;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  }
  return HomeFolder() + "/" + fallbackUnderHome;
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

bool EnsureFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // The disk decides, not the error code: a folder that already exists counts as success, a plain
  // file of that name as failure.
  return IsFolder(path);
}

}  // namespace

std::string XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string XdgDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string ProgramConfigFolder() { return XdgConfigHome() + "/Vexor/Mondrel/"; }

std::string DataRootFor(const std::string& programFolder) {
  const std::string beside = WithSlash(programFolder);
  // One missing folder is enough to reject the place beside the program; an empty argument is
  // rejected before the disk is asked.
  if (!programFolder.empty() && IsFolder(beside + "Memórias") && IsFolder(beside + "Exportados") &&
      IsFolder(beside + "Plug-ins")) {
    return beside;
  }
  return XdgDataHome() + "/Vexor/Mondrel/";
}

bool SetupSystemFolders(const std::string& programFolder) {
  const std::string root = DataRootFor(programFolder);
  Folders f{root + "Memórias/", root + "Exportados/", root + "Plug-ins/"};
  if (!EnsureFolder(f.data) || !EnsureFolder(f.exports) || !EnsureFolder(f.plugins)) return false;
  // Stored only when all three exist, so a failed set-up leaves the former paths in force.
  CurrentFolders() = std::move(f);
  return true;
}

const std::string& DataFolder() { return CurrentFolders().data; }
const std::string& ExportFolder() { return CurrentFolders().exports; }
const std::string& PluginFolder() { return CurrentFolders().plugins; }

}  // namespace vexor
