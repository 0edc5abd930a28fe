// The system's folder browser behind a presenter that tests replace, so a
// window that asks for a folder is driven without a modal dialog.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace vexor {

struct FolderBrowseRequest {
  std::string Title;
  // Where the browser opens; empty: wherever the system likes.
  std::string InitialFolder;
};

// The folder chosen, as the system gives it; nothing when the user cancelled.
using FolderBrowserPresenter =
    std::function<std::optional<std::string>(QWidget* owner, const FolderBrowseRequest& request)>;
// An empty presenter gives the system browser back.
void SetFolderBrowserPresenter(FolderBrowserPresenter presenter);
std::optional<std::string> ShowFolderBrowser(QWidget* owner, const FolderBrowseRequest& request);

}  // namespace vexor
