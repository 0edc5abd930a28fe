// The data-source cycle: one unit a second, then an hour's pause.
#include "comm/xConnectionFile.h"

#include <algorithm>

namespace vexor {

xConnectionFile::xConnectionFile(QObject* parent) : QObject(parent) {
  connect(&tmrClients_, &QTimer::timeout, this, &xConnectionFile::Tick);
}

xConnectionFile::~xConnectionFile() { Terminate(); }

void xConnectionFile::AddClient(IConnClient_& Client) {
  if (!clients_) clients_.emplace();
  if (clients_->empty()) {
    tmrClients_.setInterval(kStepMs);
    skip_ = 0;
    tmrClients_.start();
    next_ = 1;
  }
  Client.ConnAttach(*this);
  clients_->push_back(&Client);
}

void xConnectionFile::AfterRemoval() {
  if (checking_) removedDuringCheck_ = true;
  if (clients_->empty()) {
    tmrClients_.stop();
  } else {
    next_ = 1;
  }
}

void xConnectionFile::RemoveClient(IConnClient_& Client) {
  if (!clients_) return;
  auto it = std::find(clients_->begin(), clients_->end(), &Client);
  const bool found = it != clients_->end();
  if (found) {
    clients_->erase(it);
    Client.ConnDetach(*this);
  }
  AfterRemoval();
  // Last: its events may change the list again.
  if (found) Client.ConnStatus(ConnStatusIdle);
}

void xConnectionFile::ClientDestroyed(IConnClient_& Client) {
  if (!clients_) return;
  const auto before = clients_->size();
  clients_->erase(std::remove(clients_->begin(), clients_->end(), &Client), clients_->end());
  if (clients_->size() != before) AfterRemoval();
}

void xConnectionFile::Terminate() {
  tmrClients_.stop();
  if (clients_) {
    for (IConnClient_* c : *clients_) c->ConnDetach(*this);
  }
  clients_.reset();
}

void xConnectionFile::Tick() {
  if (skip_ > 0) {
    --skip_;
    return;
  }
  tmrClients_.stop();
  if (!clients_ || clients_->empty()) return;
  if (next_ < 1 || next_ > clients_->size()) next_ = 1;
  const bool lastOfCycle = next_ == clients_->size();
  IConnClient_* unit = (*clients_)[next_ - 1];
  checking_ = true;
  removedDuringCheck_ = false;
  unit->ConnCheckDataSource(false);
  checking_ = false;
  // The unit's events may have ended or emptied the list meanwhile.
  if (!clients_ || clients_->empty()) return;
  if (removedDuringCheck_) {
    // The removal sent the cycle back to its first unit: it is not moved
    // past it, and a cycle that had reached its end still pauses.
    next_ = 1;
    if (lastOfCycle) {
      tmrClients_.setInterval(kPauseTickMs);
      skip_ = kPauseSkips;
    } else {
      tmrClients_.setInterval(kStepMs);
    }
  } else if (next_ < clients_->size()) {
    ++next_;
    tmrClients_.setInterval(kStepMs);
  } else {
    next_ = 1;
    tmrClients_.setInterval(kPauseTickMs);
    skip_ = kPauseSkips;
  }
  tmrClients_.start();
}

}  // namespace vexor
