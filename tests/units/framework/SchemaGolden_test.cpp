// Every database layout, dumped to text and compared with a checked-in copy:
// the layouts are file formats, so any change to a name, type, size or order
// shows here. VEXOR_UPDATE_GOLDEN=1 rewrites the copy after a deliberate change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "facility/modFacility.h"
#include "support/SourcePath.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/golden_path.h"
#include "units/framework/modDatabaseSchema.h"

namespace vexor {
namespace {

std::string DumpSchema(const DatabaseSchema& schema) {
  std::ostringstream out;
  for (const auto& t : schema) {
    out << "[" << t.TableName << "] key " << t.KeyFieldCount;
    if (t.SyncGranularity != kSyncNone)
      out << "; marks " << t.SyncSourceTable << " by " << (t.SyncGranularity == kSyncDays ? "day" : "month");
    if (t.ResetSyncFields) {
      out << "; resets";
      for (const auto& f : t.SyncResetFieldNames) out << " <" << f << ">";
    }
    out << "\n";
    for (std::size_t i = 0; i < t.FieldCount(); ++i) {
      out << "  " << t.FieldNames[i] << " | " << t.FieldTypes[i];
      if (t.FieldSizes[i] != 0) out << " " << t.FieldSizes[i];
      out << "\n";
    }
  }
  return out.str();
}

// Types sharing one layout are listed together, so each layout appears once.
std::string DumpAllSchemas() {
  std::map<std::string, std::string> typesByDump;
  std::vector<std::string> dumps;
  for (const auto& info : UnitTypeTable()) {
    const std::string dump = DumpSchema(GetUnitDatabaseSchema(info.code));
    auto [it, added] = typesByDump.try_emplace(dump);
    if (added) dumps.push_back(dump);
    it->second += " " + std::to_string(info.code);
  }
  std::ostringstream out;
  for (const auto& dump : dumps)
    out << "=== unit types" << typesByDump[dump] << (dump.empty() ? " (no database)" : "") << "\n" << dump;
  out << "=== settings database\n" << DumpSchema(GetSettingsDatabaseSchema());
  out << "=== facility database\n" << DumpSchema(GetFacilityDatabaseSchema());
  return out.str();
}

TEST(SchemaGolden, EveryLayoutMatchesTheCheckedInDump) {
  const std::string dump = DumpAllSchemas();
  const std::filesystem::path path = test::FrameworkGoldenPath("database_schemas.golden.txt");
  const char* update = std::getenv("VEXOR_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << dump;
    GTEST_SKIP() << "rewrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path << " (run with VEXOR_UPDATE_GOLDEN=1 to create it)";
  std::ostringstream golden;
  golden << in.rdbuf();
  // A line-by-line report points at the first difference instead of two huge strings.
  std::istringstream want(golden.str()), got(dump);
  std::string w, g;
  for (int line = 1;; ++line) {
    const bool hasW = static_cast<bool>(std::getline(want, w));
    const bool hasG = static_cast<bool>(std::getline(got, g));
    if (!hasW && !hasG) break;
    ASSERT_TRUE(hasW && hasG && w == g) << "line " << line << ": golden \"" << (hasW ? w : "<end>") << "\", now \""
                                        << (hasG ? g : "<end>")
                                        << "\"; after a deliberate change rerun with VEXOR_UPDATE_GOLDEN=1";
  }
  EXPECT_EQ(golden.str(), dump);
}

}  // namespace
}  // namespace vexor
