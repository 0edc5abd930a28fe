// The polling cycle every device transport runs over its line: the client
// list with its removal queue and pending current client, the client tick
// with long pauses, the send delay, the answer collection and time-out, the
// hand-over to the unit and the statistics. Transports supply the line.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "common/ByteString.h"
#include "units/framework/IConnClient_.h"

namespace vexor {


class xConnectionCycle : public QObject {
  Q_OBJECT

 public:
  struct Entry {
    IConnClient_* unit = nullptr;
    bool RemoveWhenFinished = false;
    bool AutomaticDialing = false;
  };
  // The units served, in the order added; shared by the connections of a
  // listening port, owned by the transport otherwise.
  struct ClientList {
    std::vector<Entry> entries;
    std::deque<IConnClient_*> removals;
    IConnClient_* pending = nullptr;
    [[nodiscard]] Entry* Find(const IConnClient_* unit);
    [[nodiscard]] bool Contains(const IConnClient_* unit) { return Find(unit) != nullptr; }
  };

  explicit xConnectionCycle(std::shared_ptr<ClientList> list = nullptr, QObject* parent = nullptr);
  ~xConnectionCycle() override;

  void AddClient(IConnClient_& Client, bool AddAsCurrentClient, bool RemoveWhenFinished,
                 bool AutomaticDialing = false);
  // Queued: the unit leaves the list at the next client tick.
  virtual void RemoveClient(IConnClient_& Client);
  virtual void Terminate();

  [[nodiscard]] std::size_t ClientCount() const { return list_->entries.size(); }
  [[nodiscard]] IConnClient_* Current() const { return current_; }
  [[nodiscard]] bool IsAwaiting() const { return awaiting_; }

  static constexpr std::int32_t kLongPauseStepMs = 60000;
  // Bytes kept beyond the expected answer length before more are dropped.
  static constexpr std::int32_t kReplyMargin = 256;

 protected:
  using Clock = std::chrono::steady_clock;

  // The transport's part of a client tick, once removals and the pending
  // current client are honoured: open the line, ask, send, set the status.
  virtual void ServeCurrent() = 0;
  virtual void WriteRequest(const ByteString& request) = 0;
  virtual void ClosePort() = 0;
  virtual void DiscardInput() {}
  // False: the tick does nothing (a connection that is gone).
  virtual bool TickAllowed() { return true; }
  // A request that expects no answer ends its exchange at once on a serial
  // line; a socket ends it when the request was handed to the network.
  [[nodiscard]] virtual bool EndsWithoutAnswerAtOnce() const { return true; }
  [[nodiscard]] virtual std::int64_t PauseWhenUnfinished(bool error) const;
  // The next unit became current (wrapped: the cycle through the list is over).
  virtual void AfterAdvance(bool wrapped, std::int64_t pause);
  virtual void BeforeRemoval(IConnClient_& unit);
  virtual void OnFinished(IConnClient_& unit);
  virtual void OnAllRemoved() { ConnClose(); }
  [[nodiscard]] virtual bool ZeroStatusOnClose() const { return true; }
  virtual void AnswerTimedOut();

  void ClientTick();
  // Asks the current unit for its request; false when the unit's events
  // ended the cycle meanwhile.
  bool AskCurrent();
  // Due time from the request's delay (and the silent interval when asked).
  void SetDue(bool useSilentInterval);
  virtual void ConnSendMessage();
  void ReceiveBytes(const char* data, std::size_t size);
  void ConnEndTransaction(bool timedOut);
  // A socket failure or close: one attempt and one error, not finished.
  void FailedExchange();
  // The exchange is over: advance or stay, and arm the client timer.
  void FinishExchange(IConnClient_& unit, bool finished, bool error);
  void CountExchange(IConnClient_& unit, bool error);
  void ConnClose();
  void ArmClientTimer(std::int64_t ms);
  [[nodiscard]] std::size_t BufferCap() const;

  // Position of the current unit's entry: a unit added twice is served
  // at each of its places in turn.
  [[nodiscard]] std::size_t CurrentPosition() const;

  std::shared_ptr<ClientList> list_;
  IConnClient_* current_ = nullptr;
  // Where current_ was last made current; checked before use, since the
  // list may change under it (removals, other connections of a port).
  std::size_t currentIndex_ = 0;
  ByteString request_;
  std::int32_t expected_ = 0;
  std::int32_t messageDelay_ = 0;
  Clock::time_point due_{};
  ByteString buffer_;
  bool awaiting_ = false;
  // A request expecting no answer waits for its send to complete.
  bool awaitingSend_ = false;
  double bytesSent_ = 0;
  double bytesReceived_ = 0;
  // Bytes of the current answer that arrived beyond the buffer's cap.
  double bytesDropped_ = 0;
  std::int32_t answerTimeout_ = 0;
  std::int64_t longPauseLeft_ = 0;

  QTimer tmrClients_;
  QTimer tmrTimeout_;
  QTimer tmrDelay_;
};

}  // namespace vexor
