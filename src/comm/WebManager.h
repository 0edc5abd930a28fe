// The batched synchronisation of every web client with the central server:
// one request per client type and server address, carrying local records and
// the Ids of web-fed units; the answer's records go to their units, and units
// with pending work join the web-services queue.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "comm/IWebClient_.h"
#include "common/EventHandler.h"

namespace vexor {

class xWebServices;

// The program-wide values the manager and its clients need of the main
// window; one copy, shared with every client added.
struct WebManagerContext {
  std::string InstallationId;  // 16 characters, never logged
  std::string VersionText;
  // Adds to the program-wide web statistics total.
  std::function<void(std::int32_t)> AddWebStatistics;
  // The loaded unit of a key; empty: the filed clients that are units.
  std::function<IWebClient_*(const std::string& key)> UnitByKey;
  std::function<void(const std::string& line)> Log;
  // Milliseconds between the server's clock and the program's tick count.
  std::function<double()> ServerTimeOffset;
  // The program's day format for progress texts; empty: the locale's.
  std::string DayFormat;
  // The configured server address: a per-client address is taken only on its
  // scheme and host.
  std::function<std::string()> ServerUrl;
};

// Layout of one type's batch answer.
struct WebBatchType {
  std::int32_t Code;
  const char* Page;
  const char* KeyPrefix;  // nullptr: the answer is not read
  std::int32_t KeyDigits;
  std::int32_t SyncRecord;
  std::int32_t ServerRecord;
  std::int32_t SyncAt;  // 1-based position of the sync block in a server record
};
// Type code of a client type for filing (0 when not filed).
std::int32_t WebBatchTypeCode(std::int32_t clientType);
const WebBatchType* FindWebBatchType(std::int32_t code);

// Most a request carries: local records (the 16-bit length field) and Ids.
inline constexpr std::size_t kWebBatchMaxLocal = 0xFFFF;
inline constexpr std::size_t kWebBatchMaxIds = 9999;
inline constexpr std::int32_t kWebLocalBufferSize = 99999;

class WebManager : public IWebServicesClient_, public IClientHolder_<IWebServicesClient_> {
 public:
  explicit WebManager(WebManagerContext context);
  ~WebManager() override;
  WebManager(const WebManager&) = delete;
  WebManager& operator=(const WebManager&) = delete;

  void WebServicesProvider(xWebServices* objNewWebServices) { ws_ = objNewWebServices; }
  void AddClient(IWebClient_& Client);
  void SynchronizeClients();
  void Terminate();
  [[nodiscard]] std::int32_t HTTPServerErrors() const { return errors_; }
  void HTTPServerErrors(std::int32_t lngNewValue) { errors_ = lngNewValue; }

  bool WebServicesRequested() override { return requested_; }
  void WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                         std::int32_t& WebOperation) override;
  void WebProcessResponse(const ByteString& Response, bool& Error) override;

  // The type queue, head first (0 marks empty slots).
  [[nodiscard]] const std::vector<std::int32_t>& TypeQueue() const { return typeQueue_; }

 private:
  void ObjectEvent(ObjectEventSource& objSource, std::int32_t lngEvent);
  // A client destroyed without ending first leaves the lists too.
  void ClientDestroyed(IWebServicesClient_& client) override;
  void Forget(IWebClient_* client);
  void SendPendingRequests();
  // Queues a batch of the type unless one stands already; sends at once
  // when the queue was empty.
  void QueueType(std::int32_t code);
  bool BuildTypeRequest(std::int32_t code);
  void RemoveHead();
  IWebClient_* LookUp(const std::string& key);
  void Log(const std::string& line);

  std::shared_ptr<const WebManagerContext> context_;
  EventHandler mEventHandler_;
  std::map<std::int32_t, std::vector<IWebClient_*>> lists_;
  // Clients a batch of their type left out as locked: one that opens later
  // (a polled unit's first reading after a load) has its type queued then,
  // not a whole interval later.
  std::set<IWebClient_*> lockedOut_;
  std::vector<std::int32_t> typeQueue_{0};
  bool synchronizing_ = false;
  std::vector<ByteString> bodies_;
  std::vector<std::string> urls_;
  bool requested_ = false;
  std::int32_t errors_ = 0;
  xWebServices* ws_ = nullptr;
};

}  // namespace vexor
