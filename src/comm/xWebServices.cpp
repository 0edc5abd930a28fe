// The web-services request queue and its back-off.
#include "comm/xWebServices.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>

#include "comm/xHttp.h"
#include "common/LogExcerpt.h"

namespace vexor {

// Serves web clients one at a time from a queue over a single HTTP client, with a timer deciding
// when the head is asked. A tick sends the head's request and stops the timer; the completion
// callback hands over the answer, sets the next pause and restarts the timer. A client therefore
// stays at the head across several exchanges until it wants nothing more. Events run foreign code
// that may destroy the component, so handlers recheck a weak pointer to alive_ before touching
// members again.
QtWebLoopTimer::QtWebLoopTimer() {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (OnTick) OnTick();
  });
}

void QtWebLoopTimer::SetEnabled(bool enabled) {
  // QTimer::start on a running timer begins its interval anew, so a repeated enable must not
  // postpone the pending tick.
  if (enabled && !timer_.isActive()) timer_.start();
  if (!enabled) timer_.stop();
}

xWebServices::xWebServices() : xWebServices(std::make_unique<xHttp>(), std::make_unique<QtWebLoopTimer>()) {}

xWebServices::xWebServices(std::unique_ptr<IHttpClient_> http, std::unique_ptr<WebLoopTimer> timer)
    : http_(std::move(http)), timer_(std::move(timer)) {
  timer_->SetInterval(5);
  timer_->SetEnabled(false);
  timer_->OnTick = [this] { OnTick(); };
  http_->SetTaskCompleted(
      [this](std::int32_t r, const std::string& d, std::int64_t s, std::int64_t rc) { OnTaskCompleted(r, d, s, rc); });
}

xWebServices::~xWebServices() {
  *alive_ = false;
  // Clients outlive this holder, so they must forget it before its memory goes.
  DetachAll();
  timer_->OnTick = nullptr;
  http_->SetTaskCompleted(nullptr);
}

xHttp* xWebServices::Http() const { return dynamic_cast<xHttp*>(http_.get()); }

void xWebServices::AddClient(IWebServicesClient_& Client) {
  if (!queue_) queue_.emplace();
  // Only the step from empty to non-empty starts the loop; with others queued, the running timer
  // or the pending completion carries it on.
  if (queue_->empty()) timer_->SetEnabled(true);
  Client.WebAttach(*this);
  queue_->push_back(&Client);
}

void xWebServices::PopFront() {
  queue_->front()->WebDetach(*this);
  queue_->pop_front();
}

void xWebServices::DetachAll() {
  if (!queue_) return;
  for (IWebServicesClient_* c : *queue_) c->WebDetach(*this);
}

void xWebServices::ClientDestroyed(IWebServicesClient_& client) {
  if (!queue_) return;
  // The head is the client whose request may be under way.
  if (!queue_->empty() && queue_->front() == &client) sentClientGone_ = true;
  // Drops every entry of a client queued more than once, so a further notice for the same client
  // finds nothing left to remove.
  queue_->erase(std::remove(queue_->begin(), queue_->end(), &client), queue_->end());
}

std::int32_t xWebServices::ClientsCount() const { return queue_ ? static_cast<std::int32_t>(queue_->size()) : -1; }

void xWebServices::Reset() {
  errors_ = 0;
  Terminate();
}

void xWebServices::Terminate() {
  tag_ = 0;
  timer_->SetEnabled(false);
  http_->CloseConnection();
  DetachAll();
  // Removes the queue itself, so ClientsCount gives -1 until the next AddClient, while a queue
  // that merely ran dry gives 0.
  queue_.reset();
}

// Cuts a back-off pause short: with tag_ at 0 and a 5 ms interval, the very next tick asks the
// head client.
void xWebServices::ForceAccess() {
  if (halted_) return;
  errors_ = 0;
  http_->CloseConnection();
  timer_->SetInterval(5);
  tag_ = 0;
  timer_->SetEnabled(true);
}

