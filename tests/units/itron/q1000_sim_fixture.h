// The Itron Q1000 simulator on one end of a socat pair, and the checker of a
// unit database against the simulator's memory.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/PtySimulator.h"
#include "support/SourcePath.h"

namespace vexor::test {

class Q1000Sim {
 public:
  static constexpr const char* kPython = PtySimulator::kPython;

  // extra: further command-line arguments of the simulator.
  Q1000Sim(const std::filesystem::path& dir, const std::vector<std::string>& extra = {})
      : dir_(dir), sim_(dir, Script("q1000_sim.py"), extra) {}

  [[nodiscard]] const std::string& SkipReason() const { return sim_.SkipReason(); }
  [[nodiscard]] const std::string& Failure() const { return sim_.Failure(); }
  [[nodiscard]] std::string A() const { return sim_.A(); }

  // Sends a command and waits until the simulator took it.
  bool Command(const std::string& line, const std::string& ack = "set") { return sim_.Command(line, ack); }
  // "req NAME" lines so far, as names.
  std::vector<std::string> Requests() { return sim_.LinesAfter("req "); }
  std::vector<std::string> Answers() { return sim_.LinesAfter("ans "); }
  // Bytes the simulator received and sent so far.
  std::pair<long, long> Stats() {
    const auto before = sim_.LinesAfter("stats ").size();
    sim_.Send("stats");
    long in = -1, out = -1;
    PtySimulator::WaitUntil([&] {
      const auto lines = sim_.LinesAfter("stats ");
      if (lines.size() <= before) return false;
      in = out = 0;
      std::sscanf(lines.back().c_str(), "%ld %ld", &in, &out);
      return true;
    });
    return {in, out};
  }
  // "match N" when the database's "Medições" holds exactly the meter's memory.
  std::string CompareWith(const std::string& database) {
    const std::string dump = (dir_ / "memory.txt").string();
    if (!Command("dump " + dump, "dumped")) return "no dump";
    ChildProcess check({kPython, Script("q1000_check.py"), database, dump});
    std::string verdict = "no answer";
    PtySimulator::WaitUntil([&] {
      for (const auto& l : check.Lines()) {
        if (l.rfind("match", 0) == 0 || l.rfind("mismatch", 0) == 0) {
          verdict = l;
          return true;
        }
      }
      return false;
    });
    return verdict;
  }

 private:
  static std::string Script(const char* name) { return (TestSourceDir(__FILE__) / "sim" / name).string(); }

  std::filesystem::path dir_;
  PtySimulator sim_;
};

}  // namespace vexor::test
