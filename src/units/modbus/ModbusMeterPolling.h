// The Modbus meter polling cycle: which request comes next and what each
// answer means. Pure: time and the answers are fed in, the unit stores.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/ByteString.h"
#include "units/framework/IConnClient_.h"
#include "units/modbus/ModbusMeterModel.h"
#include "units/modbus/ModbusMeterVars.h"

namespace vexor {

// What one answer led to.
struct ModbusPollResult {
  ResponseOutcome Outcome;
  // Event 0: the expected and the found identity, eight characters each.
  std::optional<std::array<std::string, 2>> IdMismatch;
  // The values of a complete data read, by ReadingRecord field (0 where the
  // model reads nothing); the unit stamps and stores them.
  std::optional<ReadingRecord> Reading;
  // Why the answer was refused, for the log (empty: accepted, or dropped for
  // want of a time reference).
  std::string Refused;
  // The exception code of a device that refused the request.
  std::optional<std::uint8_t> Exception;
  // A valid answer dropped because no time reference is known yet.
  bool NoTime = false;
  // A valid answer whose values are not all finite numbers: not taken.
  bool NotFinite = false;
};

class ModbusMeterPolling {
 public:
  explicit ModbusMeterPolling(const ModbusMeterModel& model);

  // The request of the current step for the device at `address`; nothing for
  // an address outside 1 to 255. Frames are built again when the address changes.
  [[nodiscard]] std::optional<NextMessage> Next(std::int32_t address);

  // Checks and applies one answer. `haveTime`: a time reference is known.
  // `expectedId`: the unit's numeric Id.
  ModbusPollResult Process(std::string_view answer, bool haveTime, std::int64_t expectedId);

  // The next request starts the cycle from its beginning.
  void Reset();

  // 0 the identity request; 1 and 2 the data reads.
  [[nodiscard]] std::int32_t Step() const { return step_; }
  [[nodiscard]] std::int32_t IdMismatches() const { return idMismatches_; }

  // The identity text an answer's data bytes carry, and the one an Id expects
  // (numbers as their last eight digits).
  [[nodiscard]] std::string FoundIdentity(std::string_view data) const;
  [[nodiscard]] std::string ExpectedIdentity(std::int64_t id) const;

 private:
  [[nodiscard]] std::int32_t FirstStep() const {
    return model_.IdentityRule == ModbusIdentityRule::None || model_.IdentityInData ? 1 : 0;
  }
  [[nodiscard]] std::optional<std::int32_t> IdentityNumber(std::string_view data) const;
  [[nodiscard]] bool IdentityMatches(std::string_view data, std::int64_t expectedId) const;
  bool CheckIdentity(std::string_view data, std::int64_t expectedId, ModbusPollResult& r);
  [[nodiscard]] const ModbusMeterRead& ReadOf(std::int32_t step) const;
  void EndCycle(ModbusPollResult& r);
  void Invalid(ModbusPollResult& r, std::string why);

  const ModbusMeterModel& model_;
  std::int32_t step_ = 0;
  std::int32_t errors_ = 0;
  std::int32_t idMismatches_ = 0;
  // The frames and the address they were built for.
  std::int32_t framesAddress_ = 0;
  std::array<ByteString, 3> frames_;
  // The address of the request last handed out (0: none).
  std::int32_t askedAddress_ = 0;
  ReadingRecord pending_{};
};

}  // namespace vexor
