// The modem's call set-up and the polling cycle over the call.
#include "comm/xConnectionModem.h"

#include <QPointer>
#include <algorithm>

#include "comm/SerialPortPath.h"
#include "common/DaySerial.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "units/framework/Unit_.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {
// Bytes of modem replies kept while a call is set up.
constexpr std::size_t kSetupBufferCap = 1024;
// Bytes kept from one arrival to the next on a call: all of "NO CARRIER\r"
// but its last byte, so a reply split anywhere is still found whole.
constexpr std::size_t kCarrierTail = 11;
}  // namespace

xConnectionModem::xConnectionModem(QObject* parent, std::function<double()> now)
    : xConnectionCycle(nullptr, parent), now_(now ? std::move(now) : std::function<double()>(&Now)), port_(this) {
  connect(&port_, &QSerialPort::readyRead, this, &xConnectionModem::OnReadyRead);
  ConnLogWriter = [](Unit_& unit) {
    // Before the data folders are set up there is no settings database to write to.
    if (DataFolder().empty()) return;
    const DaoStatus written = ConnLogWrite(unit, DataFolder());
    if (!written) WriteLog("Registro de conexão não gravado: " + written.description());
  };
}

xConnectionModem::~xConnectionModem() {
  if (port_.isOpen()) {
    port_.setDataTerminalReady(false);
    port_.setRequestToSend(false);
    port_.close();
  }
}

ConnStatusCode xConnectionModem::StatusOf(Outcome o) {
  switch (o) {
    case Outcome::NoCarrier: return ConnStatusNoCarrier;
    case Outcome::NoAnswer: return ConnStatusNoAnswer;
    case Outcome::LineBusy: return ConnStatusLineBusy;
    case Outcome::NoDialtone: return ConnStatusNoDialTone;
    case Outcome::PortError:
    case Outcome::InvalidNumber: return ConnStatusPortError;
  }
  return ConnStatusPortError;
}

const char* xConnectionModem::TextOf(Outcome o) {
  switch (o) {
    case Outcome::NoCarrier: return "NO CARRIER";
    case Outcome::NoAnswer: return "NO ANSWER";
    case Outcome::LineBusy: return "LINE BUSY";
    case Outcome::NoDialtone: return "NO DIALTONE";
    case Outcome::PortError:
    case Outcome::InvalidNumber: return "COMM ERROR";
  }
  return "COMM ERROR";
}

std::string xConnectionModem::FailureText(Outcome o) {
  if (o == Outcome::InvalidNumber) return kInvalidPhoneNumberText;
  return std::string("Não foi possível estabelecer a conexão com o modem remoto.\r\n(\"") + TextOf(o) + "\")";
}

void xConnectionModem::Terminate() {
  xConnectionCycle::Terminate();
  commPort_ = -1;
}

xConnectionModem::OpenResult xConnectionModem::ModemOpen() {
  IConnClient_& unit = *current_;
  const cConnPars& pars = unit.ConnPars();
  if (!ModemDialString(pars.PhoneNumber)) return OpenResult::InvalidNumber;
  if (!appliedSet_ || appliedPort_ != commPort_ || appliedNumber_ != pars.PhoneNumber ||
      appliedBaud_ != pars.Baudrate || appliedStop_ != pars.StopBit) {
    if (port_.isOpen()) {
      // Another number or other line settings: hang up first.
      ClosePort();
      return OpenResult::HangUp;
    }
    appliedSet_ = true;
    appliedPort_ = commPort_;
    appliedBaud_ = pars.Baudrate;
    appliedStop_ = pars.StopBit;
    appliedNumber_ = pars.PhoneNumber;
  } else if (state_ == ModemState::Connected && unit.ConnStatus() != ConnStatusConnected) {
    // A further unit of the same number on a call that is up.
    const std::uint64_t turn = turn_;
    unit.ConnStatus(ConnStatusConnecting);
    if (!StillCurrent(&unit, turn)) return OpenResult::Gone;
    unit.ConnStatus(ConnStatusConnected);
    if (!StillCurrent(&unit, turn)) return OpenResult::Gone;
    accessStart_ = connectTime_ = now_();
    unit.ConnPars().CurrAccess = accessStart_;
  }
  if (!port_.isOpen()) {
    if (commPort_ < 0 || appliedBaud_ <= 0) return OpenResult::PortError;
    // The device is looked up at every open, and a stored one outside /dev
    // is never opened.
    const SerialPortTarget target = ResolveSerialPort(commPort_);
    if (target.Refusal) return OpenResult::PortError;
    port_.setPortName(QString::fromStdString(target.Path));
    if (!port_.open(QIODevice::ReadWrite)) return OpenResult::PortError;
    if (!port_.setBaudRate(appliedBaud_) || !port_.setDataBits(QSerialPort::Data8) ||
        !port_.setParity(QSerialPort::NoParity) ||
        !port_.setStopBits(appliedStop_ == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) ||
        !port_.setFlowControl(QSerialPort::NoFlowControl)) {
      port_.close();
      return OpenResult::PortError;
    }
    port_.setDataTerminalReady(true);
    port_.setRequestToSend(true);
    port_.clearError();
    state_ = ModemState::New;
    initAttempts_ = 0;
    dialAttempts_ = 0;
  }
  // 0 counts as no time-out of the unit's own, like a negative value.
  answerTimeout_ = AnswerTimeoutMs(pars.Timeout);
  return OpenResult::Ready;
}

