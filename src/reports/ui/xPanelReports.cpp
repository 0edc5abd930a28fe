#include "reports/ui/xPanelReports.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "common/CoerceTexts.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "platform/SystemFolders.h"
#include "platform/WindowHelpers.h"
#include "reports/ui/IReportDialogs_.h"
#include "reports/ui/PanelSourceEvents.h"
#include "reports/ui/ReportArea.h"
#include "reports/ui/ReportAssemblyScope.h"
#include "reports/ui/SurfaceReportTextMeter.h"
#include "ui/Controls.h"
#include "ui/ShellPictures.h"
#include "ui/print/PrintPage.h"
#include "views/graph/GraphMath.h"
#include "views/graph/PainterSurface.h"

namespace vexor {

namespace {

constexpr double kTwips = 15;
constexpr graph::Colour kWhite = 0xFFFFFF;
constexpr graph::Colour kListBack = 0xF8F8F8;
constexpr graph::Colour kGreyText = 0x808080;
constexpr std::int32_t kScrollBarWidth = 255;
constexpr std::int32_t kRowCurrent = 1;
constexpr std::int32_t kRowHover = 2;
constexpr std::int32_t kRowFocus = 4;
// The panel's own font: titles are measured in it to size the list.
constexpr const char* kPanelFace = "MS Sans Serif";
constexpr double kPanelPoints = 8.25;

int Px(double twips) { return graph::RoundEven(twips / kTwips); }

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QColor Colour(graph::Colour c) { return graph::ToQColor(c); }

}  // namespace

// One picture box of the panel: shows its retained image and hands its
// mouse (in twips), keys and focus to the panel.
class ReportsPicture : public QWidget {
 public:
  explicit ReportsPicture(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
  }

  QImage image;
  std::function<void(double x, double y)> onPress;
  std::function<void(double x, double y, bool buttons)> onMove;
  std::function<void()> onRelease;
  std::function<void()> onLeave;
  std::function<bool(int key, bool ctrl)> onKey;
  std::function<void(bool in)> onFocus;
  std::function<bool(QWheelEvent* e)> onWheel;

  // The panel goes before its children: a focus change while they are torn
  // down must not reach it.
  void Detach() {
    onPress = {};
    onMove = {};
    onRelease = {};
    onLeave = {};
    onKey = {};
    onFocus = {};
    onWheel = {};
  }

  // A white image of the widget's size.
  void Fit() {
    const QSize s(std::max(1, width()), std::max(1, height()));
    if (image.size() != s) {
      image = QImage(s, QImage::Format_RGB32);
      image.fill(Qt::white);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, image);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (onPress) onPress(e->position().x() * kTwips, e->position().y() * kTwips);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (onMove) onMove(e->position().x() * kTwips, e->position().y() * kTwips, e->buttons() != Qt::NoButton);
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (onRelease) onRelease();
  }
  // Capture ends as the pointer leaves, as a tracked move outside would.
  void leaveEvent(QEvent*) override {
    if (onLeave) onLeave();
  }
  void wheelEvent(QWheelEvent* e) override {
    if (onWheel && onWheel(e)) return;
    QWidget::wheelEvent(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (onKey && onKey(e->key(), (e->modifiers() & Qt::ControlModifier) != 0)) return;
    QWidget::keyPressEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    QWidget::focusInEvent(e);
    if (onFocus) onFocus(true);
  }
  void focusOutEvent(QFocusEvent* e) override {
    QWidget::focusOutEvent(e);
    if (onFocus) onFocus(false);
  }
};

std::string ReportPeriodText(double startDate, double endDate) {
  const std::string pattern = print::LongDatePattern() + " - hh:mm";
  return "  " + FormatDatePattern(startDate, pattern) + "    à    " + FormatDatePattern(endDate, pattern);
}

std::string QuotedPeriodText(const std::string& text) {
  const std::string trimmed = QString::fromStdString(text).trimmed().toStdString();
  std::string once;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    once += trimmed[i];
    if (trimmed[i] == ' ' && i + 1 < trimmed.size() && trimmed[i + 1] == ' ') ++i;
  }
  return once;
}

std::string DefaultReportExportPath(const std::string& exportFolder, const std::string& id, double startDate,
                                    double endDate) {
  const bool unsafe =
      id.find('/') != std::string::npos || id.find('\0') != std::string::npos || id == "." || id == "..";
  return exportFolder + "Instalação " + (unsafe ? std::string() : id) + " - faturamento " +
         FormatDatePattern(startDate, "yyyy.mm.dd") + " - " + FormatDatePattern(endDate, "yyyy.mm.dd");
}

ReportPrintOptions JoinPrintOptions(const std::vector<classReport>& reports) {
  ReportPrintOptions joined;
  for (const classReport& r : reports) {
    if (r.PrintOptions())
      joined.insert(joined.end(), r.PrintOptions()->begin(), r.PrintOptions()->end());
    else
      joined.push_back({0, r.Title(), 1});
  }
  return joined;
}

xPanelReports::xPanelReports(IReportDialogs_& dialogs, QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs),
      mEventHandler_([this](ObjectEventSource&, std::int32_t code, const EventArgs&) { OnSourceEvent(code); }) {
  ownMessages_ = std::make_unique<QtMessagePresenter>();
  ownMessages_->Owner = this;
  messages_ = ownMessages_.get();
  today_ = [] { return Now(); };
  FillWhiteBackground(*this);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, Colour(kGreyText));
  setPalette(pal);
  setFont(graph::PainterSurface::MapFont(kPanelFace, kPanelPoints, false, 96));

