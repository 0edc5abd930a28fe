// Qt's own file dialog as every window shows it: in Portuguese whatever the
// desktop's locale (type names, dates), with its detail columns as wide as
// their titles and texts.
#pragma once

class QFileDialog;

namespace vexor {

// Before the dialog is shown. It then draws itself (never the desktop's own
// chooser, which follows the desktop's language).
void PrepareFileDialog(QFileDialog& dialog);

}  // namespace vexor
