/*
 * Builds the report window and shows its pages through one shared picture and one shared scroll
 * bar. Tabs 0 and 1 each have a report and a scroll state, while tab 2 shows a settings panel in
 * place of the picture. Installations are stored first, then AssembleExecutive lays them out into
 * page 1, and SelectTab loads that page's scroll state into the bar and redraws. Drawing goes into
 * an image buffer that the picture widget copies to the screen. The updating_ flag separates
 * scroll bar changes made by the code from those made by the user.
 */
#include "units/hotel/ui/Form__Velto.h"

#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/LocaleInfo.h"
#include "reports/ui/ReportArea.h"
#include "reports/ui/SurfaceReportTextMeter.h"
#include "ui/Controls.h"
#include "views/graph/PainterSurface.h"

namespace vexor {

namespace {

// The report picture paints the window's buffer.
class PictureBox : public QWidget {
 public:
  PictureBox(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, image_);
  }

 private:
  // A reference, so each paint shows what was last drawn into the window's buffer; a copy would
  // keep the old pixels. The image must stay alive for as long as this widget can be painted.
  const QImage& image_;
};

// Position is given in twips. The font is set before adjustSize, because the label's size is
// computed from it; the parent owns the label.
QLabel* Caption(QWidget* parent, const QString& text, int x, int y, const QFont& font) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  l->move(TwipsToPx(x), TwipsToPx(y));
  l->adjustSize();
  return l;
}

}  // namespace

