// The data-source cycle: one unit a second, then an hour's pause.
#include "comm/xConnectionFile.h"

#include <algorithm>

#include "units/framework/Unit_.h"

namespace vexor {

xConnectionFile::xConnectionFile(QObject* parent) : QObject(parent) {
  connect(&tmrClients_, &QTimer::timeout, this, &xConnectionFile::Tick);
}

void xConnectionFile::AddClient(IConnClient_& Client) {
  if (!clients_) clients_.emplace();
  if (clients_->empty()) {
    tmrClients_.setInterval(kStepMs);
    skip_ = 0;
    tmrClients_.start();
    next_ = 1;
  }
  clients_->push_back(&Client);
}

void xConnectionFile::RemoveClient(IConnClient_& Client) {
  if (!clients_) return;
  auto it = std::find(clients_->begin(), clients_->end(), &Client);
  if (it != clients_->end()) {
    Client.ConnStatus(ConnStatusIdle);
    clients_->erase(it);
  }
  if (clients_->empty()) {
    tmrClients_.stop();
  } else {
    next_ = 1;
  }
}

void xConnectionFile::Terminate() {
  tmrClients_.stop();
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
  IConnClient_* unit = (*clients_)[next_ - 1];
  unit->ConnCheckDataSource(false);
  // The unit's events may have ended or emptied the list meanwhile.
  if (!clients_ || clients_->empty()) return;
  if (next_ < clients_->size()) {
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
