/*
 * Asks for a folder through the presenter that was set or, with none set, a modal Qt dialog; a
 * cancelled dialog and an empty path both come back as nullopt.
 */
#include "ui/FolderBrowser.h"

#include <QFileDialog>
#include <utility>

#include "ui/FileDialogLayout.h"

namespace vexor {

namespace {

// Local static: built at the first call, so a presenter can be set at any point of the start-up.
FolderBrowserPresenter& FolderPresenter() {
  static FolderBrowserPresenter p;
  return p;
}

std::optional<std::string> RunSystemBrowser(QWidget* owner, const FolderBrowseRequest& request) {
  QFileDialog dlg(owner, QString::fromStdString(request.Title), QString::fromStdString(request.InitialFolder));
  // First, since leaving the native dialog decides which widgets the later settings act on.
  PrepareFileDialog(dlg);
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOption(QFileDialog::ShowDirsOnly, true);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  const QString folder = dlg.selectedFiles().constFirst();
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

}  // namespace

void SetFolderBrowserPresenter(FolderBrowserPresenter presenter) { FolderPresenter() = std::move(presenter); }

std::optional<std::string> ShowFolderBrowser(QWidget* owner, const FolderBrowseRequest& request) {
  return FolderPresenter() ? FolderPresenter()(owner, request) : RunSystemBrowser(owner, request);
}

}  // namespace vexor
