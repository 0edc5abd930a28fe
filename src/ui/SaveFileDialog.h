// The system's Save dialog behind a presenter that tests replace, so a
// window that asks for a file name is driven without a modal dialog.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vexor {

struct SaveDialogRequest {
  std::string InitialFolder;
  // Shown as the proposed name; a full path also chooses the folder.
  std::string FileName;
  // Each "description (*.ext)".
  std::vector<std::string> Filters;
  // 1-based, as the filter entries are numbered.
  int FilterIndex = 1;
  // Without the point.
  std::string DefaultExtension;
};

struct SaveDialogAnswer {
  std::string FileName;
  // 1-based: the entry the user left chosen.
  int FilterIndex = 1;
};

// Nothing when the user cancelled.
using SaveDialogPresenter = std::function<std::optional<SaveDialogAnswer>(QWidget* owner, const SaveDialogRequest&)>;
// An empty presenter gives the system dialog back.
void SetSaveDialogPresenter(SaveDialogPresenter presenter);
std::optional<SaveDialogAnswer> ShowSaveDialog(QWidget* owner, const SaveDialogRequest& request);

}  // namespace vexor
