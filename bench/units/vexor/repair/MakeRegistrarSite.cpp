// Makes the site of read_back_after_cut.sh as the setup window's save makes
// one: under <root>/share (XDG_DATA_HOME), a registrar's four meters polled
// on serial port 9, which the stored setting points at <device>; the web
// server and the updater off (no address but loopback is reached); and the
// registrar simulator's register map <root>/registers.bin: 38 days of every
// meter's quarter hours and an interruption, nearly the whole memory.
// Usage: bench_make_registrar_site <root> <device>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BenchSite.h"
#include "common/DaySerial.h"
#include "platform/moduleRegistry.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"
#include "units/vexor/memmass_fixture.h"
#include "units/vexor/registrar_fixture.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <root> <device>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::optional<bench::NewSite> site = bench::MakeNewSite(root);
  if (!site) return 1;
  const vexor::SetupEnvironment& env = site->Env;
  vexor::SetupUnitsState& s = site->Units;
  for (int m = 1; m <= 4; ++m) {
    vexor::SetupVexorUnitRow row;
    row.Id = "000042-" + std::to_string(m);
    row.UnitType = 0;
    row.Context = m;
    row.Identification = "Medidor " + row.Id;
    row.Enabled = true;
    row.ConnType = 0;
    row.Port = 9;
    row.Address = 1;
    row.Baudrate = 9600;
    row.Timeout = 3000;
    row.Delay = 1000;
    const std::string key = "node" + std::to_string(s.UnitTreeMap.size());
    if (!s.Tree.Add("Units", vexor::TreeChild, key, row.Identification, "Vexor")) return 1;
    s.Tree.Find(key)->Tag = static_cast<std::int32_t>(s.UnitTreeMap.size());
    s.UnitTreeMap.push_back({static_cast<std::int32_t>(s.VexorUnitRows.size()), row.UnitType});
    s.VexorUnitRows.push_back(row);
  }
  const vexor::SetupResult saved = vexor::UnitsSave(s, env);
  if (!saved.Ok) {
    std::fprintf(stderr, "%s\n", saved.Message.c_str());
    return 1;
  }
  const std::vector<std::pair<const char*, std::string>> values = {
      {"HTTPServerEnabled", "False"}, {"AutoUpdateEnabled", "False"}, {"SerialPort9", argv[2]}};
  for (const auto& [name, value] : values) {
    if (!vexor::RegistrySetValue(vexor::RegRoot::CurrentUser, name, value)) return 1;
  }

  vexor::test::RegistrarMap map;
  map.SetInfo(0, 42);
  map.SetInstant(0, 42, 500, vexor::test::ClockBytes{24, 5, 17, 10, 3, 0}, vexor::test::ClockBytes{24, 5, 17, 10, 0, 0},
                 vexor::test::ClockBytes{24, 5, 17, 9, 59, 50});
  vexor::test::MemMassImageBuilder b(0);
  const double first = vexor::DateSerial(2024, 4, 9);
  for (int d = 0; d < 38; ++d) {
    for (int m = 1; m <= 4; ++m) b.QuarterHours(m, first + d, static_cast<std::uint8_t>(m * 50 + d));
  }
  b.Start(vexor::DateTimeSerial(2024, 5, 2, 10, 0, 4)).End(vexor::DateTimeSerial(2024, 5, 2, 10, 20, 0));
  map.SetMassMemory(0, b.Image());
  map.Write(root / "registers.bin");
  return 0;
}
