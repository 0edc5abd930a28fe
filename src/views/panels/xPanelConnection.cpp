/*
 * Builds a fixed-size panel of labels and fills them with texts computed from a unit's connection
 * data. SetUnit registers one event handler with the unit. Its events reach ObjectEvent, which
 * rewrites the lines they affect, while RefreshPanel writes everything for a new unit or a first
 * showing. A one-second timer keeps the access line current while the button offers to hang up.
 * The unit is only pointed to, so Withdraw has to run before the handler or the unit goes away.
 */
#include "views/panels/xPanelConnection.h"

#include <QFrame>
#include <QPalette>

#include "common/DaySerial.h"
#include "common/Timing.h"
#include "platform/TextMeasure.h"
#include "ui/Controls.h"
#include "units/framework/Unit_.h"
#include "views/panels/ConnectionPanelTexts.h"

namespace vexor {

namespace {

constexpr std::uint8_t kGroupConnection = EventGroupConnection;
const QSize kConnectionSize(TwipsToPx(12000), TwipsToPx(9000));
constexpr int kValueX = 1500;
// A value line runs to the panel's right margin: a reason such as "sem
// resposta válida" is read whole.
constexpr int kValueWidth = 12000 - kValueX - 120;

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Only builds the widgets and the handler. Nothing is registered or filled until SetUnit, and the
// timer gets its interval here but is started by ApplyButton.
xPanelConnection::xPanelConnection(QWidget* parent) : QWidget(parent) {
  mEventHandler_ = std::make_unique<EventHandler>(
      [this](ObjectEventSource&, std::int32_t code, const EventArgs&) { ObjectEvent(code); });
  // Calling an empty std::function throws, so both clocks have a default before any text is
  // computed.
  now_ = [] { return Now(); };
  nowMs_ = [] { return ElapsedMilliseconds(); };
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &xPanelConnection::RefreshAccessLine);

  FillWhiteBackground(*this);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);
  setFont(DesignFont("MS Sans Serif", 8));
  setFixedSize(kConnectionSize);

  // Places and sizes are given in twips. The label is a child of the panel, which deletes it.
  const auto label = [this](const char* text, int x, int y, int w, int h = 255) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setGeometry(TwipsToPx(x), TwipsToPx(y), TwipsToPx(w), TwipsToPx(h));
    return l;
  };
  const auto value = [&label](int x, int y) {
    QLabel* l = label("", x, y, kValueWidth, 255);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 0x80));
    l->setPalette(p);
    return l;
  };
  // A line one pixel high, made of a frame filled with its window colour; without
  // autoFillBackground that colour would not be painted.
  const auto rule = [this](int y) {
    auto* f = new QFrame(this);
    f->setGeometry(TwipsToPx(120), TwipsToPx(y), TwipsToPx(6170 - 120), 1);
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    f->setPalette(p);
    return f;
  };

  QLabel* heading = label("Conexão", 120, 150, 3000, 300);
  QFont bold = font();
  bold.setBold(true);
  heading->setFont(bold);
  rule(480);
  label("Conexão", 240, 720, 1260);
  kind_ = value(kValueX, 720);
  label("Status", 240, 1020, 1260);
  label("Progresso", 240, 1320, 1260);
  label("Performance", 240, 1620, 1260);
  status_ = value(kValueX, 1020);
  progress_ = value(kValueX, 1320);
  progress_->setObjectName(QStringLiteral("progress"));
  performance_ = value(kValueX, 1620);
  rule(2040);
  // Captions, values, rule and button of the dial-up part are all collected in dialUp_, so that
  // one loop shows or hides them together.
  dialUp_.push_back(label("Último acesso", 240, 2280, 1380));
  lastAccess_ = value(kValueX, 2280);
  dialUp_.push_back(lastAccess_);
  dialUp_.push_back(label("Próximo acesso", 240, 2580, 1380));
  accessLine_ = value(kValueX, 2580);
  dialUp_.push_back(accessLine_);
  dialUp_.push_back(rule(3000));
  button_ = new QPushButton(QString::fromUtf8(kConnectText), this);
  button_->setGeometry(TwipsToPx(5040), TwipsToPx(3120), TwipsToPx(1095), TwipsToPx(375));
  button_->setDefault(true);
  connect(button_, &QPushButton::clicked, this, &xPanelConnection::ButtonClicked);
  dialUp_.push_back(button_);
  for (QWidget* w : dialUp_) w->hide();
}

// The unit must not keep a reference to the handler once the members are destroyed.
xPanelConnection::~xPanelConnection() {
  timer_.stop();
  Withdraw();
}

// Clearing unit_ makes a second call do nothing, so Terminate, SetUnit and the destructor can each
// call it in any order.
void xPanelConnection::Withdraw() {
  if (unit_ != nullptr) unit_->EventHandlerRemove(*mEventHandler_, kGroupConnection);
  unit_ = nullptr;
}

// Withdrawing first keeps the handler registered with one unit at a time.
void xPanelConnection::SetUnit(Unit_* unit) {
  Withdraw();
  unit_ = unit;
  if (unit_ != nullptr) unit_->EventHandlerAdd(*mEventHandler_, kGroupConnection);
  if (isVisible()) {
    RefreshPanel();
  } else {
    // Makes the next showEvent run RefreshPanel in full. Events that arrive before then still
    // write their own lines.
    filled_ = false;
  }
}

