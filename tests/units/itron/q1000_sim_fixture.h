// The Itron Q1000 simulator on one end of a socat pair, and the checker of a
// unit database against the simulator's memory.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/PtyPair.h"
#include "support/SourcePath.h"

namespace vexor::test {

class Q1000Sim {
 public:
  static constexpr const char* kPython = "/usr/bin/python3";

  // extra: further command-line arguments of the simulator.
  Q1000Sim(const std::filesystem::path& dir, const std::vector<std::string>& extra = {}) : dir_(dir) {
    if (!Executable(PtyPair::kSocat)) {
      skip_ = "socat is missing (scripts/deps.sh installs it)";
      return;
    }
    if (!Executable(kPython)) {
      skip_ = "python3 is missing";
      return;
    }
    pty_ = std::make_unique<PtyPair>(dir);
    if (!pty_->Ready()) {
      failure_ = "socat could not make a pseudo-terminal pair";
      return;
    }
    std::vector<std::string> argv{kPython, Script("q1000_sim.py"), "--device", pty_->B()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    sim_ = std::make_unique<ChildProcess>(argv);
    if (!sim_->WaitForLine("ready", std::chrono::seconds(60))) failure_ = "the simulator did not start";
  }
  ~Q1000Sim() {
    if (sim_) sim_->WriteLine("quit");
  }

  [[nodiscard]] const std::string& SkipReason() const { return skip_; }
  [[nodiscard]] const std::string& Failure() const { return failure_; }
  [[nodiscard]] std::string A() const { return pty_->A(); }

  // Sends a command and waits until the simulator took it.
  bool Command(const std::string& line, const std::string& ack = "set") {
    if (!sim_) return false;
    const auto before = Count(ack);
    sim_->WriteLine(line);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      if (Count(ack) > before) return true;
      Nap();
    }
    return false;
  }
  // "req NAME" lines so far, as names.
  std::vector<std::string> Requests() { return Prefixed("req "); }
  std::vector<std::string> Answers() { return Prefixed("ans "); }
  // Bytes the simulator received and sent so far.
  std::pair<long, long> Stats() {
    const auto before = Prefixed("stats ").size();
    sim_->WriteLine("stats");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      const auto lines = Prefixed("stats ");
      if (lines.size() > before) {
        long in = 0, out = 0;
        std::sscanf(lines.back().c_str(), "%ld %ld", &in, &out);
        return {in, out};
      }
      Nap();
    }
    return {-1, -1};
  }
  // "match N" when the database's "Medições" holds exactly the meter's memory.
  std::string CompareWith(const std::string& database) {
    const std::string dump = (dir_ / "memory.txt").string();
    if (!Command("dump " + dump, "dumped")) return "no dump";
    ChildProcess check({kPython, Script("q1000_check.py"), database, dump});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      for (const auto& l : check.Lines())
        if (l.rfind("match", 0) == 0 || l.rfind("mismatch", 0) == 0) return l;
      Nap();
    }
    return "no answer";
  }

 private:
  static std::string Script(const char* name) { return (TestSourceDir(__FILE__) / "sim" / name).string(); }
  static void Nap() {
    struct timespec ts {
      0, 5000000
    };
    nanosleep(&ts, nullptr);
  }
  std::size_t Count(const std::string& line) {
    std::size_t n = 0;
    for (const auto& l : sim_->Lines()) n += l == line;
    return n;
  }
  std::vector<std::string> Prefixed(const std::string& prefix) {
    std::vector<std::string> out;
    if (!sim_) return out;
    for (const auto& l : sim_->Lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
    return out;
  }

  std::filesystem::path dir_;
  std::unique_ptr<PtyPair> pty_;
  std::unique_ptr<ChildProcess> sim_;
  std::string skip_, failure_;
};

}  // namespace vexor::test
