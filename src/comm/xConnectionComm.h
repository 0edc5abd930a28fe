// Serial-port transport: polls the units of one port in turn on the Qt event loop.
#pragma once

#include <QSerialPort>
#include <cstdint>
#include <string>

#include "comm/xConnectionCycle.h"

namespace vexor {

// Answer time-out of one serial exchange: the unit's Timeout when above 0,
// else the line time of request and answer plus 500 ms, never less than
// 1152000 / baud + 500 ms. 0 when the baud rate is not positive.
[[nodiscard]] std::int32_t SerialAnswerTimeoutMs(std::int32_t timeout, std::int32_t baud, std::int32_t stopBits,
                                                 std::int32_t requestBytes, std::int32_t expectedBytes);

class xConnectionComm : public xConnectionCycle {
  Q_OBJECT

 public:
  explicit xConnectionComm(QObject* parent = nullptr);
  ~xConnectionComm() override;

  // Serial port number served; -1 while the instance is free.
  [[nodiscard]] std::int32_t CommPort() const { return commPort_; }
  void CommPort(std::int32_t value) { commPort_ = value & 32767; }

  void Terminate() override;

  [[nodiscard]] bool IsPortOpen() const { return port_.isOpen(); }

  static constexpr std::int32_t kOpenRetryMs = 333;

 protected:
  void ServeCurrent() override;
  void WriteRequest(const ByteString& request) override;
  void ClosePort() override;
  void DiscardInput() override;

 private:
  bool ConnOpen();
  void ReportOpenFailure();
  void OnReadyRead();

  std::int32_t commPort_ = -1;
  std::int32_t appliedPort_ = -1;
  std::int32_t appliedBaud_ = 0;
  std::int32_t appliedStop_ = 0;
  QSerialPort port_;
  std::string openDevice_;   // the device of the last open
  std::string openFailure_;  // why it failed, empty when it did not
  std::string received_;     // the bytes of the last read

};

}  // namespace vexor
