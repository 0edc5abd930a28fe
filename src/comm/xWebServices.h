// The queue that serialises all traffic with the central web server: asks
// the head client for its next request, sends it, hands back the answer and
// paces the loop (5 ms, 60 s from the second failure, 900 s from the fifth).
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "comm/IHttpClient_.h"
#include "comm/IWebClient_.h"

namespace vexor {

class xHttp;

// The loop timer, replaceable so that tests can run the clock.
class WebLoopTimer {
 public:
  virtual ~WebLoopTimer() = default;
  virtual void SetInterval(std::int32_t ms) = 0;
  [[nodiscard]] virtual std::int32_t Interval() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  [[nodiscard]] virtual bool Enabled() const = 0;
  std::function<void()> OnTick;
};

class QtWebLoopTimer : public WebLoopTimer {
 public:
  QtWebLoopTimer();
  void SetInterval(std::int32_t ms) override { timer_.setInterval(ms); }
  [[nodiscard]] std::int32_t Interval() const override { return timer_.interval(); }
  void SetEnabled(bool enabled) override;
  [[nodiscard]] bool Enabled() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

class xWebServices final : public IClientHolder_<IWebServicesClient_> {
 public:
  // With its own HTTP client and a Qt timer.
  xWebServices();
  xWebServices(std::unique_ptr<IHttpClient_> http, std::unique_ptr<WebLoopTimer> timer);
  ~xWebServices();
  xWebServices(const xWebServices&) = delete;
  xWebServices& operator=(const xWebServices&) = delete;

  // The inner HTTP client, whose properties this component forwards; nullptr
  // when another client was given.
  [[nodiscard]] xHttp* Http() const;

  void AddClient(IWebServicesClient_& Client);
  // -1 when there is no queue.
  [[nodiscard]] std::int32_t ClientsCount() const;
  void Reset();
  void Terminate();
  void ForceAccess();
  [[nodiscard]] bool Halted() const { return halted_; }
  void Halted(bool v);
  [[nodiscard]] bool HTTPServerKeepAlive() const { return keepAlive_; }
  void HTTPServerKeepAlive(bool v) { keepAlive_ = v; }

  // Totals since the program started, for the web statistics.
  [[nodiscard]] std::int32_t Attempts() const { return attempts_; }
  [[nodiscard]] std::int32_t ErrorsTotal() const { return errorsTotal_; }
  [[nodiscard]] std::int64_t BytesSent() const { return bytesSent_; }
  [[nodiscard]] std::int64_t BytesReceived() const { return bytesReceived_; }
  // Consecutive failures, which set the pause before the next request.
  [[nodiscard]] std::int32_t Errors() const { return errors_; }
  // Ticks still to wait before the head client is asked.
  [[nodiscard]] std::int32_t Tag() const { return tag_; }

  // Events.
  std::function<void(const std::string& Description)> WebServicesError;
  std::function<void(const std::string& StatusBarMessage, std::int32_t WebOperation)> RequestSent;
  std::function<void()> WebServicesIdle;
  // Set when the program was started with the log switch.
  std::function<void(const std::string& line)> WriteLog;

 private:
  void OnTick();
  void ClientDestroyed(IWebServicesClient_& client) override;
  void PopFront();
  void DetachAll();
  void OnTaskCompleted(std::int32_t Result, const std::string& Description, std::int64_t BytesSent,
                       std::int64_t BytesReceived);

  std::unique_ptr<IHttpClient_> http_;
  std::unique_ptr<WebLoopTimer> timer_;
  std::optional<std::deque<IWebServicesClient_*>> queue_;
  // The client whose request is under way was destroyed: its answer goes to nobody.
  bool sentClientGone_ = false;
  std::int32_t attempts_ = 0;
  std::int32_t errors_ = 0;
  std::int32_t errorsTotal_ = 0;
  std::int64_t bytesSent_ = 0;
  std::int64_t bytesReceived_ = 0;
  bool halted_ = false;
  bool keepAlive_ = false;
  std::int32_t tag_ = 0;
  // Lets a handler notice that an event destroyed this component.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vexor
