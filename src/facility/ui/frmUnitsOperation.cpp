/*
 * Shows units as a stack of row widgets under a painted header and scrolls by moving those rows.
 * LoadRows matches the rows to the units, ArrangeView sizes header, view and bar,
 * ComputeScrollRange derives the bar's range and the row width from the stack height, and
 * PlaceRows sets the positions. The window owns the refresh timer, the images and the column tabs,
 * and the rows are handed their addresses. While busy_ is set, changes to the bar do not place
 * rows.
 */
#include "facility/ui/frmUnitsOperation.h"

#include <QFrame>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "facility/ui/OperationStack.h"
#include "platform/TextMeasure.h"
#include "ui/Controls.h"
#include "ui/WindowHost.h"
#include "units/framework/Unit_.h"
#include "views/panels/xPanelSelector.h"

namespace vexor {

namespace {

// Twips per pixel. The tab stops are in twips, so a stop at 1500 is drawn at x = 100.
constexpr int kTpp = 15;

// The header strip: a light band with a separator at each of the first four
// column stops and the captions in relief, centred in their columns.
class OperationTitle : public QWidget {
 public:
  OperationTitle(const OperationTabs& tabs, QWidget* parent) : QWidget(parent), tabs_(tabs) {
    // Qt does not clear an opaque widget before painting, so paintEvent has to cover the whole
    // rectangle itself, which the band does.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int w = width(), h = height();
    QLinearGradient band(0, 0, 0, h);
    band.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    band.setColorAt(1, QColor(0xE4, 0xE4, 0xE4));
    p.fillRect(rect(), band);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.drawRect(0, 0, w - 1, h - 1);
    for (int k = 0; k < 4; ++k) {
      const int x = tabs_[static_cast<std::size_t>(k)] / kTpp;
      p.setPen(QColor(0xC0, 0xC0, 0xC0));
      p.drawLine(x, 2, x, h - 3);
      // A white line one pixel to the right of the grey one makes the separator look engraved.
      p.setPen(Qt::white);
      p.drawLine(x + 1, 2, x + 1, h - 3);
    }
    p.setFont(DesignFont("Verdana", 8));
    const QFontMetrics m(p.font());
    const QString captions[4] = {QStringLiteral("Status"), QStringLiteral("Unidade"), QStringLiteral("Grandezas"),
                                 QStringLiteral("Data")};
    for (int k = 0; k < 4; ++k) {
      // Column k runs from stop k - 1 to stop k, the first one from 0. With stops at 600 and 2100
      // the second caption is centred at (600 + 2100) / 2 / 15 = 90 pixels, and half its width is
      // taken off to find where it starts.
      const int left = k == 0 ? 0 : tabs_[static_cast<std::size_t>(k - 1)];
      const int right = tabs_[static_cast<std::size_t>(k)];
      const int x = (left + right) / 2 / kTpp - m.horizontalAdvance(captions[k]) / 2;
      // The white copy, shifted right and down, goes first so that the black text lies over it.
      p.setPen(Qt::white);
      p.drawText(x + TwipsToPx(15), TwipsToPx(45) + m.ascent(), captions[k]);
      p.setPen(Qt::black);
      p.drawText(x, TwipsToPx(30) + m.ascent(), captions[k]);
    }
  }

 private:
  const OperationTabs& tabs_;
};

}  // namespace

frmUnitsOperation::frmUnitsOperation(OperationWindowHooks hooks, QWidget* parent)
    : ChildWindowBase("frmUnitsOperation", parent), hooks_(std::move(hooks)), images_(OperationLedImages()) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  FillWhiteBackground(*this);
  setWindowTitle(QStringLiteral("Unidades"));
  // Stops for the minimum width serve until the first ArrangeView, as LoadRows hands the tabs to
  // the rows before that.
  tabs_ = OperationTabsFor(kOperationMinWidth);

  selector_ = new xPanelSelector(this);
  selector_->setGeometry(TwipsToPx(45), TwipsToPx(45), TwipsToPx(480), TwipsToPx(2400));
  selector_->SetImageList(QPixmap::fromImage(PanelSelectorStrip()));
  imgVerticalBar_ = new QFrame(this);
  imgVerticalBar_->setGeometry(TwipsToPx(570), 0, 2, TwipsToPx(18000));
  imgVerticalBar_->setStyleSheet(QStringLiteral("background: rgb(224, 224, 224);"));

