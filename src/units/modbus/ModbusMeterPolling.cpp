// The Modbus meter polling cycle.
#include "units/modbus/ModbusMeterPolling.h"

#include <cstdio>
#include <limits>

#include "comm/modbus/ModbusRtu.h"
#include "units/framework/cConnPars.h"

namespace vexor {

namespace {

std::string LastEight(const std::string& digits) {
  const std::string padded = "00000000" + digits;
  return padded.substr(padded.size() - 8);
}

const char* StatusText(ModbusStatus s) {
  switch (s) {
    case ModbusStatus::Ok: return "válida";
    case ModbusStatus::Exception: return "exceção";
    case ModbusStatus::BadCrc: return "CRC inválido";
    case ModbusStatus::WrongAddress: return "endereço incorreto";
    case ModbusStatus::WrongFunction: return "função incorreta";
    case ModbusStatus::BadLength: return "tamanho incorreto";
    case ModbusStatus::WrongEcho: return "eco incorreto";
  }
  return "";
}

}  // namespace

ModbusMeterPolling::ModbusMeterPolling(const ModbusMeterModel& model) : model_(model) { step_ = FirstStep(); }

const ModbusMeterRead& ModbusMeterPolling::ReadOf(std::int32_t step) const {
  return step == 0 ? model_.IdentityRead : model_.Reads[static_cast<std::size_t>(step - 1)];
}

void ModbusMeterPolling::Reset() {
  step_ = FirstStep();
  errors_ = 0;
  askedAddress_ = 0;
}

std::optional<NextMessage> ModbusMeterPolling::Next(std::int32_t address) {
  askedAddress_ = 0;
  if (!cConnPars::ValidModbusAddress(address)) return std::nullopt;
  if (framesAddress_ != address) {
    // Frames follow the settings: a changed address gets frames of its own.
    const auto a = static_cast<std::uint8_t>(address);
    for (std::int32_t s = FirstStep(); s <= model_.ReadCount; ++s) {
      const ModbusMeterRead& r = ReadOf(s);
      frames_[static_cast<std::size_t>(s)] = r.Function == kModbusReadInput
                                                 ? ModbusBuildReadInput(a, r.First, r.Count)
                                                 : ModbusBuildReadHolding(a, r.First, r.Count);
    }
    framesAddress_ = address;
  }
  NextMessage m;
  m.Message = frames_[static_cast<std::size_t>(step_)];
  m.ResponseLength = ReadOf(step_).ReplyLength;
  m.MessageDelay = 0;
  askedAddress_ = address;
  return m;
}

void ModbusMeterPolling::EndCycle(ModbusPollResult& r) {
  // Every cycle that ends starts the next one with the identity.
  step_ = FirstStep();
  errors_ = 0;
  r.Outcome.Finished = true;
}

void ModbusMeterPolling::Invalid(ModbusPollResult& r, std::string why) {
  r.Outcome.Error = true;
  r.Refused = std::move(why);
  if (++errors_ >= model_.InvalidReplyLimit) {
    EndCycle(r);
  } else {
    r.Outcome.Finished = false;  // the same request again at once
  }
}

std::optional<std::int32_t> ModbusMeterPolling::IdentityNumber(std::string_view data) const {
  const std::string_view field =
      data.substr(std::min<std::size_t>(model_.IdentityOffset, data.size()), model_.IdentityLength);
  if (field.size() < 4) return std::nullopt;
  std::uint32_t u = 0;
  for (std::size_t i = 0; i < 4; ++i) u = (u << 8) | static_cast<std::uint8_t>(field[i]);
  return static_cast<std::int32_t>(u);
}

std::string ModbusMeterPolling::FoundIdentity(std::string_view data) const {
  switch (model_.IdentityRule) {
    case ModbusIdentityRule::AsciiRightAligned8: {
      const std::string_view field =
          data.substr(std::min<std::size_t>(model_.IdentityOffset, data.size()), model_.IdentityLength);
      std::string text = "00000000";
      std::size_t count = 0;
      // From the last byte back; the eight rightmost characters count.
      for (std::size_t i = field.size(); i-- > 0 && count < 8;) {
        const auto c = static_cast<std::uint8_t>(field[i]);
        if (c >= 8 && c <= 57) text[7 - count++] = static_cast<char>(c);
      }
      return text;
    }
    case ModbusIdentityRule::Number32:
    case ModbusIdentityRule::Number32AsText8: {
      // The signed number's text: a negative serial keeps its sign and never matches an Id.
      const std::optional<std::int32_t> n = IdentityNumber(data);
      return n ? LastEight(std::to_string(*n)) : "";
    }
    case ModbusIdentityRule::None: break;
  }
  return "";
}

std::string ModbusMeterPolling::ExpectedIdentity(std::int64_t id) const { return LastEight(std::to_string(id)); }

bool ModbusMeterPolling::IdentityMatches(std::string_view data, std::int64_t expectedId) const {
  if (model_.IdentityRule == ModbusIdentityRule::Number32) {
    // Compared as numbers: the texts show only the last eight digits.
    const std::optional<std::int32_t> n = IdentityNumber(data);
    return n && *n == expectedId;
  }
  return FoundIdentity(data) == ExpectedIdentity(expectedId);
}

// Checks the identity of an answer; false (the cycle ended) for another meter.
bool ModbusMeterPolling::CheckIdentity(std::string_view data, std::int64_t expectedId, ModbusPollResult& r) {
  if (!IdentityMatches(data, expectedId)) {
    if (++idMismatches_ == 3) r.IdMismatch = std::array<std::string, 2>{ExpectedIdentity(expectedId), FoundIdentity(data)};
    EndCycle(r);
    return false;
  }
  idMismatches_ = 0;
  return true;
}

ModbusPollResult ModbusMeterPolling::Process(std::string_view answer, bool haveTime, std::int64_t expectedId) {
  ModbusPollResult r;
  r.Outcome.Finished = true;
  if (askedAddress_ == 0) {
    // Nothing was sent: end without counting an exchange.
    r.Outcome.PerformanceVarsLocked = true;
    EndCycle(r);
    return r;
  }
  const ModbusMeterRead& read = ReadOf(step_);
  const ModbusReply reply =
      ModbusParseReadReply(answer, static_cast<std::uint8_t>(askedAddress_), read.Function, read.Count);
  askedAddress_ = 0;
  if (!reply.Ok()) {
    std::string why = std::string("resposta inválida (") + StatusText(reply.Status);
    if (reply.Status == ModbusStatus::Exception) {
      why += " " + std::to_string(reply.ExceptionCode);
      r.Exception = reply.ExceptionCode;
    }
    Invalid(r, why + ")");
    return r;
  }
  errors_ = 0;
  // An identity in the data is checked before the time: another meter is refused either way.
  if (step_ == 1 && model_.IdentityInData && !CheckIdentity(reply.Data(), expectedId, r)) return r;
  const bool needsTime = step_ != 0 || model_.IdentityNeedsTime;
  if (needsTime && !haveTime) {
    r.NoTime = true;
    const std::int32_t step = step_;
    EndCycle(r);
    if (model_.NoTimeKeepsRequest) step_ = step;
    return r;
  }
  if (step_ == 0) {
    if (!CheckIdentity(reply.Data(), expectedId, r)) return r;
    step_ = 1;
    pending_ = {};
    r.Outcome.Finished = false;
    return r;
  }
  if (step_ == FirstStep()) pending_ = {};
  for (const ModbusMeterValue& v : model_.Values) {
    if (v.Read != step_ - 1) continue;
    const std::optional<double> x = DecodeModbusValue(reply.Data(), v.Offset, v.Decoder);
    if (!x) {
      if (v.Field >= kRecEpPos && v.Field <= kRecEqNeg) {
        // A total that is no number would be stored and summed as one.
        r.NotFinite = true;
        EndCycle(r);
        return r;
      }
      // An instantaneous value that is no number shows empty.
      pending_[v.Field] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    pending_[v.Field] = (v.Adds ? pending_[v.Field] : 0) + *x * v.Scale;
  }
  if (step_ < model_.ReadCount) {
    ++step_;
    r.Outcome.Finished = false;
    return r;
  }
  if (model_.CurrentAnglesFromVoltageAngles) {
    for (std::size_t i = 0; i < 3; ++i) pending_[47 + i] = pending_[35 + i] - pending_[47 + i];
  }
  r.Reading = pending_;
  EndCycle(r);
  return r;
}

}  // namespace vexor
