// The report panel's period box and "&Processar": the source's periods,
// a typed period, and the reports assembled over it.
#include "reports/ui/xPanelReports.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "common/CoerceTexts.h"

namespace vexor {

void xPanelReports::LoadPeriods() {
  periodsStale_ = false;
  if (source_ == nullptr) return;
  FillPeriods(source_->GetPeriodDates());
}

void xPanelReports::FillPeriods(const ReportPeriodDates& dates) {
  periodsStale_ = false;
  if (ProcessedPeriodGone(dates)) DropProcessedReports();
  cboGeneral_->clear();
  noPeriods_ = dates.Periods.empty() ? dates.NoPeriods : std::string();
  ShowNoPeriods();
  if (dates.Periods.empty()) {
    periodTag_.clear();
    cboGeneral_->setEnabled(false);
    cmdGeneral_->setEnabled(false);
  } else {
    cboGeneral_->setEnabled(true);
    bool tagFound = false;
    for (const ReportPeriod& p : dates.Periods) {
      const std::string text = ReportPeriodText(p.StartDate, p.EndDate);
      cboGeneral_->addItem(QString::fromStdString(text));
      tagFound = tagFound || text == periodTag_;
    }
    if (tagFound) {
      cboGeneral_->setCurrentIndex(cboGeneral_->findText(QString::fromStdString(periodTag_), Qt::MatchExactly));
    } else if (readyToPrint_ && !dates.Restricted && !restrictPeriods_ && ShowsProcessedPeriod(periodTag_)) {
      // The reports on screen are of a period the user typed: the box keeps
      // naming it, so that what is printed is what the box says.
      cboGeneral_->setCurrentIndex(-1);
      cboGeneral_->setEditText(QString::fromStdString(periodTag_));
    } else {
      cboGeneral_->setCurrentIndex(cboGeneral_->count() - 1);
      periodTag_ = cboGeneral_->currentText().toStdString();
      // The period on screen is no longer offered: its reports go, rather
      // than be printed under a box that names another period.
      if (!ShowsProcessedPeriod(periodTag_)) DropProcessedReports();
    }
    cmdGeneral_->setEnabled(true);
  }
  if (dates.Restricted) restrictPeriods_ = true;
}

void xPanelReports::ShowNoPeriods() {
  if (lblNoPeriods_ == nullptr) return;
  const bool reportShown = currentReport_ >= 0 && currentReport_ < static_cast<std::int32_t>(reports_.size());
  lblNoPeriods_->setText(QString::fromStdString(noPeriods_));
  lblNoPeriods_->setVisible(!noPeriods_.empty() && !reportShown);
}

bool xPanelReports::ShowsProcessedPeriod(const std::string& text) const {
  const PeriodText read = ParsePeriodText(text);
  return read.found && read.earlier == processed_.StartDate && read.later == processed_.EndDate;
}

bool xPanelReports::ProcessedPeriodGone(const ReportPeriodDates& dates) const {
  // A source that takes any period keeps a typed one on screen.
  if (!readyToPrint_ || !(dates.Restricted || restrictPeriods_)) return false;
  return std::none_of(dates.Periods.begin(), dates.Periods.end(), [this](const ReportPeriod& p) {
    return ShowsProcessedPeriod(ReportPeriodText(p.StartDate, p.EndDate));
  });
}

bool xPanelReports::ListedPeriodGone(const ReportPeriodDates& dates) const {
  for (int i = 0; i < cboGeneral_->count(); ++i) {
    const std::string listed = cboGeneral_->itemText(i).toStdString();
    if (std::none_of(dates.Periods.begin(), dates.Periods.end(),
                     [&listed](const ReportPeriod& p) { return ReportPeriodText(p.StartDate, p.EndDate) == listed; }))
      return true;
  }
  return false;
}

void xPanelReports::AcceptTypedPeriod() {
  if (periodsStale_) LoadPeriods();
  const QString shown = cboGeneral_->currentText();
  const bool typed = cboGeneral_->currentIndex() < 0 || cboGeneral_->itemText(cboGeneral_->currentIndex()) != shown;
  if (typed) {
    std::vector<std::string> listed;
    for (int i = 0; i < cboGeneral_->count(); ++i) listed.push_back(cboGeneral_->itemText(i).toStdString());
    const TypedPeriod accepted = AcceptPeriodText(shown.toStdString(), listed, restrictPeriods_, periodTag_);
    if (accepted.Blocked) Q_EMIT EditionAttemptBlocked();
    const QString result = QString::fromStdString(accepted.Text);
    const int index = cboGeneral_->findText(result, Qt::MatchExactly);
    if (index >= 0) cboGeneral_->setCurrentIndex(index);
    cboGeneral_->setEditText(result);
  }
  periodTag_ = cboGeneral_->currentText().toStdString();
}

void xPanelReports::ProcessPeriod() {
  // A source may let window messages run while it assembles: a second click
  // meanwhile is ignored.
  if (locked_ || source_ == nullptr) return;
  locked_ = true;
  struct Unlock {
    bool& flag;
    ~Unlock() { flag = false; }
  } unlock{locked_};

  if (cboGeneral_->hasFocus() || cboGeneral_->currentText().toStdString() != periodTag_) AcceptTypedPeriod();
  const std::string shown = cboGeneral_->currentText().toStdString();
  const PeriodText read = ParsePeriodText(shown);
  if (!read.found) {
    messages_->Show({"Não foi possível interpretar o período \"" + QuotedPeriodText(shown) +
                         "\".\r\nPor favor, forneça um período válido.",
                     MsgBoxStyle::Critical, "Mondrel"});
    return;
  }
  if (!titlesLoaded_) LoadReportTitles();
  if (source_ == nullptr) return;
  processed_ = {read.earlier, read.later};
  const std::vector<std::int32_t> all(std::max<std::size_t>(reports_.size(), 1), -1);
  std::vector<classReport> built = Assemble(processed_.StartDate, processed_.EndDate, all);
  const bool sameCount = built.size() == reports_.size();
  // A page that refuses the period: its tools say so instead of handing out
  // what a processing before it left with the source.
  refusal_.clear();
  for (const classReport& r : built)
    if (!r.Refusal().empty()) {
      refusal_ = r.Refusal();
      break;
    }
  reports_ = std::move(built);
  if (!sameCount) BuildReportMenu();
  lastReportIndex_ = static_cast<std::int32_t>(reports_.size()) - 1;
  if (reports_.empty()) {
    currentReport_ = -1;
    reportHeight_ = 0;
    UpdateScrollBar();
    UpdateReportsArea();
    return;
  }
  if (currentReport_ < 0) {
    currentReport_ = 0;
    rows_.SetCurrentOnly(0);
    DrawReportMenu();
  }
  SelectReport(std::min(currentReport_, lastReportIndex_));
  if (!readyToPrint_) {
    readyToPrint_ = true;
    DrawToolbar();
  }
}

void xPanelReports::SelectReport(std::int32_t index) {
  if (index != currentReport_) {
    lastScrollValue_ = 0;
    // A host's choice shows in the list as a click would.
    if (rows_.MakeCurrent(index)) DrawReportMenu();
  }
  currentReport_ = index;
  UpdateScrollBar();
  UpdateReportsArea();
}

}  // namespace vexor
