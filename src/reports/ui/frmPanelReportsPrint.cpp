/*
 * Builds the print dialog, fills its list from a computed layout and turns the final ticks into a
 * choice for the owner. boxes_ runs parallel to the box entries of layout_, and both the presets
 * and the final sums rely on that pairing. Radio buttons tick boxes and a box ticked by hand moves
 * the radio button, with ticking_ keeping the two from chasing each other. The form must be loaded
 * before it is used; closing emits Unload once, after which the choice can be read.
 */
#include "reports/ui/frmPanelReportsPrint.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/TextMeasure.h"
#include "reports/ui/DialogTwips.h"
#include "ui/Controls.h"
#include "ui/IconAnimation.h"
#include "ui/ScreenFit.h"

namespace vexor {

namespace {

constexpr int kPrintClientWidth = 5685;
// The design's outer height less its client height: title bar and borders.
constexpr int kFrameTwips = 3330 - 2880;
const QColor kFrameColour(0xE0, 0xE0, 0xE0);

// The outline the group captions sit on.
class FrameShape : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(kFrameColour);
    // An outline drawn with a one pixel pen reaches one pixel past the rectangle's width and
    // height. Taking one off each keeps it inside: a widget 100 wide is drawn from 0 to 99.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

// A caption whose white ground cuts the outline under it.
QLabel* FrameCaption(const char* text, QWidget* parent) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  FillWhiteBackground(*l);
  l->move(TwipsToPx(120), 0);
  l->adjustSize();
  return l;
}

class HorizontalRule : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(kFrameColour);
    p.drawLine(0, 0, width(), 0);
  }
};

}  // namespace

