// The contract between the web synchronisation and everything that exchanges
// data with the central web server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/ByteString.h"
#include "common/ClientHolders.h"
#include "common/EventHandler.h"
#include "comm/WebPermissions.h"

namespace vexor {

// The three members the web-services queue calls; the batch manager and the
// main window offer them too.
class IWebServicesClient_ {
 public:
  IWebServicesClient_() = default;
  IWebServicesClient_(const IWebServicesClient_&) = delete;
  IWebServicesClient_& operator=(const IWebServicesClient_&) = delete;
  // Leaves every queue still holding the client.
  virtual ~IWebServicesClient_() { holders_.NotifyDestroyed(*this); }
  // 7. True while the client has a request for its own page.
  virtual bool WebServicesRequested() = 0;
  // 9. Body (code, installation identifier, Id, payload), full address, a
  // status-bar text and the operation code (0, 2 to 5).
  virtual void WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                                 std::int32_t& WebOperation) = 0;
  // 10. The decoded answer, CRC still in place; Error true when refused.
  virtual void WebProcessResponse(const ByteString& Response, bool& Error) = 0;

  // A queue records itself once for each place it holds the client.
  void WebAttach(IClientHolder_<IWebServicesClient_>& holder) { holders_.Attach(holder); }
  void WebDetach(IClientHolder_<IWebServicesClient_>& holder) { holders_.Detach(holder); }

 protected:
  // A client that ends before it is destroyed leaves every queue at once; an
  // answer to a request of its that is under way then reaches nobody.
  void WebLeaveQueues() { holders_.NotifyDestroyed(*this); }

 private:
  ClientHolders<IWebServicesClient_> holders_;
};

// Operation codes of WebGetNextRequest.
namespace WebOperationCode {
inline constexpr std::int32_t Nothing = 0;
inline constexpr std::int32_t Synchronize = 2;
inline constexpr std::int32_t Download = 3;
inline constexpr std::int32_t Upload = 4;
inline constexpr std::int32_t Delete = 5;
inline constexpr std::int32_t Idle = 6;  // the main window's own, never a client's
}  // namespace WebOperationCode

struct WebManagerContext;

class IWebClient_ : public IWebServicesClient_ {
 public:
  // The program-wide values of the manager the client was added to.
  virtual void WebContext(std::shared_ptr<const WebManagerContext> context) { (void)context; }
  // 1. True while the client stays out of the batches.
  virtual bool AccessLocked() = 0;
  // 2. With WebId true: the web identifier, 4 bytes of a 32-bit number high
  // byte first (5 for a registrar meter). The same member as a unit's Id.
  virtual std::string Id(bool WebId) const = 0;
  // 3. Fed by the web server instead of read locally.
  virtual bool HTTPConnType() = 0;
  // 4, 5. Server address without version text and page.
  virtual std::string HTTPServerUrl() = 0;
  virtual void HTTPServerUrl(const std::string& strNewValue) = 0;
  // What the server's permission list allows the client; one that runs no
  // per-unit synchronisation keeps nothing.
  [[nodiscard]] virtual WebPermissions HTTPServerPermissions() const { return {}; }
  virtual void HTTPServerPermissions(const WebPermissions& permissions) { (void)permissions; }
  // 6. Unit type; 1000 for a facility.
  virtual std::int32_t ClientType() = 0;
  // 8. Writes the current local record at the 1-based RequestPtr and moves
  // it on; nothing when nothing changed. Never past the buffer's end.
  virtual void WebAppendCurrentLocalData(ByteString& Request, std::int32_t& RequestPtr) = 0;
  // 11, 12. Blocks of the batch answer at the 1-based Start.
  virtual void WebProcessServerRecords(const ByteString& ServerData, std::int32_t Start) = 0;
  virtual void WebProcessServerSyncs(const ByteString& ServerData, std::int32_t Start) = 0;
  // 13, 14. Listener lists of groups 1, 2, 4.
  virtual void EventHandlerAdd(const EventHandler& Handler, std::uint8_t EventGroup) = 0;
  virtual void EventHandlerRemove(const EventHandler& Handler, std::uint8_t EventGroup) = 0;
};

}  // namespace vexor
