// Modem transport: dials the units' telephone numbers with Hayes commands on
// one serial port, polls them over the call and records each access.
#pragma once

#include <QSerialPort>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "comm/modModem.h"
#include "comm/xConnectionCycle.h"

namespace vexor {

class Unit_;

class xConnectionModem : public xConnectionCycle {
  Q_OBJECT

 public:
  enum class ModemState { New, Initialising, Dialling, Connected };
  // How a call ended when it did not end with the unit's pass.
  enum class Outcome { NoCarrier, NoAnswer, LineBusy, NoDialtone, PortError, InvalidNumber };

  // `now` gives the local time as a day serial; tests pass their own clock.
  explicit xConnectionModem(QObject* parent = nullptr, std::function<double()> now = nullptr);
  ~xConnectionModem() override;

  [[nodiscard]] std::int32_t CommPort() const { return commPort_; }
  void CommPort(std::int32_t value) { commPort_ = value < 0 ? -1 : value; }

  void Terminate() override;

  [[nodiscard]] ModemState State() const { return state_; }
  [[nodiscard]] bool IsPortOpen() const { return port_.isOpen(); }

  // Writes a unit's connection log row: by default into the settings
  // database and the unit's database of the data folder.
  std::function<void(Unit_&)> ConnLogWriter;
  // Shows why a manual connection failed without blocking, and calls
  // `closed` once the user has dismissed it. Not set: nothing is shown.
  std::function<void(const std::string& text, std::function<void()> closed)> FailureNotice;

  // Answer time-out of an exchange on a call: the unit's Timeout when above 0, else 3000 ms.
  [[nodiscard]] static std::int32_t AnswerTimeoutMs(std::int32_t timeout) {
    return timeout > 0 ? timeout : kDefaultTimeoutMs;
  }
  // Waits for OK and for the dial result; tests shorten them.
  void SetSetupWaits(int okWaitMs, int dialWaitMs) {
    okWaitMs_ = okWaitMs;
    dialWaitMs_ = dialWaitMs;
  }

  [[nodiscard]] static ConnStatusCode StatusOf(Outcome o);
  [[nodiscard]] static const char* TextOf(Outcome o);
  // The message of a failed manual connection.
  [[nodiscard]] static std::string FailureText(Outcome o);

  static constexpr int kOkWaitMs = 1000;
  static constexpr int kDialWaitMs = 60000;
  static constexpr int kHangUpPauseMs = 3000;
  static constexpr int kAutomaticFailurePauseMs = 1000;
  static constexpr std::int32_t kDefaultTimeoutMs = 3000;
  // "ATE0" sent this many times without OK ends the access as a port error.
  static constexpr int kMaxInitAttempts = 5;
  // This many dials without a final result end the access as no answer.
  static constexpr int kMaxDialAttempts = 2;

 Q_SIGNALS:
  // The access of a unit taken off the transport is over; Recorded: it
  // wrote its access record, connection log row and next access.
  void AccessEnded(vexor::Unit_& Client, bool Recorded);

 protected:
  void ServeCurrent() override;
  void WriteRequest(const ByteString& request) override;
  void ClosePort() override;
  void DiscardInput() override;
  void BeforeRemoval(IConnClient_& client, const Entry& entry) override;
  void OnFinished(IConnClient_&) override {}
  [[nodiscard]] bool ZeroStatusOnClose() const override { return false; }
  void AnswerTimedOut() override;
  void ConnSendMessage() override;
  bool LineLost(std::string_view arrival) override;

 private:
  enum class OpenResult { Ready, HangUp, PortError, InvalidNumber, Gone };
  OpenResult ModemOpen();
  void OnReadyRead();
  void WriteText(const std::string& text);
  void EndCall(Outcome outcome);

  std::function<double()> now_;
  std::int32_t commPort_ = -1;
  QSerialPort port_;
  ModemState state_ = ModemState::New;
  // The modem's replies while a call is set up.
  ByteString setupReply_;
  // The last bytes of a call, where a lost carrier is looked for.
  ByteString carrierWatch_;
  std::int32_t appliedPort_ = -1;
  std::int32_t appliedBaud_ = 0;
  std::int32_t appliedStop_ = 0;
  std::string appliedNumber_;
  bool appliedSet_ = false;
  double accessStart_ = 0;
  double connectTime_ = 0;
  int okWaitMs_ = kOkWaitMs;
  int dialWaitMs_ = kDialWaitMs;
  int initAttempts_ = 0;
  int dialAttempts_ = 0;
};

}  // namespace vexor
