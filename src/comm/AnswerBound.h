// The bounds of one answer on a device line: its length (the longest valid
// answer to the request) and its time counted from the request. A unit that
// asks for more bytes is given them only within both; a line that trickles
// noise or control bytes without end must not hold its port.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vexor {

class AnswerBound {
 public:
  // Bytes kept beyond the expected length when the unit declares no longest
  // answer of its own: an answer longer than the least length asked for must
  // not lose its tail when it arrives in one read.
  static constexpr std::int32_t kDefaultMargin = 2304;
  // Answer time-outs in the window of one answer, besides the line time of
  // its longest form: a wait before it starts and pauses within it.
  static constexpr std::int64_t kTimeoutsPerWindow = 2;

  AnswerBound() = default;
  // declaredLimit 0 or less: the expected length plus kDefaultMargin.
  AnswerBound(std::int32_t expected, std::int32_t declaredLimit) {
    expected_ = std::max(expected, 0);
    const std::int64_t fallback = static_cast<std::int64_t>(expected_) + kDefaultMargin;
    limit_ = static_cast<std::int32_t>(
        std::min<std::int64_t>(declaredLimit > 0 ? std::max(declaredLimit, expected_) : fallback, INT32_MAX));
  }

  [[nodiscard]] std::int32_t Limit() const { return limit_; }
  [[nodiscard]] std::int32_t Expected() const { return expected_; }
  // Bytes of an arrival that may still be kept when `held` are.
  [[nodiscard]] std::size_t Room(std::size_t held) const {
    const auto limit = static_cast<std::size_t>(limit_);
    return held < limit ? limit - held : 0;
  }
  // The unit asks for `extra` more bytes with `held` in hand: false when the
  // answer already fills its longest form (the bound is reached); otherwise
  // the expected length grows, up to the limit.
  bool Extend(std::int32_t extra, std::size_t held) {
    if (held >= static_cast<std::size_t>(limit_)) return false;
    const std::int64_t grown = static_cast<std::int64_t>(expected_) + std::max(extra, 0);
    expected_ = static_cast<std::int32_t>(std::min<std::int64_t>(grown, limit_));
    return true;
  }

  // Milliseconds from the request within which the whole answer must come:
  // kTimeoutsPerWindow answer time-outs and the line time of `limit` bytes
  // (start, 8 data and the stop bits) at the unit's baud rate, when it has one.
  [[nodiscard]] static std::int64_t WindowMs(std::int32_t limit, std::int32_t answerTimeoutMs, std::int32_t baud,
                                             std::int32_t stopBits) {
    std::int64_t line = 0;
    if (baud > 0) {
      const std::int64_t bits = 1 + 8 + (stopBits == 2 ? 2 : 1);
      line = (static_cast<std::int64_t>(std::max(limit, 0)) * bits * 1000 + baud - 1) / baud;
    }
    return kTimeoutsPerWindow * std::max<std::int64_t>(answerTimeoutMs, 0) + line;
  }

 private:
  std::int32_t expected_ = 0;
  std::int32_t limit_ = kDefaultMargin;
};

}  // namespace vexor
