// Helpers shared by the database procedures.
#include "units/framework/DatabaseWork.h"

#include <string>
#include <utility>

#include "platform/DaoFiles.h"

namespace vexor {

ProgressCounter::ProgressCounter(const DatabaseProgress& sink, std::string line, long long total)
    : sink_(sink), line_(std::move(line)), total_(total) {}

void ProgressCounter::Start() {
  if (sink_) sink_(line_ + " ...");
}

void ProgressCounter::Step() {
  // Steps beyond the total given at construction hold at 100%.
  if (count_ < total_) ++count_;
  if (total_ <= 0) return;
  // Rounded down: with a total of 300, the first step draws 0%, the second nothing and the third
  // 1%.
  const int percent = static_cast<int>(count_ * 100 / total_);
  if (percent == last_) return;
  last_ = percent;
  if (sink_) sink_(line_ + " (" + std::to_string(percent) + "%) ...");
}

void ProgressCounter::Finish() {
  // Still needed when the total is 0, as Step then draws nothing, or when fewer steps came than
  // expected.
  if (last_ != 100 && sink_) sink_(line_ + " (100%)");
  last_ = 100;
}

std::string WorkPathBeside(const std::string& path) { return DaoWorkPathBeside(path); }

}  // namespace vexor
