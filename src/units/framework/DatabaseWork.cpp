// Helpers shared by the database procedures.
#include "units/framework/DatabaseWork.h"

#include <filesystem>
#include <random>

namespace vexor {

ProgressCounter::ProgressCounter(const DatabaseProgress& sink, std::string line, long long total)
    : sink_(sink), line_(std::move(line)), total_(total) {}

void ProgressCounter::Start() {
  if (sink_) sink_(line_ + " ...");
}

void ProgressCounter::Step() {
  if (count_ < total_) ++count_;
  if (total_ <= 0) return;
  const int percent = static_cast<int>(count_ * 100 / total_);
  if (percent == last_) return;
  last_ = percent;
  if (sink_) sink_(line_ + " (" + std::to_string(percent) + "%) ...");
}

void ProgressCounter::Finish() {
  if (last_ != 100 && sink_) sink_(line_ + " (100%)");
  last_ = 100;
}

std::string WorkPathBeside(const std::string& path) {
  namespace fs = std::filesystem;
  // One per thread: the unit databases are checked on several at once.
  thread_local std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<int> digits(0, 999999999);
  const fs::path p(path);
  for (;;) {
    std::string n = std::to_string(digits(rng));
    n.insert(0, 9 - n.size(), '0');
    fs::path candidate = p.parent_path() / ("~" + p.filename().string() + "." + n + ".tmp");
    std::error_code ec;
    // A name the folder cannot take (too long, no access) is not retried for
    // ever: creating the work file reports it.
    if (!fs::exists(candidate, ec) || ec) return candidate.string();
  }
}

}  // namespace vexor
