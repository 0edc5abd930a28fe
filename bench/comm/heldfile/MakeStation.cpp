// Makes the station held_file_program.sh runs the program on: registrars on
// serial ports 1 to N, on-line, each port's device the pseudo-terminal given
// for it, and for each unit the register maps its simulator answers from:
// "<i>.bin" (its memory now) and "<i>-next.bin" (one more interval written).
// Usage: bench_held_file_station <root> <device>...
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "BenchSite.h"
#include "comm/SerialPortPath.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"
#include "units/vexor/registrar_fixture.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <root> <device>...\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const int units = argc - 2;
  std::optional<bench::NewSite> site = bench::MakeNewSite(root);
  if (!site) return 1;
  const vexor::SetupEnvironment& env = site->Env;
  vexor::SetupUnitsState& s = site->Units;
  std::filesystem::create_directories(root / "maps");
  for (int i = 0; i < units; ++i) {
    const std::int32_t serial = 200 + i;
    const std::string key = vexor::UnitNodeInsert(s, "Units");
    if (vexor::UnitAddNew(s, key, {0, serial, 1}, {}) != vexor::UnitAddResult::Added) return 1;
    if (vexor::StoreSerialPortPath(i + 1, argv[2 + i])) return 1;
    vexor::test::RegistrarMap map;
    map.SetInfo(0, serial);
    const vexor::ByteString image = vexor::test::RegistrarMap::SampleImage(0, 3);
    map.SetInstant(0, serial, 500, {24, 5, 17, 10, 3, 0}, {24, 5, 17, 10, 0, 0}, {24, 5, 17, 9, 59, 50});
    map.SetMassMemory(0, image);
    map.Write(root / "maps" / (std::to_string(i) + ".bin"));
    map.SetInstant(0, serial, 499, {24, 5, 18, 0, 18, 0}, {24, 5, 18, 0, 15, 0}, {24, 5, 18, 0, 14, 50});
    map.SetMassMemory(0, vexor::test::RegistrarMap::GainIntervals(0, image, 1, 18));
    map.Write(root / "maps" / (std::to_string(i) + "-next.bin"));
  }
  for (int i = 0; i < units; ++i) {
    auto& row = s.VexorUnitRows[static_cast<std::size_t>(i)];
    row.Enabled = true;
    row.ConnType = 0;
    row.Port = i + 1;
    row.Address = 1;
    row.Baudrate = 19200;
    row.Timeout = 1000;
    row.Delay = 0;
  }
  const vexor::SetupResult saved = vexor::SettingsSave(s, env);
  if (!saved.Ok) std::fprintf(stderr, "%s\n", saved.Message.c_str());
  return saved.Ok ? 0 : 1;
}