  picMenu_ = new ReportsPicture(this);
  picMenu_->setGeometry(0, 0, Px(1500), Px(360));
  picToolbar_ = new ReportsPicture(this);
  picToolbar_->setGeometry(Px(180), Px(360), Px(1200), Px(270));
  picToolbar_->setFocusPolicy(Qt::NoFocus);
  picToolbar_->hide();
  picReports_ = new ReportsPicture(this);
  picReports_->setGeometry(Px(1515), Px(15), Px(360), Px(360));

  cboGeneral_ = new QComboBox(this);
  cboGeneral_->setEditable(true);
  cboGeneral_->setInsertPolicy(QComboBox::NoInsert);
  cboGeneral_->setGeometry(Px(1020), Px(2400), Px(3900), Px(315));
  QPalette boxPal = cboGeneral_->palette();
  boxPal.setColor(QPalette::Base, Qt::white);
  boxPal.setColor(QPalette::Text, Colour(0x404040));
  cboGeneral_->setPalette(boxPal);
  cboGeneral_->setEnabled(false);
  cboGeneral_->installEventFilter(this);
  cboGeneral_->lineEdit()->installEventFilter(this);

  cmdGeneral_ = new QPushButton(QStringLiteral("&Processar"), this);
  cmdGeneral_->setGeometry(Px(5100), Px(2385), Px(1035), Px(345));
  cmdGeneral_->setEnabled(false);
  connect(cmdGeneral_, &QPushButton::clicked, this, [this] { ProcessPeriod(); });
  cmdGeneral_->installEventFilter(this);

  vsbReports_ = new QScrollBar(Qt::Vertical, this);
  vsbReports_->setGeometry(Px(7530), Px(15), Px(kScrollBarWidth), Px(1830));
  vsbReports_->setRange(0, kReportScrollMax);
  connect(vsbReports_, &QScrollBar::valueChanged, this, [this] { UpdateReportsArea(); });

  lblGeneral_ = new QLabel(QStringLiteral("Período"), this);
  QPalette labelPal = lblGeneral_->palette();
  labelPal.setColor(QPalette::WindowText, Colour(0x404040));
  lblGeneral_->setPalette(labelPal);
  lblGeneral_->adjustSize();
  lblGeneral_->move(Px(300), Px(2460));

  picMenu_->onMove = [this](double x, double y, bool) { ListMouseMove(x, y); };
  picMenu_->onPress = [this](double x, double y) { ListMouseDown(x, y); };
  picMenu_->onLeave = [this] { ListMouseMove(-1, -1); };
  picMenu_->onKey = [this](int key, bool) { return ListKey(key); };
  picMenu_->onFocus = [this](bool in) { ListFocus(in); };
  picToolbar_->onPress = [this](double x, double y) { ToolbarMouseDown(x, y); };
  picToolbar_->onMove = [this](double x, double y, bool) { ToolbarMouseMove(x, y); };
  picToolbar_->onLeave = [this] { ToolbarMouseMove(-1, -1); };
  picToolbar_->onKey = [this](int key, bool) { return ToolbarKey(key); };
  picToolbar_->onFocus = [this](bool in) { ToolbarFocus(in); };
  picReports_->onPress = [this](double, double y) { AreaMouseDown(y); };
  picReports_->onMove = [this](double x, double y, bool buttons) { AreaMouseMove(x, y, buttons); };
  picReports_->onRelease = [this] { AreaMouseUp(); };
  picReports_->onLeave = [this] { AreaMouseMove(-1, -1, false); };
  picReports_->onKey = [this](int key, bool ctrl) { return AreaKey(key, ctrl); };
  picReports_->onFocus = [this](bool in) { AreaFocus(in); };
  // The wheel over the text moves it as the wheel over the bar does.
  picReports_->onWheel = [this](QWheelEvent* e) {
    if (!scrollVisible_) return false;
    QCoreApplication::sendEvent(vsbReports_, e);
    return true;
  };

  picMenu_->Fit();
  picReports_->Fit();
  areaSurface_ = std::make_unique<graph::PainterSurface>(picReports_->image, false);
  screenMeter_ = std::make_unique<SurfaceReportTextMeter>(*areaSurface_, kTwipsPerMm);
  DrawReportMenu();
  Resize(Px(7800) * 15, Px(2800) * 15);
}

