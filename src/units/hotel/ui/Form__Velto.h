// The hotel group's billing report window: the pages "Resumido", "Executivo"
// and "Períodos de faturamento", the analysis-period bar and the scrolled
// report picture. Nothing opens it and "Processar" starts nothing yet: its
// callers hand in the figures and ask for the executive report.
#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "reports/classReport.h"
#include "ui/ChildWindow.h"
#include "units/hotel/VeltoReport.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QTabBar;

namespace vexor {

namespace graph {
class PainterSurface;
}
class ReportTextMeter;

class Form__Velto : public ChildWindowBase {
  Q_OBJECT

 public:
  explicit Form__Velto(QWidget* parent = nullptr);
  ~Form__Velto() override;

  bool ReadyToPrint() override { return false; }

  // The step no command makes yet: the figures of the chosen month, then the
  // executive report laid out for the picture and drawn.
  void SetInstallations(std::vector<GroupInstallationFigures> installations);
  void AssembleExecutive();

  // The caption becomes the window's size in twips ("14655x9000").
  void FormDblClick();
  // "Processar" (and F5 while it is enabled): nothing to process yet.
  void Process() {}

  // A tab as its click (0 "Resumido", 1 "Executivo", 2 "Períodos de faturamento").
  void SelectTab(int tab);
  const classReport& Report(int index) const { return reports_.at(static_cast<std::size_t>(index)); }
  const ReportScrollState& ScrollState(int page) const { return scroll_.at(static_cast<std::size_t>(page)); }
  QScrollBar* ScrollBar() const { return vsbReports_; }
  QComboBox* MonthList() const { return cboMonth_; }
  QComboBox* YearList() const { return cboYear_; }
  QPushButton* ProcessButton() const { return cmdGeneral_; }
  QWidget* SettingsPage() const { return fraReportsSettings_; }
  QWidget* ReportPicture() const { return picReports_; }
  const QImage& PictureImage() const { return image_; }
  // The first day of the chosen month and year.
  double AnalysisMonth() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void ApplyScrollState(int page);
  void RefreshReportsArea();
  void DrawReportsArea();
  void StoreScrollPosition(int value);

  std::array<classReport, 2> reports_;
  std::array<ReportScrollState, 3> scroll_{};
  std::vector<GroupInstallationFigures> installations_;
  QImage image_;
  std::unique_ptr<graph::PainterSurface> surface_;
  std::unique_ptr<ReportTextMeter> meter_;
  QTabBar* tabReports_ = nullptr;
  QWidget* picReports_ = nullptr;
  QScrollBar* vsbReports_ = nullptr;
  QWidget* fraReportsSettings_ = nullptr;
  QComboBox* cboMonth_ = nullptr;
  QComboBox* cboYear_ = nullptr;
  QPushButton* cmdGeneral_ = nullptr;
  bool updating_ = false;
};

}  // namespace vexor
