// The polling cycle on every connection accepted at a listening port.
#include "comm/xConnectionTCPServer.h"

#include <algorithm>
#include <cstdint>

#include "comm/cSocket.h"
#include "comm/modSocketManager.h"
#include "units/framework/Unit_.h"

namespace vexor {

namespace {

// A socket is released from the event loop: it may be the one reporting now.
void Release(std::unique_ptr<cSocket>& socket) {
  if (socket == nullptr) return;
  socket->CloseConnection();
  // release() empties the caller's pointer at once, so a slot already counts as free while the
  // socket object still waits for its deletion.
  socket.release()->deleteLater();
}

}  // namespace

ConnSlot::ConnSlot(xConnectionTCPServer& server, std::shared_ptr<ClientList> list)
    : xConnectionCycle(std::move(list)), server_(server) {}

ConnSlot::~ConnSlot() { Release(socket_); }

// Puts a fresh connection on this slot and leaves it at the first unit of the list. Nothing is
// sent here: the first request follows from the client timer after firstDelayMs.
void ConnSlot::Start(std::unique_ptr<cSocket> socket, std::int64_t firstDelayMs) {
  socket_ = std::move(socket);
  lastHeard_ = xConnectionTCPServer::Clock::now();
  DropAnswer();
  // Idle until the first request: a device that speaks first ends nothing.
  awaiting_ = false;
  awaitingSend_ = false;
  engaged_ = false;
  heardThisCycle_ = 0;
  silentCycles_ = 0;
  SetCurrent(list_->entries.empty() ? nullptr : list_->entries.front().unit, 0);
  ArmClientTimer(firstDelayMs);
}

// Closes the connection and brings the slot back to its unused state. The slot object stays in the
// server's slots_, where ConnectionRequest finds it again for a later connection.
void ConnSlot::Free() {
  Release(socket_);
  tmrClients_.stop();
  tmrDelay_.stop();
  tmrTimeout_.stop();
  longPauseLeft_ = 0;
  // The unit and the engaged flag are copied before both are reset, because the idle status at the
  // end depends on them. A unit that this slot was merely waiting for gets no status, as another
  // slot may be serving it.
  IConnClient_* unit = current_;
  const bool engaged = engaged_;
  SetCurrent(nullptr, 0);
  engaged_ = false;
  waitTicket_ = 0;
  awaiting_ = false;
  awaitingSend_ = false;
  DropAnswer();
  request_.clear();
  expected_ = 0;
  bytesSent_ = 0;
  bytesReceived_ = 0;
  heardThisCycle_ = 0;
  silentCycles_ = 0;
  // Last, as its events may change anything.
  if (unit != nullptr && engaged && list_->Contains(unit)) unit->ConnStatus(ConnStatusIdle);
}

void ConnSlot::CurrentGone() {
  // In the middle of its pass: the connection was the unit's and is freed.
  if (engaged_) {
    Free();
    return;
  }
  xConnectionCycle::CurrentGone();
}

// A tick on a connection that is no longer up frees the slot instead of asking the next unit.
bool ConnSlot::TickAllowed() {
  if (socket_ == nullptr || socket_->Status() != cSocket::Connected) {
    Free();
    return false;
  }
  return true;
}

void ConnSlot::ServeCurrent() {
  // One connection at a time serves a unit: wait while another is in its pass
  // or has waited for it longer.
  if (server_.MustWait(*this, current_)) {
    // The ticket is drawn once per wait and kept over the retries, so the slot holds its place in
    // the queue. Counting starts at 1, which leaves 0 to mean not waiting.
    if (waitTicket_ == 0) waitTicket_ = ++server_.waitTickets_;
    // Asks again every 100 ms. HandOver shortens this to 1 ms when the unit's pass ends.
    ArmClientTimer(100);
    return;
  }
  waitTicket_ = 0;
  IConnClient_* unit = current_;
  // Set before the unit is asked: from here on MustWait holds the other slots off this unit, and
  // its removal frees this slot through CurrentGone.
  engaged_ = true;
  if (!AskCurrent()) return;
  // The turn is remembered because the status event below may change the current unit.
  // StillCurrent then stops a request from going out for a pass that is over.
  const std::uint64_t turn = turn_;
  answerTimeout_ = unit->ConnPars().Timeout > 0 ? unit->ConnPars().Timeout : xConnectionTCPServer::kDefaultTimeoutMs;
  // Before the send, so that an exchange ending at once leaves status 0.
  if (socket_ != nullptr) unit->ConnStatus(ConnStatusConnected);
  if (!StillCurrent(unit, turn)) return;
  SetDue(true);
  ConnSendMessage();
}

void ConnSlot::WriteRequest(const ByteString& request) { socket_->Send(request); }

bool ConnSlot::FreeIfUnitGone() {
  if (current_ == nullptr || list_->Contains(current_)) return false;
  Free();
  return true;
}

void ConnSlot::Bytes(const ByteString& data) {
  // Counted before the bytes are interpreted, so even an answer the unit can't use shows that the
  // peer is alive.
  heardThisCycle_ += static_cast<std::int64_t>(data.size());
  if (!data.empty()) lastHeard_ = xConnectionTCPServer::Clock::now();
  if (FreeIfUnitGone()) return;
  ReceiveBytes(data.data(), data.size());
}

void ConnSlot::Sent() {
  if (awaitingSend_ && !FreeIfUnitGone()) ConnEndTransaction(false);
}

void ConnSlot::AnswerTimedOut() {
  if (!FreeIfUnitGone()) xConnectionCycle::AnswerTimedOut();
}

void ConnSlot::ConnSendMessage() {
  if (!FreeIfUnitGone()) xConnectionCycle::ConnSendMessage();
}

void ConnSlot::OnFinished(IConnClient_& unit) {
  server_.lastPassEnd_ = xConnectionTCPServer::Clock::now();
  // While this flag is set MustWait refuses the unit to other slots, so it must be cleared before
  // HandOver wakes one.
  engaged_ = false;
  unit.ConnStatus(ConnStatusIdle);
  server_.HandOver(*this, &unit);
}

void ConnSlot::AfterAdvance(bool wrapped, std::int64_t) {
  if (!wrapped) return;
  // Example with the limit of 2: a cycle without a byte gives 1, a second one gives 2 and frees
  // the slot. A single byte in between sets the count back to 0.
  silentCycles_ = heardThisCycle_ == 0 ? silentCycles_ + 1 : 0;
  heardThisCycle_ = 0;
  if (silentCycles_ >= xConnectionTCPServer::kSilentCyclesBeforeClose) Free();
}

void ConnSlot::OnAllRemoved() {
  Free();
  server_.StopListening();
}

xConnectionTCPServer::xConnectionTCPServer(QObject* parent)
    : QObject(parent), list_(std::make_shared<xConnectionCycle::ClientList>()), listenSocket_(SocketCreate(*this)) {
  list_->onDestroyed = [this](IConnClient_* unit) { UnitLeft(unit); };
  tmrListening_.setSingleShot(true);
  connect(&tmrListening_, &QTimer::timeout, this, &xConnectionTCPServer::ListeningTick);
}

xConnectionTCPServer::~xConnectionTCPServer() {
  // The list is shared and its callback captures this server, so the callback goes before the
  // slots and entries are torn down.
  list_->onDestroyed = nullptr;
  slots_.clear();
  list_->Clear();
}

void xConnectionTCPServer::UnitLeft(IConnClient_* unit) {
  for (auto& s : slots_)
    if (s->current_ == unit) s->CurrentGone();
  if (list_->entries.empty()) {
    for (auto& s : slots_) s->Free();
    StopListening();
  }
}

bool xConnectionTCPServer::IsListening() const { return listenSocket_->Status() == cSocket::Listening; }

std::uint16_t xConnectionTCPServer::ListeningPort() const { return listenSocket_->LocalPort(); }

std::size_t xConnectionTCPServer::BusySlots() const {
  return static_cast<std::size_t>(
      std::count_if(slots_.begin(), slots_.end(), [](const auto& s) { return !s->IsFree(); }));
}

std::size_t xConnectionTCPServer::MaxConnections() const { return std::max<std::size_t>(1, list_->entries.size()); }

void xConnectionTCPServer::AddClient(IConnClient_& Client, bool AddAsCurrentClient, bool RemoveWhenFinished) {
  // Tested before Add, as an empty list means the port isn't in use yet. The timer lets the caller
  // finish first: the port number is read when it fires.
  if (list_->entries.empty()) {
    tmrListening_.start(1);
  } else {
    for (auto& s : slots_) {
      // Cuts a running pause short so that the new unit is reached soon. A slot without a running
      // client timer is left alone.
      if (s->tmrClients_.isActive()) s->ArmClientTimer(1);
    }
  }
  list_->Add({&Client, RemoveWhenFinished, false});
  if (AddAsCurrentClient) list_->pending = &Client;
}

void xConnectionTCPServer::RemoveClient(IConnClient_& Client) {
  const auto index = list_->IndexOf(&Client);
  if (!index) return;
  // Looks at every slot, not just the one serving this unit.
  const bool connected = std::any_of(slots_.begin(), slots_.end(), [](const auto& s) {
    return s->SlotSocket() != nullptr && s->SlotSocket()->Status() != cSocket::Closed;
  });
  const xConnectionCycle::Entry entry = list_->EraseAt(*index);
  // Without a connection nothing of the unit is under way: no reset, no status.
  if (connected) {
    list_->detached.push_back(entry);
  } else {
    Client.ConnDetach(*list_);
  }
  // Skipped when the unit is still or again in the list, since UnitLeft would break off its
  // running pass.
  if (!list_->Contains(&Client)) UnitLeft(&Client);
  if (!connected) return;
  if (list_->dispatching == 0) {
    FinishDetached();
  } else {
    // Inside a handler the detaching waits for the event loop, so the unit isn't detached under
    // the code that is calling it.
    QTimer::singleShot(0, this, [this] { FinishDetached(); });
  }
}

void xConnectionTCPServer::FinishDetached() {
  xConnectionCycle::Dispatch busy(list_);
  xConnectionCycle::FinishDetached(*list_, nullptr, true);
}

// Ends the listening socket and its retry. Accepted connections go on until their slots are freed.
void xConnectionTCPServer::StopListening() {
  listenSocket_->CloseConnection();
  tmrListening_.stop();
}

void xConnectionTCPServer::ListeningTick() {
  tmrListening_.stop();
  if (IsListening() || list_->entries.empty() || localPort_ < 1) return;
  listenSocket_->CloseConnection();
  listenSocket_->Listen("0.0.0.0", static_cast<std::uint16_t>(localPort_));
}

// Freed slots hold no socket, so a late event from a released socket finds no slot and is ignored.
ConnSlot* xConnectionTCPServer::SlotOf(const cSocket& socket) const {
  for (const auto& s : slots_)
    if (s->SlotSocket() == &socket) return s.get();
  return nullptr;
}

bool xConnectionTCPServer::MustWait(const ConnSlot& asking, const IConnClient_* unit) const {
  // A pass under way on this slot goes on to its end.
  if (asking.Serves(unit)) return false;
  // A slot without a ticket ranks behind all that wait. Example: with tickets 4 and 7 waiting for
  // a unit nobody serves, the slot with 4 may go on, while 7 and a newcomer must wait.
  const std::uint64_t mine = asking.waitTicket_ != 0 ? asking.waitTicket_ : UINT64_MAX;
  return std::any_of(slots_.begin(), slots_.end(), [&](const auto& s) {
    return s.get() != &asking && !s->IsFree() && (s->Serves(unit) || s->WaitsFor(unit, mine));
  });
}

void xConnectionTCPServer::HandOver(const ConnSlot& from, const IConnClient_* unit) {
  ConnSlot* next = nullptr;
  for (const auto& s : slots_) {
    if (s.get() == &from || s->IsFree() || !s->WaitsFor(unit, UINT64_MAX)) continue;
    if (next == nullptr || s->waitTicket_ < next->waitTicket_) next = s.get();
  }
  // Started through the timer, so the next pass doesn't begin inside the finished unit's own
  // handling.
  if (next != nullptr) next->ArmClientTimer(1);
}

void xConnectionTCPServer::ConnectionRequest(cSocket& SocketPtr, cSocket& SocketId) {
  if (&SocketPtr != listenSocket_.get()) return;
  xConnectionCycle::Dispatch busy(list_);
  std::unique_ptr<cSocket> socket = SocketCreate(*this);
  socket->Accept(SocketId);
  if (list_->entries.empty()) {
    Release(socket);
    return;
  }
  if (BusySlots() >= MaxConnections()) {
    // All taken: a device that reconnects is usually the one behind the
    // connection silent longest (left half-open), so that one gives way.
    ConnSlot* silent = nullptr;
    for (const auto& s : slots_) {
      if (!s->IsFree() && (silent == nullptr || s->lastHeard_ < silent->lastHeard_)) silent = s.get();
    }
    if (silent != nullptr) silent->Free();
    // Checked again because Free may raise a status event, and its handler may take off the last
    // unit. The code below needs a first entry.
    if (list_->entries.empty()) {
      Release(socket);
      return;
    }
  }
  ConnSlot* slot = nullptr;
  // A free slot is reused before a new one is made, so slots_ grows only when all are busy.
  for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
    if ((*it)->IsFree()) {
      slot = it->get();
      break;
    }
  }
  if (slot == nullptr) {
    slots_.push_back(std::make_unique<ConnSlot>(*this, list_));
    slot = slots_.back().get();
  }
  std::int64_t d = 1;
  if (lastPassEnd_) {
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *lastPassEnd_).count();
    // Keeps the first unit's Delay across a reconnect. Example: with a Delay of 1000 and a pass
    // that ended 300 ms ago the slot starts after 700 ms; after 1500 ms the result is -500, which
    // is raised to 1.
    d = list_->entries.front().unit->ConnPars().Delay - since;
  }
  slot->Start(std::move(socket), std::max<std::int64_t>(d, 1));
}

