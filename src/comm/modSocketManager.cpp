// The socket registry and the deferred failure reports.
#include "comm/modSocketManager.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtDebug>
#include <algorithm>

#include "comm/cSocket.h"

namespace vexor {

namespace {

std::vector<cSocket*>& Registry() {
  static std::vector<cSocket*> registry;
  return registry;
}

QTimer* errorTimer = nullptr;
bool started = false;

void ReportErrors() {
  if (errorTimer != nullptr) errorTimer->stop();
  // A report may create or destroy sockets: walk a copy and skip the gone.
  const std::vector<cSocket*> snapshot = Registry();
  for (cSocket* s : snapshot) {
    const auto& now = Registry();
    if (std::find(now.begin(), now.end(), s) == now.end()) continue;
    s->ReportPendingError();
  }
}

void EnsureErrorTimer() {
  if (errorTimer != nullptr) return;
  errorTimer = new QTimer(QCoreApplication::instance());
  errorTimer->setSingleShot(true);
  errorTimer->setInterval(1);
  QObject::connect(errorTimer, &QTimer::timeout, &ReportErrors);
  QObject::connect(errorTimer, &QObject::destroyed, [] { errorTimer = nullptr; });
}

}  // namespace

void SocketManagerInit() {
  EnsureErrorTimer();
  started = true;
}

void SocketManagerTerminate() {
  delete errorTimer;
  errorTimer = nullptr;
  started = false;
}

bool SocketManagerStarted() { return started; }

std::unique_ptr<cSocket> SocketCreate(ISocketEventListener_& Listener) {
  if (!started) qWarning("Subclassing do módulo \"SocketManager\" não iniciado!");
  return std::make_unique<cSocket>(Listener);
}

void SocketRegister(cSocket* SocketPtr) { Registry().push_back(SocketPtr); }

void SocketUnregister(const cSocket* SocketPtr) {
  auto& r = Registry();
  r.erase(std::remove(r.begin(), r.end(), SocketPtr), r.end());
}

const std::vector<cSocket*>& SocketRegistry() { return Registry(); }

void SocketManagerArmErrorTimer() {
  // Failures are reported even before the manager was started, so that none is lost.
  EnsureErrorTimer();
  if (!errorTimer->isActive()) errorTimer->start();
}

}  // namespace vexor