void xConnectionModem::ServeCurrent() {
  switch (ModemOpen()) {
    case OpenResult::PortError: EndCall(Outcome::PortError); return;
    case OpenResult::InvalidNumber: EndCall(Outcome::InvalidNumber); return;
    case OpenResult::Gone: return;
    case OpenResult::HangUp:
      longPauseLeft_ = 0;
      tmrClients_.start(kHangUpPauseMs);
      return;
    case OpenResult::Ready: break;
  }
  // A set-up abandoned by a removal starts over for the unit now current.
  if ((state_ == ModemState::Initialising || state_ == ModemState::Dialling) && !awaiting_) {
    state_ = ModemState::New;
  }
  if (!AskCurrent()) return;
  SetDue(false);
  ConnSendMessage();
}

void xConnectionModem::WriteText(const std::string& text) {
  port_.write(text.data(), static_cast<qint64>(text.size()));
}

void xConnectionModem::WriteRequest(const ByteString& request) {
  port_.write(request.data(), static_cast<qint64>(request.size()));
}

void xConnectionModem::DiscardInput() {
  port_.clear(QSerialPort::Input);
  port_.readAll();
}

void xConnectionModem::ClosePort() {
  if (port_.isOpen()) {
    port_.setDataTerminalReady(false);
    port_.setRequestToSend(false);
    port_.close();
  }
  state_ = ModemState::New;
  setupReply_.clear();
  carrierWatch_.clear();
}

void xConnectionModem::ConnSendMessage() {
  switch (state_) {
    case ModemState::Connected: xConnectionCycle::ConnSendMessage(); return;
    case ModemState::New:
      setupReply_.clear();
      DiscardInput();
      WriteText("ATE0\r\n");
      ++initAttempts_;
      tmrTimeout_.start(okWaitMs_);
      awaiting_ = true;
      state_ = ModemState::Initialising;
      return;
    case ModemState::Initialising:
    case ModemState::Dialling:
      // The request waits for the call.
      return;
  }
}

void xConnectionModem::OnReadyRead() {
  Dispatch busy(list_);
  const QByteArray data = port_.readAll();
  // On a call the bytes are the unit's answer, collected by the cycle within
  // the answer's bounds; the lost carrier is looked for on the way.
  if (state_ == ModemState::Connected) {
    ReceiveBytes(data.constData(), static_cast<std::size_t>(data.size()));
    return;
  }
  const std::size_t room = kSetupBufferCap > setupReply_.size() ? kSetupBufferCap - setupReply_.size() : 0;
  setupReply_.append(data.constData(), std::min(room, static_cast<std::size_t>(data.size())));
  if (!awaiting_) {
    tmrTimeout_.stop();
    return;
  }
  switch (state_) {
    case ModemState::New:
    case ModemState::Connected: return;
    case ModemState::Initialising: {
      if (ModemReply(setupReply_, ModemLookFor::Ok) != ModemReplyKind::Ok) return;
      tmrTimeout_.stop();
      setupReply_.clear();
      DiscardInput();
      initAttempts_ = 0;
      const auto dial = ModemDialString(current_->ConnPars().PhoneNumber);
      WriteText("ATD " + dial.value_or(std::string()) + "\r");
      tmrTimeout_.start(dialWaitMs_);
      state_ = ModemState::Dialling;
      accessStart_ = now_();
      current_->ConnPars().CurrAccess = accessStart_;
      current_->ConnStatus(ConnStatusConnecting);
      return;
    }
    case ModemState::Dialling:
      switch (ModemReply(setupReply_, ModemLookFor::DialResult)) {
        case ModemReplyKind::Connect: {
          tmrTimeout_.stop();
          setupReply_.clear();
          carrierWatch_.clear();
          DiscardInput();
          state_ = ModemState::Connected;
          awaiting_ = false;
          dialAttempts_ = 0;
          IConnClient_* unit = current_;
          ConnSendMessage();
          connectTime_ = now_();
          if (unit != nullptr && unit == current_) unit->ConnStatus(ConnStatusConnected);
          return;
        }
        case ModemReplyKind::NoDialtone:
          tmrTimeout_.stop();
          EndCall(Outcome::NoDialtone);
          return;
        case ModemReplyKind::Busy:
          tmrTimeout_.stop();
          EndCall(Outcome::LineBusy);
          return;
        case ModemReplyKind::NoAnswer:
          tmrTimeout_.stop();
          EndCall(Outcome::NoAnswer);
          return;
        case ModemReplyKind::NoCarrier:
          tmrTimeout_.stop();
          EndCall(Outcome::NoCarrier);
          return;
        default: return;  // RING, ERROR or nothing yet
      }
  }
}

