/*
 * Builds the fixed layout of the window and links it to one unit. The unit's VarsUpdated event
 * only copies its values into the model; a 500 ms timer then asks the model for the display and
 * applies it to the title, shapes and buttons. A click goes the other way: the model gives the
 * command code, a password is asked, and the unit queues the pair. Bind sets the unit pointer and
 * the subscription together, so both always refer to the same unit.
 */
#include "units/legacy/abb_pcd/ui/frmUnit_ABB_PCD.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "platform/TextMeasure.h"
#include "ui/frmPassword.h"
#include "units/framework/UnitTypes.h"
#include "views/unitwindow/UnitWindowFrame.h"  // the design figures in twips

namespace vexor {

namespace {

constexpr int Px(int twips) { return TwipsToPixels(twips); }

// Splits 0xRRGGBB by shifts, so 0x808000 becomes 128, 128, 0.
QColor ColourOf(std::uint32_t rgb) { return QColor(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 255), static_cast<int>(rgb & 255)); }

// The position is in twips within the parent, which owns the label. The size is adjusted last
// because it depends on the font.
QLabel* Caption(QWidget* parent, const char* text, int x, int y) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setFont(DesignFont("MS Sans Serif", 9.75, true));
  l->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
  l->move(Px(x), Px(y));
  l->adjustSize();
  return l;
}

QGroupBox* Frame(QWidget* parent, const char* caption, int x, int y, int w, int h) {
  auto* f = new QGroupBox(QString::fromUtf8(caption), parent);
  f->setFont(DesignFont("MS Sans Serif", 9.75, true));
  f->setStyleSheet(QStringLiteral("QGroupBox { background: white; }"));
  f->setGeometry(Px(x), Px(y), Px(w), Px(h));
  return f;
}

// Blocks until the dialog closes, and any result but Accepted counts as a refusal.
bool ProgramPassword(QWidget* owner) {
  frmPassword dialog(owner);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace

void ABBPCDShape::SetLook(const ABBPCDLook& look) {
  // The timer sets the looks at every tick, so an unchanged one must not cause a repaint.
  if (look == look_) return;
  look_ = look;
  update();
}

void ABBPCDShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, round_);
  p.setPen(QPen(ColourOf(look_.Border), 3));
  p.setBrush(ColourOf(look_.Fill));
  // Half of the 3-pixel pen falls outside the outline, so an inset of 1.5 keeps the whole border
  // inside the widget.
  const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  if (round_)
    p.drawEllipse(r);
  else
    p.drawRect(r);
}

frmUnit_ABB_PCD::frmUnit_ABB_PCD(std::int32_t FormIndex, std::function<Unit_ABB_PCD*(std::int32_t)> UnitAt,
                                 std::function<bool(QWidget*)> AskPassword, QWidget* parent)
    : ChildWindowBase("frmUnit_ABB_PCD", parent),
      unitAt_(std::move(UnitAt)),
      askPassword_(AskPassword ? std::move(AskPassword) : std::function<bool(QWidget*)>(ProgramPassword)) {
  // Must come before Bind, which looks the unit up by this index.
  ChildWindowBase::FormIndex(FormIndex);
  setWindowTitle(QStringLiteral("ABB-PCD"));
  setAutoFillBackground(true);
  setStyleSheet(QStringLiteral("frmUnit_ABB_PCD { background: white; }"));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  resize(Px(14790), Px(8685));
  setMinimumSize(Px(14790), Px(8685));

  QGroupBox* status = Frame(this, "  S T A T U S  ", 120, 120, 4995, 3015);
  static constexpr const char* kStatus[5] = {"O P E N E D", "C L O S E D", "G R O U N D   B L O C K E D",
                                             "R E C L O S E   B L O C K E D", "R E M O T E   B L O C K E D"};
  // Shapes 0 to 4 are the round lamps, 480 twips apart, at 420, 900, 1380, 1860 and 2340. The
  // timer drives only the first two.
  for (int i = 0; i < 5; ++i) {
    shpGeneral_[static_cast<std::size_t>(i)] = new ABBPCDShape(status, true);
    shpGeneral_[static_cast<std::size_t>(i)]->setGeometry(Px(420), Px(420 + 480 * i), Px(300), Px(300));
    Caption(status, kStatus[i], 960, 480 + 480 * i);
  }

  QGroupBox* command = Frame(this, "  C O M A N D O  ", 5340, 120, 9255, 3015);
  const auto button = [this, command](std::size_t index, int x, int y, int size) {
    auto* b = new QPushButton(command);
    b->setGeometry(Px(x), Px(y), Px(size), Px(size));
    b->setEnabled(false);
    b->setStyleSheet(QStringLiteral("QPushButton { background: rgb(240, 240, 240); }"));
    // The index is captured by value because the click comes long after this helper has returned.
    connect(b, &QPushButton::clicked, this, [this, index] { cmdGeneral_Click(static_cast<std::int32_t>(index)); });
    cmdGeneral_[index] = b;
  };
  const auto square = [this, command](std::size_t index, int x, int y, int size) {
    shpGeneral_[index] = new ABBPCDShape(command, false);
    shpGeneral_[index]->setGeometry(Px(x), Px(y), Px(size), Px(size));
  };
  // The squares are created before the buttons because Qt stacks later siblings on top. Square 5
  // spans 420 to 2025 and button 0 spans 600 to 1845, which leaves a rim of 180 twips on each
  // side.
  square(5, 420, 660, 1605);
  square(6, 2820, 660, 1605);
  square(7, 5160, 660, 735);
  square(8, 5160, 1560, 735);
  button(0, 600, 840, 1245);
  button(1, 3000, 840, 1245);
  button(2, 5280, 780, 495);
  button(3, 5280, 1680, 495);
  Caption(command, "T R I P", 840, 2340);
  Caption(command, "C L O S E", 3120, 2340);
  Caption(command, "R E C L O S E   B L O C K E D", 6120, 960);
  Caption(command, "G R O U N D   B L O C K E D", 6120, 1800);

  // Captions only: the unit decodes no measurement.
  QGroupBox* measurement = Frame(this, "  M E D I Ç Ã O  ", 180, 3300, 14415, 5295);
  // A null entry leaves its cell empty, as in the third row under "Ep+" and "Eq+".
  static constexpr const char* kColumns[8][3] = {{"V1", "V2", "V3"},    {"I1", "I2", "I3"},  {"P1", "P2", "P3"},
                                                 {"Q1", "Q2", "Q3"},    {"S1", "S2", "S3"},  {"FP1", "FP2", "FP3"},
                                                 {"Ep+", "Eq+", nullptr}, {"Ep-", "Eq-", "f"}};
  static constexpr int kColumnX[8] = {240, 2220, 4200, 5880, 7500, 9000, 10800, 12500};
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 3; ++r)
      if (kColumns[c][r]) Caption(measurement, kColumns[c][r], kColumnX[c], 480 + 600 * r);

  // Form_Load: TRIP is offered from the start.
  cmdGeneral_[0]->setEnabled(true);
  tmrDisplay_ = new QTimer(this);
  tmrDisplay_->setInterval(500);
  connect(tmrDisplay_, &QTimer::timeout, this, &frmUnit_ABB_PCD::tmrDisplay_Timer);
  // The shapes and buttons that the handler uses without a null test all exist by now.
  tmrDisplay_->start();
  Bind();
}

