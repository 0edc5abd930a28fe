// A long task's progress shown in the program's progress window.
#pragma once

#include <string>

#include "common/SimulationProgress.h"

class QWidget;

namespace vexor {

class ProgressWindowSink : public SimulationProgress {
 public:
  // owner: the window the progress window stands over (none: on its own).
  explicit ProgressWindowSink(QWidget* owner = nullptr) : owner_(owner) {}
  // Shows the window with the label and an empty bar.
  void Show(const std::string& label) override;
  void Progress(int percent) override;
  void Hide() override;

 private:
  QWidget* owner_;
};

}  // namespace vexor