bool xConnectionModem::LineLost(std::string_view arrival) {
  if (state_ != ModemState::Connected) return false;
  // "NO CARRIER" may come in pieces, inside an answer or between two: the
  // arrival is read behind the tail of the bytes before it.
  carrierWatch_.append(arrival);
  const bool lost = ModemReply(carrierWatch_, ModemLookFor::CarrierLoss) == ModemReplyKind::NoCarrier;
  if (carrierWatch_.size() > kCarrierTail) carrierWatch_.erase(0, carrierWatch_.size() - kCarrierTail);
  if (!lost) return false;
  tmrTimeout_.stop();
  EndCall(Outcome::NoCarrier);
  return true;
}

void xConnectionModem::AnswerTimedOut() {
  if (state_ == ModemState::Connected) {
    xConnectionCycle::AnswerTimedOut();
    return;
  }
  if (state_ == ModemState::Initialising && initAttempts_ >= kMaxInitAttempts) {
    EndCall(Outcome::PortError);
    return;
  }
  if (state_ == ModemState::Dialling && ++dialAttempts_ >= kMaxDialAttempts) {
    EndCall(Outcome::NoAnswer);
    return;
  }
  state_ = ModemState::New;
  ConnSendMessage();
}

void xConnectionModem::EndCall(Outcome outcome) {
  IConnClient_* unit = current_;
  ConnClose();
  initAttempts_ = 0;
  dialAttempts_ = 0;
  if (unit == nullptr) return;
  unit->ConnStatus(StatusOf(outcome));
  const Entry* e = list_->Find(unit);
  const bool automatic = e != nullptr && e->AutomaticDialing;
  if (e != nullptr) list_->removals.push_back(unit);
  awaiting_ = false;
  if (automatic || !FailureNotice) {
    ArmClientTimer(automatic ? kAutomaticFailurePauseMs : 1);
    return;
  }
  // The pause starts when the user has dismissed the notice.
  QPointer<xConnectionModem> self(this);
  FailureNotice(FailureText(outcome), [self] {
    if (self) self->ArmClientTimer(1);
  });
}

void xConnectionModem::BeforeRemoval(IConnClient_& client, const Entry& entry) {
  // Only units keep a connection log and are scheduled for dialling.
  auto* asUnit = dynamic_cast<Unit_*>(&client);
  if (asUnit == nullptr) return;
  Unit_& unit = *asUnit;
  const ConnStatusCode status = unit.ConnStatus();
  const double now = now_();
  cConnPars& pars = unit.ConnPars();
  std::string result;
  double setup = now - accessStart_;
  switch (status) {
    case ConnStatusNoCarrier: result = "Erro \"NO CARRIER\"!"; break;
    case ConnStatusNoAnswer: result = "Erro \"NO ANSWER\"!"; break;
    case ConnStatusConnected:
      result = pars.ErrorStatus == 1 ? "Erro de timeout!" : pars.ErrorStatus == 2 ? "Erro de CRC16!" : "Ok!";
      setup = connectTime_ - accessStart_;
      break;
    default:
      // No dial tone, a busy line, a port error or a call never made: no record.
      Q_EMIT AccessEnded(unit, false);
      return;
  }
  const bool automatic = entry.AutomaticDialing;
  pars.CurrAccess = 0;
  pars.LastAccessDate = accessStart_;
  pars.LastAccessMode = automatic ? pars.AccessMode : 0;
  pars.LastAccessSetupDuration = setup;
  pars.LastAccessTotalDuration = now - accessStart_;
  pars.LastAccessResult = result;
  pars.NextAccess = CalcNextAccess(accessStart_, pars.AccessMode, pars.AccessTime, now);
  if (ConnLogWriter) ConnLogWriter(unit);
  Q_EMIT AccessEnded(unit, true);
}

}  // namespace vexor
