// The link level of an NBR 14522 meter in its three framings: which message
// goes out next, and what the bytes that came back mean (more to wait for,
// a repeat, a complete answer, a failed exchange). A state machine fed bytes:
// the reading sequence chooses commands and judges complete answers.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "common/ByteString.h"
#include "units/nbr14522/protocol/Nbr14522Frame.h"

namespace vexor::nbr14522 {

// Protocol 1 plain frames, 2 inside the Elo converter's envelope, 3 addressed frames.
enum class Framing : std::int32_t { Plain = 1, Elo = 2, Addressed = 3 };

struct LinkCommand {
  std::uint8_t Code = 0;
  std::uint8_t P1 = 0;
  std::uint8_t P2 = 0;
};

// When the next message asks for the 100 ms pause on a serial line.
enum class LinkPause { None, UnlessParameterNibble, Always };

struct LinkMessage {
  ByteString Message;
  std::int32_t ResponseLength = 0;
  // The longest valid answer (0: the transport's default).
  std::int32_t ResponseLimit = 0;
  LinkPause Pause = LinkPause::None;
  // A command was built (the progress is announced).
  bool CommandBuilt = false;
};

struct LinkResult {
  enum class Kind {
    // Nothing to report: the exchange closes without error (an acknowledgement
    // went out, a block was taken, a repeat or a wait was asked for).
    None,
    // Wait for ExtraBytes more bytes.
    More,
    // AnswerBuffer holds a complete answer for the reading to judge.
    Complete,
    // The exchange failed.
    Failed,
  };
  Kind What = Kind::None;
  std::int32_t ExtraBytes = 0;
  bool PerformanceVarsLocked = false;
  // BlockProgress was recomputed.
  bool Progress = false;
  // The meter answered NAK: the next message waits 100 ms.
  bool NakPause = false;
};

class Nbr14522Link {
 public:
  // Longest run of WAIT answers in one exchange before it fails (our bound:
  // the meter may ask for it without end).
  static constexpr double kWaitLimitMs = 60000;
  // Damaged blocks in a row that end the exchange.
  static constexpr std::int32_t kCrcRetryLimit = 7;
  // Control bytes (ENQ, EOT) taken before a plain block: a meter signals its
  // idle line with a few; a line that sends more is not answering.
  static constexpr std::int32_t kLeadingControlBytes = static_cast<std::int32_t>(kBlockLength);

  void SetFraming(Framing f) { framing_ = f; }
  [[nodiscard]] Framing GetFraming() const { return framing_; }
  // The device address: Elo converter (1 to 255) or addressed frame (0 to 99).
  void SetAddress(std::uint8_t a) { address_ = a; }
  void SetReaderSerial(const ReaderSerial& s) { serial_ = s; }

  // The next message; `choose` gives the command when one is built.
  LinkMessage Next(const std::function<LinkCommand()>& choose);
  // What arrived so far (all of it), at `nowMs` of a steady clock.
  LinkResult Process(std::string_view response, bool timeout, double nowMs);
  // The exchange failed (here or because the reading refused the answer).
  void Fail();
  // The reading took the answer; `finished` ends the turn.
  void Accepted(bool finished);
  void Reset();

  [[nodiscard]] const ByteString& AnswerBuffer() const { return answer_; }
  [[nodiscard]] std::int32_t LinkState() const { return state_; }
  [[nodiscard]] std::int32_t CrcRetryCount() const { return crcRetry_; }
  [[nodiscard]] std::int32_t ConverterAddress() const { return converter_; }
  [[nodiscard]] std::int32_t BlockProgress() const { return progress_; }
  [[nodiscard]] std::int32_t ExpectedBlocks() const { return expected_; }
  void ExpectedBlocks(std::int32_t n) { expected_ = n; }
  [[nodiscard]] const LinkCommand& Current() const { return current_; }

 private:
  LinkResult ProcessPlain(std::string_view r, bool timeout, double nowMs);
  LinkResult ProcessElo(std::string_view r, bool timeout);
  LinkResult ProcessAddressed(std::string_view r, bool timeout);
  // A good block of the current answer; Complete or None (more blocks).
  LinkResult TakeBlock(std::string_view block);
  LinkResult Damaged();
  LinkResult Failed();

  Framing framing_ = Framing::Plain;
  std::uint8_t address_ = 0;
  ReaderSerial serial_{};
  LinkCommand current_;
  std::int32_t state_ = 0;
  std::int32_t crcRetry_ = 0;
  std::int32_t converter_ = 0;
  std::int32_t progress_ = 0;
  std::int32_t expected_ = 0;
  ByteString answer_;
  // Positions of the current mass-memory answer already filled.
  std::vector<bool> filled_;
  bool answerStarted_ = false;
  double waitSinceMs_ = -1;
};

}  // namespace vexor::nbr14522
