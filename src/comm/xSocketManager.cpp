// The socket manager's lifetime starts and ends the socket registry's services.
#include "comm/xSocketManager.h"

#include "comm/modSocketManager.h"

namespace vexor {

xSocketManager::xSocketManager(QObject* parent) : QObject(parent) { SocketManagerInit(); }

xSocketManager::~xSocketManager() { SocketManagerTerminate(); }

}  // namespace vexor