void xPanelConnection::SetClocks(std::function<double()> now, std::function<double()> nowMs) {
  now_ = std::move(now);
  nowMs_ = std::move(nowMs);
}

// Later showings skip the fill, as events keep the texts current. Without a unit filled_ stays
// false, because RefreshPanel returns before setting it.
void xPanelConnection::showEvent(QShowEvent* event) {
  if (!filled_) RefreshPanel();
  QWidget::showEvent(event);
}

// Needs a unit; the callers have checked. The progress details are read only when connected and
// the port fault only on a port error, otherwise those fields keep their defaults.
void xPanelConnection::WriteStatusAndProgress() {
  ConnectionState state;
  state.Status = unit_->ConnStatus();
  state.Locked = unit_->Locked();
  state.OnLine = unit_->OnLine();
  if (state.Status == ConnStatusConnected) state.ProgressInfo = unit_->ConnGetProgressInfo();
  state.WaitInfo = unit_->ConnWaitInfo();
  state.StoreFailure = unit_->ConnStoreFailure();
  if (state.Status == ConnStatusPortError) state.PortFault = PortFaultOf(unit_->ConnPars());
  state.FailuresInARow = unit_->ConnFailuresInARow();
  const ConnectionLines lines = ConnectionLinesFor(state);
  status_->setText(Text(lines.Status));
  progressText_ = Text(lines.Progress);
  // A long reason would be cut at the line's end: shortened in its middle,
  // keeping the device and the cause, and whole on hovering.
  const QString shown = progress_->fontMetrics().elidedText(progressText_, Qt::ElideMiddle, progress_->width());
  progress_->setText(shown);
  // The empty string also removes the tooltip left by an earlier, longer text.
  progress_->setToolTip(shown == progressText_ ? QString() : progressText_);
}

void xPanelConnection::WritePerformance() {
  performance_->setText(Text(ConnectionPerformanceText(unit_->ConnStats(), unit_->Locked(), unit_->OnLine(),
                                                       unit_->ConnPars().ConnType, nowMs_())));
}

// The vexor:: prefix is needed: inside the class the plain name finds the member LastAccessText,
// which takes no argument. The same holds for AccessLineText below.
void xPanelConnection::WriteLastAccess() { lastAccess_->setText(Text(vexor::LastAccessText(unit_->ConnPars()))); }

void xPanelConnection::RefreshAccessLine() {
  // SetUnit(nullptr) does not stop the timer, so a tick can come without a unit.
  if (unit_ == nullptr) return;
  accessLine_->setText(Text(vexor::AccessLineText(unit_->ConnStatus(), unit_->ConnPars(), now_())));
}

// Button text and timer change together. A status that has no button entry leaves both as they
// were.
void xPanelConnection::ApplyButton(std::int32_t status) {
  const auto b = ConnectionButtonFor(status);
  if (!b) return;
  button_->setText(QString::fromUtf8(b->Disconnect ? kDisconnectText : kConnectText));
  if (b->Disconnect) {
    timer_.start();
  } else {
    timer_.stop();
  }
}

void xPanelConnection::RefreshPanel() {
  if (unit_ == nullptr) return;
  filled_ = true;
  kind_->setText(Text(ConnectionKindText(unit_->ConnPars())));
  WriteStatusAndProgress();
  WritePerformance();
  // The unit before may have been a modem one, so its widgets are hidden and its timer stopped
  // here.
  if (unit_->ConnPars().ConnType != ConnTypeModem) {
    for (QWidget* w : dialUp_) w->hide();
    timer_.stop();
    return;
  }
  for (QWidget* w : dialUp_) w->show();
  ApplyButton(unit_->ConnStatus());
  WriteLastAccess();
  RefreshAccessLine();
}

void xPanelConnection::ObjectEvent(std::int32_t code) {
  if (unit_ == nullptr) return;
  switch (code) {
    case ObjectEventCode::ConnStatusChanged:
      WriteStatusAndProgress();
      // For other link types these lines are hidden, and ApplyButton could start the timer for
      // nothing.
      if (unit_->ConnPars().ConnType == ConnTypeModem) {
        WriteLastAccess();
        RefreshAccessLine();
        ApplyButton(unit_->ConnStatus());
      }
      break;
    case ObjectEventCode::ConnProgress: WriteStatusAndProgress(); break;
    case ObjectEventCode::ConnStatsChanged:
      WritePerformance();
      // A run of unanswered requests changes what the status line says.
      WriteStatusAndProgress();
      break;
    // Drops the pointer so that neither a later event nor the destructor uses the unit again; the
    // last texts stay on show.
    case ObjectEventCode::Terminate:
      Withdraw();
      timer_.stop();
      break;
    default: break;
  }
}

// The action follows from the status at the moment of the click, not from the button's caption.
// The caption changes only when a status event comes back.
void xPanelConnection::ButtonClicked() {
  if (unit_ == nullptr) return;
  switch (ConnectionButtonAction(unit_->ConnStatus())) {
    case ConnectionAction::Connect: Q_EMIT Connect(); break;
    case ConnectionAction::Disconnect: Q_EMIT Disconnect(); break;
    case ConnectionAction::None: break;
  }
}

}  // namespace vexor
