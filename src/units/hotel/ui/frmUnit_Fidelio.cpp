// The hotel unit window.
#include "units/hotel/ui/frmUnit_Fidelio.h"

#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "common/DaySerial.h"
#include "ui/ChildWindow.h"
#include "units/framework/UnreadReadings.h"
#include "units/hotel/Unit_Fidelio.h"
#include "views/panels/xPanelSelector.h"

namespace vexor {

namespace {

constexpr int Px(int twips) { return TwipsToPixels(twips); }

// kCaptions, kTips and kLefts are read with the same index, which is also the number handed to
// Navigate, so a button can only be moved by changing all three together. Index 6, "mês atual", is
// the one built wider.
constexpr std::array<const char*, kFidelioNavButtons> kCaptions{"<<<", "<<", "<", ">", ">>", ">>>", "mês atual"};
constexpr std::array<const char*, kFidelioNavButtons> kTips{
    " Recua para o mês anterior ",  " Recua para a semana anterior ", " Recua para o dia anterior ",
    " Avança para o próxima dia ",  " Avança para a próxima semana ", " Avança para o próximo mês ",
    " Mês atual "};
// Left edges in twips inside the bar. The jump from 780 to 4950 leaves room for the date box,
// which starts at 1155 and is 3795 wide, ending exactly where ">" begins.
constexpr std::array<int, kFidelioNavButtons> kLefts{0, 390, 780, 4950, 5340, 5730, 6300};

// The brands' pictures belong to the windows: a badge per brand index.
QPixmap BrandLogo(int brand) {
  static const std::array<QColor, 6> colours{QColor(0, 0, 128),   QColor(128, 0, 0),  QColor(0, 96, 0),
                                             QColor(128, 64, 0), QColor(64, 0, 96), QColor(0, 96, 128)};
  // Same size as imgLogo_, so the badge fills the label without scaling.
  QPixmap p(Px(615), Px(630));
  p.fill(Qt::white);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  // The index is not checked here. BindUnit has already reduced it to 0 to 5, the six entries of
  // the table.
  g.setBrush(colours[static_cast<std::size_t>(brand)]);
  g.setPen(Qt::NoPen);
  g.drawRoundedRect(p.rect().adjusted(2, 2, -2, -2), 6, 6);
  g.setPen(Qt::white);
  QFont f(QStringLiteral("Liberation Serif"), 16, QFont::Bold);
  g.setFont(f);
  g.drawText(p.rect(), Qt::AlignCenter, brand == 0 ? QStringLiteral("V") : QString::number(brand));
  return p;
}

QLabel* Label(QWidget* parent, const QString& text, int x, int y, bool bold = false) {
  QLabel* l = UnitWindowLabel(parent, text, x, y, "black");
  if (bold) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    // Bold text usually needs more width than the plain text the label was first sized for, so it
    // is measured again.
    l->adjustSize();
  }
  return l;
}

}  // namespace

