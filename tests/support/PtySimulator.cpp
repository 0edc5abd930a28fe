/*
 * Runs a Python simulator on one end of a pseudo-terminal pair and talks to it through its stdin
 * and its output lines. The constructor checks the tools first, then makes the pair, then starts
 * the script and waits for its "ready" line. A missing tool is recorded in skip_, while a later
 * breakdown goes to failure_, so a test can tell the two apart. Commands are confirmed by counting
 * lines in the collected output.
 */
#include "support/PtySimulator.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace vexor::test {

namespace {

// Starting python3 to look for a module costs a good part of a second under
// the sanitizers; a test program asks once per module.
bool PythonHas(const std::string& module) {
  static std::mutex mutex;
  static std::map<std::string, bool> known;
  // Held during the probe too, so that two threads asking for the same module do not both start
  // python3.
  const std::lock_guard lock(mutex);
  const auto it = known.find(module);
  if (it != known.end()) return it->second;
  const std::string command = std::string(PtySimulator::kPython) + " -c 'import " + module + "' 2>/dev/null";
  // A negative answer is remembered as well, so a missing module is looked for just once per
  // process.
  return known[module] = std::system(command.c_str()) == 0;
}

}  // namespace

PtySimulator::PtySimulator(const std::filesystem::path& dir, const std::string& script,
                           const std::vector<std::string>& args, const std::string& module) {
  if (!Executable(PtyPair::kSocat)) {
    skip_ = "socat is missing (scripts/deps.sh installs it)";
    return;
  }
  if (!Executable(kPython)) {
    skip_ = "python3 is missing (scripts/deps.sh installs it)";
    return;
  }
  if (!module.empty() && !PythonHas(module)) {
    skip_ = "python3-" + module + " is missing (scripts/deps.sh installs it)";
    return;
  }
  pty_ = std::make_unique<PtyPair>(dir);
  if (!pty_->Ready()) {
    failure_ = "socat could not make a pseudo-terminal pair";
    return;
  }
  std::vector<std::string> argv{kPython, script, "--device", pty_->B()};
  argv.insert(argv.end(), args.begin(), args.end());
  sim_ = std::make_unique<ChildProcess>(argv);
  if (!sim_->WaitForLine("ready", std::chrono::seconds(60))) failure_ = "the simulator did not start: " + script;
}

// The members still exist while this body runs, so the simulator is told to quit before its
// process object and then the pair are destroyed. Without a simulator, Send() does nothing.
PtySimulator::~PtySimulator() { Send("quit"); }

bool PtySimulator::Command(const std::string& line, const std::string& ack) {
  if (!sim_) return false;
  const auto count = [&] {
    std::size_t n = 0;
    for (const auto& l : sim_->Lines()) n += l == ack;
    return n;
  };
  // Counted before the command is written, because old acknowledgements stay in the log: with two
  // "set" lines already there, only a third one confirms this command.
  const std::size_t before = count();
  sim_->WriteLine(line);
  if (WaitUntil([&] { return count() > before; })) return true;
  failure_ = "the simulator did not take: " + line;
  return false;
}

void PtySimulator::Send(const std::string& line) {
  if (sim_) sim_->WriteLine(line);
}

std::vector<std::string> PtySimulator::Lines() { return sim_ ? sim_->Lines() : std::vector<std::string>{}; }

std::vector<std::string> PtySimulator::LinesAfter(const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : Lines())
    if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
  return out;
}

// The condition is tested before the first sleep, so one that already holds costs no delay.
bool PtySimulator::WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace vexor::test
