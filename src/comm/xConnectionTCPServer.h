// TCP server transport: listens on one local port and, on every connection a
// device makes, polls the units of that port in turn.
#pragma once

#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "comm/ISocketEventListener_.h"
#include "comm/xConnectionCycle.h"

namespace vexor {

class cSocket;
class xConnectionTCPServer;

// One accepted connection, running the polling cycle over the port's units.
class ConnSlot : public xConnectionCycle {
  Q_OBJECT

 public:
  ConnSlot(xConnectionTCPServer& server, std::shared_ptr<ClientList> list);
  ~ConnSlot() override;

  [[nodiscard]] bool IsFree() const { return socket_ == nullptr; }
  [[nodiscard]] cSocket* SlotSocket() const { return socket_.get(); }
  // In the middle of this unit's pass (asked and not finished).
  [[nodiscard]] bool Serves(const IConnClient_* unit) const { return engaged_ && current_ == unit; }
  // Waiting for this unit to be free, since the given turn (lower: longer).
  [[nodiscard]] bool WaitsFor(const IConnClient_* unit, std::uint64_t before) const {
    return waitTicket_ != 0 && waitTicket_ < before && current_ == unit;
  }

 private:
  friend class xConnectionTCPServer;

  void Start(std::unique_ptr<cSocket> socket, std::int64_t firstDelayMs);
  void Free();
  void Bytes(const ByteString& data);
  void Sent();

  bool TickAllowed() override;
  void ServeCurrent() override;
  void WriteRequest(const ByteString& request) override;
  void ClosePort() override {}
  [[nodiscard]] bool EndsWithoutAnswerAtOnce() const override { return false; }
  [[nodiscard]] std::int64_t PauseWhenUnfinished(bool error) const override { return error ? 100 : 1; }
  void AfterAdvance(bool wrapped, std::int64_t pause) override;
  void OnFinished(IConnClient_& unit) override;
  void OnAllRemoved() override;
  void CurrentGone() override;
  void AnswerTimedOut() override;
  void ConnSendMessage() override;
  // The slot's unit was taken off at another connection's tick: it is asked
  // nothing more and the slot is freed. True when that happened.
  bool FreeIfUnitGone();

  xConnectionTCPServer& server_;
  std::unique_ptr<cSocket> socket_;
  bool engaged_ = false;
  // Set while this slot waits for its unit: the slot that waited longest
  // takes it next, so a busy slot cannot keep a unit from the others.
  std::uint64_t waitTicket_ = 0;
  // Bytes the peer sent during the current cycle through the units.
  std::int64_t heardThisCycle_ = 0;
  int silentCycles_ = 0;
  // When the peer last sent a byte (or connected): the connection silent
  // longest gives way to a new one when all are taken.
  std::chrono::steady_clock::time_point lastHeard_{};
};

class xConnectionTCPServer : public QObject, public ISocketEventListener_ {
  Q_OBJECT

 public:
  explicit xConnectionTCPServer(QObject* parent = nullptr);
  ~xConnectionTCPServer() override;

  // -1 while the instance is free; otherwise 0 to 65535, never folded.
  [[nodiscard]] std::int32_t LocalPort() const { return localPort_; }
  void LocalPort(std::int32_t value) { localPort_ = (value >= 0 && value <= 65535) ? value : -1; }

  void AddClient(IConnClient_& Client, bool AddAsCurrentClient, bool RemoveWhenFinished);
  void RemoveClient(IConnClient_& Client);
  void Terminate();

  [[nodiscard]] std::size_t ClientCount() const { return list_->entries.size(); }
  [[nodiscard]] std::optional<xConnectionCycle::Entry> FindClient(const IConnClient_& Client) const {
    const auto i = list_->IndexOf(&Client);
    return i ? std::optional<xConnectionCycle::Entry>(list_->entries[*i]) : std::nullopt;
  }
  [[nodiscard]] bool IsListening() const;
  // Port actually listened on (LocalPort 0 takes a free one).
  [[nodiscard]] std::uint16_t ListeningPort() const;
  [[nodiscard]] std::size_t SlotCount() const { return slots_.size(); }
  [[nodiscard]] std::size_t BusySlots() const;
  [[nodiscard]] int ListenRetryMs() const { return tmrListening_.isActive() ? tmrListening_.interval() : 0; }
  // One try to listen, as the listening timer makes it.
  void ListeningTick();
  // At most this many connections at once: one per unit of the port.
  [[nodiscard]] std::size_t MaxConnections() const;

  static constexpr int kRelistenMs = 10000;
  // Whole cycles through the units without a byte from the peer before its
  // connection is closed: nothing of this port is behind it.
  static constexpr int kSilentCyclesBeforeClose = 2;
  static constexpr std::int32_t kDefaultTimeoutMs = 30000;

  // ISocketEventListener_
  void Connect(cSocket&) override {}
  void ConnectionRequest(cSocket& SocketPtr, cSocket& SocketId) override;
  void CloseConnection(cSocket& SocketPtr) override;
  void DataArrival(cSocket& SocketPtr, std::int32_t BytesBuffered) override;
  void Error(cSocket& SocketPtr, std::int32_t Number, const std::string& Description) override;
  void SendComplete(cSocket& SocketPtr) override;

 private:
  friend class ConnSlot;
  using Clock = std::chrono::steady_clock;

  ConnSlot* SlotOf(const cSocket& socket) const;
  // A unit left the list: slots in its pass let it go; an empty list stops the port.
  void UnitLeft(IConnClient_* unit);
  void FinishDetached();
  void StopListening();
  // The unit is in its pass on another slot, or another slot has waited for it longer.
  [[nodiscard]] bool MustWait(const ConnSlot& asking, const IConnClient_* unit) const;
  // A unit finished its pass on `from`: a slot waiting for it takes it at once.
  void HandOver(const ConnSlot& from, const IConnClient_* unit);

  std::int32_t localPort_ = -1;
  std::shared_ptr<xConnectionCycle::ClientList> list_;
  std::unique_ptr<cSocket> listenSocket_;
  // When a unit last finished its pass on any connection.
  std::optional<Clock::time_point> lastPassEnd_;
  std::vector<std::unique_ptr<ConnSlot>> slots_;
  std::uint64_t waitTickets_ = 0;
  QTimer tmrListening_;
};

}  // namespace vexor