xPanelReports::~xPanelReports() {
  for (ReportsPicture* p : {picMenu_, picToolbar_, picReports_}) p->Detach();
  Unbind();
  areaSurface_->Flush();
}

void xPanelReports::SetMessagePresenter(IMessagePresenter_* messages) {
  messages_ = messages != nullptr ? messages : ownMessages_.get();
}

QWidget& xPanelReports::List() const { return *picMenu_; }
QWidget& xPanelReports::Toolbar() const { return *picToolbar_; }
QWidget& xPanelReports::Area() const { return *picReports_; }
const QImage& xPanelReports::AreaPicture() const {
  areaSurface_->Flush();
  return picReports_->image;
}
const QImage& xPanelReports::ListPicture() const { return picMenu_->image; }
const QImage& xPanelReports::ToolbarPicture() const { return picToolbar_->image; }
std::int32_t xPanelReports::AreaHeight() const { return picReports_->height() * static_cast<std::int32_t>(kTwips); }

// Binding ----------------------------------------------------------------

void xPanelReports::Unbind() {
  if (source_ != nullptr) source_->EventHandlerRemove(mEventHandler_, ReportEventGroup);
  source_ = nullptr;
}

void xPanelReports::SetDataSource(IReport_* source) {
  Unbind();
  source_ = source;
  if (source_ == nullptr) return;
  source_->EventHandlerAdd(mEventHandler_, ReportEventGroup);
  const std::string id = source_->Id();
  if (!sourceIdSet_ || id != sourceId_) {
    sourceId_ = id;
    sourceIdSet_ = true;
    if (isVisible()) {
      LoadReportTitles();
    } else {
      titlesLoaded_ = false;
      periodsStale_ = true;
      return;
    }
  } else if (!isVisible()) {
    return;
  }
  PeriodsChanged();
}

void xPanelReports::PeriodsChanged() {
  // A period box in use is not refilled under the user: it reloads when next opened.
  if (!cboGeneral_->isEnabled())
    LoadPeriods();
  else
    periodsStale_ = true;
}

void xPanelReports::ReloadPeriods() {
  if (isVisible())
    LoadPeriods();
  else
    periodsStale_ = true;
}

void xPanelReports::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!titlesLoaded_) LoadReportTitles();
  if (periodsStale_) LoadPeriods();
}

void xPanelReports::OnSourceEvent(std::int32_t code) {
  DispatchPanelSourceEvent(
      code, [this] { PeriodsChanged(); }, [this] { Unbind(); });
}

void xPanelReports::ScaleArea() {
  areaSurface_->SetScale(-kReportAreaMargin, -kReportAreaMargin, picReports_->image.width() * kTwips,
                         picReports_->image.height() * kTwips);
}

