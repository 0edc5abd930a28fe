// "Impressão de relatórios": which reports and parts to print, and whether in
// colour. It prints nothing; its owner reads the choice on Unload.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "reports/classReport.h"
#include "reports/ui/IReportDialogs_.h"
#include "reports/ui/ReportPrintList.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vexor {

class IconAnimation;

class frmPanelReportsPrint : public QDialog {
  Q_OBJECT

 public:
  explicit frmPanelReportsPrint(QWidget* parent = nullptr);

  // Lists the options, chooses the current report's and shows the dialog
  // modally; returns once it has closed.
  void ShowForm(const ReportPrintOptions& Reports, std::int32_t CurrentReport);
  // ShowForm without showing: the list built and "Relatório atual" applied.
  void LoadForm(const ReportPrintOptions& Reports, std::int32_t CurrentReport);
  // Nothing unless "&Imprimir" closed the dialog.
  std::optional<ReportPrintChoice> GetAssemblyOptions() const;

  // The window's outer height in twips as the design counts it.
  std::int32_t FormHeight() const { return formHeight_; }
  const ReportPrintListLayout& Layout() const { return layout_; }
  const std::vector<QCheckBox*>& chkReports() const { return boxes_; }
  const std::vector<QLabel*>& lblReports() const { return labels_; }
  QRadioButton* optPrintOptions(int index) const { return options_[static_cast<std::size_t>(index)]; }
  QCheckBox* chkPrintOptions() const { return colour_; }
  QPushButton* cmdGeneral() const { return print_; }
  QWidget* picFrame(int index) const { return frames_[static_cast<std::size_t>(index)]; }
  bool TickingInProgress() const { return ticking_; }
  const IconAnimation* Animation() const { return animation_; }

 Q_SIGNALS:
  void Unload();

 public Q_SLOTS:
  // Escape closes like the close box.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void optPrintOptions_Click(int index);
  void chkReports_Click();
  void UpdatePrintButton();
  void SetFormHeight(std::int32_t twips);

  QWidget* page_ = nullptr;
  std::array<QWidget*, 2> frames_{};
  std::array<QWidget*, 2> shapes_{};
  std::vector<QCheckBox*> boxes_;
  std::vector<QLabel*> labels_;
  std::array<QRadioButton*, 3> options_{};
  QCheckBox* colour_ = nullptr;
  QPushButton* print_ = nullptr;
  IconAnimation* animation_ = nullptr;
  ReportPrintListLayout layout_;
  std::int32_t currentReport_ = 0;
  std::int32_t formHeight_ = 0;
  bool printRequested_ = false;
  bool ticking_ = false;
  bool unloaded_ = false;
};

}  // namespace vexor
