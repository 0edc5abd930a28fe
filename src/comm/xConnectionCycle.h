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
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "comm/AnswerBound.h"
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
  // listening port, owned by the transport otherwise. It holds its units
  // through their attachments: a unit that is destroyed leaves it at once.
  struct ClientList final : IConnClientHost_ {
    ClientList() = default;
    ClientList(const ClientList&) = delete;
    ClientList& operator=(const ClientList&) = delete;
    ~ClientList();

    std::vector<Entry> entries;
    // Removals the cycle itself decided (finished with RemoveWhenFinished, a
    // failed call): still in the list until the next client tick.
    std::deque<IConnClient_*> removals;
    // Taken out by RemoveClient during a call into a unit: asked nothing
    // more, reset and set to status 0 once the call has returned.
    std::vector<Entry> detached;
    IConnClient_* pending = nullptr;
    // Transport handlers under way on this list (each may be calling a unit).
    int dispatching = 0;
    // Told when a unit of the list was destroyed, after it left the list.
    std::function<void(IConnClient_*)> onDestroyed;

    void Add(const Entry& entry);
    // Takes the entry out; it stays attached when it goes to `detached`.
    Entry EraseAt(std::size_t index);
    void Clear();
    [[nodiscard]] std::optional<std::size_t> IndexOf(const IConnClient_* unit) const;
    [[nodiscard]] Entry* Find(const IConnClient_* unit);
    [[nodiscard]] bool Contains(const IConnClient_* unit) { return Find(unit) != nullptr; }
    void ClientDestroyed(IConnClient_& Client) override;
  };

  // Marks the list busy while a transport handler runs: a removal made then
  // from a unit's event detaches the unit and finishes it afterwards.
  class Dispatch {
   public:
    explicit Dispatch(std::shared_ptr<ClientList> list) : list_(std::move(list)) { ++list_->dispatching; }
    ~Dispatch() { --list_->dispatching; }
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;

   private:
    std::shared_ptr<ClientList> list_;
  };

  explicit xConnectionCycle(std::shared_ptr<ClientList> list = nullptr, QObject* parent = nullptr);
  ~xConnectionCycle() override;

  void AddClient(IConnClient_& Client, bool AddAsCurrentClient, bool RemoveWhenFinished, bool AutomaticDialing = false);
  // At once: the unit is asked nothing more. Outside a handler of this
  // transport it is also reset and set to status 0 now; from inside one (a
  // unit's event) that follows once the handler has returned.
  virtual void RemoveClient(IConnClient_& Client);
  virtual void Terminate();

  [[nodiscard]] std::size_t ClientCount() const { return list_->entries.size(); }
  // The unit's entry while it is served here.
  [[nodiscard]] std::optional<Entry> FindClient(const IConnClient_& Client) const {
    const auto i = list_->IndexOf(&Client);
    return i ? std::optional<Entry>(list_->entries[*i]) : std::nullopt;
  }
  [[nodiscard]] IConnClient_* Current() const { return current_; }
  [[nodiscard]] bool IsAwaiting() const { return awaiting_; }

  static constexpr std::int32_t kLongPauseStepMs = 60000;
  // Least pause after a pass that sent nothing, or when no unit of the list
  // can be polled: such passes must not spin.
  static constexpr std::int64_t kIdlePassPauseMs = 1000;

 protected:
  using Clock = std::chrono::steady_clock;
  // The clock the pause after an answer is measured on.
  [[nodiscard]] virtual Clock::time_point PauseClock() const { return Clock::now(); }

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
  // A unit leaves the list (its entry as it was added), before its reset.
  virtual void BeforeRemoval(IConnClient_& unit, const Entry& entry);
  virtual void OnFinished(IConnClient_& unit);
  virtual void OnAllRemoved() { ConnClose(); }
  [[nodiscard]] virtual bool ZeroStatusOnClose() const { return true; }
  virtual void AnswerTimedOut();

  void ClientTick();
  // The current unit left the list: its exchange is dropped and the next
  // tick serves the first unit. Only pointers are touched.
  virtual void CurrentGone();
  // Resets and zeroes the units taken out of the list, each after
  // BeforeRemoval; also the transports that share a list use it.
  void FinishDetached();

 public:
  static void FinishDetached(ClientList& list, const std::function<void(IConnClient_&, const Entry&)>& before,
                             bool reset);

 protected:
  // Moves past units that cannot be polled; false when none can (the line is
  // then closed and the next look is armed).
  bool PassOverUnpollable();
  // After a call into the current unit: false when the unit left meanwhile
  // (removed, destroyed, or the cycle ended), so it must not be used again.
  [[nodiscard]] bool StillCurrent(const IConnClient_* unit, std::uint64_t turn) const {
    return current_ == unit && turn_ == turn && unit != nullptr;
  }
  void SetCurrent(IConnClient_* unit, std::size_t index);
  // Asks the current unit for its request; false when the unit's events
  // ended the cycle meanwhile.
  bool AskCurrent();
  // Due time from the request's delay (and the silent interval when asked).
  void SetDue(bool useSilentInterval);
  virtual void ConnSendMessage();
  // Every arrival on the line goes through here: the answer awaited takes
  // it within its length and time bounds; other bytes are dropped.
  void ReceiveBytes(const char* data, std::size_t size);
  // Sees each arrival first: true when it ended the line (a modem's lost
  // carrier), after which nothing more is made of the bytes.
  virtual bool LineLost(std::string_view /*arrival*/) { return false; }
  // Forgets whatever of an answer was collected.
  void DropAnswer();
  void ConnEndTransaction(bool timedOut);
  // Arms the answer timer: a full answer time-out, or what is left of the
  // answer's window when that is shorter.
  void StartAnswerTimer();
  // Logs an answer cut short by its bounds, once until the unit answers
  // within them again.
  void LogBoundReached(IConnClient_& unit);
  // A socket failure or close: one attempt and one error, not finished.
  void FailedExchange();
  // The exchange is over: advance or stay, and arm the client timer.
  void FinishExchange(IConnClient_& unit, bool finished, bool error, std::uint64_t turn);
  // False when the unit left from inside its counters' events.
  bool CountExchange(IConnClient_& unit, bool error, std::uint64_t turn);
  void ConnClose();
  // 0: at the event loop's next turn.
  void ArmClientTimer(std::int64_t ms);

  // Position of the current unit's entry: a unit added twice is served
  // at each of its places in turn.
  [[nodiscard]] std::size_t CurrentPosition() const;

  // Set when the list is this cycle's own, not a listening port's.
  bool ownsList_ = false;
  std::shared_ptr<ClientList> list_;
  IConnClient_* current_ = nullptr;
  // Where the current unit stood when it left the list.
  std::size_t resumeAt_ = 0;
  // Changes whenever current_ is set or leaves: a unit pointer kept across a
  // call is compared with it, so a new unit at a freed address is not
  // taken for the old one.
  std::uint64_t turn_ = 0;
  // No request went out in the current unit's pass so far.
  bool passEmpty_ = true;
  // Where current_ was last made current; checked before use, since the
  // list may change under it (removals, other connections of a port).
  std::size_t currentIndex_ = 0;
  ByteString request_;
  std::int32_t expected_ = 0;
  std::int32_t messageDelay_ = 0;
  // The current request's longest valid answer (0: the default).
  std::int32_t declaredLimit_ = 0;
  // Length bound of the answer awaited, and the end of its time window.
  AnswerBound bound_;
  Clock::time_point sentAt_{};
  Clock::time_point answerDeadline_{};
  // The answer timer, as last armed, ends at the window's end.
  bool timerAtDeadline_ = false;
  // Units whose answer was last cut short by its bounds (logged once).
  std::vector<const IConnClient_*> boundLogged_;
  Clock::time_point due_{};
  // When the last exchange's answer (or failure) was taken up: the pause
  // that follows runs from here.
  Clock::time_point answeredAt_{};
  bool awaiting_ = false;
  // A request expecting no answer waits for its send to complete.
  bool awaitingSend_ = false;
  double bytesSent_ = 0;
  double bytesReceived_ = 0;
  std::int32_t answerTimeout_ = 0;
  std::int64_t longPauseLeft_ = 0;

  QTimer tmrClients_;
  QTimer tmrTimeout_;
  QTimer tmrDelay_;

 private:
  // The answer so far, and the bytes of it that arrived beyond its bound.
  ByteString buffer_;
  double bytesDropped_ = 0;
};

}  // namespace vexor
