// Serial-port transport: polls the units of one port in turn on the Qt event loop.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "common/ByteString.h"

namespace vexor {

class Unit_;

// Answer time-out of one serial exchange: the unit's Timeout when above 0,
// else the line time of request and answer plus 500 ms, never less than
// 1152000 / baud + 500 ms. 0 when the baud rate is not positive.
[[nodiscard]] std::int32_t SerialAnswerTimeoutMs(std::int32_t timeout, std::int32_t baud,
                                                 std::int32_t stopBits, std::int32_t requestBytes,
                                                 std::int32_t expectedBytes);

class xConnectionComm : public QObject {
  Q_OBJECT

 public:
  explicit xConnectionComm(QObject* parent = nullptr);
  ~xConnectionComm() override;

  // Serial port number served; -1 while the instance is free.
  [[nodiscard]] std::int32_t CommPort() const { return commPort_; }
  void CommPort(std::int32_t value) { commPort_ = value & 32767; }

  void AddClient(Unit_& Client, bool AddAsCurrentClient, bool RemoveWhenFinished);
  // Queued: the unit leaves the list at the next client tick.
  void RemoveClient(Unit_& Client);
  void Terminate();

  // Read-only views for the dispatcher and tests.
  [[nodiscard]] std::size_t ClientCount() const { return clients_.size(); }
  [[nodiscard]] bool IsPortOpen() const { return port_.isOpen(); }

  // Bytes kept beyond the expected answer length before more are dropped.
  static constexpr std::int32_t kReplyMargin = 256;
  static constexpr std::int32_t kLongPauseStepMs = 60000;
  static constexpr std::int32_t kOpenRetryMs = 333;

 private:
  using Clock = std::chrono::steady_clock;

  void ClientTick();
  bool ConnOpen();
  void ConnSendMessage();
  void ConnEndTransaction(bool timedOut);
  void ConnClose();
  void OnReadyRead();
  void OnAnswerTimeout();
  void ArmClientTimer(std::int64_t ms);
  Unit_* Current() const;
  std::size_t BufferCap() const;

  std::int32_t commPort_ = -1;
  std::vector<Unit_*> clients_;
  std::vector<bool> removeWhenFinished_;
  std::size_t current_ = 0;
  Unit_* pendingCurrent_ = nullptr;
  std::deque<Unit_*> removals_;

  ByteString request_;
  std::int32_t expected_ = 0;
  Clock::time_point due_{};
  ByteString buffer_;
  bool awaiting_ = false;
  double bytesSent_ = 0;
  double bytesReceived_ = 0;
  // Bytes of the current answer that arrived beyond the buffer's cap.
  double bytesDropped_ = 0;

  std::int32_t appliedPort_ = -1;
  std::int32_t appliedBaud_ = 0;
  std::int32_t appliedStop_ = 0;
  std::int32_t answerTimeout_ = 0;
  std::int64_t longPauseLeft_ = 0;

  QSerialPort port_;
  QTimer tmrClients_;
  QTimer tmrTimeout_;
  QTimer tmrDelay_;
};

}  // namespace vexor