// Queue, tag_ and errors_ survive a halt, so a pause that was running goes on from its remaining
// ticks afterwards.
void xWebServices::Halted(bool v) {
  halted_ = v;
  http_->CloseConnection();
  timer_->SetEnabled(!v);
}

void xWebServices::OnTick() {
  // A tag_ of 60 lets 59 ticks pass and acts on the 60th; a tag_ of 0 becomes -1 and acts at once.
  if (--tag_ > 0) return;
  // Stays off while a request is under way, so that no second one is sent before OnTaskCompleted
  // restarts it.
  timer_->SetEnabled(false);
  if (!queue_) return;
  sentClientGone_ = false;
  while (!queue_->empty()) {
    IWebServicesClient_* client = queue_->front();
    if (client->WebServicesRequested()) {
      ByteString request;
      std::string url;
      std::string status;
      std::int32_t operation = 0;
      client->WebGetNextRequest(request, url, status, operation);
      // A client that found nothing to build after all sends nothing.
      if (request.empty()) {
        PopFront();
        continue;
      }
      ++attempts_;
      const std::weak_ptr<bool> alive = alive_;
      http_->SendRequest(1, request, url, keepAlive_);
      if (alive.expired()) return;
      if (RequestSent) RequestSent(status, operation);
      return;
    }
    PopFront();
  }
  const std::weak_ptr<bool> alive = alive_;
  if (WebServicesIdle) WebServicesIdle();
  if (alive.expired()) return;
  // The kept connection is not held open while nothing is to be sent.
  http_->CloseConnection();
}

void xWebServices::OnTaskCompleted(std::int32_t Result, const std::string& Description, std::int64_t BytesSent,
                                   std::int64_t BytesReceived) {
  // The client reports each exchange's bytes; the statistics want the totals.
  bytesSent_ += BytesSent;
  bytesReceived_ += BytesReceived;
  const std::weak_ptr<bool> alive = alive_;
  bool failed = false;
  if (Result == 0) {
    // With nobody left to take the answer the timer stays off; the next AddClient starts it again.
    if (!queue_ || queue_->empty()) return;
    IWebServicesClient_* client = queue_->front();
    // When the asking client is gone, the next one must not take its answer.
    if (!sentClientGone_ && client->WebServicesRequested()) {
      bool error = false;
      client->WebProcessResponse(http_->HTTPServerResponse(), error);
      if (alive.expired()) return;
      if (error) {
        failed = true;
        if (WebServicesError) WebServicesError("Data error.");
        if (alive.expired()) return;
      }
    }
  } else {
    failed = true;
    if (WebServicesError)
      WebServicesError(Description == "Authentication error." ? "Authentication error." : "HTTP error.");
    if (alive.expired()) return;
    if (WriteLog) {
      const QDateTime now = QDateTime::currentDateTime();
      const QLocale locale = QLocale::system();
      WriteLog(locale.toString(now.date(), QLocale::ShortFormat).toStdString() + " " +
               locale.toString(now.time(), QLocale::LongFormat).toStdString() +
               "  ->  HTTP Error: " + LogExcerpt(Description) + " Address: " + LogExcerpt(http_->PeerAddress()) +
               " Response: " + LogExcerpt(http_->HTTPServerResponse()));
    }
  }
  sentClientGone_ = false;
  // A failed client is still at the head, so the next round asks it again; one success ends the
  // back-off.
  errors_ = failed ? errors_ + 1 : 0;
  if (failed) ++errorsTotal_;
  if (errors_ < 2) {
    timer_->SetInterval(5);
    tag_ = 0;
  } else if (errors_ < 5) {
    timer_->SetInterval(1000);
    tag_ = 60;
  } else {
    timer_->SetInterval(1000);
    tag_ = 900;
  }
  timer_->SetEnabled(!halted_);
}

}  // namespace vexor
