#include "ui/FolderBrowser.h"

#include <QFileDialog>
#include <utility>

namespace vexor {

namespace {

FolderBrowserPresenter& Presenter() {
  static FolderBrowserPresenter p;
  return p;
}

std::optional<std::string> RunSystemBrowser(QWidget* owner, const FolderBrowseRequest& request) {
  const QString folder = QFileDialog::getExistingDirectory(owner, QString::fromStdString(request.Title),
                                                           QString::fromStdString(request.InitialFolder),
                                                           QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

}  // namespace

void SetFolderBrowserPresenter(FolderBrowserPresenter presenter) { Presenter() = std::move(presenter); }

std::optional<std::string> ShowFolderBrowser(QWidget* owner, const FolderBrowseRequest& request) {
  return Presenter() ? Presenter()(owner, request) : RunSystemBrowser(owner, request);
}

}  // namespace vexor