  picTitle_ = new OperationTitle(tabs_, this);
  picTitle_->setObjectName(QStringLiteral("picTitle"));
  picTitle_->setGeometry(TwipsToPx(kOperationViewLeft), TwipsToPx(kOperationTitleTop), TwipsToPx(kOperationMinWidth),
                         TwipsToPx(kOperationTitleHeight));
  picPanel_ = new QWidget(this);
  picPanel_->setObjectName(QStringLiteral("picPanel"));
  FillWhiteBackground(*picPanel_);
  picPanel_->setGeometry(TwipsToPx(kOperationViewLeft), TwipsToPx(kOperationViewTop), TwipsToPx(kOperationMinWidth),
                         TwipsToPx(kOperationMinHeight));
  vsbPanel_ = new QScrollBar(Qt::Vertical, picPanel_);
  vsbPanel_->setObjectName(QStringLiteral("vsbPanel"));
  vsbPanel_->hide();
  connect(vsbPanel_, &QScrollBar::valueChanged, this, [this] {
    // ComputeScrollRange also triggers this signal when it sets range and value; it places the
    // rows itself once everything is set.
    if (!busy_) PlaceRows();
  });

  tmrRefresh_.setInterval(1000);
  tmrRefresh_.start();
  layoutTimer_.setSingleShot(true);
  layoutTimer_.setInterval(0);
  connect(&layoutTimer_, &QTimer::timeout, this, [this] { ArrangeView(); });

  resize(TwipsToPx(15150), TwipsToPx(8460));
  LoadRows(false);
  // Laid out once the host has placed and sized the window, not before.
  layoutTimer_.start();
}

frmUnitsOperation::~frmUnitsOperation() {
  // The rows let go of their units before the timer and images they hold go.
  for (xPanelOperation* row : rows_) {
    // The row widgets outlive the window's members, since QWidget deletes its children after them,
    // so the links are cut while both ends still exist.
    row->SetUnit(nullptr);
    row->SetRefreshTimer(nullptr);
  }
}

// Reuses the rows in order, adds the ones lacking and deletes the surplus, so that row n shows the
// nth unit taken.
void frmUnitsOperation::LoadRows(bool reload) {
  std::vector<Unit_*> units;
  // The hook takes precedence over the host. With neither, the list stays empty and row 0 ends up
  // hidden.
  if (hooks_.Units) {
    units = hooks_.Units();
  } else if (const IWindowHost_* host = WindowHost()) {
    units = host->HostedUnits();
  }
  std::vector<std::int32_t> types;
  types.reserve(units.size());
  // A null unit gets an entry too, so that an index into types is also the right index into units.
  for (Unit_* u : units) types.push_back(u != nullptr ? u->UnitType() : -1000);
  const std::vector<std::size_t> taken = OperationRowUnits(types);

  // Row 0 is made even without units: added rows copy its width, and the scroll offset is read
  // from its position.
  if (rows_.empty()) {
    auto* row = new xPanelOperation(picPanel_);
    connect(row, &xPanelOperation::HeightChanged, this, [this] { ComputeScrollRange(); });
    rows_.push_back(row);
  }
  for (std::size_t n = 0; n < taken.size(); ++n) {
    if (n >= rows_.size()) {
      auto* row = new xPanelOperation(picPanel_);
      row->resize(rows_[0]->width(), row->height());
      connect(row, &xPanelOperation::HeightChanged, this, [this] { ComputeScrollRange(); });
      rows_.push_back(row);
    }
    xPanelOperation* row = rows_[n];
    row->SetBackColor(OperationRowColor(n));
    // A reused row may have shown another unit before, so its colour and unit are set anew along
    // with the shared objects.
    row->SetUnit(units[taken[n]]);
    row->SetRefreshTimer(&tmrRefresh_);
    row->SetImageList(&images_);
    row->SetTabArray(&tabs_, false);
    row->show();
  }
  // Surplus rows go from the last one back; row 0 always stays.
  while (rows_.size() > std::max<std::size_t>(taken.size(), 1)) {
    // Deleting the widget also takes it out of picPanel_'s children, so it is not deleted a second
    // time with the parent.
    delete rows_.back();
    rows_.pop_back();
  }
  if (taken.empty()) {
    rows_[0]->SetUnit(nullptr);
    // Hiding row 0 also makes ComputeScrollRange count the stack as having no height.
    rows_[0]->hide();
  }
  if (reload) {
    for (xPanelOperation* row : rows_) row->Refresh();
  }
  // The rows are siblings of the bar, and a newly made one would lie over it.
  vsbPanel_->raise();
}

