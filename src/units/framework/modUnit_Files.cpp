// Unit database names, exportation folders, menu captions and lookups.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/moduleFileIO.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/Unit_.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The size test comes first, so the index and both substr calls stay inside the text. "123456-7"
// passes.
bool SixDigitsDashDigit(std::string_view id) {
  return id.size() == 8 && AllDigits(id.substr(0, 6)) && id[6] == '-' && AllDigits(id.substr(7));
}

}  // namespace

// An unknown type makes every Id invalid. Callers build paths from an Id only after this check,
// which lets through nothing but digits and dashes.
bool IsValidUnitId(std::int32_t unitType, std::string_view id) {
  const UnitTypeDescriptor* t = FindUnitType(unitType);
  if (!t) return false;
  switch (t->idForm) {
    case UnitIdForm::Virtual: return id.size() == 13 && id.substr(0, 7) == "000000-" && AllDigits(id.substr(7));
    case UnitIdForm::RegistrarMeter: return SixDigitsDashDigit(id);
    case UnitIdForm::SixDigits: return id.size() == 6 && AllDigits(id);
    case UnitIdForm::EightDigits: return id.size() == 8 && AllDigits(id);
    case UnitIdForm::SixOrEightDigits: return (id.size() == 6 || id.size() == 8) && AllDigits(id);
  }
  return false;
}

