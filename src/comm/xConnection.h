// The connection dispatcher: routes each unit to the transport of its port.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/xConnectionComm.h"
#include "comm/xConnectionFile.h"
#include "comm/xConnectionModem.h"
#include "comm/xConnectionTCPClient.h"
#include "comm/xConnectionTCPServer.h"

namespace vexor {

class IConnClient_;
class Unit_;

class xConnection : public QObject {
  Q_OBJECT

 public:
  explicit xConnection(QObject* parent = nullptr);
  ~xConnection() override;

  // Units of kinds without a transport here (web server and the rest) are ignored.
  void AddClient(IConnClient_& Client, bool AddAsCurrentClient, bool RemoveWhenFinished, bool AutomaticDialing = false);
  void RemoveClient(IConnClient_& Client);
  // The unit's entry in the transport its current parameters lead to.
  [[nodiscard]] std::optional<xConnectionCycle::Entry> FindClient(IConnClient_& Client) const;
  void Terminate();

  // Given to every modem transport: writes a unit's connection log row (when
  // set; the transport's own writer otherwise), and shows a failed manual
  // connection without blocking.
  std::function<void(Unit_&)> ConnLogWriter;
  std::function<void(const std::string&, std::function<void()>)> ModemFailureNotice;

  // Serial transport instances; instance 0 always exists.
  [[nodiscard]] std::size_t CommCount() const { return xConnComm_.size(); }
  [[nodiscard]] xConnectionComm& xConnComm(std::size_t index) { return *xConnComm_.at(index); }
  [[nodiscard]] std::size_t TCPClientCount() const { return xConnTCPClient_.size(); }
  [[nodiscard]] xConnectionTCPClient& xConnTCPClient(std::size_t index) { return *xConnTCPClient_.at(index); }
  [[nodiscard]] std::size_t TCPServerCount() const { return xConnTCPServer_.size(); }
  [[nodiscard]] xConnectionTCPServer& xConnTCPServer(std::size_t index) { return *xConnTCPServer_.at(index); }
  [[nodiscard]] std::size_t ModemCount() const { return xConnModem_.size(); }
  [[nodiscard]] xConnectionModem& xConnModem(std::size_t index) { return *xConnModem_.at(index); }
  [[nodiscard]] xConnectionFile& xConnFile() { return *xConnFile_; }

 Q_SIGNALS:
  // A modem access is over (the dial-up scheduler's AccessEnded).
  void ModemAccessEnded(vexor::Unit_& Client, bool Recorded);

 private:
  xConnectionModem& NewModem();

  std::vector<std::unique_ptr<xConnectionComm>> xConnComm_;
  std::vector<std::unique_ptr<xConnectionTCPClient>> xConnTCPClient_;
  std::vector<std::unique_ptr<xConnectionTCPServer>> xConnTCPServer_;
  std::vector<std::unique_ptr<xConnectionModem>> xConnModem_;
  std::unique_ptr<xConnectionFile> xConnFile_;
};

}  // namespace vexor