Form__Velto::Form__Velto(QWidget* parent) : ChildWindowBase("frmGroup_Velto", parent) {
  setWindowTitle(QStringLiteral("Velto"));
  const QFont arial(QStringLiteral("Liberation Sans"), 8);
  const QFont title(QStringLiteral("Liberation Sans"), 12, QFont::Bold);
  // The title band.
  auto* band = new QWidget(this);
  band->setGeometry(0, 0, TwipsToPx(14655), TwipsToPx(900));
  auto* logo = new QLabel(band);
  logo->setGeometry(TwipsToPx(60), TwipsToPx(60), TwipsToPx(255), TwipsToPx(255));
  logo->setStyleSheet(QStringLiteral("background: rgb(0, 0, 128);"));
  Caption(band, QStringLiteral("Título"), 1080, 60, title)->setStyleSheet(QStringLiteral("color: rgb(224, 224, 224);"));
  Caption(band, QStringLiteral("Título"), 1080, 360, title)->setStyleSheet(QStringLiteral("color: rgb(64, 64, 64);"));
  // The body.
  auto* body = new QWidget(this);
  body->setGeometry(TwipsToPx(-60), TwipsToPx(900), TwipsToPx(14715), TwipsToPx(6585));
  Caption(body, QStringLiteral("Relatórios"), 240, 120, QFont(QStringLiteral("Liberation Sans"), 8, QFont::Bold));
  tabReports_ = new QTabBar(body);
  tabReports_->setObjectName(QStringLiteral("tabReports"));
  // The tab order is the page number used throughout: 0 and 1 index the reports, 2 is the settings
  // panel.
  for (const char* t : {"Resumido", "Executivo", "Períodos de faturamento"}) tabReports_->addTab(QString::fromUtf8(t));
  tabReports_->setTabToolTip(0, QStringLiteral("Relatório resumido"));
  tabReports_->setTabToolTip(1, QStringLiteral("Relatório completo"));
  tabReports_->setTabToolTip(2, QStringLiteral("Seleção de períodos de faturamento"));
  // Places the bar's lower edge on the frame's top at 420 twips. The size hint depends on the
  // tabs, so they are added first.
  tabReports_->move(TwipsToPx(180), TwipsToPx(420) - tabReports_->sizeHint().height());
  auto* frame = new QFrame(body);
  frame->setFrameShape(QFrame::Box);
  // The height is the difference of two converted edges, so the bottom lands exactly on the
  // converted 5955 with no extra rounding error.
  frame->setGeometry(TwipsToPx(180), TwipsToPx(420), TwipsToPx(14355), TwipsToPx(5955) - TwipsToPx(420));
  auto* viewport = new QWidget(body);
  viewport->setGeometry(TwipsToPx(540), TwipsToPx(480), TwipsToPx(13935), TwipsToPx(5175));
  viewport->setStyleSheet(QStringLiteral("background: white;"));
  // Must have its final size before the surface is created on it. A new QImage has undefined
  // pixels, hence the white fill. Its 18000 twips of height are repeated as PictureHeight in
  // AssembleExecutive, and the two have to agree.
  image_ = QImage(TwipsToPx(12000), TwipsToPx(18000), QImage::Format_RGB32);
  image_.fill(Qt::white);
  surface_ = std::make_unique<graph::PainterSurface>(image_, false);
  // Report point (0, 0) lies 200 twips inside the picture; texts measure in twips.
  surface_->SetScale(-200, -200, image_.width() * 15.0, image_.height() * 15.0);
  // Texts are measured through the same surface that draws them, so the widths used for the layout
  // match the picture. This requires surface_ to exist already.
  meter_ = std::make_unique<SurfaceReportTextMeter>(*surface_, kTwipsPerMm);
  picReports_ = new PictureBox(image_, viewport);
  picReports_->setObjectName(QStringLiteral("picReports"));
  picReports_->setGeometry(0, 0, image_.width(), image_.height());
  vsbReports_ = new QScrollBar(Qt::Vertical, viewport);
  vsbReports_->setObjectName(QStringLiteral("vsbReports"));
  vsbReports_->setGeometry(TwipsToPx(13620), 0, TwipsToPx(270), TwipsToPx(5115));
  vsbReports_->setRange(0, 0);
  vsbReports_->setPageStep(20);
  vsbReports_->hide();
  connect(vsbReports_, &QScrollBar::valueChanged, this, &Form__Velto::StoreScrollPosition);
  // Created after the picture in the same viewport, so it would lie on top of it; SelectTab shows
  // one and hides the other.
  fraReportsSettings_ = new QWidget(viewport);
  fraReportsSettings_->setGeometry(0, 0, TwipsToPx(10695), TwipsToPx(1695));
  fraReportsSettings_->setStyleSheet(QStringLiteral("background: white;"));
  const QFont heading(QStringLiteral("Liberation Sans"), 10, QFont::Bold);
  const QFont row(QStringLiteral("Liberation Sans"), 10);
  Caption(fraReportsSettings_, QStringLiteral("Períodos de faturamento"), 240, 180, heading);
  for (int y : {600, 1185}) {
    auto* rule = new QFrame(fraReportsSettings_);
    rule->setStyleSheet(QStringLiteral("background: black;"));
    rule->setGeometry(TwipsToPx(210), TwipsToPx(y), TwipsToPx(10230), 1);
  }
  Caption(fraReportsSettings_, QStringLiteral("Instalaçao"), 300, 795, row);
  auto* combo = new QComboBox(fraReportsSettings_);
  combo->setGeometry(TwipsToPx(6000), TwipsToPx(750), TwipsToPx(4155), TwipsToPx(345));
  combo->setStyleSheet(QStringLiteral("color: rgb(0, 0, 128);"));
  Caption(fraReportsSettings_, QStringLiteral("(0)"), 10200, 795, row);
  fraReportsSettings_->hide();
  // The period bar.
  auto* bar = new QWidget(body);
  bar->setGeometry(TwipsToPx(540), TwipsToPx(5670), TwipsToPx(13935), TwipsToPx(675));
  Caption(bar, QStringLiteral("Período de análise"), 60, 240, arial);
  cboMonth_ = new QComboBox(bar);
  cboMonth_->setGeometry(TwipsToPx(1560), TwipsToPx(180), TwipsToPx(1425), TwipsToPx(315));
  Caption(bar, QStringLiteral("de"), 3075, 240, arial);
  cboYear_ = new QComboBox(bar);
  cboYear_->setGeometry(TwipsToPx(3390), TwipsToPx(180), TwipsToPx(1425), TwipsToPx(315));
  for (QComboBox* c : {cboMonth_, cboYear_}) c->setStyleSheet(QStringLiteral("color: rgb(0, 0, 128);"));
  for (const std::string& name : CurrentLocale().monthNames) cboMonth_->addItem(QString::fromStdString("    " + name));
  const DateParts today = SplitDate(Now());
  // Entry n stands for the year 2000 + n, which AnalysisMonth relies on. The list runs at least to
  // 2005 and otherwise to the current year.
  for (int y = 2000; y <= std::max(2005, today.year); ++y) cboYear_->addItem(QStringLiteral("        %1").arg(y));
  cboMonth_->setCurrentIndex(today.month - 1);
  // Within 2000 to 2099 the remainder is the entry's index: 2024 % 100 is 24.
  cboYear_->setCurrentIndex(today.year % 100);
  cmdGeneral_ = new QPushButton(QStringLiteral("Processar"), bar);
  cmdGeneral_->setGeometry(TwipsToPx(5580), TwipsToPx(120), TwipsToPx(1395), TwipsToPx(435));
  connect(cmdGeneral_, &QPushButton::clicked, this, &Form__Velto::Process);
  // This signal comes from mouse clicks and not from setCurrentIndex, so SelectTab can set the tab
  // without calling itself. A click beside the tabs reports -1, which SelectTab ignores.
  connect(tabReports_, &QTabBar::tabBarClicked, this, &Form__Velto::SelectTab);
  resize(TwipsToPx(14655), TwipsToPx(7485));
}

Form__Velto::~Form__Velto() = default;

double Form__Velto::AnalysisMonth() const {
  // Both lists count from 0: year entry 24 and month entry 2 give 1 March 2024.
  return DateSerial(cboYear_->currentIndex() + 2000, cboMonth_->currentIndex() + 1, 1);
}