std::vector<classReport> xPanelReports::Assemble(double start, double end, const ReportAssemblyOptions& options) {
  // Clearing the area leaves its surface in pixels; the reports measure in twips.
  ScaleArea();
  std::vector<classReport> reports;
  {
    // Also when a call comes in while another assembles.
    struct Assembling {
      explicit Assembling(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
      ~Assembling() { flag_ = was_; }
      bool& flag_;
      bool was_;
    } assembling(assembling_);
    const ReportAssemblyScope scope(*screenMeter_);
    reports = source_->AssemblyReports(start, end, *screenMeter_, options);
  }
  if (!assembling_ && pendingResize_) {
    const auto [w, h] = *pendingResize_;
    pendingResize_.reset();
    Resize(w, h);
  }
  return reports;
}

void xPanelReports::LoadReportTitles() {
  if (source_ == nullptr) return;
  titlesLoaded_ = true;
  reports_ = Assemble(0, 0, std::nullopt);
  BuildReportMenu();
  if (readyToPrint_) {
    readyToPrint_ = false;
    currentReport_ = -1;
    reportHeight_ = 0;
    DrawReportMenu();
    UpdateReportsArea();
    DrawToolbar();
  }
}

// The list of reports ----------------------------------------------------

void xPanelReports::BuildReportMenu() {
  lastReportIndex_ = static_cast<std::int32_t>(reports_.size()) - 1;
  rowStates_.assign(reports_.size(), 0);
  if (currentReport_ > lastReportIndex_) currentReport_ = lastReportIndex_;
  if (currentReport_ >= 0) rowStates_[static_cast<std::size_t>(currentReport_)] = kRowCurrent;
  QImage probe(1, 1, QImage::Format_RGB32);
  graph::PainterSurface s(probe, false);
  s.SetFontName(kPanelFace);
  s.SetFontSize(kPanelPoints);
  s.SetScale(0, 0, kTwips, kTwips);
  double width = std::trunc(listWidth_ - 240.0);
  bool grown = false;
  for (const classReport& r : reports_) {
    const double w = s.TextWidth(r.Title());
    if (w > width) {
      width = w;
      grown = true;
    }
  }
  listWidth_ = static_cast<std::int32_t>(std::ceil(width)) + 240;
  listHeight_ = static_cast<std::int32_t>(reports_.size()) * 300 + 90;
  picMenu_->resize(Px(listWidth_), Px(listHeight_));
  picMenu_->Fit();
  DrawReportMenu();
  if (grown) Resize(width_, height_);
}

void xPanelReports::DrawReportMenu() {
  picMenu_->Fit();
  graph::PainterSurface s(picMenu_->image, false);
  s.Clear(kListBack);
  s.SetScale(0, 0, picMenu_->image.width() * kTwips, picMenu_->image.height() * kTwips);
  s.SetFontName(kPanelFace);
  s.SetFontSize(kPanelPoints);
  const double right = listWidth_ - 15.0;
  for (std::size_t i = 0; i < reports_.size(); ++i) {
    const double top = static_cast<double>(i) * 300 + 45;
    const double bottom = static_cast<double>(i) * 300 + 330;
    const std::int32_t state = rowStates_.size() > i ? rowStates_[i] : 0;
    const bool current = (state & kRowCurrent) != 0;
    s.FillBox(15, top, right, bottom, current ? kWhite : kListBack);
    const auto outline = [&](graph::Colour c) {
      s.SetForeColor(c);
      s.Line(15, top, right, top);
      s.Line(right, top, right, bottom);
      s.Line(right, bottom, 15, bottom);
      s.Line(15, bottom, 15, top);
    };
    if ((state & kRowHover) != 0) outline(0xE0E0E0);
    if ((state & kRowFocus) != 0) outline(0xD0D0D0);
    s.SetForeColor(current ? 0x000000 : 0xA0A0A0);
    s.SetCurrentX(150);
    s.SetCurrentY(static_cast<double>(i) * 300 + 90);
    s.Print(reports_[i].Title(), false);
  }
  s.Flush();
  picMenu_->update();
}

std::int32_t xPanelReports::MenuHitTest(double x, double y) const {
  const std::int32_t row = static_cast<std::int32_t>(std::nearbyint(y - 90)) / 300;
  if (row >= 0 && row <= lastReportIndex_ && x > 0 && x < listWidth_) return row;
  return -1;
}

void xPanelReports::MoveInList(std::int32_t index) {
  if (index < 0 || index > lastReportIndex_ || index == currentReport_) return;
  for (std::int32_t& state : rowStates_) state &= kRowHover;
  rowStates_[static_cast<std::size_t>(index)] |= kRowCurrent | (picMenu_->hasFocus() ? kRowFocus : 0);
  DrawReportMenu();
  SelectReport(index);
}

bool xPanelReports::ListKey(int key) {
  switch (key) {
    case Qt::Key_Up: MoveInList(currentReport_ - 1); return true;
    case Qt::Key_Down: MoveInList(currentReport_ + 1); return true;
    case Qt::Key_Home: MoveInList(0); return true;
    case Qt::Key_End: MoveInList(lastReportIndex_); return true;
    default: return false;
  }
}

void xPanelReports::ListFocus(bool in) {
  if (in) {
    if (reports_.empty()) return;
    if (currentReport_ < 0) currentReport_ = 0;
    rowStates_[static_cast<std::size_t>(currentReport_)] |= kRowCurrent | kRowFocus;
  } else {
    for (std::int32_t& state : rowStates_) state &= ~kRowFocus;
  }
  DrawReportMenu();
}

void xPanelReports::ListMouseMove(double x, double y) {
  const std::int32_t row = MenuHitTest(x, y);
  for (std::size_t i = 0; i < rowStates_.size(); ++i) {
    if (static_cast<std::int32_t>(i) == row)
      rowStates_[i] |= kRowHover;
    else
      rowStates_[i] &= ~kRowHover;
  }
  DrawReportMenu();
}

void xPanelReports::ListMouseDown(double x, double y) {
  const std::int32_t row = MenuHitTest(x, y);
  if (row < 0) return;
  for (std::int32_t& state : rowStates_) state = 0;
  rowStates_[static_cast<std::size_t>(row)] = kRowCurrent | kRowHover | kRowFocus;
  DrawReportMenu();
  SelectReport(row);
}

// Periods ----------------------------------------------------------------

void xPanelReports::LoadPeriods() {
  periodsStale_ = false;
  if (source_ == nullptr) return;
  const ReportPeriodDates dates = source_->GetPeriodDates();
  cboGeneral_->clear();
  if (dates.Periods.empty()) {
    periodTag_.clear();
    cboGeneral_->setEnabled(false);
    cmdGeneral_->setEnabled(false);
  } else {
    cboGeneral_->setEnabled(true);
    bool tagFound = false;
    for (const ReportPeriod& p : dates.Periods) {
      const std::string text = ReportPeriodText(p.StartDate, p.EndDate);
      cboGeneral_->addItem(Q(text));
      tagFound = tagFound || text == periodTag_;
    }
    if (tagFound) {
      cboGeneral_->setCurrentIndex(cboGeneral_->findText(Q(periodTag_), Qt::MatchExactly));
    } else {
      cboGeneral_->setCurrentIndex(cboGeneral_->count() - 1);
      periodTag_ = cboGeneral_->currentText().toStdString();
    }
    cmdGeneral_->setEnabled(true);
  }
  if (dates.Restricted) restrictPeriods_ = true;
}

void xPanelReports::AcceptTypedPeriod() {
  if (periodsStale_) LoadPeriods();
  const QString shown = cboGeneral_->currentText();
  const bool typed = cboGeneral_->currentIndex() < 0 || cboGeneral_->itemText(cboGeneral_->currentIndex()) != shown;
  if (typed) {
    std::string result = periodTag_;
    const PeriodText read = ParsePeriodText(shown.toStdString());
    if (read.found) {
      const std::string text = ReportPeriodText(read.earlier, read.later);
      bool listed = false;
      for (int i = cboGeneral_->count() - 1; i >= 0 && !listed; --i) listed = cboGeneral_->itemText(i) == Q(text);
      if (listed || !restrictPeriods_) {
        result = text;
      } else {
        Q_EMIT EditionAttemptBlocked();
      }
    }
    const int index = cboGeneral_->findText(Q(result), Qt::MatchExactly);
    if (index >= 0) cboGeneral_->setCurrentIndex(index);
    cboGeneral_->setEditText(Q(result));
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
    rowStates_[0] = kRowCurrent;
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
    if (index >= 0 && index < static_cast<std::int32_t>(rowStates_.size()) &&
        (rowStates_[static_cast<std::size_t>(index)] & kRowCurrent) == 0) {
      for (std::int32_t& state : rowStates_) state &= ~kRowCurrent;
      rowStates_[static_cast<std::size_t>(index)] |= kRowCurrent;
      DrawReportMenu();
    }
  }
  currentReport_ = index;
  UpdateScrollBar();
  UpdateReportsArea();
}

// The report area --------------------------------------------------------

void xPanelReports::UpdateScrollBar() {
  scrollUpdate_ = true;
  const bool valid = currentReport_ >= 0 && currentReport_ < static_cast<std::int32_t>(reports_.size());
  reportHeight_ = valid ? reports_[static_cast<std::size_t>(currentReport_)].Height() : 0;
  ScaleArea();
  const ReportScroll s = ReportScrollFor(reportHeight_, AreaHeight(), areaSurface_->TextHeight("0"), lastScrollValue_);
  scrollVisible_ = s.Visible;
  if (s.Visible) {
    lastScrollValue_ = s.Value;
    vsbReports_->setRange(0, s.Max);
    vsbReports_->setPageStep(s.LargeChange);
    vsbReports_->setSingleStep(s.SmallChange);
    vsbReports_->setValue(s.Value);
    vsbReports_->show();
  } else {
    // The value is kept for the next time the report needs the bar; the
    // hidden bar moves nothing.
    vsbReports_->setRange(0, 0);
    vsbReports_->hide();
  }
  scrollUpdate_ = false;
}

void xPanelReports::UpdateReportsArea() {
  if (scrollUpdate_) return;
  const bool valid = currentReport_ >= 0 && currentReport_ < static_cast<std::int32_t>(reports_.size());
  picReports_->Fit();
  if (!valid) {
    areaSurface_->Clear(kWhite);
    areaSurface_->Flush();
    vsbReports_->hide();
    scrollVisible_ = false;
    lastScrollValue_ = 0;
    dragOrigin_ = kNoDrag;
    picReports_->update();
    update();
    return;
  }
  const std::int32_t v = vsbReports_->value();
  if (scrollVisible_) lastScrollValue_ = v;
  const double offset = ReportScrollOffset(reportHeight_, AreaHeight(), vsbReports_->maximum(), v);
  // Under one line there is nothing to show (and nothing to divide by).
  ScaleArea();
  if (AreaHeight() <= 0 || AreaHeight() < areaSurface_->TextHeight("0")) {
    areaSurface_->Clear(kWhite);
  } else {
    DrawReportArea(*areaSurface_, reports_[static_cast<std::size_t>(currentReport_)], offset);
  }
  areaSurface_->Flush();
  picReports_->update();
}

bool xPanelReports::AreaKey(int key, bool ctrl) {
  if (ctrl) {
    switch (key) {
      case Qt::Key_Up: MoveInList(currentReport_ - 1); return true;
      case Qt::Key_Down: MoveInList(currentReport_ + 1); return true;
      case Qt::Key_Home: MoveInList(0); return true;
      case Qt::Key_End: MoveInList(lastReportIndex_); return true;
      default: break;
    }
  }
  if (!scrollVisible_) return false;
  QScrollBar& b = *vsbReports_;
  switch (key) {
    case Qt::Key_Up: b.setValue(std::max(b.minimum(), b.value() - b.singleStep())); return true;
    case Qt::Key_Down: b.setValue(std::min(b.maximum(), b.value() + b.singleStep())); return true;
    case Qt::Key_PageUp: b.setValue(std::max(b.minimum(), b.value() - b.pageStep())); return true;
    case Qt::Key_PageDown: b.setValue(std::min(b.maximum(), b.value() + b.pageStep())); return true;
    case Qt::Key_Home: b.setValue(b.minimum()); return true;
    case Qt::Key_End: b.setValue(b.maximum()); return true;
    default: return false;
  }
}

void xPanelReports::AreaMouseDown(double y) {
  dragOrigin_ = y;
  if (readyToPrint_ && scrollVisible_) picReports_->setCursor(HandCursor(4, false));
}

void xPanelReports::AreaMouseMove(double x, double y, bool buttons) {
  if (dragOrigin_ != kNoDrag && buttons && scrollVisible_) {
    const double span = reportHeight_ - AreaHeight();
    if (span > 0) {
      QScrollBar& b = *vsbReports_;
      const int v = graph::RoundEven(b.value() - (y - dragOrigin_) / span * b.maximum());
      b.setValue(std::clamp(v, b.minimum(), b.maximum()));
    }
    dragOrigin_ = y;
  }
  if (!readyToPrint_) return;
  const bool inside = x >= 0 && x <= picReports_->width() * kTwips && y >= 0 && y <= AreaHeight();
  if (!areaCaptured_ && inside) {
    areaCaptured_ = true;
    if (scrollVisible_) picReports_->setCursor(HandCursor(3, false));
  } else if (areaCaptured_ && !inside && dragOrigin_ == kNoDrag) {
    areaCaptured_ = false;
    picReports_->unsetCursor();
  }
}

void xPanelReports::AreaMouseUp() {
  dragOrigin_ = kNoDrag;
  if (readyToPrint_ && scrollVisible_) picReports_->setCursor(HandCursor(3, false));
}

void xPanelReports::AreaFocus(bool in) {
  areaFocus_ = in;
  update();
}

// The toolbar ------------------------------------------------------------

void xPanelReports::SetTools(std::int32_t tools) {
  toolCodes_ = {};
  toolCaptions_ = {};
  std::size_t n = 0;
  for (const auto& [bit, caption] : {std::pair{ReportTool::Copy, "Copiar"}, std::pair{ReportTool::Export, "Exportar"},
                                     std::pair{ReportTool::Print, "Imprimir"}}) {
    if ((tools & bit) == 0) continue;
    toolCodes_[n] = bit;
    toolCaptions_[n] = caption;
    ++n;
  }
  lastToolIndex_ = n == 0 ? 0 : static_cast<std::int32_t>(n) - 1;
  focusedTool_ = std::min(focusedTool_, lastToolIndex_);
  if (n == 0) {
    picToolbar_->hide();
    return;
  }
  toolbarHeight_ = static_cast<std::int32_t>(n) * 420 - 150;
  // Its foot stays above the period row, as Resize places it.
  toolbarTop_ = height_ - toolbarHeight_ - 750;
  picToolbar_->setGeometry(Px(180), Px(toolbarTop_), Px(1200), Px(toolbarHeight_));
  picToolbar_->show();
  DrawToolbar();
}

void xPanelReports::DrawToolbar() {
  picToolbar_->Fit();
  picToolbar_->setFocusPolicy(readyToPrint_ ? Qt::StrongFocus : Qt::NoFocus);
  graph::PainterSurface s(picToolbar_->image, false);
  s.Clear(kWhite);
  s.SetScale(0, 0, picToolbar_->image.width() * kTwips, picToolbar_->image.height() * kTwips);
  s.SetFontName(kPanelFace);
  s.SetFontSize(kPanelPoints);
  s.SetForeColor(readyToPrint_ ? 0x000000 : kGreyText);
  std::vector<std::pair<QPoint, QPixmap>> pictures;
  for (std::size_t i = 0; i < toolCodes_.size(); ++i) {
    const std::int32_t code = toolCodes_[i];
    if (code == 0) continue;
    const double rowTop = static_cast<double>(i) * 420;
    std::string key = code == ReportTool::Copy ? "Copy" : code == ReportTool::Export ? "Export" : "Print";
    if (!readyToPrint_) key += "Grayed";
    pictures.emplace_back(QPoint(0, Px(rowTop + 15)), ImageListPicture("imlxPanelReports", key));
    s.SetCurrentX(360);
    s.SetCurrentY(rowTop + 60);
    s.Print(toolCaptions_[i], false);
    if (static_cast<std::int32_t>(i) == focusedTool_ && toolbarFocus_ && keyboardCue_) {
      s.SetForeColor(0x000000);
      s.Line(360, rowTop + 240, 360 + s.TextWidth(toolCaptions_[i]), rowTop + 240);
    }
  }
  s.Flush();
  QPainter p(&picToolbar_->image);
  for (const auto& [at, picture] : pictures) p.drawPixmap(QRect(at, QSize(Px(240), Px(240))), picture);
  p.end();
  picToolbar_->update();
}

std::int32_t xPanelReports::ToolbarHitTest(double x, double y) const {
  std::int32_t row = -1;
  if (y > 0 && y <= 390)
    row = 0;
  else if (y > 390 && y <= 780)
    row = 1;
  else if (y > 780 && y <= 1110)
    row = 2;
  if (row < 0 || row > lastToolIndex_ || toolCodes_[static_cast<std::size_t>(row)] == 0) return -1;
  QImage probe(1, 1, QImage::Format_RGB32);
  graph::PainterSurface s(probe, false);
  s.SetFontName(kPanelFace);
  s.SetFontSize(kPanelPoints);
  s.SetScale(0, 0, kTwips, kTwips);
  const double captionWidth = s.TextWidth(toolCaptions_[static_cast<std::size_t>(row)]);
  return x > 0 && x < captionWidth + 360 ? row : -1;
}

void xPanelReports::RunTool(std::int32_t slot) {
  switch (toolCodes_[static_cast<std::size_t>(slot)]) {
    case ReportTool::Copy: CopyReports(); break;
    case ReportTool::Export: ExportReports(); break;
    case ReportTool::Print: PrintReports(); break;
    default: break;
  }
}

bool xPanelReports::ToolbarKey(int key) {
  if (!readyToPrint_) return false;
  std::int32_t to = focusedTool_;
  switch (key) {
    case Qt::Key_Up: to = std::max(0, focusedTool_ - 1); break;
    case Qt::Key_Down: to = std::min(lastToolIndex_, focusedTool_ + 1); break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = lastToolIndex_; break;
    case Qt::Key_Space: RunTool(focusedTool_); return true;
    default: return false;
  }
  if (to != focusedTool_) {
    focusedTool_ = to;
    DrawToolbar();
  }
  return true;
}

void xPanelReports::ToolbarMouseDown(double x, double y) {
  keyboardCue_ = false;
  if (!readyToPrint_) {
    DrawToolbar();
    return;
  }
  const std::int32_t row = ToolbarHitTest(x, y);
  if (row >= 0) {
    focusedTool_ = row;
    RunTool(row);
  }
  DrawToolbar();
}

void xPanelReports::ToolbarMouseMove(double x, double y) {
  if (!readyToPrint_) return;
  if (ToolbarHitTest(x, y) >= 0)
    picToolbar_->setCursor(HandCursor(2, false));
  else
    picToolbar_->unsetCursor();
}

void xPanelReports::ToolbarFocus(bool in) {
  toolbarFocus_ = in;
  DrawToolbar();
}

// Keys and layout --------------------------------------------------------

bool xPanelReports::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cboGeneral_ || watched == cboGeneral_->lineEdit()) {
    if (event->type() == QEvent::FocusOut) {
      const auto* focus = static_cast<QFocusEvent*>(event);
      // The drop-down list takes the focus without leaving the box.
      if (focus->reason() != Qt::PopupFocusReason) AcceptTypedPeriod();
    } else if (event->type() == QEvent::MouseButtonPress && periodsStale_ && watched == cboGeneral_) {
      LoadPeriods();
    }
  } else if (watched == cmdGeneral_ && event->type() == QEvent::FocusIn) {
    keyboardCue_ = true;
  }
  return QWidget::eventFilter(watched, event);
}