void frmUnit_ABB_PCD::Bind() {
  // The old subscription is released before mUnit_ changes, since its callback reads that pointer.
  // With no unit found, the window stays open with the values the model already has.
  varsUpdated_.reset();
  mUnit_ = unitAt_ ? unitAt_(FormIndex()) : nullptr;
  if (mUnit_) varsUpdated_ = mUnit_->VarsUpdated.Subscribe([this] { model_.VarsUpdated(mUnit_->Vars()); });
}

void frmUnit_ABB_PCD::Reload() { Bind(); }

// Before the device reports, the model changes only the caption, so the other calls repeat its
// starting state.
void frmUnit_ABB_PCD::tmrDisplay_Timer() {
  const ABBPCDDisplay& d = model_.Tick();
  setWindowTitle(QString::fromStdString(d.Caption));
  shpGeneral_[0]->SetLook(d.Opened);
  shpGeneral_[1]->SetLook(d.Closed);
  shpGeneral_[5]->SetLook(d.TripSquare);
  shpGeneral_[6]->SetLook(d.CloseSquare);
  shpGeneral_[7]->SetLook(d.SmallSquares);
  shpGeneral_[8]->SetLook(d.SmallSquares);
  cmdGeneral_[0]->setEnabled(d.TripEnabled);
  cmdGeneral_[1]->setEnabled(d.CloseEnabled);
  cmdGeneral_[2]->setEnabled(d.SmallEnabled);
  cmdGeneral_[3]->setEnabled(d.SmallEnabled);
}

void frmUnit_ABB_PCD::cmdGeneral_Click(std::int32_t Index) {
  const std::int32_t code = ABBPCDWindowModel::CommandOf(Index);
  // A button without a command code stops here, before any password is asked.
  if (code < 0) return;
  // A dialog cancelled or closed without the passwords sends nothing.
  if (!askPassword_(this)) return;
  // The pointer is tested after the dialog, whose event loop may let a Reload replace the unit
  // meanwhile.
  if (mUnit_) (void)mUnit_->QueueCommand(code);
}

// The lookup is copied into the factory, which runs at each request for a window and gives none
// for an index without a unit.
void RegisterABBPCDUnitWindow(std::function<Unit_ABB_PCD*(std::int32_t FormIndex)> unitAt) {
  RegisterUnitWindow(kUnitTypeABBPCD, [unitAt](std::int32_t index) -> IChildWindow_* {
    if (!unitAt || unitAt(index) == nullptr) return nullptr;
    return new frmUnit_ABB_PCD(index, unitAt);
  });
}

}  // namespace vexor