void frmUnitsOperation::Reload() {
  LoadRows(true);
  // Rows came and went: the range follows at once, not at the next resize.
  ComputeScrollRange();
}

void frmUnitsOperation::resizeEvent(QResizeEvent* event) {
  ChildWindowBase::resizeEvent(event);
  // Starting a pending timer restarts it, so several resizes in one burst lead to a single
  // ArrangeView.
  layoutTimer_.start();
}

void frmUnitsOperation::ArrangeView() {
  // The client size goes in as twips: a width of 1010 pixels becomes 15150.
  const OperationViewSize view = OperationViewFor(width() * kTpp, height() * kTpp);
  const bool tabsUpdated = width() != 0;
  // Overwritten in place: the header and the rows refer to this very array, so the header needs
  // only a repaint and the rows only a notice.
  tabs_ = OperationTabsFor(view.Width);
  picTitle_->resize(TwipsToPx(view.Width), TwipsToPx(kOperationTitleHeight));
  picTitle_->update();
  for (xPanelOperation* row : rows_) row->SetTabArray(&tabs_, tabsUpdated);
  picPanel_->resize(TwipsToPx(view.Width), TwipsToPx(view.Height));
  const int barWidth = vsbPanel_->sizeHint().width();
  vsbPanel_->setGeometry(picPanel_->width() - barWidth, 0, barWidth, picPanel_->height());
  // Comes last because it reads the new sizes of the view and the bar.
  ComputeScrollRange();
}

void frmUnitsOperation::ComputeScrollRange() {
  busy_ = true;
  stackHeight_ = 0;
  // isVisibleTo ignores whether the window itself is shown yet, so the height is already right
  // before the first show.
  if (!rows_.empty() && rows_[0]->isVisibleTo(this)) {
    for (const xPanelOperation* row : rows_) stackHeight_ += row->height();
  }
  const OperationScrollRange range =
      OperationScrollFor(stackHeight_, picPanel_->height(), QFontMetrics(picPanel_->font()).height());
  // The offset so far is taken from row 0: at y = -200 the stack is scrolled by 200, and that is
  // what gets fitted to the new range.
  const std::int32_t value = OperationScrollValue(range, rows_.empty() ? 0 : -rows_[0]->y());
  vsbPanel_->setRange(0, range.Maximum);
  // Both steps are at least 1, so that a zero step cannot leave the bar without movement.
  vsbPanel_->setPageStep(std::max(range.PageStep, 1));
  vsbPanel_->setSingleStep(std::max(range.SingleStep, 1));
  vsbPanel_->setValue(value);
  vsbPanel_->setVisible(range.Visible);
  // Whether the bar shows decides how much width is left for the rows, so this follows the range.
  const int rowWidth = OperationRowWidth(range.Visible, picPanel_->width(), vsbPanel_->width());
  for (xPanelOperation* row : rows_) {
    if (row->width() != rowWidth) row->resize(rowWidth, row->height());
  }
  busy_ = false;
  // Called outright, because the bar's signal was ignored above and is not sent at all when the
  // value stays the same.
  PlaceRows();
}

void frmUnitsOperation::PlaceRows() {
  std::vector<std::int32_t> heights;
  heights.reserve(rows_.size());
  for (const xPanelOperation* row : rows_) heights.push_back(row->height());
  // A hidden bar counts as offset 0, which puts the stack back at the top whatever value the bar
  // still holds.
  const std::vector<std::int32_t> tops =
      OperationRowTops(heights, vsbPanel_->isVisibleTo(this) ? vsbPanel_->value() : 0);
  for (std::size_t n = 0; n < rows_.size(); ++n) rows_[n]->move(0, tops[n]);
}

// The index is ignored, as the window covers all units; each call makes a new window with its own
// copy of the hooks.
void RegisterOperationPanel(OperationWindowHooks hooks) {
  RegisterOperationPanel([hooks](std::int32_t) -> IChildWindow_* { return new frmUnitsOperation(hooks); });
}

}  // namespace vexor
