// The three NBR 14522 framings.
#include "units/nbr14522/protocol/Nbr14522Link.h"

#include <algorithm>

#include "common/moduleCRC16.h"

namespace vexor::nbr14522 {

namespace {
constexpr std::string_view kEloTrailer("\x02\x00\x00\x04", 4);
constexpr std::string_view kEloSingle("\x02\x01\x02\x05", 4);
constexpr std::string_view kEloMulti("\x02\x01\x02\x06", 4);
// One piece of a multi-block answer is a 4-byte head and a block, 262 bytes. The trailer follows
// the last piece, so two blocks take 2 * 262 + 4 = 528 bytes.
constexpr std::size_t kEloPiece = kBlockLength + 4;
}  // namespace

// Plain and Addressed follow state_: 0 sends a new command, 1 asks for the next block, 2 closes a
// complete answer and 3 asks for a damaged block again. Elo ignores state_ and goes by converter_,
// where 0 means that the converter has still to be selected.
LinkMessage Nbr14522Link::Next(const std::function<LinkCommand()>& choose) {
  LinkMessage m;
  // Starts a new exchange. Clearing answerStarted_ makes TakeBlock drop the previous answer when
  // the first numbered block arrives, so answer_ stays readable until then.
  const auto build = [&] {
    progress_ = 0;
    current_ = choose ? choose() : LinkCommand{};
    answerStarted_ = false;
    waitSinceMs_ = -1;
    m.CommandBuilt = true;
  };
  switch (framing_) {
    case Framing::Elo:
      // Runs for the selection message as well, so `choose` is asked once for the selection and
      // again for the frame that follows. It must cope with a command that was chosen but not
      // sent.
      build();
      m.Message = converter_ == 0 ? BuildEloSelection(address_)
                                  : BuildFrameElo(current_.Code, current_.P1, current_.P2, serial_);
      m.ResponseLength = 1;
      // The converter sends a multi-block answer in one burst, longer than a
      // transport keeps beyond what it waits for: wait for all of it.
      if (converter_ != 0 && IsMassMemoryCommand(current_.Code))
        m.ResponseLength = static_cast<std::int32_t>(std::max(expected_, 1) * kEloPiece + 4);
      // The longest envelope the answer is judged against.
      if (converter_ != 0) m.ResponseLimit = static_cast<std::int32_t>(std::max(expected_, 1) * kEloPiece + 4);
      return m;
    case Framing::Addressed:
      switch (state_) {
        case 0:
          build();
          m.Message = BuildFrameLandisGyr(address_, current_.Code, current_.P1, current_.P2, serial_);
          m.ResponseLength = 1;
          break;
        case 1:
          // The same command code with other parameters steers the transfer: P1 = 1 asks for the
          // next block, and P1 = 2 below for a repeat. They do the work of ACK and NAK in the
          // plain framing.
          m.Message = BuildFrameLandisGyr(address_, current_.Code, 1, 0, serial_);
          m.ResponseLength = static_cast<std::int32_t>(kAddressedAnswerLength);
          break;
        case 2:
          // No message and no answer: this turn just lets ProcessAddressed return state_ to 0.
          m.ResponseLength = 0;
          break;
        default:
          m.Message = BuildFrameLandisGyr(address_, current_.Code, 2, 0, serial_);
          m.ResponseLength = 1;
          break;
      }
      return m;
    case Framing::Plain:
    default:
      m.ResponseLimit = kLeadingControlBytes + static_cast<std::int32_t>(kBlockLength);
      switch (state_) {
        case 0:
          build();
          m.Message = BuildFrame14522(current_.Code, current_.P1, current_.P2, serial_);
          // One byte is enough to tell a NAK or WAIT from the start of a block; ProcessPlain then
          // asks for the remainder.
          m.ResponseLength = 1;
          m.Pause = LinkPause::UnlessParameterNibble;
          break;
        case 1:
          m.Message = Bytes({kAck});
          m.ResponseLength = static_cast<std::int32_t>(kBlockLength);
          break;
        case 2:
          m.Message = Bytes({kAck});
          m.ResponseLength = 0;
          m.Pause = LinkPause::UnlessParameterNibble;
          break;
        default:
          m.Message = Bytes({kNak});
          m.ResponseLength = 1;
          m.Pause = LinkPause::Always;
          break;
      }
      return m;
  }
}

LinkResult Nbr14522Link::Process(std::string_view response, bool timeout, double nowMs) {
  switch (framing_) {
    case Framing::Elo:
      return ProcessElo(response, timeout);
    case Framing::Addressed:
      return ProcessAddressed(response, timeout);
    case Framing::Plain:
    default:
      return ProcessPlain(response, timeout, nowMs);
  }
}

LinkResult Nbr14522Link::Failed() {
  Fail();
  return LinkResult{.What = LinkResult::Kind::Failed};
}

// Back to state 0, so the next message is a new command, and an Elo converter has to be selected
// again. crcRetry_ is left alone: a good block or reaching the limit clears it.
void Nbr14522Link::Fail() {
  state_ = 0;
  if (framing_ == Framing::Elo) converter_ = 0;
  waitSinceMs_ = -1;
}

void Nbr14522Link::Accepted(bool finished) {
  if (framing_ == Framing::Elo && finished) converter_ = 0;
}

void Nbr14522Link::Reset() {
  state_ = 0;
  converter_ = 0;
  waitSinceMs_ = -1;
}

LinkResult Nbr14522Link::Damaged() {
  // Six damaged blocks in a row are each asked for again through state 3; the seventh fails the
  // exchange.
  if (++crcRetry_ >= kCrcRetryLimit) {
    crcRetry_ = 0;
    return Failed();
  }
  state_ = 3;
  return {};
}

// Expects a block of kBlockLength bytes whose CRC the caller has checked. A command without
// numbered blocks is complete at once. For the others, the last three digits of the block number
// give the position and a thousands digit marks the last block: 0003 is block 3 with more to come,
// 1003 is block 3 and the end.
LinkResult Nbr14522Link::TakeBlock(std::string_view block) {
  crcRetry_ = 0;
  LinkResult r;
  r.PerformanceVarsLocked = true;
  if (!IsMassMemoryCommand(ByteAt(block, 0))) {
    answer_.assign(block.substr(0, kBlockLength));
    state_ = 2;
    r.What = LinkResult::Kind::Complete;
    return r;
  }
  const auto n = BlockNumber(block);
  // A block without a position (number 0, 1000 or not decimal) cannot be placed.
  if (!n || *n % 1000 == 0) return Failed();
  const auto b = static_cast<std::int32_t>(*n % 1000);
  if (!answerStarted_) {
    // An earlier answer's blocks must not stand in for missing ones.
    answerStarted_ = true;
    answer_.clear();
    filled_.clear();
  }
  // A position beyond the expected count raises the count, and the buffer grows with it. Positions
  // not yet received hold zero bytes.
  if (b > expected_) expected_ = b;
  const auto blocks = static_cast<std::size_t>(expected_);
  answer_.resize(blocks * kBlockLength, '\0');
  filled_.resize(blocks, false);
  const auto pos = static_cast<std::size_t>(b - 1);
  // A position that arrives twice in one answer fails the exchange instead of overwriting the
  // first block.
  if (filled_[pos]) return Failed();
  filled_[pos] = true;
  answer_.replace(pos * kBlockLength, kBlockLength, block.substr(0, kBlockLength));
  // Block 3 of 12 expected gives 25.
  progress_ = b * 100 / expected_;
  r.Progress = true;
  if (*n <= 1000) {
    state_ = 1;
    return r;
  }
  state_ = 2;
  r.What = LinkResult::Kind::Complete;
  return r;
}

LinkResult Nbr14522Link::ProcessPlain(std::string_view r, bool timeout, double nowMs) {
  // The closing ACK has gone out and no answer is due, so whatever arrived is ignored and the next
  // message starts a new command.
  if (state_ == 2) {
    state_ = 0;
    return {};
  }
  std::size_t i = 0;
  while (i < r.size() && (ByteAt(r, i) == kEnq || ByteAt(r, i) == kEot)) ++i;
  if (i < r.size()) {
    const std::uint8_t first = ByteAt(r, i);
    if (first == kNak) {
      LinkResult f = Failed();
      f.NakPause = true;
      return f;
    }
    if (first == kWait) {
      // WAIT counts only when ENQ or EOT follows, so a lone WAIT byte asks for one more. state_ is
      // not changed, and Next goes on from the same state.
      if (i + 1 < r.size()) {
        const std::uint8_t next = ByteAt(r, i + 1);
        if (next != kEot && next != kEnq) return Failed();
        if (waitSinceMs_ < 0) waitSinceMs_ = nowMs;
        if (nowMs - waitSinceMs_ >= kWaitLimitMs) return Failed();
        return {};
      }
      if (timeout) return Failed();
      return LinkResult{.What = LinkResult::Kind::More, .ExtraBytes = 1};
    }
  }
  // Leading control bytes do not count towards the block: 103 bytes of which 3 are ENQ leave 100,
  // so 158 more are asked for.
  const std::size_t remaining = r.size() - i;
  if (remaining < kBlockLength) {
    if (timeout) return Failed();
    return LinkResult{.What = LinkResult::Kind::More,
                      .ExtraBytes = static_cast<std::int32_t>(kBlockLength - remaining)};
  }
  waitSinceMs_ = -1;
  const std::string_view block = r.substr(i, kBlockLength);
  if (!BlockCrcOk(block)) return Damaged();
  return TakeBlock(block);
}

LinkResult Nbr14522Link::ProcessElo(std::string_view r, bool timeout) {
  if (converter_ == 0) {
    if (r.size() < kEloSelectionLength) {
      if (timeout) return Failed();
      return LinkResult{.What = LinkResult::Kind::More,
                        .ExtraBytes = static_cast<std::int32_t>(kEloSelectionLength - r.size())};
    }
    // The converter confirms by echoing the selection exactly. Address 0 is refused because
    // converter_ = 0 already means that nothing is selected.
    if (r == BuildEloSelection(address_) && address_ != 0) {
      converter_ = address_;
      return {};
    }
    return Failed();
  }
  const std::size_t single = 4 + kBlockLength + 4;
  if (r.size() < single) {
    if (timeout) return Failed();
    return LinkResult{.What = LinkResult::Kind::More, .ExtraBytes = static_cast<std::int32_t>(single - r.size())};
  }
  const std::string_view head = r.substr(0, 4);
  LinkResult res;
  if (head == kEloSingle) {
    if (r.substr(4 + kBlockLength, 4) != kEloTrailer) return Failed();
    answer_.assign(r.substr(4, kBlockLength));
  } else if (head == kEloMulti) {
    const std::size_t longest = static_cast<std::size_t>(std::max(expected_, 1)) * kEloPiece + 4;
    if (r.size() > longest) return Failed();
    progress_ = static_cast<std::int32_t>(std::min<std::size_t>(r.size() * 100 / longest, 100));
    res.Progress = true;
    // Both tests are needed: the trailer's four bytes could also turn up inside a block, and a
    // fitting length alone does not show that the answer has ended.
    if ((r.size() - 4) % kEloPiece != 0 || r.substr(r.size() - 4) != kEloTrailer) {
      if (timeout) return Failed();
      res.What = LinkResult::Kind::More;
      // The answer cannot end before the blocks expected: those bytes are
      // asked for at once (a transport keeps only so much beyond what it
      // waits for), then one at a time.
      res.ExtraBytes = r.size() < longest ? static_cast<std::int32_t>(longest - r.size()) : 1;
      return res;
    }
    const std::size_t n = (r.size() - 4) / kEloPiece;
    answer_.clear();
    answer_.reserve(n * kBlockLength);
    // Drops each piece's 4-byte head, so that answer_ holds bare blocks end to end in order of
    // arrival; block 1 (counting from 0) starts at 4 + 262 = 266.
    for (std::size_t k = 0; k < n; ++k) answer_.append(r.substr(4 + kEloPiece * k, kBlockLength));
  } else {
    return Failed();
  }
  // One bad block fails the whole exchange. The answer came in one burst, and this framing has no
  // step that asks for a single block again.
  for (std::size_t k = 0; k < answer_.size() / kBlockLength; ++k) {
    if (!BlockCrcOk(std::string_view(answer_).substr(k * kBlockLength, kBlockLength))) return Failed();
  }
  res.What = LinkResult::Kind::Complete;
  return res;
}

LinkResult Nbr14522Link::ProcessAddressed(std::string_view r, bool timeout) {
  if (state_ == 2) {
    state_ = 0;
    return {};
  }
  if (r.size() < kAddressedAnswerLength) {
    if (timeout) return Failed();
    return LinkResult{.What = LinkResult::Kind::More,
                      .ExtraBytes = static_cast<std::int32_t>(kAddressedAnswerLength - r.size())};
  }
  // This CRC starts at 255 and covers the two address bytes too. Its own two bytes are also the
  // last two of the block passed on, so BlockCrcOk, which starts at 0 and sees the block alone,
  // does not apply here.
  if (Crc16Modbus(r, 0, static_cast<std::int32_t>(kAddressedAnswerLength - 1), 255) != 0) return Damaged();
  return TakeBlock(r.substr(2, kBlockLength));
}

}  // namespace vexor::nbr14522
