// The Hayes modem simulator (sim/modem_sim.py) run for a test, its line linked
// into the test's folder and mapped to a serial port number.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comm/SerialPortPath.h"
#include "support/ChildProcess.h"
#include "support/SourcePath.h"

namespace vexor::test {

class ModemSim {
 public:
  // scripts: "NUMBER=ACTION" (see the simulator); extra: further arguments.
  ModemSim(const std::filesystem::path& dir, std::int32_t port, const std::vector<std::string>& scripts,
           const std::vector<std::string>& extra = {})
      : port_(port) {
    if (!Executable(kPython)) {
      skip_ = "/usr/bin/python3 is missing";
      return;
    }
    link_ = (dir / "modem").string();
    const std::string script = (vexor::test::TestSourceDir(__FILE__) / "sim" / "modem_sim.py").string();
    std::vector<std::string> argv{kPython, script, "--link", link_};
    for (const auto& s : scripts) {
      argv.push_back("--script");
      argv.push_back(s);
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    sim_ = std::make_unique<ChildProcess>(argv);
    if (!sim_->Started() || !sim_->WaitForLine("ready", std::chrono::seconds(60))) {
      failure_ = "the modem simulator did not start";
      return;
    }
    SetSerialPortPath(port_, link_);
  }
  ~ModemSim() { SetSerialPortPath(port_, {}); }

  // Why the test must skip (no Python); empty when it can run.
  [[nodiscard]] const std::string& SkipReason() const { return skip_; }
  [[nodiscard]] const std::string& Failure() const { return failure_; }
  // Lines starting with `prefix` so far.
  std::vector<std::string> Lines(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : sim_->Lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  void Drop() { sim_->WriteLine("drop"); }

  static constexpr const char* kPython = "/usr/bin/python3";

 private:
  std::int32_t port_;
  std::string link_;
  std::unique_ptr<ChildProcess> sim_;
  std::string skip_;
  std::string failure_;
};

}  // namespace vexor::test