// Only stores the figures; the page keeps its old content until AssembleExecutive runs.
void Form__Velto::SetInstallations(std::vector<GroupInstallationFigures> installations) {
  installations_ = std::move(installations);
}

void Form__Velto::AssembleExecutive() {
  ExecutiveReportLayout layout;
  layout.Kind = 0;
  layout.AnalysisMonth = AnalysisMonth();
  layout.PictureHeight = 18000;
  layout.PictureLineHeight = meter_->Measure("Arial", 8.25, false, "0").Height;
  // The layout returns a fresh state whose Value is 0, so the reader's position is saved here and
  // put back, limited to the new range: 9000 becomes 4000 when the new Max is 4000.
  const std::int32_t value = scroll_[1].Value;
  scroll_[1] = AssemblyExecutiveReport(layout, installations_, *meter_, reports_[1]);
  scroll_[1].Value = std::min(value, scroll_[1].Max);
  // Redraws at once only if the page is in view; otherwise it is drawn when its tab is selected.
  if (tabReports_->currentIndex() == 1) SelectTab(1);
}

// Shows the window's size in twips at 15 per pixel: 977 by 499 pixels reads 14655x7485.
void Form__Velto::FormDblClick() { setWindowTitle(QStringLiteral("%1x%2").arg(width() * 15).arg(height() * 15)); }

void Form__Velto::SelectTab(int tab) {
  if (tab < 0 || tab > 2) return;
  updating_ = true;
  tabReports_->setCurrentIndex(tab);
  updating_ = false;
  if (tab < 2) {
    picReports_->show();
    fraReportsSettings_->hide();
    RefreshReportsArea();
  } else {
    fraReportsSettings_->show();
    picReports_->hide();
  }
  // Has to come last: the refresh above decides the bar's visibility from the range left by the
  // previous page, and this call corrects it for the new one.
  ApplyScrollState(tab);
}

// Returns early for a page without a scroll range, leaving the bar hidden with its old range and
// value.
void Form__Velto::ApplyScrollState(int page) {
  const ReportScrollState& s = scroll_[static_cast<std::size_t>(page)];
  vsbReports_->setVisible(s.Max > 0);
  if (s.Max <= 0) return;
  // setRange can clamp the bar's value and so emit valueChanged. Without the flag,
  // StoreScrollPosition would write that clamped value over s.Value before it is read below.
  updating_ = true;
  // The range comes before the value, because setValue limits its argument to the current range.
  vsbReports_->setRange(0, s.Max);
  vsbReports_->setValue(s.Value);
  vsbReports_->setSingleStep(std::max(1, s.SmallChange));
  vsbReports_->setPageStep(std::max(1, s.LargeChange));
  updating_ = false;
  // The value change was ignored under the flag, so the picture is redrawn explicitly.
  if (page < 2) RefreshReportsArea();
}

void Form__Velto::RefreshReportsArea() {
  // A maximum of 1 is what the layout gives when the content fits the picture, so the bar is
  // hidden then as well.
  vsbReports_->setVisible(vsbReports_->maximum() != 1 && vsbReports_->maximum() > 0);
  DrawReportsArea();
}

void Form__Velto::DrawReportsArea() {
  const int page = tabReports_->currentIndex();
  if (page < 0 || page > 1) return;
  // Turns scroll steps into report units, negative to move the content up: value 100 with Factor 2
  // gives -200. A page not laid out yet has Factor 0, so its offset is 0 whatever value the bar
  // still holds.
  const double offset = -vsbReports_->value() * static_cast<double>(scroll_[static_cast<std::size_t>(page)].Factor);
  surface_->SetScale(-200, -200, image_.width() * 15.0, image_.height() * 15.0);
  DrawReportArea(*surface_, reports_[static_cast<std::size_t>(page)], offset);
  // The drawing has to be in the image before the widget paints from it; update only schedules
  // that paint.
  surface_->Flush();
  picReports_->update();
}

void Form__Velto::StoreScrollPosition(int value) {
  // Changes made by ApplyScrollState carry a position that came from scroll_ in the first place,
  // so they are not stored again.
  if (updating_) return;
  const int page = tabReports_->currentIndex();
  if (page < 0) return;
  scroll_[static_cast<std::size_t>(page)].Value = value;
  if (page < 2) RefreshReportsArea();
}

void Form__Velto::keyPressEvent(QKeyEvent* event) {
  // F5 acts as the button does and is likewise blocked while the button is disabled; other keys go
  // on to the base class.
  if (event->key() == Qt::Key_F5 && cmdGeneral_->isEnabled()) {
    Process();
    return;
  }
  ChildWindowBase::keyPressEvent(event);
}

void Form__Velto::mouseDoubleClickEvent(QMouseEvent*) { FormDblClick(); }

}  // namespace vexor
