// "Exportação de relatórios": the destination file, its format and whether it
// opens afterwards. It writes nothing; its owner exports on Unload when the
// dialog was not cancelled.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

#include "reports/IReport_.h"
#include "reports/ui/ReportExportTarget.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vexor {

class IMessagePresenter_;
class IconAnimation;

class frmPanelReportsExport : public QDialog {
  Q_OBJECT

 public:
  // `presenter` asks before a file is replaced and tells when it cannot be.
  explicit frmPanelReportsExport(IMessagePresenter_& presenter, QWidget* parent = nullptr);

  // `Destination` without its extension; the format's is added. Shows the
  // dialog modally and returns once it has closed.
  void ShowForm(const std::string& Destination, const ReportExportationOptions& Options);
  // ShowForm without showing.
  void LoadForm(const std::string& Destination, const ReportExportationOptions& Options);
  // Extension included.
  const std::string& GetExportationFileName() const { return target_.FileName(); }
  ReportExportationOptions GetExportationOptions() const;
  bool Cancel() const { return cancel_; }


  QRadioButton* optGeneral(int index) const { return options_[static_cast<std::size_t>(index)]; }
  QCheckBox* chkGeneral() const { return open_; }
  // 0 "...", 1 "&Exportar", 2 "&Cancelar", 3 "&Avançado".
  QPushButton* cmdGeneral(int index) const { return buttons_[static_cast<std::size_t>(index)]; }
  QLabel* lblDestination() const { return destinationLabel_; }
  const IconAnimation* Animation() const { return animation_; }

 Q_SIGNALS:
  void Unload(bool Cancel);

 public Q_SLOTS:
  // Escape closes like "&Cancelar" and the close box.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void optGeneral_Click(int index);
  void Browse();
  void Export();
  void RefreshLabel();

  IMessagePresenter_& presenter_;
  std::array<QRadioButton*, 5> options_{};
  std::array<QPushButton*, 4> buttons_{};
  QCheckBox* open_ = nullptr;
  QLabel* destinationLabel_ = nullptr;
  IconAnimation* animation_ = nullptr;
  ReportExportTarget target_;
  bool cancel_ = true;
  bool unloaded_ = false;
};

}  // namespace vexor