frmPanelReportsPrint::frmPanelReportsPrint(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmPanelReportsPrint"));
  setWindowTitle(QStringLiteral("Impressão de relatórios"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setFont(DesignFont("Tahoma", 8));
  FillWhiteBackground(*this);

  page_ = new QWidget(this);
  page_->setGeometry(0, 0, TwipsToPx(kPrintClientWidth), TwipsToPx(2880));
  const QRect frameRects[] = {PxRect(120, 120, 3015, 2640), PxRect(3360, 120, 2175, 1995)};
  const QRect shapeRects[] = {PxRect(0, 90, 3015, 2550), PxRect(0, 90, 2175, 1905)};
  const char* captions[] = {"  Relatórios  ", "  Opções de impressão  "};
  for (std::size_t i = 0; i < 2; ++i) {
    frames_[i] = new QWidget(page_);
    frames_[i]->setObjectName(QStringLiteral("picFrame_%1").arg(i));
    frames_[i]->setGeometry(frameRects[i]);
    // Made before the caption, because later siblings stack on top and the caption has to cover
    // the outline. The shape starts 90 twips down, so its top edge runs behind the caption's text.
    shapes_[i] = new FrameShape(frames_[i]);
    shapes_[i]->setGeometry(shapeRects[i]);
    FrameCaption(captions[i], frames_[i])->setObjectName(QStringLiteral("lblFrame_%1").arg(i));
  }

  const char* optionCaptions[] = {"Relatório atual", "Todos os relatórios", "Seleção"};
  for (int i = 0; i < 3; ++i) {
    auto* o = new QRadioButton(QString::fromUtf8(optionCaptions[i]), frames_[1]);
    o->setObjectName(QStringLiteral("optPrintOptions_%1").arg(i));
    o->setGeometry(PxRect(240, 360 + 360 * i, 1800, 255));
    // clicked, unlike toggled, is not emitted by setChecked. chkReports_Click can therefore select
    // the third button without running a preset, and LoadForm has to call the handler itself.
    connect(o, &QRadioButton::clicked, this, [this, i] { optPrintOptions_Click(i); });
    options_[static_cast<std::size_t>(i)] = o;
  }
  options_[0]->setChecked(true);
  auto* rule = new HorizontalRule(frames_[1]);
  rule->setObjectName(QStringLiteral("linGeneral"));
  rule->setGeometry(TwipsToPx(180), TwipsToPx(1455), TwipsToPx(1935 - 180), 1);
  colour_ = new QCheckBox(QStringLiteral("Impressão em cores"), frames_[1]);
  colour_->setObjectName(QStringLiteral("chkPrintOptions"));
  colour_->setGeometry(PxRect(240, 1620, 1785, 255));
  colour_->setChecked(true);

  print_ = new QPushButton(QStringLiteral("&Imprimir"), page_);
  print_->setObjectName(QStringLiteral("cmdGeneral"));
  print_->setGeometry(PxRect(4410, 2310, 1095, 375));
  print_->setDefault(true);
  connect(print_, &QPushButton::clicked, this, [this] {
    // Set before close(), since a slot of Unload may call GetAssemblyOptions while close() is
    // still running.
    printRequested_ = true;
    close();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page_);
  FitFixedWindow(this, page_->size(), page_);
  // 2880 and 450 make 3330, the same height the layout gives a list that is no longer than the
  // minimum.
  formHeight_ = 2880 + kFrameTwips;
  animation_ = new IconAnimation(this);
}

// Call it once per dialog. layout_ is replaced but boxes_ and labels_ are only appended to, so a
// second load would break the match between boxes and entries.
void frmPanelReportsPrint::LoadForm(const ReportPrintOptions& Reports, std::int32_t CurrentReport) {
  layout_ = LayOutReportPrintList(Reports);
  for (const ReportPrintListEntry& e : layout_.Entries) {
    if (e.Box) {
      auto* c = new QCheckBox(QString::fromStdString(e.Caption), frames_[0]);
      // The size before the push is the new box's index, so names count from 0 over boxes alone;
      // captions have their own count.
      c->setObjectName(QStringLiteral("chkReports_%1").arg(boxes_.size()));
      c->setGeometry(PxRect(e.Left, e.Top, e.Width, 255));
      c->setProperty("tag", QString::number(e.ReportPosition));
      // toggled also reports changes made by the presets, which is why chkReports_Click looks at
      // ticking_.
      connect(c, &QCheckBox::toggled, this, [this] { chkReports_Click(); });
      c->show();
      boxes_.push_back(c);
    } else {
      auto* l = new QLabel(QString::fromStdString(e.Caption), frames_[0]);
      l->setObjectName(QStringLiteral("lblReports_%1").arg(labels_.size()));
      // Level with the box text beside it.
      l->move(TwipsToPx(e.Left), TwipsToPx(e.Top) + 2);
      l->adjustSize();
      l->show();
      labels_.push_back(l);
    }
  }
  // Tab order follows creation: the list, then the options and the button.
  QWidget* previous = nullptr;
  for (QCheckBox* c : boxes_) {
    if (previous != nullptr) setTabOrder(previous, c);
    previous = c;
  }
  // Only the first radio button is linked, as the arrow keys move within the group. With no boxes
  // previous stays null and the order of creation is left alone.
  for (QWidget* w : {static_cast<QWidget*>(options_[0]), static_cast<QWidget*>(colour_), static_cast<QWidget*>(print_)})
    if (previous != nullptr) {
      setTabOrder(previous, w);
      previous = w;
    }
  SetFormHeight(layout_.FormHeight);
  frames_[0]->resize(frames_[0]->width(), TwipsToPx(layout_.FrameHeight));
  shapes_[0]->resize(shapes_[0]->width(), TwipsToPx(layout_.ShapeHeight));
  print_->move(print_->x(), TwipsToPx(layout_.ButtonTop));

  currentReport_ = CurrentReport;
  options_[0]->setChecked(true);
  // Checking the button emits no clicked signal, so the preset is applied here. It needs boxes_,
  // layout_ and currentReport_ to be in place.
  optPrintOptions_Click(0);
}

void frmPanelReportsPrint::ShowForm(const ReportPrintOptions& Reports, std::int32_t CurrentReport) {
  LoadForm(Reports, CurrentReport);
  const QRect area = AvailableScreenArea(this);
  MoveOntoScreen(this, area.center() - QPoint((width() + kWindowFrameReserve.width()) / 2,
                                              (height() + kWindowFrameReserve.height()) / 2));
  exec();
}

// Takes the outer height and removes the frame: 3330 gives a client height of 2880. The page keeps
// its full design size as a minimum, while the window around it is fitted to the screen, with the
// scroll bar's thickness passed along for a list that is too tall.
void frmPanelReportsPrint::SetFormHeight(std::int32_t twips) {
  formHeight_ = twips;
  const QSize design(TwipsToPx(kPrintClientWidth), TwipsToPx(twips - kFrameTwips));
  page_->setMinimumSize(design);
  page_->resize(design);
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  setFixedSize(FittedWindowSize(design, AvailableScreenArea(this).size(), kWindowFrameReserve, extent));
}

// Index 0 ticks the current report's boxes and clears the rest, 1 ticks all of them, and 2 leaves
// the ticks as they are. While ticking_ is set, the toggles this causes do not switch the choice
// to the third button.
void frmPanelReportsPrint::optPrintOptions_Click(int index) {
  ticking_ = true;
  if (index == 0) {
    // i walks all entries and box only those with a check box. For a caption followed by two
    // boxes, entry 1 is boxes_[0] and entry 2 is boxes_[1].
    for (std::size_t i = 0, box = 0; i < layout_.Entries.size(); ++i) {
      if (!layout_.Entries[i].Box) continue;
      // Parts carry their report's position, so they are ticked together with it.
      boxes_[box++]->setChecked(layout_.Entries[i].ReportPosition == currentReport_);
    }
  } else if (index == 1) {
    for (QCheckBox* c : boxes_) c->setChecked(true);
  }
  ticking_ = false;
  // Also when no box changed.
  UpdatePrintButton();
}

void frmPanelReportsPrint::chkReports_Click() {
  // A box changed by hand no longer matches a preset, so the selection option is chosen. The ticks
  // themselves stay untouched.
  if (!ticking_ && !options_[2]->isChecked()) options_[2]->setChecked(true);
  UpdatePrintButton();
}

void frmPanelReportsPrint::UpdatePrintButton() {
  // any_of is false for an empty list, so without boxes printing stays disabled.
  print_->setEnabled(std::any_of(boxes_.begin(), boxes_.end(), [](const QCheckBox* c) { return c->isChecked(); }));
}

std::optional<ReportPrintChoice> frmPanelReportsPrint::GetAssemblyOptions() const {
  if (!printRequested_) return std::nullopt;
  // Collected in the order of boxes_, which is the order of the layout's boxes that the summing
  // expects.
  std::vector<bool> ticked;
  ticked.reserve(boxes_.size());
  for (const QCheckBox* c : boxes_) ticked.push_back(c->isChecked());
  ReportPrintChoice choice;
  choice.AssemblyOptions = SumReportAssemblyOptions(layout_, ticked);
  choice.PrintOptions = colour_->isChecked() ? 1 : 0;
  return choice;
}

// Leads Escape into closeEvent; printRequested_ stays false, so no choice is returned.
void frmPanelReportsPrint::reject() { close(); }

// QDialog's handler is not called, as it would call reject() and so close() again. unloaded_
// limits the signal to one per dialog object, and hide() ends the loop in exec().
void frmPanelReportsPrint::closeEvent(QCloseEvent* event) {
  event->accept();
  if (unloaded_) return;
  unloaded_ = true;
  hide();
  Q_EMIT Unload();
}

}  // namespace vexor