// Builds the whole window once, with positions given in twips. Each widget gets a Qt parent that
// deletes it, so the pointers kept in members own nothing.
frmUnit_Fidelio::frmUnit_Fidelio(std::int32_t FormIndex, UnitWindowHooks hooks, QWidget* parent)
    : UnitWindowFrame("frmUnit_Fidelio", FormIndex, hooks, EventGroupUnit, parent) {
  // Navigate calls this at every step, so a window left open past midnight follows the new date. A
  // replacement function takes effect from the next step.
  Today = [] { return Now(); };
  PanelSelector()->hide();
  QWidget* page = MainPage();
  page->setGeometry(0, 0, Px(15765), Px(10950));
  page->setStyleSheet(QStringLiteral("background: white;"));
  page->raise();

  imgLogo_ = new QLabel(page);
  imgLogo_->setObjectName(QStringLiteral("imgLogo"));
  imgLogo_->setGeometry(Px(120), Px(120), Px(615), Px(630));
  lblIdentification_ = new QLabel(QStringLiteral("<identificação>"), page);
  lblIdentification_->setObjectName(QStringLiteral("lblGeneral0"));
  lblIdentification_->setStyleSheet(QStringLiteral("color: rgb(0, 0, 128); background: transparent;"));
  lblIdentification_->setFont(QFont(QStringLiteral("Liberation Sans"), 10));
  lblIdentification_->resize(Px(6375), Px(255));
  lblNotice_ = new QLabel(page);
  lblNotice_->setObjectName(QStringLiteral("lblNotice"));
  lblNotice_->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0); background: transparent;"));
  lblNotice_->setFont(QFont(QStringLiteral("Liberation Sans"), 9, QFont::Bold));
  lblNotice_->setWordWrap(true);
  lblNotice_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblNotice_->setGeometry(Px(120), Px(1000), Px(8160), Px(1500));

  // The summary.
  auto* summary = new QGroupBox(QStringLiteral("  Resumo  "), page);
  summary->setObjectName(QStringLiteral("fraGraphsGeneral1"));
  summary->setGeometry(Px(8460), Px(120), Px(3405), Px(6120));
  QFont bold(QStringLiteral("Liberation Sans"), 8, QFont::Bold);
  summary->setFont(bold);
  // Title rows only head a block and get no value label. The 18 rows hold 4 titles, which leaves
  // 14 values: 0 to 5 for occupation, 6 to 11 for idleness, 12 and 13 for capacity. LoadPeriod
  // fills the labels by this number, so the row order has to agree with the order of the summary's
  // texts.
  const struct {
    const char* text;
    int top;
    bool title;
  } captions[] = {{"Ocupação", 300, true},   {"Média", 600, false},       {"Média atingível", 840, false},
                  {"Máxima", 1110, false},   {"Mínima", 1350, false},     {"Acumulada", 1620, false},
                  {"Acumulada atingível", 1860, false}, {"Ociosidade", 2310, true}, {"Média", 2610, false},
                  {"Média atingível", 2850, false},     {"Máxima", 3120, false},    {"Mínima", 3360, false},
                  {"Acumulada", 3630, false},           {"Acumulada atingível", 3870, false},
                  {"Capacidade", 4320, true},           {"Média", 4620, false},     {"Acumulada", 4860, false},
                  {"Período", 5310, true}};
  int value = 0;
  for (const auto& c : captions) {
    Label(summary, QString::fromUtf8(c.text), c.title ? 120 : 270, c.top, c.title);
    if (c.title) continue;
    QLabel* v = new QLabel(QStringLiteral("000.000"), summary);
    v->setObjectName(QStringLiteral("lblGraphsValue%1").arg(value));
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setStyleSheet(QStringLiteral("color: rgb(0, 0, 128); background: transparent;"));
    v->setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    v->setGeometry(Px(1800), Px(c.top), Px(1395), Px(225));
    // The counter advances only here, after titles have been skipped, which keeps the numbering
    // free of gaps.
    lblGraphsValue_[static_cast<std::size_t>(value++)] = v;
  }
  // The period takes the last slot, 14, and is made apart from the loop because its two dates need
  // a wider label on a line of their own below the title.
  QLabel* periodValue = new QLabel(QStringLiteral("00.00.0000  -  00.00.0000"), summary);
  periodValue->setObjectName(QStringLiteral("lblGraphsValue14"));
  periodValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  periodValue->setStyleSheet(QStringLiteral("color: rgb(0, 0, 128); background: transparent;"));
  periodValue->setFont(QFont(QStringLiteral("Liberation Sans"), 8));
  periodValue->setGeometry(Px(810), Px(5610), Px(2385), Px(225));
  lblGraphsValue_[14] = periodValue;
  for (int top : {2190, 4200, 5190}) {
    auto* line = new QFrame(summary);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgb(192, 192, 192);"));
    line->setGeometry(Px(120), Px(top), Px(3165), 1);
  }
  const struct {
    const char* text;
    int top;
    const char* colour;
    int w, h;
  } legend[] = {{"Capacidade", 6525, "black", 105, 30},
                {"Ocupação", 6750, "rgb(0, 0, 255)", 135, 135},
                {"Ociosidade", 6960, "rgb(255, 0, 0)", 135, 135}};
  for (const auto& l : legend) {
    auto* shape = new QFrame(page);
    shape->setStyleSheet(QStringLiteral("background: %1;").arg(QString::fromLatin1(l.colour)));
    // The marks sit 60 twips below the top of their captions to line up with the text. Capacity
    // gets a flat 105 by 30 mark, like a line, and the other two get squares.
    shape->setGeometry(Px(8520), Px(l.top + 60), Px(l.w), Px(l.h));
    Label(page, QString::fromUtf8(l.text), 8730, l.top);
  }

  // The navigation bar.
  auto* bar = new QWidget(page);
  bar->setObjectName(QStringLiteral("fraGraphsGeneral0"));
  bar->setGeometry(Px(420), Px(6780), Px(7305), Px(405));
  for (int i = 0; i < kFidelioNavButtons; ++i) {
    auto* b = new QPushButton(QString::fromUtf8(kCaptions[static_cast<std::size_t>(i)]), bar);
    b->setObjectName(QStringLiteral("cmdGeneral%1").arg(i));
    b->setToolTip(QString::fromUtf8(kTips[static_cast<std::size_t>(i)]));
    b->setGeometry(Px(kLefts[static_cast<std::size_t>(i)]), 0, Px(i == 6 ? 945 : 380), Px(330));
    b->setStyleSheet(QStringLiteral("background: rgb(240, 240, 240); border: 1px solid rgb(160, 160, 160);"));
    b->setFont(QFont(QStringLiteral("Liberation Serif"), i == 6 ? 8 : 7));
    // The index is captured by value because the loop variable no longer exists when the click
    // comes.
    connect(b, &QPushButton::clicked, this, [this, i] { Navigate(i); });
    cmdGeneral_[static_cast<std::size_t>(i)] = b;
  }
  txtLcDate_ = new QLineEdit(bar);
  txtLcDate_->setObjectName(QStringLiteral("txtLcDate"));
  txtLcDate_->setGeometry(Px(1155), Px(45), Px(3795), Px(240));
  txtLcDate_->setFrame(false);
  txtLcDate_->setAlignment(Qt::AlignCenter);
  txtLcDate_->setStyleSheet(QStringLiteral("color: rgb(0, 0, 128); background: white;"));
  txtLcDate_->setFont(QFont(QStringLiteral("Liberation Sans"), 10));
  // Sends the box's focus and key events through eventFilter first. Without it Enter would not
  // reach AcceptDateBox, and abandoned text would stay in the box.
  txtLcDate_->installEventFilter(this);
  for (int top : {15, 300}) {
    auto* line = new QFrame(bar);
    line->setStyleSheet(QStringLiteral("background: rgb(128, 128, 128);"));
    line->setGeometry(Px(1140), Px(top), Px(3840), 1);
  }
  resize(Px(15765), Px(10950));
  // Kept last: BindUnit and LoadPeriod write to the logo, the date box and the value labels and
  // call Today, so loading the view any earlier could meet null pointers.
  LoadUnitView(true);
}

