/*
 * Forwards a task's progress calls to the form ProgressWindow() returns, setting the label before
 * that form is shown.
 */
#include "ui/ProgressWindowSink.h"

#include "ui/Controls.h"

namespace vexor {

void ProgressWindowSink::Show(const std::string& label) {
  frmProgress& w = ProgressWindow();
  w.Label(label);
  w.ShowForm(owner_);
}

void ProgressWindowSink::Progress(int percent) { ProgressWindow().Progress(percent); }

void ProgressWindowSink::Hide() { ProgressWindow().HideForm(); }

}  // namespace vexor