void xPanelReports::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (picToolbar_->hasFocus()) {
      if (readyToPrint_) RunTool(focusedTool_);
    } else if (cmdGeneral_->isEnabled()) {
      ProcessPeriod();
    }
    return;
  }
  QWidget::keyPressEvent(event);
}

void xPanelReports::Resize(std::int32_t lngWidth, std::int32_t lngHeight) {
  if (assembling_) {
    pendingResize_ = {lngWidth, lngHeight};
    return;
  }
  const std::int32_t w = std::max(lngWidth, kScrollBarWidth + listWidth_ + 510);
  const std::int32_t h = std::max(lngHeight, lastReportIndex_ * 300 + 1200);
  width_ = w;
  height_ = h;
  resize(Px(w), Px(h));
  const std::int32_t e = listWidth_;
  picReports_->setGeometry(Px(e + 15), Px(15), Px((w - e) - kScrollBarWidth - 30), Px(h - 780));
  picReports_->Fit();
  vsbReports_->setGeometry(Px(w - kScrollBarWidth - 15), Px(15), Px(kScrollBarWidth), Px(h - 780));
  toolbarTop_ = h - toolbarHeight_ - 750;
  picToolbar_->move(Px(180), Px(toolbarTop_));
  lblGeneral_->move(Px(e), Px(h - 390));
  cboGeneral_->move(Px(e + 720), Px(h - 450));
  cmdGeneral_->move(Px(e + 4800), Px(h - 465));
  // A new image: the surface starts again on it, in the area's last font.
  const std::string face = areaSurface_->FontName();
  const double points = areaSurface_->FontSize();
  const bool bold = areaSurface_->FontBold();
  screenMeter_.reset();
  areaSurface_ = std::make_unique<graph::PainterSurface>(picReports_->image, false);
  areaSurface_->SetFontName(face);
  areaSurface_->SetFontSize(points);
  areaSurface_->SetFontBold(bold);
  screenMeter_ = std::make_unique<SurfaceReportTextMeter>(*areaSurface_, kTwipsPerMm);
  UpdateScrollBar();
  UpdateReportsArea();
  update();
}

