// Routing of units to transport instances.
#include "comm/xConnection.h"

#include "units/framework/Unit_.h"

namespace vexor {

xConnection::xConnection(QObject* parent) : QObject(parent) {
  xConnComm_.push_back(std::make_unique<xConnectionComm>());
}

xConnection::~xConnection() = default;

void xConnection::AddClient(Unit_& Client, bool AddAsCurrentClient, bool RemoveWhenFinished,
                            bool AutomaticDialing) {
  (void)AutomaticDialing;  // only a modem transport dials
  const cConnPars& pars = Client.ConnPars();
  if (pars.ConnType != ConnTypeSerial) return;
  xConnectionComm* chosen = nullptr;
  for (auto& comm : xConnComm_) {
    if (comm->CommPort() == pars.Port) {
      chosen = comm.get();
      break;
    }
  }
  if (chosen == nullptr) {
    // Only instance 0 is tested for being free.
    if (xConnComm_[0]->CommPort() == -1) {
      chosen = xConnComm_[0].get();
    } else {
      xConnComm_.push_back(std::make_unique<xConnectionComm>());
      chosen = xConnComm_.back().get();
    }
    chosen->CommPort(pars.Port);
  }
  chosen->AddClient(Client, AddAsCurrentClient, RemoveWhenFinished);
}

void xConnection::RemoveClient(Unit_& Client) {
  const cConnPars& pars = Client.ConnPars();
  if (pars.ConnType != ConnTypeSerial) return;
  for (auto& comm : xConnComm_) {
    if (comm->CommPort() == pars.Port) {
      comm->RemoveClient(Client);
      return;
    }
  }
}

void xConnection::Terminate() {
  // Instances above 0 may be the caller's own transport (a unit event
  // arriving from inside its cycle): they are released from the event loop.
  while (xConnComm_.size() > 1) {
    std::unique_ptr<xConnectionComm> extra = std::move(xConnComm_.back());
    xConnComm_.pop_back();
    extra->Terminate();
    extra.release()->deleteLater();
  }
  xConnComm_[0]->Terminate();
}

}  // namespace vexor
