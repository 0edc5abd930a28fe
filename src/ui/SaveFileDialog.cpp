/*
 * Asks for the name of a file to save, through the presenter that was set or else a modal Qt
 * dialog. The 1-based filter number of the request becomes a list index on the way in and is made
 * 1-based again in the answer. Cancelling gives nullopt.
 */
#include "ui/SaveFileDialog.h"

#include <QFileDialog>
#include <QStringList>
#include <utility>

#include "ui/FileDialogLayout.h"

namespace vexor {

namespace {

SaveDialogPresenter& Presenter() {
  static SaveDialogPresenter p;
  return p;
}

std::optional<SaveDialogAnswer> RunSystemDialog(QWidget* owner, const SaveDialogRequest& request) {
  QStringList filters;
  for (const std::string& f : request.Filters) filters << QString::fromStdString(f);
  QFileDialog dlg(owner);
  PrepareFileDialog(dlg);
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  // The caller asks before it replaces a file.
  dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  dlg.setNameFilters(filters);
  // FilterIndex 1 is filters.at(0); 0 or a number past the list selects nothing and leaves the
  // dialog's own choice.
  const int index = request.FilterIndex - 1;
  if (index >= 0 && index < filters.size()) dlg.selectNameFilter(filters.at(index));
  if (!request.InitialFolder.empty()) dlg.setDirectory(QString::fromStdString(request.InitialFolder));
  dlg.setDefaultSuffix(QString::fromStdString(request.DefaultExtension));
  if (!request.FileName.empty()) dlg.selectFile(QString::fromStdString(request.FileName));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
  SaveDialogAnswer answer;
  answer.FileName = dlg.selectedFiles().constFirst().toStdString();
  answer.FilterIndex = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
  // indexOf gives -1 for a filter text not in the list, which + 1 turns into 0; the requested
  // number is returned instead.
  if (answer.FilterIndex < 1) answer.FilterIndex = request.FilterIndex;
  return answer;
}

}  // namespace

void SetSaveDialogPresenter(SaveDialogPresenter presenter) { Presenter() = std::move(presenter); }

std::optional<SaveDialogAnswer> ShowSaveDialog(QWidget* owner, const SaveDialogRequest& request) {
  return Presenter() ? Presenter()(owner, request) : RunSystemDialog(owner, request);
}

}  // namespace vexor
