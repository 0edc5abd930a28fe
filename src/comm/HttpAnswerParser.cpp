// HTTP/1.x answer reader with a chunk state machine.
#include "comm/HttpAnswerParser.h"

#include <algorithm>

namespace vexor {

namespace {

// Reads one HTTP answer from pieces of any size by moving state_ through status line, headers,
// body and trailers. Feed takes the input: TakeLine gathers lines across calls, OnLine interprets
// those of the head and the trailers, and StartBody picks the framing once the header block ends.
// Body bytes pass through Deliver to the sink or the buffer, and bytes past the end go to
// leftover_. Failed is final until Reset, which must also come before the next answer is read.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Whether a comma-separated header value holds the token.
bool HasToken(std::string_view value, std::string_view token) {
  // Whole items are compared, so "close" is found in "foo, Close" but not in "closed".
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    if (SameText(Trim(value.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

// Raw bytes kept for the failure text of an answer.
constexpr std::size_t kMaxRaw = kHttpMaxHead + 64u * 1024u;
constexpr std::size_t kMaxChunkLine = 4096;

}  // namespace

// Goes back to a fresh parser but carries over the sink and the body limit, which are the caller's
// settings and not state of the last answer. The noBody flag is not carried over and has to be
// given each time.
void HttpAnswerParser::Reset(bool noBody) {
  auto sink = std::move(sink_);
  const std::uint64_t maxBody = maxBody_;
  *this = HttpAnswerParser();
  sink_ = std::move(sink);
  maxBody_ = maxBody;
  noBody_ = noBody;
}

HttpAnswerParser::Result HttpAnswerParser::Fail(std::string text) {
  state_ = State::Failed;
  error_ = std::move(text);
  return Result::Failed;
}

// Consumes input up to and including the LF and returns true with the line, without its line end.
// With no LF yet, everything is kept in line_ and false is returned.
bool HttpAnswerParser::TakeLine(std::string_view& in, std::string& line) {
  const std::size_t lf = in.find('\n');
  const std::size_t n = lf == std::string_view::npos ? in.size() : lf;
  line_.append(in.substr(0, n));
  in.remove_prefix(lf == std::string_view::npos ? in.size() : lf + 1);
  if (lf == std::string_view::npos) return false;
  // The CR is removed only once the LF is there, so a CR and LF arriving in separate reads still
  // end one line. A bare LF is accepted too.
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  line = std::move(line_);
  line_.clear();
  return true;
}

std::optional<std::string> HttpAnswerParser::Header(std::string_view name) const {
  for (const auto& [n, v] : headers_)
    if (SameText(n, name)) return v;
  return std::nullopt;
}

std::vector<std::string> HttpAnswerParser::Headers(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : headers_)
    if (SameText(n, name)) out.push_back(v);
  return out;
}

// Within one header value "close" wins over "keep-alive"; with several Connection headers the
// first that holds either token decides. With neither, HTTP/1.0 closes and HTTP/1.1 stays open.
bool HttpAnswerParser::ConnectionClose() const {
  for (const auto& v : Headers("Connection")) {
    if (HasToken(v, "close")) return true;
    if (HasToken(v, "keep-alive")) return false;
  }
  return version_ == "HTTP/1.0";
}

bool HttpAnswerParser::Deliver(std::string_view data) {
  // Counted before the limit check, so bodyReceived_ includes a refused piece. With a sink the
  // limit does not apply, and the sink stops the answer by returning false.
  bodyReceived_ += data.size();
  if (sink_) return sink_(data);
  if (bodyReceived_ > maxBody_) return false;
  body_.append(data);
  return true;
}

HttpAnswerParser::Result HttpAnswerParser::StartBody() {
  const bool interim = status_ >= 100 && status_ < 200;
  if (interim) {
    // An interim answer ("100 Continue") comes before the real one.
    headers_.clear();
    // headBytes_ is not cleared, so interim answers and the final header block share one
    // kHttpMaxHead allowance and cannot go on without end.
    state_ = State::StatusLine;
    return Result::NeedMore;
  }
  std::optional<std::uint64_t> length;
  for (const auto& v : Headers("Content-Length")) {
    const std::string_view t = Trim(v);
    // Eighteen digits stay below 10^18, which fits both stoull and the signed contentLength_.
    // Signs, inner blanks and lists such as "5, 5" are refused.
    if (t.empty() || t.size() > 18 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return Fail("Bad Content-Length.");
    const std::uint64_t n = std::stoull(std::string(t));
    // Repeated headers are accepted only when they agree; two different lengths would leave the
    // end of the body ambiguous.
    if (length && *length != n) return Fail("Bad Content-Length.");
    length = n;
  }
  const auto te = Header("Transfer-Encoding");
  // Only a successful CONNECT answer goes without a body: a refusal (407)
  // carries one, framed as usual, before the next step on the connection.
  if ((noBody_ && status_ >= 200 && status_ < 300) || status_ == 204 || status_ == 304) {
    framing_ = Framing::None;
    state_ = State::Done;
    return Result::Complete;
  }
  // Tested before the length, so chunked framing wins when both headers are present, and
  // contentLength_ then stays -1.
  if (te) {
    // Only chunked is understood, and it must be the last coding.
    std::string_view v = Trim(*te);
    const std::size_t comma = v.rfind(',');
    if (!SameText(Trim(comma == std::string_view::npos ? v : v.substr(comma + 1)), "chunked"))
      return Fail("Unsupported header.");
    framing_ = Framing::Chunked;
    state_ = State::ChunkSize;
    return Result::NeedMore;
  }
  if (length) {
    // Refused before the reserve below, so an announced length beyond the limit allocates nothing.
    if (!sink_ && *length > maxBody_) return Fail("Answer too long.");
    framing_ = Framing::ContentLength;
    contentLength_ = static_cast<std::int64_t>(*length);
    if (!sink_) body_.reserve(static_cast<std::size_t>(*length));
    // An empty body completes here, since Feed's Body case runs only when more bytes arrive.
    state_ = *length == 0 ? State::Done : State::Body;
    return *length == 0 ? Result::Complete : Result::NeedMore;
  }
  // With neither header only the end of the connection marks the end of the body, so FeedClose has
  // to complete it.
  framing_ = Framing::UntilClose;
  state_ = State::Body;
  return Result::NeedMore;
}

HttpAnswerParser::Result HttpAnswerParser::OnLine(const std::string& line) {
  if (state_ == State::StatusLine) {
    // "HTTP/1.x" SP 3DIGIT [SP reason]
    if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 || (line[7] != '0' && line[7] != '1') ||
        line[8] != ' ' ||
        !std::all_of(line.begin() + 9, line.begin() + 12, [](char c) { return c >= '0' && c <= '9'; }) ||
        (line.size() > 12 && line[12] != ' '))
      return Fail("Bad status line.");
    version_ = line.substr(0, 8);
    status_ = std::stoi(line.substr(9, 3));
    state_ = State::Headers;
    return Result::NeedMore;
  }
  // Header block or trailers.
  if (line.empty()) {
    if (state_ == State::Trailers) {
      state_ = State::Done;
      return Result::Complete;
    }
    return StartBody();
  }
  // Trailer fields are dropped unread, though their bytes still count towards the header limit.
  if (state_ == State::Trailers) return Result::NeedMore;
  // A line that begins with a blank continues the previous header: "X-A: one" followed by "  two"
  // gives the value "one two".
  if (line[0] == ' ' || line[0] == '\t') {
    if (headers_.empty()) return Fail("Bad header.");
    headers_.back().second += ' ';
    headers_.back().second += Trim(line);
    return Result::NeedMore;
  }
  const std::size_t colon = line.find(':');
  // The name must not be empty or have blanks before the colon: in "Host : x" the colon is at 5
  // but the trimmed name has 4 characters, so the line is refused.
  if (colon == std::string::npos || colon == 0 || Trim(std::string_view(line).substr(0, colon)).size() != colon)
    return Fail("Bad header.");
  headers_.emplace_back(line.substr(0, colon), std::string(Trim(std::string_view(line).substr(colon + 1))));
  return Result::NeedMore;
}

HttpAnswerParser::Result HttpAnswerParser::Feed(std::string_view in) {
  if (state_ == State::Failed) return Result::Failed;
  if (!in.empty()) started_ = true;
  if (state_ == State::Done) {
    leftover_.append(in);
    return Result::Complete;
  }
  // Copied before parsing, so the raw text also holds the bytes that made the answer fail, up to
  // kMaxRaw.
  if (raw_.size() < kMaxRaw) raw_.append(in.substr(0, kMaxRaw - raw_.size()));
  while (!in.empty()) {
    switch (state_) {
      case State::StatusLine:
      case State::Headers:
      case State::Trailers: {
        const std::size_t before = in.size();
        std::string line;
        const bool whole = TakeLine(in, line);
        // Counts what was consumed, line ends and unfinished lines included, so a line that never
        // ends also meets the limit.
        headBytes_ += before - in.size();
        if (headBytes_ > kHttpMaxHead) return Fail("Header too long.");
        if (!whole) return Result::NeedMore;
        const Result r = OnLine(line);
        if (r != Result::NeedMore) {
          if (r == Result::Complete) leftover_.append(in);
          return r;
        }
        break;
      }
      case State::Body: {
        // With a length of 10, 7 bytes received and 5 arriving, 3 belong to the body and the other
        // 2 go to leftover_.
        std::size_t n = in.size();
        if (framing_ == Framing::ContentLength)
          n = static_cast<std::size_t>(
              std::min<std::uint64_t>(n, static_cast<std::uint64_t>(contentLength_) - bodyReceived_));
        if (!Deliver(in.substr(0, n))) return Fail("Answer too long.");
        in.remove_prefix(n);
        if (framing_ == Framing::ContentLength && bodyReceived_ == static_cast<std::uint64_t>(contentLength_)) {
          state_ = State::Done;
          leftover_.append(in);
          return Result::Complete;
        }
        break;
      }
      case State::ChunkSize: {
        std::string line;
        const bool whole = TakeLine(in, line);
        // line_ holds only an unfinished line, so this bounds what is stored while no LF arrives.
        if (line_.size() > kMaxChunkLine) return Fail("Bad chunk size.");
        if (!whole) return Result::NeedMore;
        std::string_view size = Trim(std::string_view(line).substr(0, line.find(';')));
        // Fifteen hex digits are 60 bits, so the sum below cannot overflow. "1A" becomes 1 * 16 +
        // 10 = 26, and an extension after ";" is ignored.
        if (size.empty() || size.size() > 15) return Fail("Bad chunk size.");
        std::uint64_t n = 0;
        for (char c : size) {
          int d = -1;
          if (c >= '0' && c <= '9')
            d = c - '0';
          else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
          else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
          if (d < 0) return Fail("Bad chunk size.");
          n = n * 16 + static_cast<std::uint64_t>(d);
        }
        // Compares with the room left and not with a sum, which could wrap. With a limit of 1000
        // and 900 received, a chunk of 64 hex (100) passes and one of 65 hex (101) is refused
        // before its data comes.
        if (!sink_ && n > maxBody_ - std::min(maxBody_, bodyReceived_)) return Fail("Answer too long.");
        chunkLeft_ = n;
        state_ = n == 0 ? State::Trailers : State::ChunkData;
        break;
      }
      case State::ChunkData: {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), chunkLeft_));
        if (!Deliver(in.substr(0, n))) return Fail("Answer too long.");
        in.remove_prefix(n);
        chunkLeft_ -= n;
        if (chunkLeft_ == 0) state_ = State::ChunkDataEnd;
        break;
      }
      case State::ChunkDataEnd: {
        std::string line;
        const bool whole = TakeLine(in, line);
        // Only a CR may be pending before the LF, so stray bytes after a chunk fail at once
        // instead of waiting for a line end.
        if (!line_.empty() && line_ != "\r") return Fail("Bad chunk.");
        if (!whole) return Result::NeedMore;
        if (!line.empty()) return Fail("Bad chunk.");
        state_ = State::ChunkSize;
        break;
      }
      case State::Done: leftover_.append(in); return Result::Complete;
      case State::Failed: return Result::Failed;
    }
  }
  return state_ == State::Done ? Result::Complete : Result::NeedMore;
}

HttpAnswerParser::Result HttpAnswerParser::FeedClose() {
  if (state_ == State::Done) return Result::Complete;
  if (state_ == State::Failed) return Result::Failed;
  if (state_ == State::Body && framing_ == Framing::UntilClose) {
    state_ = State::Done;
    return Result::Complete;
  }
  // The two texts tell an answer that broke off from a connection that closed without sending a
  // byte.
  return Fail(started_ ? "Answer cut short." : "Server error.");
}

}  // namespace vexor
