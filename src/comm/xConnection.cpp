// Routing of units to transport instances.
#include "comm/xConnection.h"

#include "units/framework/Unit_.h"

namespace vexor {

namespace {

// The instance serving `key`, else a free one, else a new one.
template <typename T, typename Matches, typename IsFree>
T& Route(std::vector<std::unique_ptr<T>>& all, Matches matches, IsFree isFree, bool& fresh) {
  // Searches in two passes, so an instance already serving the key wins over a free one that
  // stands earlier. With a free instance first and one serving the key second, a single pass would
  // take the free one and serve the same key twice.
  fresh = false;
  for (auto& x : all)
    if (matches(*x)) return *x;
  for (auto& x : all) {
    if (isFree(*x)) {
      // Tells the caller that the instance has no key yet. The caller must set it before the next
      // routing call, or the instance still counts as free and goes to another key.
      fresh = true;
      return *x;
    }
  }
  all.push_back(std::make_unique<T>());
  fresh = true;
  // The reference outlives later growth of the vector, which moves the pointers and not the
  // instances.
  return *all.back();
}

// Instances may be the caller's own transport (a unit event arriving from
// inside its cycle): they are released from the event loop.
template <typename T>
void Release(std::vector<std::unique_ptr<T>>& all) {
  for (auto& x : all) {
    x->Terminate();
    // Gives up ownership first, so that clearing the vector below destroys only null pointers,
    // while Qt deletes the object once control is back in the event loop.
    x.release()->deleteLater();
  }
  all.clear();
}

// A serial instance keeps 15 bits of its port number; a unit's port may be
// stored wider (TCP ports), so it is compared the way the instance keeps it.
bool ServesSerialPort(const xConnectionComm& comm, std::int32_t port) {
  // Port 40000 is kept as 40000 & 32767 = 7232. Compared unmasked it would match no instance, and
  // each added unit would get a new one. A negative port stays as it is, since masking would turn
  // -1 into 32767.
  return comm.CommPort() == (port < 0 ? port : (port & 32767));
}

}  // namespace

xConnection::xConnection(QObject* parent) : QObject(parent), xConnFile_(std::make_unique<xConnectionFile>()) {
  // AddClient and Terminate use element 0 without checking, so the vector must not become empty.
  xConnComm_.push_back(std::make_unique<xConnectionComm>());
}

// Deletes the transports at once, without the deferral Terminate uses, so it must not run from
// inside a transport's own cycle.
xConnection::~xConnection() = default;

xConnectionModem& xConnection::NewModem() {
  auto m = std::make_unique<xConnectionModem>();
  // Forwards signal to signal. Modem instances have to be created here, or the end of their
  // accesses would not reach listeners of the dispatcher.
  connect(m.get(), &xConnectionModem::AccessEnded, this, &xConnection::ModemAccessEnded);
  xConnModem_.push_back(std::move(m));
  return *xConnModem_.back();
}

// The route follows from the unit's parameters at the time of the call, and RemoveClient and
// FindClient work it out again. Remove a unit before changing its connection type, port or
// address, then add it again, or they will look in the wrong transport.
void xConnection::AddClient(IConnClient_& Client, bool AddAsCurrentClient, bool RemoveWhenFinished,
                            bool AutomaticDialing) {
  const cConnPars& pars = Client.ConnPars();
  bool fresh = false;
  switch (pars.ConnType) {
    case ConnTypeSerial: {
      xConnectionComm* chosen = nullptr;
      for (auto& comm : xConnComm_) {
        if (ServesSerialPort(*comm, pars.Port)) {
          chosen = comm.get();
          break;
        }
      }
      if (chosen == nullptr) {
        // Only instance 0 is tested for being free.
        if (xConnComm_[0]->CommPort() == -1) {
          // Terminate resets instance 0 to -1 and drops the others, so this is the one taken up
          // again afterwards.
          chosen = xConnComm_[0].get();
        } else {
          xConnComm_.push_back(std::make_unique<xConnectionComm>());
          chosen = xConnComm_.back().get();
        }
        chosen->CommPort(pars.Port);
      }
      chosen->AddClient(Client, AddAsCurrentClient, RemoveWhenFinished);
      return;
    }
    case ConnTypeTcpClient: {
      auto& t = Route(
          xConnTCPClient_,
          [&](xConnectionTCPClient& x) { return x.RemoteHost() == pars.IpAddress && x.RemotePort() == pars.Port; },
          [](xConnectionTCPClient& x) { return x.RemotePort() == -1; }, fresh);
      // A transport found by its address keeps its settings; only a free or new one is given them.
      if (fresh) {
        t.RemoteHost(pars.IpAddress);
        t.RemotePort(pars.Port);
      }
      t.AddClient(Client, AddAsCurrentClient, RemoveWhenFinished);
      return;
    }
    case ConnTypeTcpServer: {
      auto& t = Route(
          xConnTCPServer_, [&](xConnectionTCPServer& x) { return x.LocalPort() == pars.Port; },
          [](xConnectionTCPServer& x) { return x.LocalPort() == -1; }, fresh);
      if (fresh) t.LocalPort(pars.Port);
      t.AddClient(Client, AddAsCurrentClient, RemoveWhenFinished);
      return;
    }
    case ConnTypeModem: {
      xConnectionModem* chosen = nullptr;
      // The null test keeps the first match, although the loop runs to the end.
      for (auto& m : xConnModem_)
        if (chosen == nullptr && m->CommPort() == pars.Port) chosen = m.get();
      if (chosen == nullptr) {
        for (auto& m : xConnModem_)
          if (chosen == nullptr && m->CommPort() == -1) chosen = m.get();
        if (chosen == nullptr) chosen = &NewModem();
        chosen->CommPort(pars.Port);
      }
      if (ConnLogWriter) chosen->ConnLogWriter = ConnLogWriter;
      // Assigned even when empty, unlike the log writer above. Both are handed over at each add,
      // so a later change reaches an existing modem transport only with the next unit added to its
      // port.
      chosen->FailureNotice = ModemFailureNotice;
      chosen->AddClient(Client, AddAsCurrentClient, RemoveWhenFinished, AutomaticDialing);
      return;
    }
    case ConnTypeDataSource: xConnFile_->AddClient(Client); return;
    default: return;
  }
}

// Does nothing when no transport matches. A transport left without units stays in its vector.
void xConnection::RemoveClient(IConnClient_& Client) {
  const cConnPars& pars = Client.ConnPars();
  switch (pars.ConnType) {
    case ConnTypeSerial:
      for (auto& comm : xConnComm_) {
        if (ServesSerialPort(*comm, pars.Port)) {
          comm->RemoveClient(Client);
          return;
        }
      }
      return;
    case ConnTypeTcpClient:
      for (auto& t : xConnTCPClient_) {
        if (t->RemoteHost() == pars.IpAddress && t->RemotePort() == pars.Port) {
          t->RemoveClient(Client);
          return;
        }
      }
      return;
    case ConnTypeTcpServer:
      for (auto& t : xConnTCPServer_) {
        if (t->LocalPort() == pars.Port) {
          t->RemoveClient(Client);
          return;
        }
      }
      return;
    case ConnTypeModem:
      for (auto& m : xConnModem_) {
        if (m->CommPort() == pars.Port) {
          m->RemoveClient(Client);
          return;
        }
      }
      return;
    case ConnTypeDataSource: xConnFile_->RemoveClient(Client); return;
    default: return;
  }
}

std::optional<xConnectionCycle::Entry> xConnection::FindClient(IConnClient_& Client) const {
  const cConnPars& pars = Client.ConnPars();
  switch (pars.ConnType) {
    case ConnTypeSerial:
      // The first instance on the port decides: if it does not hold the unit, no further one is
      // searched.
      for (const auto& comm : xConnComm_)
        if (ServesSerialPort(*comm, pars.Port)) return comm->FindClient(Client);
      return std::nullopt;
    case ConnTypeTcpClient:
      for (const auto& t : xConnTCPClient_)
        if (t->RemoteHost() == pars.IpAddress && t->RemotePort() == pars.Port) return t->FindClient(Client);
      return std::nullopt;
    case ConnTypeTcpServer:
      for (const auto& t : xConnTCPServer_)
        if (t->LocalPort() == pars.Port) return t->FindClient(Client);
      return std::nullopt;
    case ConnTypeModem:
      for (const auto& m : xConnModem_)
        if (m->CommPort() == pars.Port) return m->FindClient(Client);
      return std::nullopt;
    case ConnTypeDataSource:
      // The add flags are not passed to the file transport, so the entry reports both as false.
      if (xConnFile_->HasClient(Client)) return xConnectionCycle::Entry{&Client, false, false};
      return std::nullopt;
    default: return std::nullopt;
  }
}

void xConnection::Terminate() {
  while (xConnComm_.size() > 1) {
    // Taken out of the vector before it is ended, so a unit event raised by Terminate cannot be
    // routed back to it.
    std::unique_ptr<xConnectionComm> extra = std::move(xConnComm_.back());
    xConnComm_.pop_back();
    extra->Terminate();
    extra.release()->deleteLater();
  }
  // Ended but kept: its port returns to -1, ready for the next serial unit.
  xConnComm_[0]->Terminate();
  Release(xConnTCPClient_);
  Release(xConnTCPServer_);
  Release(xConnModem_);
  xConnFile_->Terminate();
}

}  // namespace vexor
