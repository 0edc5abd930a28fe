// The central server on loopback HTTP, as the loaded units meet it in a
// session of the program.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/load/frmLoadSettings.h"
#include "comm/WebPermissions.h"
#include "platform/DaoDatabase.h"
#include "units/vexor/central_peer_fixture.h"

namespace vexor::test {

// One session of the loaded units with the server: the batch and every
// exchange it leads to, by an installation; the operations the server received.
// The server grants every permission from 2020 on unless told otherwise.
std::vector<int> ServerSession(CentralPeer& peer, LoadedObjects& objects,
                               const std::string& installationId = "INSTALACAO-00042",
                               const std::optional<WebPermissions>& permissions = std::nullopt);

// Turns on a unit's automatic synchronisation of settings and data in its
// file, as a unit that synchronises with the server has it.
void TurnOnAutoSync(DaoDatabase& db);

}  // namespace vexor::test