void xConnectionTCPServer::CloseConnection(cSocket& SocketPtr) {
  xConnectionCycle::Dispatch busy(list_);
  if (ConnSlot* s = SlotOf(SocketPtr)) s->Free();
}

void xConnectionTCPServer::Error(cSocket& SocketPtr, std::int32_t, const std::string&) {
  if (&SocketPtr == listenSocket_.get()) {
    // A failed listening socket is tried again after kRelistenMs, as long as the port has units.
    if (!list_->entries.empty()) tmrListening_.start(kRelistenMs);
    return;
  }
  xConnectionCycle::Dispatch busy(list_);
  if (ConnSlot* s = SlotOf(SocketPtr)) s->Free();
}

void xConnectionTCPServer::DataArrival(cSocket& SocketPtr, std::int32_t) {
  ConnSlot* s = SlotOf(SocketPtr);
  if (s == nullptr || SocketPtr.Status() != cSocket::Connected) return;
  xConnectionCycle::Dispatch busy(list_);
  s->Bytes(SocketPtr.GetData());
}

void xConnectionTCPServer::SendComplete(cSocket& SocketPtr) {
  xConnectionCycle::Dispatch busy(list_);
  if (ConnSlot* s = SlotOf(SocketPtr)) s->Sent();
}

// Returns the instance to its free state: listening ends first so that no new connection comes in,
// then the slots go, then the units are detached.
void xConnectionTCPServer::Terminate() {
  localPort_ = -1;
  StopListening();
  // From inside a handler a slot may be the caller (a unit's event): slots
  // then end from the event loop.
  const bool inHandler = list_->dispatching > 0;
  for (auto& s : slots_) {
    s->Free();
    if (inHandler) s.release()->deleteLater();
  }
  slots_.clear();
  xConnectionCycle::Dispatch busy(list_);
  while (!list_->entries.empty()) list_->detached.push_back(list_->EraseAt(0));
  // Open removals and the requested current unit refer to entries that have just left the list, so
  // they are dropped before the units are detached.
  list_->removals.clear();
  list_->pending = nullptr;
  xConnectionCycle::FinishDetached(*list_, nullptr, false);
  // Otherwise the first connection of the next use would wait for a pass of the previous one.
  lastPassEnd_.reset();
}

}  // namespace vexor
