// Unit database names, exportation folders, menu captions and lookups.
#include <array>
#include <filesystem>
#include <system_error>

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

bool SixDigitsDashDigit(std::string_view id) {
  return id.size() == 8 && AllDigits(id.substr(0, 6)) && id[6] == '-' && AllDigits(id.substr(7));
}

const char* DatabaseNamePrefix(std::int32_t unitType) {
  switch (unitType) {
    case 10: return "Circutor-CVM96-";
    case 20: return "Yokogawa-2480D-";
    case 21: return "Yokogawa-UPD600-";
    case 30: return "Kron-MKM-";
    case 31: return "Kron-TKE-";
    case 32: return "Kron-MultK-";
    case 40: return "HB-ETE30-";
    case 50: return "";
    case 60: return "ABB-PCD-";
    case 61: return "ABB-IDM96-";
    case 62: return "ABB-M1M30-";
    case 70: return "Itron-Q1000-";
    case 81: return "Weg-MMW03-";
    case 90: return "Landis+Gyr-E34A-";
    case 100: return "Fidelio-";
    case 200: return "PM-ION-";
    case 201: return "Schneider-PM2100-";
    case 202: return "Schneider-PM1200-";
    default: return nullptr;
  }
}

struct FolderLayout {
  const char* prefix;
  std::vector<const char*> subfolders;
};

std::optional<FolderLayout> ExportationLayout(std::int32_t unitType) {
  static const std::vector<const char*> kXlsTxt = {"XLS/", "TXT/"};
  static const std::vector<const char*> kCcee = {"CCEE-XML/", "CCEE-TXT/", "XLS/", "TXT/"};
  switch (unitType) {
    case -3: case -1: case 0: case 1: case 2: case 3: case 4: case 5:
      return FolderLayout{"Vexor ", {"XLS/", "TXT/", "Plug-in/"}};
    case 50:
      return FolderLayout{"Medidor ",
                          {"NBR14522-Público/", "NBR14522-FK7/", "CCEE-XML/", "CCEE-TXT/", "XLS/",
                           "TXT/"}};
    case 70: return FolderLayout{"Itron-Q1000 ", kCcee};
    case 200: return FolderLayout{"PM-ION ", kCcee};
    case 10: return FolderLayout{"Circutor-CVM96 ", kXlsTxt};
    case 20: return FolderLayout{"Yokogawa-2480D ", kXlsTxt};
    case 21: return FolderLayout{"Yokogawa-UPD600 ", kXlsTxt};
    case 30: return FolderLayout{"Kron-MKM ", kXlsTxt};
    case 31: return FolderLayout{"Kron-TKE ", kXlsTxt};
    case 32: return FolderLayout{"Kron-MultK ", kXlsTxt};
    case 40: return FolderLayout{"HB-ETE30 ", kXlsTxt};
    case 60: return FolderLayout{"ABB-PCD ", kXlsTxt};
    case 61: return FolderLayout{"ABB-IDM96 ", kXlsTxt};
    case 62: return FolderLayout{"ABB-M1M30 ", kXlsTxt};
    case 81: return FolderLayout{"Weg-MMW03 ", kXlsTxt};
    case 90: return FolderLayout{"Landis+Gyr-E34A ", kXlsTxt};
    case 100: return FolderLayout{"Fidelio ", kXlsTxt};
    case 201: return FolderLayout{"Schneider-PM2100 ", kXlsTxt};
    case 202: return FolderLayout{"Schneider-PM1200 ", kXlsTxt};
    default: return std::nullopt;
  }
}

}  // namespace

bool IsValidUnitId(std::int32_t unitType, std::string_view id) {
  switch (unitType) {
    case -3:
      return id.size() == 13 && id.substr(0, 7) == "000000-" && AllDigits(id.substr(7));
    case -1: case 0: case 1: case 2: case 3:
      return SixDigitsDashDigit(id);
    case 4: case 5: case 100:
      return id.size() == 6 && AllDigits(id);
    case 32: case 50: case 62: case 70: case 81: case 90: case 200: case 201: case 202:
      return id.size() == 8 && AllDigits(id);
    case 10: case 20: case 21: case 30: case 31: case 40: case 60: case 61:
      return (id.size() == 6 || id.size() == 8) && AllDigits(id);
    default:
      return false;
  }
}

