// Incremental reader of one HTTP/1.x answer: status line, header block,
// body by Content-Length, chunks or the end of the connection. Any split of
// the bytes gives the same result.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ByteString.h"

namespace vexor {

// Largest answer body kept in memory, and largest header block.
inline constexpr std::uint64_t kHttpMaxBody = 16u * 1024u * 1024u;
inline constexpr std::size_t kHttpMaxHead = 64u * 1024u;

class HttpAnswerParser {
 public:
  enum class Result { NeedMore, Complete, Failed };
  enum class Framing { None, ContentLength, Chunked, UntilClose };

  // NoBody: the answer to a CONNECT request, which has none when it
  // succeeds. A body sink takes the body instead of the buffer, without limit.
  void Reset(bool noBody = false);
  void SetBodySink(std::function<bool(std::string_view)> sink) { sink_ = std::move(sink); }
  void SetMaxBody(std::uint64_t maxBody) { maxBody_ = maxBody; }

  Result Feed(std::string_view bytes);
  // The peer closed the connection: completes an answer that runs to the close.
  Result FeedClose();

  [[nodiscard]] bool Started() const { return started_; }
  [[nodiscard]] bool HeadersDone() const { return state_ > State::Headers; }
  [[nodiscard]] bool IsComplete() const { return state_ == State::Done; }
  [[nodiscard]] int StatusCode() const { return status_; }
  // "HTTP/1.0" or "HTTP/1.1" as the status line said.
  [[nodiscard]] const std::string& Version() const { return version_; }
  [[nodiscard]] Framing BodyFraming() const { return framing_; }
  // Announced length, -1 when none.
  [[nodiscard]] std::int64_t ContentLength() const { return contentLength_; }
  [[nodiscard]] std::uint64_t BodyReceived() const { return bodyReceived_; }
  [[nodiscard]] const ByteString& Body() const { return body_; }
  // The answer's bytes so far (bounded), interim answers included.
  [[nodiscard]] const ByteString& Raw() const { return raw_; }
  [[nodiscard]] const std::string& Error() const { return error_; }
  // Bytes that came after the end of the answer.
  [[nodiscard]] const ByteString& Leftover() const { return leftover_; }

  // Header values of the final answer, names compared without regard to case.
  [[nodiscard]] std::optional<std::string> Header(std::string_view name) const;
  [[nodiscard]] std::vector<std::string> Headers(std::string_view name) const;
  // The server will close after this answer (Connection: close, or HTTP/1.0
  // without keep-alive).
  [[nodiscard]] bool ConnectionClose() const;

 private:
  enum class State { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailers, Done, Failed };

  Result Fail(std::string text);
  bool TakeLine(std::string_view& in, std::string& line);
  Result OnLine(const std::string& line);
  Result StartBody();
  bool Deliver(std::string_view data);

  State state_ = State::StatusLine;
  bool noBody_ = false;
  bool started_ = false;
  int status_ = 0;
  std::string version_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string line_;
  std::size_t headBytes_ = 0;
  Framing framing_ = Framing::None;
  std::int64_t contentLength_ = -1;
  std::uint64_t chunkLeft_ = 0;
  std::uint64_t bodyReceived_ = 0;
  std::uint64_t maxBody_ = kHttpMaxBody;
  ByteString body_;
  ByteString raw_;
  ByteString leftover_;
  std::string error_;
  std::function<bool(std::string_view)> sink_;
};

}  // namespace vexor