void xPanelReports::paintEvent(QPaintEvent*) {
  // The frame of the report area.
  graph::PainterSurface s(*this, false);
  s.SetScale(0, 0, width() * kTwips, height() * kTwips);
  s.SetForeColor(areaFocus_ ? 0xD0D0D0 : 0xF0F0F0);
  const double e = listWidth_, w = width_, h = height_;
  s.Line(e, 0, w, 0);
  s.Line(w - 15, 0, w - 15, h - 750);
  s.Line(e, h - 765, w, h - 765);
  s.Line(e, 0, e, h - 750);
}

// The tools --------------------------------------------------------------

void xPanelReports::Tell(const std::string& text) { messages_->Show({text, MsgBoxStyle::Critical, "Mondrel"}); }

void xPanelReports::CopyReports() {
  if (!readyToPrint_ || source_ == nullptr) return;
  source_->CopyReports(processed_.StartDate, processed_.EndDate);
}

void xPanelReports::ExportReports() {
  if (!readyToPrint_ || source_ == nullptr) return;
  const std::string path =
      DefaultReportExportPath(ExportFolder(), source_->Id(), processed_.StartDate, processed_.EndDate);
  const std::optional<ReportExportChoice> choice =
      dialogs_.AskExport(this, path, {ReportExportFormat::Spreadsheet, true});
  if (!choice || source_ == nullptr) return;
  std::string error;
  const std::int32_t status =
      source_->ExportReports(processed_.StartDate, processed_.EndDate, choice->FileName, choice->Options, error);
  if (status != 0) Tell(error.empty() ? "Não foi possível exportar os relatórios." : error);
}

