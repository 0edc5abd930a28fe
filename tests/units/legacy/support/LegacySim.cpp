// Starts the legacy meter simulator and reads its log.
#include "units/legacy/support/LegacySim.h"

#include <fstream>

#include "support/SourcePath.h"

namespace vexor::test {

namespace {

// The scenario as the simulator reads it, one line a block.
std::string ScenarioFile(const std::filesystem::path& dir, const std::vector<std::string>& scenario) {
  const std::filesystem::path file = dir / "scenario.txt";
  std::ofstream out(file);
  for (const auto& line : scenario) out << line << "\n";
  return file.string();
}

}  // namespace

LegacySim::LegacySim(const std::filesystem::path& dir, std::uint8_t address, const std::vector<std::string>& scenario)
    : sim_(dir, (TestSourceDir(__FILE__) / "sim" / "legacy_sim.py").string(),
           {"--scenario", ScenarioFile(dir, scenario), "--address", std::to_string(address)}, "pymodbus") {}

std::vector<std::string> LegacySim::Lines(const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : sim_.Lines())
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

}  // namespace vexor::test
