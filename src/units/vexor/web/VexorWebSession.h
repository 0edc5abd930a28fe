// The registrar meter's session with its page of the central server: its
// table of states on the shared session, and its batch sync record.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "comm/WebPermissions.h"
#include "units/vexor/web/VexorWebPayloads.h"
#include "units/websync/WebSyncSession.h"

namespace vexor::web {

using websync::kSyncKinds;
using websync::ServerSyncRecord;
using websync::SyncDateWrite;
using websync::WebAccessLocked;
using websync::WebAccessState;
using WebPermissions = vexor::WebPermissions;
using WebOperationRow = websync::StateRow;

// The registrar's states 0 to 14: settings get and send, then list, get,
// send and delete of each of kinds 1 to 3.
websync::StateTable RegistrarStates();
const WebOperationRow& OperationOf(std::int32_t state);

// The server's sync record of one unit in a batch answer (38 bytes).
std::optional<ServerSyncRecord> ParseServerSyncRecord(std::string_view data, std::size_t offset);

struct WebSession : websync::WebSession {
  WebSession() : websync::WebSession(RegistrarStates()) {}
};

}  // namespace vexor::web
