// Starts the analyser simulator and reads its log.
#include "units/legacy/cvm96/cvm96_sim_fixture.h"

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "support/SourcePath.h"

namespace vexor::test {

CVM96Sim::CVM96Sim(const std::filesystem::path& dir, std::uint8_t address, const std::vector<std::string>& scenario) {
  const std::string script = (TestSourceDir(__FILE__) / "sim" / "cvm96_sim.py").string();
  if (!Executable(PtyPair::kSocat)) {
    skip_ = "socat is missing (scripts/deps.sh installs it)";
    return;
  }
  if (!Executable(kPython) || std::system((std::string(kPython) + " -c 'import pymodbus' 2>/dev/null").c_str()) != 0) {
    skip_ = "python3-pymodbus is missing (scripts/deps.sh installs it)";
    return;
  }
  pty_ = std::make_unique<PtyPair>(dir);
  if (!pty_->Ready()) {
    failure_ = "socat could not make a pseudo-terminal pair";
    return;
  }
  const std::filesystem::path file = dir / "scenario.txt";
  {
    std::ofstream out(file);
    for (const auto& line : scenario) out << line << "\n";
  }
  sim_ = std::make_unique<ChildProcess>(std::vector<std::string>{kPython, script, "--device", pty_->B(), "--scenario",
                                                                 file.string(), "--address", std::to_string(address)});
  if (!sim_->WaitForLine("ready", std::chrono::seconds(60))) failure_ = "the simulator did not start: " + script;
}

CVM96Sim::~CVM96Sim() {
  if (sim_) sim_->WriteLine("quit");
}

void CVM96Sim::Fault(const std::string& kind, int count) {
  if (!sim_) return;
  sim_->WriteLine("fault " + kind + " " + std::to_string(count));
  ++sets_;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    int seen = 0;
    for (const auto& l : sim_->Lines()) seen += l == "set";
    if (seen >= sets_) return;
    struct timespec ts {
      0, 5000000
    };
    nanosleep(&ts, nullptr);
  }
  failure_ = "the simulator did not take the fault";
}

std::vector<std::string> CVM96Sim::Lines(const std::string& prefix) {
  std::vector<std::string> out;
  if (!sim_) return out;
  for (const auto& l : sim_->Lines())
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

}  // namespace vexor::test