bool PathInsideFolder(std::string_view folder, std::string_view path) {
  namespace fs = std::filesystem;
  const fs::path f = fs::path(folder).lexically_normal();
  const fs::path p = fs::path(path).lexically_normal();
  const fs::path rel = p.lexically_relative(f);
  if (rel.empty() || rel == ".") return false;
  const std::string first = rel.begin()->string();
  return first != ".." && !rel.is_absolute();
}

std::optional<std::string> GetUnitDatabaseName(std::string_view DataFolder, std::int32_t unitType,
                                               std::string_view id) {
  if (!IsValidUnitId(unitType, id)) return std::nullopt;
  std::string name;
  if (unitType >= -1 && unitType <= 5) {
    name = std::string(id.substr(0, 6));
  } else if (const char* prefix = DatabaseNamePrefix(unitType)) {
    name = std::string(prefix) + std::string(id);
  }
  // Other types, the virtual unit among them, have no name part.
  std::string path = std::string(DataFolder) + name + ".mdb";
  if (!PathInsideFolder(DataFolder, path)) return std::nullopt;
  return path;
}

std::vector<std::string> GetExportationFolders(std::string_view ExportFolder,
                                               std::int32_t unitType, std::string_view id) {
  const std::optional<FolderLayout> layout = ExportationLayout(unitType);
  if (!layout || !IsValidUnitId(unitType, id)) return {};
  const std::string root = std::string(ExportFolder) + layout->prefix + std::string(id) + "/";
  if (!PathInsideFolder(ExportFolder, root)) return {};
  std::vector<std::string> out{root};
  for (const char* sub : layout->subfolders) out.push_back(root + sub);
  return out;
}

bool CreateExportationFolders(std::string_view ExportFolder, std::int32_t unitType,
                              std::string_view id) {
  bool ok = true;
  for (const std::string& folder : GetExportationFolders(ExportFolder, unitType, id)) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) continue;
    std::filesystem::create_directories(folder, ec);
    if (ec) ok = false;
  }
  return ok;
}

std::string GetUnitMenuCaption(const Unit_& unit, bool ShowIdEnabled) {
  std::string prefix;
  if (ShowIdEnabled) {
    std::string idText;
    switch (unit.UnitType()) {
      case -1: case 0: case 1: case 2: case 3: case 32: case 50: case 62: case 70: case 81:
      case 90: case 200: case 201: case 202:
        idText = unit.Id(false);
        break;
      case 4: case 5: case 10: case 20: case 21: case 30: case 31: case 40: case 60: case 61:
      case 100:
        idText = unit.Id(false) + "    ";
        break;
      case -3:
        idText = "  -  -  -     ";
        break;
      default:
        break;
    }
    prefix = idText + "   ";
  }
  std::string caption;
  for (char c : prefix + unit.Identification()) {
    caption += c;
    if (c == '&') caption += '&';
  }
  return caption;
}

std::vector<std::pair<double, double>> GetMonthlyPeriods(double startDate, double endDate) {
  if (startDate == 0 || endDate == 0) return {};
  const DateParts s = SplitDate(startDate);
  const DateParts e = SplitDate(endDate);
  const int n = (e.year - s.year) * 12 + (e.month - s.month);
  std::vector<std::pair<double, double>> periods;
  double start = startDate;
  for (int i = 0; i < n; ++i) {
    const double boundary = DateSerial(s.year, s.month + i + 1, 1);
    periods.emplace_back(start, boundary);
    start = boundary;
  }
  periods.emplace_back(start, endDate);
  return periods;
}

std::int32_t UnitIndexByKey(std::string_view key, std::span<Unit_* const> units) {
  if (key.empty()) return -1;
  for (std::int32_t i = static_cast<std::int32_t>(units.size()) - 1; i >= 0; --i) {
    if (units[i] && units[i]->Key() == key) return i;
  }
  return -1;
}

int SmallIconSize(int systemWidth) {
  static constexpr std::array<int, 7> kSizes = {16, 20, 24, 32, 48, 64, 128};
  for (int size : kSizes) {
    if (size >= systemWidth) return size;
  }
  return 0;
}

}  // namespace vexor