void xPanelReports::PrintReports(bool askPrinter) {
  if (!readyToPrint_ || source_ == nullptr) return;
  const std::optional<ReportPrintChoice> choice = dialogs_.AskPrint(this, JoinPrintOptions(reports_), currentReport_);
  if (!choice || source_ == nullptr) return;
  if (askPrinter && !print::ShowPrinterDialog()) return;
  if (!print::PrinterPageSetup()) {
    Tell("Não foi possível preparar a impressora. Verifique se há uma impressora instalada.");
    return;
  }
  const std::string identification = source_->Identification();
  print::CurrentPrinter& cp = print::CurrentPrinter::Instance();
  std::vector<classReport> printed;
  {
    // Measures on the page the reports will be printed on.
    graph::PainterSurface paper(cp.Printer(), true, cp.Resolution());
    const print::PrinterScale& sc = cp.Scale();
    paper.SetScale(sc.Left, sc.Top, sc.Width, sc.Height);
    const SurfaceReportTextMeter meter(paper, print::kTwipsPerMm * print::PageScale);
    const ReportAssemblyScope scope(meter);
    printed = source_->AssemblyReports(processed_.StartDate, processed_.EndDate, meter, choice->AssemblyOptions);
  }
  if (!PrintReportList(identification, printed, (choice->PrintOptions & 1) != 0))
    Tell("Não foi possível concluir a impressão dos relatórios.");
}

