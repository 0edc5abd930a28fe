/*
 * Takes the loaded units through one full session with the test server, and switches on automatic
 * synchronisation in a unit's file. ServerSession gives the units one shared context, registers
 * them with a manager, starts the batch and runs the event loop until nothing is pending. What the
 * server received in that time is its result.
 */
#include "central_session_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "comm/WebManager.h"
#include "comm/xHttp.h"
#include "comm/xWebServices.h"
#include "common/DaySerial.h"
#include "platform/DaoRecordset.h"
#include "support/EventLoopWait.h"
#include "units/framework/Unit_.h"

namespace vexor::test {

std::vector<int> ServerSession(CentralPeer& peer, LoadedObjects& objects, const std::string& installationId,
                               const std::optional<WebPermissions>& permissions) {
  auto context = std::make_shared<WebManagerContext>();
  context->InstallationId = installationId;
  context->VersionText = "0.0.162";
  const std::string url = peer.Url();
  context->ServerUrl = [url] { return url; };
  context->Log = [&peer](const std::string& line) { peer.Log.push_back(line); };
  xWebServices ws;
  ws.HTTPServerKeepAlive(true);
  ws.Http()->HTTPServerEncodingScheme(1);
  WebManager manager(*context);
  manager.WebServicesProvider(&ws);
  WebPermissions automatic;
  automatic.SettingsRead = automatic.SettingsWrite = automatic.DataRead = automatic.DataWrite = DateSerial(2020, 1, 1);
  if (permissions) automatic = *permissions;
  std::vector<IWebClient_*> clients;
  for (auto& loaded : objects.Units) {
    // A cast to a reference throws when the type does not fit, so each loaded unit must be a web
    // client.
    auto& unit = dynamic_cast<IWebClient_&>(*loaded);
    unit.WebContext(context);
    unit.HTTPServerUrl(url);
    unit.HTTPServerPermissions(automatic);
    manager.AddClient(unit);
    clients.push_back(&unit);
  }
  // Cleared just before the batch, so that the result holds nothing from an earlier session with
  // the same peer.
  peer.central.Operations.clear();
  manager.SynchronizeClients();
  // The batch can lead to further exchanges by the units, so an idle manager is not enough: the
  // web service and each unit must be idle too.
  EXPECT_TRUE(RunUntil(
      [&] {
        return !manager.WebServicesRequested() && ws.ClientsCount() <= 0 &&
               std::none_of(clients.begin(), clients.end(), [](IWebClient_* c) { return c->WebServicesRequested(); });
      },
      120000));
  ws.Terminate();
  return peer.central.Operations;
}

void TurnOnAutoSync(DaoDatabase& db) {
  DaoResult<DaoRecordset> settings = db.OpenRecordset("Configurações gerais");
  ASSERT_TRUE(settings.ok());
  // Edit works on the current row, the first after opening, so the table must already have one.
  ASSERT_TRUE(settings->Edit().ok());
  ASSERT_TRUE(settings->SetField("Auto-sincronismo - configurações", true).ok());
  ASSERT_TRUE(settings->SetField("Auto-sincronismo - dados", true).ok());
  ASSERT_TRUE(settings->Update().ok());
}

}  // namespace vexor::test