// Unbinding has to start here, because once a base destructor runs, virtual calls no longer reach
// this class's UnbindUnit.
frmUnit_Fidelio::~frmUnit_Fidelio() { Unbind(); }

void frmUnit_Fidelio::BindUnit(Unit_& unit, bool) {
  // A unit of another type gives null. The window then stays unbound, and LoadPeriod leaves its
  // labels alone.
  unit_ = dynamic_cast<Unit_Fidelio*>(&unit);
  if (unit_ == nullptr) return;
  const std::int32_t flag = unit_->Flag();
  // A flag outside 0 to 5 falls back to brand 0; 7, for example, shows the "V" badge. This also
  // keeps the index into the colour table in range.
  logoBrand_ = flag >= 0 && flag <= 5 ? flag : 0;
  imgLogo_->setPixmap(BrandLogo(logoBrand_));
  lblIdentification_->setText(QString::fromStdString(unit_->Identification()));
  // Starts 855 twips from the left, one margin past the logo, and is centred on the logo's height.
  lblIdentification_->move(Px(120 + 615 + 120), Px(120) + (Px(630) - lblIdentification_->height()) / 2);
  // New rows bring the window back to the current month.
  updated_ = unit_->MemMassUpdated.Subscribe([this](double, double) { Navigate(6); });
  // The first display takes the same path as a click on "mês atual".
  Navigate(6);
}