bool xPanelReports::PrintReportList(const std::string& identification, std::vector<classReport>& reports, bool colour) {
  std::int32_t total = 0;
  for (const classReport& r : reports) total += r.GetPages();
  if (total == 0) return true;
  print::CurrentPrinter& cp = print::CurrentPrinter::Instance();
  QPainter* painter = cp.Painter();
  if (painter == nullptr) {
    cp.EndDocument();
    return false;
  }
  {
    graph::PainterSurface page(cp.Printer(), *painter, true, cp.Resolution());
    const print::PrinterScale& sc = cp.Scale();
    page.SetScale(sc.Left, sc.Top, sc.Width, sc.Height);
    // One screen pixel wide (15 twips), as the lines on the screen.
    page.SetLineWidthPx(std::max(1.0, cp.Resolution() / 96.0));
    const std::string date = FormatDatePattern(today_(), print::LongDatePattern());
    const ReportPageFrame frame{
        [&](const std::string& pageText) { print::PrintPageHeaderFooter("  -  " + identification, date, pageText); },
        [&] { cp.NewPage(); }};
    try {
      PrintReportItems(page, reports, colour, frame);
    } catch (...) {
      cp.Abort();
      throw;
    }
  }
  return cp.EndDocument();
}

}  // namespace vexor
