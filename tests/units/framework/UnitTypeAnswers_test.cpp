// Everything the system derives from a unit type, for every type and a few
// codes that are none, dumped to text and compared with a checked-in copy:
// names, prefixes, Id forms, file and folder names, keys, log and web-client
// ids, database tables and the setup window's predicates. These names are on
// disk and on the wire, so any change shows here. VEXOR_UPDATE_GOLDEN=1
// rewrites the copy after a deliberate change.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "setup/SetupSettings.h"
#include "support/SourcePath.h"
#include "test_unit_fixture.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/golden_path.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modUnit.h"

namespace vexor {
namespace {

// This list is kept by hand and not read from the type table, so a new type is missing from the
// dump until its code is added here. Of these, -4, -2, 6 and 1000 have no row in the table.
constexpr std::int32_t kCodes[] = {-4, -3, -2, -1, 0,  1,  2,  3,  4,  5,  6,   10,  20,  21,  30,
                                   31, 32, 40, 50, 60, 61, 62, 70, 81, 90, 100, 200, 201, 202, 1000};
// Each id is tried with each code, whether or not its form suits the type, so the dump also
// records the answers for ids that do not fit, such as one with a letter or one shaped like a
// path.
constexpr const char* kIds[] = {"012345-1", "012345", "00004567", "123456", "000000-000012", "0000456a", "../x"};

// The loop variable is unsigned so that bytes from 0x80 up do not turn negative and print as eight
// digits. Bytes 0, 0, 19, 136 give "00001388"; two digits and the terminator fit in buf.
std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

// The quotes make empty names and trailing spaces visible in the dump, as in "Medidor ". Quotes
// inside the text are not escaped.
std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Builds the whole text in memory, one block per code and one group of lines per id. Labels, order
// and spacing are all part of the comparison, so rewording a label here needs a rewritten copy
// too. Booleans print as 0 or 1.
std::string DumpAnswers() {
  std::ostringstream out;
  for (std::int32_t code : kCodes) {
    out << "=== type " << code << "\n";
    if (const UnitTypeInfo* t = FindUnitType(code)) {
      out << "name " << Quoted(t->name) << "; description " << Quoted(t->description) << "; class "
          << Quoted(t->className) << "; created " << t->created << "\n";
      out << "settings table " << Quoted(t->settingsTable) << "; database prefix " << Quoted(t->databasePrefix)
          << " chars " << t->databaseIdChars << "; key prefix "
          << (t->keyPrefix ? Quoted(*t->keyPrefix) : std::string("none")) << "; log form "
          << static_cast<int>(t->logForm) << " " << Quoted(t->logPrefix) << "; export prefix "
          << Quoted(t->exportFolderPrefix) << "\n";
    } else {
      out << "no row\n";
    }
    // From here on the functions are called for codes without a row as well, so their answers to
    // an unknown type are also held in the copy.
    out << "created " << IsCreatedUnitType(code) << "; registrar " << IsVexorRegistrarType(code) << "; settings table "
        << Quoted(UnitSettingsTable(code)) << "\n";
    out << "setup: vexor " << IsVexorFamily(code) << " registrar " << IsRegistrar(code) << " meter "
        << IsMeterFamily(code) << " modbus " << IsModbusMeter(code) << " master " << HasMasterId(code) << " context "
        << KeepsMeterContext(code) << "; image " << MeterImage(code).image << " " << MeterImage(code).model
        << "; columns";
    for (const std::string& c : MeterExportColumns(code)) out << " " << Quoted(c);
    out << "\n";
    out << "tables";
    for (const DatabaseTableSchema& table : GetUnitDatabaseSchema(code)) out << " " << Quoted(table.TableName);
    out << "\n";
    for (const char* id : kIds) {
      out << "  id " << Quoted(id) << ": valid " << IsValidUnitId(code, id) << "; file "
          << Quoted(UnitDatabaseFileName(code, id)) << "; path "
          << Quoted(GetUnitDatabaseName("/d/", code, id).value_or("<none>")) << "; key " << Quoted(UnitKey(code, id))
          << "; log " << Quoted(UnitLogId(code, id).value_or("<none>")) << "; web " << Hex(UnitWebClientId(code, id))
          << "\n";
      out << "    folders";
      for (const std::string& f : GetExportationFolders("/e/", code, id)) out << " " << Quoted(f);
      out << "\n";
      test::TestUnitRow row;
      // The ampersand puts on record what the menu caption does with one in a unit's name. If the
      // settings do not load, the caption line is simply absent.
      row.Identificacao = "U&V";
      test::TestUnit unit({{id, row}}, code);
      if (unit.LoadSettings(id, "", 0)) out << "    caption " << Quoted(GetUnitMenuCaption(unit, true)) << "\n";
    }
  }
  return out.str();
}

TEST(UnitTypeAnswers, EveryTypeAnswersAsTheCheckedInDump) {
  const std::string dump = DumpAnswers();
  const std::filesystem::path path = test::FrameworkGoldenPath("unit_types.golden.txt");
  const char* update = std::getenv("VEXOR_UPDATE_GOLDEN");
  // Only the exact value "1" rewrites the copy; any other value runs the comparison.
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << dump;
    // Ends the test as skipped, so a run that rewrote the copy does not count as a comparison that
    // passed.
    GTEST_SKIP() << "rewrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path << " (run with VEXOR_UPDATE_GOLDEN=1 to create it)";
  std::ostringstream golden;
  golden << in.rdbuf();
  std::istringstream want(golden.str()), got(dump);
  std::string w, g;
  for (int line = 1;; ++line) {
    // Both texts are read on every pass, and the loop ends only when both are used up. If one is
    // shorter, its side shows as "<end>" in the message. The assertion leaves the test at the
    // first difference, so later ones are not listed.
    const bool hasW = static_cast<bool>(std::getline(want, w));
    const bool hasG = static_cast<bool>(std::getline(got, g));
    if (!hasW && !hasG) break;
    ASSERT_TRUE(hasW && hasG && w == g) << "line " << line << ": golden \"" << (hasW ? w : "<end>") << "\", now \""
                                        << (hasG ? g : "<end>") << "\"";
  }
}

}  // namespace
}  // namespace vexor
