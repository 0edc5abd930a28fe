// The report panel that unit and facility windows place beside their graph:
// the source's report titles on the left, the period and "&Processar" at the
// bottom, the current report drawn in the report area with its scroll bar,
// and a small toolbar that copies, exports and prints. Places are in twips,
// 15 a pixel; every picture is a retained image drawn through a surface.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/EventHandler.h"
#include "reports/IReport_.h"
#include "reports/classReport.h"
#include "reports/ui/ReportPanelModel.h"
#include "ui/MessagePresenter.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;

namespace vexor {

namespace graph {
class PainterSurface;
}
class IReportDialogs_;
class SurfaceReportTextMeter;
class ReportsPicture;

class xPanelReports : public QWidget {
  Q_OBJECT

 public:
  // `dialogs` asks the print and export questions; it must outlive the panel.
  explicit xPanelReports(IReportDialogs_& dialogs, QWidget* parent = nullptr);
  ~xPanelReports() override;

  IReport_* DataSource() const { return source_; }
  // Null unbinds. The source must stay alive while bound, or raise -1.
  void SetDataSource(IReport_* source);
  // Reads the source's periods again, as a source of the same Id may have
  // new ones after a reload of the settings: at once when shown, else when
  // next shown.
  void ReloadPeriods();
  // The message boxes (the program's boxes by default); they must outlive
  // the panel.
  void SetMessagePresenter(IMessagePresenter_* messages);
  // The day printed on every page; the current date by default.
  void SetClock(std::function<double()> today) { today_ = std::move(today); }

  bool ReadyToPrint() const { return readyToPrint_; }
  // Processed reports on the page that a print would hand out: none while
  // the page shows a refusal, so that the host's print is greyed with it.
  bool PrintsReports() const { return readyToPrint_ && refusal_.empty(); }
  // The reports on screen go, with the tools that print them: for a host
  // that knows their data went.
  void DropProcessedReports();
  void SetTools(std::int32_t tools);

  // Lays the panel out at the size in twips (at least the list and one row
  // of tools).
  void Resize(std::int32_t lngWidth, std::int32_t lngHeight);
  void UpdateReportsArea();

  void CopyReports();
  void ExportReports();
  // The print tool asks for the printer after the print options; the main
  // window's print command has asked already and passes false.
  void PrintReports(bool askPrinter = true);

  // "&Processar": assembles the period in the box for the screen.
  void ProcessPeriod();
  // Leaving the period box: a typed period is accepted, or the last
  // accepted text comes back.
  void AcceptTypedPeriod();
  void SelectReport(std::int32_t index);

  // What the panel shows, for its hosts and tests.
  std::int32_t CurrentReport() const { return currentReport_; }
  const std::vector<classReport>& Reports() const { return reports_; }
  const std::vector<std::int32_t>& RowStates() const { return rows_.States(); }
  ReportPeriod ProcessedPeriod() const { return processed_; }
  std::int32_t ToolbarHeight() const { return toolbarHeight_; }
  std::int32_t ListWidth() const { return listWidth_; }
  // The report area's height in twips.
  std::int32_t AreaHeight() const;
  QComboBox& PeriodBox() const { return *cboGeneral_; }
  // Why there is no period to process, over the empty area; hidden otherwise.
  QLabel& NoPeriodsLabel() const { return *lblNoPeriods_; }
  QPushButton& ProcessButton() const { return *cmdGeneral_; }
  QScrollBar& ScrollBar() const { return *vsbReports_; }
  QWidget& List() const;
  QWidget& Toolbar() const;
  QWidget& Area() const;
  const QImage& AreaPicture() const;
  const QImage& ListPicture() const;
  const QImage& ToolbarPicture() const;