void frmUnit_Fidelio::UnbindUnit() {
  // The handler captures this window and calls Navigate, so the subscription is dropped before the
  // unit pointer is cleared.
  updated_.reset();
  unit_ = nullptr;
}

void frmUnit_Fidelio::Navigate(int button) {
  // The new period is worked out from the one shown, so repeated clicks add up. The box and the
  // figures are refreshed afterwards, in that order, from period_ alone.
  period_ = FidelioNavigate(period_, button, Today());
  UpdateTxtLcDate();
  LoadPeriod();
}

void frmUnit_Fidelio::AcceptDateBox() {
  FidelioPeriod typed;
  // Text that cannot be read changes nothing: the period and its figures stay, and so does the
  // typed text, which can be corrected until the box loses focus.
  if (!FidelioReadPeriod(txtLcDate_->text().toStdString(), typed)) return;
  period_ = typed;
  // Puts the accepted period back in its standard wording, which may differ from what was typed.
  UpdateTxtLcDate();
  LoadPeriod();
}

void frmUnit_Fidelio::UpdateTxtLcDate() {
  const QString text = QString::fromStdString(FidelioPeriodText(period_));
  // setText moves the cursor to the end and clears the selection and the undo history, so it is
  // skipped when the text is already right.
  if (txtLcDate_->text() != text) txtLcDate_->setText(text);
}

void frmUnit_Fidelio::LoadPeriod() {
  // The period can change with no unit bound; the box then follows it while the figures stay as
  // they were.
  if (unit_ == nullptr) return;
  const auto series = unit_->SimulationGetVars1(period_.Start, period_.End);
  const FidelioSummaryShown shown = FidelioSummaryOf(series, period_, UnitShownName(*unit_));
  // Texts go to labels by position, so there may be at most 15 of them, in the order the
  // constructor numbered the labels.
  for (std::size_t i = 0; i < shown.Texts.size(); ++i)
    lblGraphsValue_[i]->setText(QString::fromStdString(shown.Texts[i]));
  // Set on each load, so an empty notice wipes the warning of the period before.
  lblNotice_->setText(QString::fromStdString(shown.Notice));
}

bool frmUnit_Fidelio::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txtLcDate_) {
    if (event->type() == QEvent::FocusIn) {
      // Queued, because the mouse press that gives the focus goes on to place the cursor and would
      // undo a selection made right now.
      QMetaObject::invokeMethod(txtLcDate_, &QLineEdit::selectAll, Qt::QueuedConnection);
    } else if (event->type() == QEvent::FocusOut) {
      // Leaving the box without Enter discards the typed text and shows the current period again.
      UpdateTxtLcDate();
    } else if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        AcceptDateBox();
        return true;
      }
      // Escape stops here, so neither the box nor its parents see the key press; the typed text
      // stays until the focus leaves.
      if (key == Qt::Key_Escape) return true;
    }
  }
  return UnitWindowFrame::eventFilter(watched, event);
}

void RegisterFidelioUnitWindow(UnitWindowHooks hooks) {
  // The hooks are copied into the factory, which may run long after this function has returned.
  RegisterUnitWindow(100, [hooks](std::int32_t index) -> IChildWindow_* { return new frmUnit_Fidelio(index, hooks); });
}

}  // namespace vexor
