// The connection dispatcher: routes each unit to the transport of its port.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <vector>

#include "comm/xConnectionComm.h"

namespace vexor {

class Unit_;

class xConnection : public QObject {
  Q_OBJECT

 public:
  explicit xConnection(QObject* parent = nullptr);
  ~xConnection() override;

  // Units of kinds without a transport here (web server and the rest) are ignored.
  void AddClient(Unit_& Client, bool AddAsCurrentClient, bool RemoveWhenFinished,
                 bool AutomaticDialing = false);
  void RemoveClient(Unit_& Client);
  void Terminate();

  // Serial transport instances; instance 0 always exists.
  [[nodiscard]] std::size_t CommCount() const { return xConnComm_.size(); }
  [[nodiscard]] xConnectionComm& xConnComm(std::size_t index) { return *xConnComm_.at(index); }

 private:
  std::vector<std::unique_ptr<xConnectionComm>> xConnComm_;
};

}  // namespace vexor
