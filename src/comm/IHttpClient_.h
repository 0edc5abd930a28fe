// What the web-services queue needs of its HTTP client: one request at a
// time and its outcome.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/ByteString.h"

namespace vexor {

class IHttpClient_ {
 public:
  // Result 0 success (the decoded body in HTTPServerResponse), 1 failure.
  using TaskCompletedHandler = std::function<void(std::int32_t Result, const std::string& Description,
                                                  std::int64_t BytesSent, std::int64_t BytesReceived)>;

  virtual ~IHttpClient_() = default;
  // Method 0 GET, 1 POST, other: the method of the previous request.
  virtual void SendRequest(std::int32_t Method, const ByteString& Request, const std::string& Url, bool KeepAlive) = 0;
  // Abandons a request under way without an outcome.
  virtual void CloseConnection() = 0;
  [[nodiscard]] virtual const ByteString& HTTPServerResponse() const = 0;
  // Where the last request went, as its failure's log line names it: the
  // server's host and port, or the proxy's ("proxy host:port"); the address
  // an address that could not be split is not repeated.
  [[nodiscard]] virtual std::string PeerAddress() const = 0;
  virtual void SetTaskCompleted(TaskCompletedHandler handler) = 0;
};

}  // namespace vexor
