// Data-source transport: asks each unit in turn, on a slow timer, to read
// what is new in the file another program keeps for it.
#pragma once

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "units/framework/IConnClient_.h"

namespace vexor {

class xConnectionFile : public QObject, public IConnClientHost_ {
  Q_OBJECT

 public:
  explicit xConnectionFile(QObject* parent = nullptr);
  ~xConnectionFile() override;

  void AddClient(IConnClient_& Client);
  void RemoveClient(IConnClient_& Client);
  void Terminate();

  // One tick of the timer, as the event loop makes it.
  void Tick();

  [[nodiscard]] std::size_t ClientCount() const { return clients_ ? clients_->size() : 0; }
  [[nodiscard]] bool HasClient(const IConnClient_& Client) const {
    return clients_ && std::find(clients_->begin(), clients_->end(), &Client) != clients_->end();
  }
  [[nodiscard]] bool IsRunning() const { return tmrClients_.isActive(); }
  [[nodiscard]] int Interval() const { return tmrClients_.interval(); }
  [[nodiscard]] int SkipCount() const { return skip_; }
  // 1-based position of the unit the next check serves.
  [[nodiscard]] std::size_t NextPosition() const { return next_; }

  static constexpr int kStepMs = 1000;
  static constexpr int kPauseTickMs = 60000;
  // Ticks let pass in the pause: a new cycle 60 minutes after the last unit.
  static constexpr int kPauseSkips = 59;

 private:
  void ClientDestroyed(IConnClient_& Client) override;
  // Back to the first unit after a removal; the timer stops when none is left.
  void AfterRemoval();

  std::optional<std::vector<IConnClient_*>> clients_;
  // A unit's check is under way, and whether the list changed under it.
  bool checking_ = false;
  bool removedDuringCheck_ = false;
  std::size_t next_ = 1;
  int skip_ = 0;
  QTimer tmrClients_;
};

}  // namespace vexor
