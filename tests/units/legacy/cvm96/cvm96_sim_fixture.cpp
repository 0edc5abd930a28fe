// Starts the analyser simulator and reads its log.
#include "units/legacy/cvm96/cvm96_sim_fixture.h"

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

CVM96Sim::CVM96Sim(const std::filesystem::path& dir, std::uint8_t address, const std::vector<std::string>& scenario)
    : sim_(dir, (TestSourceDir(__FILE__) / "sim" / "cvm96_sim.py").string(),
           {"--scenario", ScenarioFile(dir, scenario), "--address", std::to_string(address)}, "pymodbus") {}

std::vector<std::string> CVM96Sim::Lines(const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : sim_.Lines())
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

}  // namespace vexor::test