 Q_SIGNALS:
  // A typed period outside the source's own periods; the last accepted text
  // comes back when the handlers return.
  void EditionAttemptBlocked();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Unbind();
  void OnSourceEvent(std::int32_t code);
  // Periods of the source changed: now, or when the box in use is next opened.
  void PeriodsChanged();
  void LoadReportTitles();
  // The period text names the period last processed.
  bool ShowsProcessedPeriod(const std::string& text) const;
  // The reports on screen are of a period the source no longer lets be
  // processed: their data has gone.
  bool ProcessedPeriodGone(const ReportPeriodDates& dates) const;
  void BuildReportMenu();
  void DrawReportMenu();
  std::int32_t MenuHitTest(double x, double y) const;
  void LoadPeriods();
  // The box filled with these periods of the source.
  void FillPeriods(const ReportPeriodDates& dates);
  // The box offers a period that is not among these.
  bool ListedPeriodGone(const ReportPeriodDates& dates) const;
  void UpdateScrollBar();
  // The reason for an empty period list shows while no report is on screen.
  void ShowNoPeriods();
  void DrawToolbar();
  std::int32_t ToolbarHitTest(double x, double y) const;
  void RunTool(std::int32_t slot);
  void MoveInList(std::int32_t index);
  bool PrintReportList(const std::string& identification, std::vector<classReport>& reports, bool colour);
  void Tell(const std::string& text);
  // Says the page's refusal in a box; false when the page refuses nothing.
  bool TellRefusal();
  std::vector<classReport> Assemble(double start, double end, const ReportAssemblyOptions& options);
  // The area's surface in twips from the report's top left, inside the margin.
  void ScaleArea();

  // The parts' mouse, key and focus events, in twips.
  void ListMouseMove(double x, double y);
  void ListMouseDown(double x, double y);
  bool ListKey(int key);
  void ListFocus(bool in);
  void ToolbarMouseDown(double x, double y);
  void ToolbarMouseMove(double x, double y);
  bool ToolbarKey(int key);
  void ToolbarFocus(bool in);
  void AreaMouseDown(double y);
  void AreaMouseMove(double x, double y, bool buttons);
  void AreaMouseUp();
  bool AreaKey(int key, bool ctrl);
  void AreaFocus(bool in);

  IReport_* source_ = nullptr;
  std::string sourceId_;
  bool sourceIdSet_ = false;
  IReportDialogs_& dialogs_;
  EventHandler mEventHandler_;
  std::unique_ptr<QtMessagePresenter> ownMessages_;
  IMessagePresenter_* messages_ = nullptr;
  std::function<double()> today_;

  bool readyToPrint_ = false;
  bool titlesLoaded_ = false;
  bool periodsStale_ = false;
  bool restrictPeriods_ = false;
  bool scrollUpdate_ = false;
  bool locked_ = false;
  std::string periodTag_;
  std::vector<classReport> reports_;
  std::int32_t lastReportIndex_ = 0;
  ReportListRows rows_;
  std::int32_t currentReport_ = -1;
  ReportPeriod processed_;
  // The refusal the processed page shows; empty when it shows reports.
  std::string refusal_;
  std::int32_t reportHeight_ = 0;
  std::int32_t lastScrollValue_ = 0;
  static constexpr double kNoDrag = -2147483648.0;
  double dragOrigin_ = kNoDrag;
  bool areaCaptured_ = false;
  bool areaFocus_ = false;
  bool scrollVisible_ = false;

  ReportToolRows tools_;
  bool toolbarFocus_ = false;
  bool keyboardCue_ = false;
  std::int32_t toolbarHeight_ = 270;
  std::int32_t toolbarTop_ = 360;

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t listWidth_ = 1500;
  std::int32_t listHeight_ = 360;

  ReportsPicture* picMenu_ = nullptr;
  ReportsPicture* picToolbar_ = nullptr;
  ReportsPicture* picReports_ = nullptr;
  QComboBox* cboGeneral_ = nullptr;
  QPushButton* cmdGeneral_ = nullptr;
  QScrollBar* vsbReports_ = nullptr;
  QLabel* lblGeneral_ = nullptr;
  QLabel* lblNoPeriods_ = nullptr;
  std::string noPeriods_;
  // The area's surface keeps its font between drawings; the meter measures
  // the screen's reports on it.
  std::unique_ptr<graph::PainterSurface> areaSurface_;
  std::unique_ptr<SurfaceReportTextMeter> screenMeter_;
  // A source that lets events run while it assembles (a progress window)
  // measures on the meter to the end: a resize meanwhile waits for it.
  bool assembling_ = false;
  std::optional<std::pair<std::int32_t, std::int32_t>> pendingResize_;
};

}  // namespace vexor