namespace {

// A path the folder's own text leads, followed by plain names only: inside
// it, whatever the folder's text holds. Decided without building paths, as
// every unit's files are named at each start.
bool PlainlyBeneath(std::string_view folder, std::string_view path) {
  // The folder must end in a slash, or "/data/ab" would count as lying beneath "/data/a".
  if (!folder.ends_with('/') || !path.starts_with(folder) || path.size() == folder.size()) return false;
  std::string_view rest = path.substr(folder.size());
  // Only one closing slash is dropped: "unit/" is plain, while "unit//" leaves an empty part and
  // fails the loop.
  if (rest.ends_with('/')) rest.remove_suffix(1);
  // The last part has no slash after it, so slash becomes rest.size() and at ends one past it. The
  // <= also gives an empty rest one round, where the empty part is refused.
  for (std::size_t at = 0; at <= rest.size();) {
    const std::size_t slash = std::min(rest.find('/', at), rest.size());
    const std::string_view part = rest.substr(at, slash - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = slash + 1;
  }
  return true;
}

}  // namespace

// A false from the quick test settles nothing; the path is then compared in normal form. For the
// folder "/a/b/", the path "/a/b/../c" becomes "/a/c", relative "../c", and is refused. The
// comparison is on text alone and follows no links.
bool PathInsideFolder(std::string_view folder, std::string_view path) {
  if (PlainlyBeneath(folder, path)) return true;
  namespace fs = std::filesystem;
  const fs::path f = fs::path(folder).lexically_normal();
  const fs::path p = fs::path(path).lexically_normal();
  const fs::path rel = p.lexically_relative(f);
  // Empty means no relative path exists, as between an absolute and a relative one; "." is the
  // folder itself, which does not count as inside.
  if (rel.empty() || rel == ".") return false;
  const std::string first = rel.begin()->string();
  return first != ".." && !rel.is_absolute();
}

std::optional<std::string> GetUnitDatabaseName(std::string_view DataFolder, std::int32_t unitType,
                                               std::string_view id) {
  // This also proves the type exists, so the lookup below can be dereferenced. No slash is added
  // between folder and name: DataFolder has to bring its own.
  if (!IsValidUnitId(unitType, id)) return std::nullopt;
  // The virtual unit has no name part here.
  std::string path =
      std::string(DataFolder) + (FindUnitType(unitType)->databaseNamed ? UnitDatabaseFileName(unitType, id) : ".mdb");
  if (!PathInsideFolder(DataFolder, path)) return std::nullopt;
  return path;
}

// The first entry is the unit's own folder, closing slash included, and the others begin with that
// same text. MakeFormatFolders relies on this order and cuts the others by the first one's length.
std::vector<std::string> GetExportationFolders(std::string_view ExportFolder, std::int32_t unitType,
                                               std::string_view id) {
  const UnitTypeDescriptor* t = FindUnitType(unitType);
  if (!t || t->exportSubfolders.empty() || !IsValidUnitId(unitType, id)) return {};
  const std::string root = std::string(ExportFolder) + std::string(t->exportFolderPrefix) + std::string(id) + "/";
  if (!PathInsideFolder(ExportFolder, root)) return {};
  std::vector<std::string> out{root};
  for (std::string_view sub : t->exportSubfolders) out.push_back(root + std::string(sub));
  return out;
}

// There are three outcomes: the folder reached, a refused path in Refused, or neither. The last
// also covers a folder whose text does not start with ExportFolder, for which nothing is tried and
// the initial handle with descriptor -1 stays.
ExportationFolderReach ReachExportationFolder(std::string_view ExportFolder, std::string_view folder, bool make) {
  const std::string root(ExportFolder);
  std::string refused;
  ExportationFolderReach out{OpenFolder(-1, std::string(folder)), std::nullopt};
  if (folder.starts_with(root)) out.Folder = ReachFolderBeneath(root, folder.substr(root.size()), make, refused);
  if (!refused.empty()) out.Refused = std::move(refused);
  return out;
}

// Leaves the log alone and hands the refused path back, for a caller that reports it itself.
// reached may be null.
std::optional<std::string> RefusedExportationFolder(std::string_view ExportFolder, std::string_view folder, bool make,
                                                    bool* reached) {
  ExportationFolderReach r = ReachExportationFolder(ExportFolder, folder, make);
  if (reached) *reached = static_cast<bool>(r.Folder);
  return std::move(r.Refused);
}

std::string ExportationFolderRefusedLine(std::string_view refused) {
  return "A pasta de exportação '" + std::string(refused) +
         "' foi recusada: ela é um link ou não é uma pasta. Nada foi gravado nem criado por ela.";
}

ExportationFolderReach ReachExportationFolderLogged(std::string_view ExportFolder, std::string_view folder, bool make) {
  ExportationFolderReach r = ReachExportationFolder(ExportFolder, folder, make);
  if (r.Refused) (void)WriteLog(ExportationFolderRefusedLine(*r.Refused));
  return r;
}

// Logs the refusal and returns only whether there was one. False does not mean the folder is open,
// so a caller that needs it must look at reached.
bool ExportationFolderRefused(std::string_view ExportFolder, std::string_view folder, bool make, bool* reached) {
  const ExportationFolderReach r = ReachExportationFolderLogged(ExportFolder, folder, make);
  if (reached) *reached = static_cast<bool>(r.Folder);
  return r.Refused.has_value();
}

namespace {

// Whether `relative` (one name, its slash after it) is a folder of its own
// beneath `unit` already: one look, where reaching it opens and closes it.
// A link there, anything else, or a folder this user may not open, is
// reached as before, which refuses it or fails.
bool FolderAlreadyThere(const OpenFolder& unit, std::string_view relative) {
  if (relative.ends_with('/')) relative.remove_suffix(1);
  if (!OpenFolder::PlainName(relative)) return false;
  struct stat st {};
  // The look does not follow a link, so a link is not taken for a folder. The owner is compared
  // because the S_IRUSR bit tells what the owner may do, not other users.
  return ::fstatat(unit.Fd(), std::string(relative).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid() && (st.st_mode & S_IRUSR) != 0;
}

// From the unit's folder, reached and open, its format folders.
bool MakeFormatFolders(const OpenFolder& unit, const std::vector<std::string>& folders) {
  // Entry 0 is the unit's folder itself, already open as unit. Each later entry loses that prefix,
  // which leaves a name relative to the open folder.
  for (std::size_t i = 1; i < folders.size(); ++i) {
    const std::string_view relative = std::string_view(folders[i]).substr(folders.front().size());
    if (FolderAlreadyThere(unit, relative)) continue;
    std::string refused;
    const OpenFolder format = ReachFolderBeneath(unit, relative, true, refused);
    if (!refused.empty()) (void)WriteLog(ExportationFolderRefusedLine(refused));
    // The first failure ends the work, and folders made before it stay. Only a refusal is logged
    // here; a folder that merely could not be opened gives false without a line.
    if (!refused.empty() || !format) return false;
  }
  return true;
}

}  // namespace

bool CreateExportationFolders(std::string_view ExportFolder, std::int32_t unitType, std::string_view id) {
  const std::vector<std::string> folders = GetExportationFolders(ExportFolder, unitType, id);
  // No folders to make is success. That covers a type without export subfolders, and also an Id
  // that is not valid for its type.
  if (folders.empty()) return true;
  // The unit's folder is reached once, and its format folders from it: a
  // start of thousands of units walks each path once, not once per folder.
  const ExportationFolderReach unit = ReachExportationFolderLogged(ExportFolder, folders.front(), true);
  if (unit.Refused || !unit.Folder) return false;
  return MakeFormatFolders(unit.Folder, folders);
}

// The refused path is dropped, so the caller learns of a failure only from the returned folder.
OpenFolder ReachExportationRoot(std::string_view ExportFolder) {
  std::string refused;
  return ReachFolderBeneath(std::string(ExportFolder), "", true, refused);
}

// Takes an export root that is already open, so many units can share one. ExportFolder must be the
// text that root was reached by, since its length is what cuts the unit's path down to a relative
// one.
bool CreateExportationFolders(const OpenFolder& root, std::string_view ExportFolder, std::int32_t unitType,
                              std::string_view id) {
  const std::vector<std::string> folders = GetExportationFolders(ExportFolder, unitType, id);
  if (folders.empty()) return true;
  // Tested after the empty list, so a unit with nothing to create succeeds even when the root
  // could not be opened.
  if (!root) return false;
  std::string refused;
  const OpenFolder unit =
      ReachFolderBeneath(root, std::string_view(folders.front()).substr(ExportFolder.size()), true, refused);
  if (!refused.empty()) (void)WriteLog(ExportationFolderRefusedLine(refused));
  if (!refused.empty() || !unit) return false;
  return MakeFormatFolders(unit, folders);
}

std::string GetUnitMenuCaption(const Unit_& unit, bool ShowIdEnabled) {
  std::string prefix;
  if (ShowIdEnabled) {
    std::string idText;
    // Six-character Ids are padded to the width of the eight-character ones.
    if (const UnitTypeDescriptor* t = FindUnitType(unit.UnitType())) {
      switch (t->idForm) {
        case UnitIdForm::RegistrarMeter:
        case UnitIdForm::EightDigits: idText = unit.Id(false); break;
        case UnitIdForm::SixDigits:
        case UnitIdForm::SixOrEightDigits: idText = unit.Id(false) + "    "; break;
        case UnitIdForm::Virtual: idText = "  -  -  -     "; break;
      }
    }
    prefix = idText + "   ";
  }
  std::string caption;
  for (char c : prefix + unit.Identification()) {
    caption += c;
    // A single ampersand in a menu caption marks an access key, so it is doubled to show as
    // itself: "A&B" becomes "A&&B".
    if (c == '&') caption += '&';
  }
  return caption;
}

// Cuts the span at the first of each month, each period starting where the previous one ends. From
// 15 January to 10 March n is 2, giving 15 January to 1 February, 1 February to 1 March, and 1
// March to 10 March. A zero date on either side means no periods.
std::vector<std::pair<double, double>> GetMonthlyPeriods(double startDate, double endDate) {
  if (startDate == 0 || endDate == 0) return {};
  const DateParts s = SplitDate(startDate);
  const DateParts e = SplitDate(endDate);
  const int n = (e.year - s.year) * 12 + (e.month - s.month);
  std::vector<std::pair<double, double>> periods;
  double start = startDate;
  for (int i = 0; i < n; ++i) {
    // The month may pass 12 and DateSerial rolls it over: a start in December asks for month 13,
    // which is 1 January of the next year.
    const double boundary = DateSerial(s.year, s.month + i + 1, 1);
    periods.emplace_back(start, boundary);
    start = boundary;
  }
  // Added outside the loop, so a span within one month still gives one period.
  periods.emplace_back(start, endDate);
  return periods;
}

// Searches from the end, so of several units with the same key the highest index is returned. Null
// entries are skipped, and an empty key matches nothing.
std::int32_t UnitIndexByKey(std::string_view key, std::span<Unit_* const> units) {
  if (key.empty()) return -1;
  for (std::int32_t i = static_cast<std::int32_t>(units.size()) - 1; i >= 0; --i) {
    if (units[i] && units[i]->Key() == key) return i;
  }
  return -1;
}

// The first listed size not below the system width: 17 gives 20, and a width over 128 gives 0.
int SmallIconSize(int systemWidth) {
  static constexpr std::array<int, 7> kSizes = {16, 20, 24, 32, 48, 64, 128};
  for (int size : kSizes) {
    if (size >= systemWidth) return size;
  }
  return 0;
}

}  // namespace vexor
