// A long task's progress as the user sees it: a label, a percentage and the
// end. Billing, reports and exportation report through it; the window layer
// shows it in the program's progress window.
#pragma once

#include <string>

namespace vexor {

class SimulationProgress {
 public:
  virtual ~SimulationProgress() = default;
  virtual void Show(const std::string& label) = 0;
  // 0 to 100.
  virtual void Progress(int percent) = 0;
  virtual void Hide() = 0;
};

}  // namespace vexor
