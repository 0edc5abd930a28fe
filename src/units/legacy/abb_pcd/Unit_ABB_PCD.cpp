// The ABB PCD controller: identity, the request queue, the answer check and
// the four decoded values.
#include "units/legacy/abb_pcd/Unit_ABB_PCD.h"

#include <vector>

#include "comm/modbus/ModbusRtu.h"
#include "platform/moduleFileIO.h"
#include "units/framework/UnitTypes.h"
#include "units/legacy/LegacyUnitCommon.h"

namespace vexor {

namespace {

// Polls the device through a queue of one-character request codes, with commands waiting behind
// whatever is already queued. ConnGetNextMessage builds the frame of the head and records its code
// in step_ and the answer size in expectedLength_. ConnProcessResponse must then get the answer to
// that same message, because it checks against those two fields. An accepted answer is decoded at
// fixed offsets, taken off the queue and announced through VarsUpdated; a bad one leaves the head
// in place until the third failure in a row.
constexpr ABBPCDRequest kReads[4] = {
    {kModbusReadHolding, 0x0080, 62, 129},
    {kModbusReadHolding, 0x0100, 106, 217},
    {kModbusReadHolding, 0x0300, 51, 107},
    {kModbusReadHolding, 0x0380, 56, 117},
};
// Commands 100 + 2k write a block at 0x0482 (k < 4) or 0x04BA (k >= 4); the
// odd code after each writes the register just below that block.
constexpr ABBPCDRequest kBlock[2] = {{kModbusWriteMultiple, 0x0482, 5, kModbusWriteAnswerLength},
                                     {kModbusWriteMultiple, 0x04BA, 5, kModbusWriteAnswerLength}};
// The block at 0x0482 has its release at 0x0481, and the one at 0x04BA at 0x04B9.
constexpr ABBPCDRequest kRelease[2] = {{kModbusWriteMultiple, 0x0481, 1, kModbusWriteAnswerLength},
                                       {kModbusWriteMultiple, 0x04B9, 1, kModbusWriteAnswerLength}};
// Indexed by (code - 100) / 2, so code 102 takes entry 1, value 2, and code 108 takes entry 4,
// value 4.
constexpr std::uint16_t kCommandValue[8] = {1, 2, 4, 8, 4, 8, 16, 32};

bool IsCommand(std::int32_t code) { return code >= 100 && code <= 115; }

// The queue must not be empty. The cast keeps a byte of 128 or more from turning negative where
// char is signed.
std::int32_t Head(const std::string& queue) { return static_cast<unsigned char>(queue.front()); }

}  // namespace

// Code 110 gives k = 5 and k / 4 = 1, so it picks the block at 0x04BA, and 111 picks the register
// 0x04B9. An unknown code gives null, which callers test.
const ABBPCDRequest* ABBPCDRequestOf(std::int32_t code) {
  if (code >= 0 && code < 4) return &kReads[code];
  if (!IsCommand(code)) return nullptr;
  const int k = (code - 100) / 2;
  return code % 2 == 0 ? &kBlock[k / 4] : &kRelease[k / 4];
}

std::int32_t Unit_ABB_PCD::UnitType() { return kUnitTypeABBPCD; }

DaoStatus Unit_ABB_PCD::Id(const std::string& strNewValue) {
  id_ = strNewValue;
  return LegacyIdFolders(strNewValue, kUnitTypeABBPCD);
}

void Unit_ABB_PCD::Identification(const std::string& strNewValue) { identification_ = LegacyTrimSpaces(strNewValue); }

DaoStatus Unit_ABB_PCD::MemMassName(const std::string& strNewValue) {
  memMassName_ = strNewValue;
  // The last row's totals are read by nothing, so they are not kept.
  return LegacyReadMemMass(memMassName_, startDate_, endDate_, {}, false);
}

bool Unit_ABB_PCD::Address(std::int32_t value) {
  // 0 is a broadcast every device obeys, and a byte holds no more than 255.
  if (value < 1 || value > 255) return false;
  address_ = value;
  return true;
}

bool Unit_ABB_PCD::CommandText(const std::string& value) {
  if (value.size() != 4) return false;
  commandText_ = value;
  return true;
}

// Both codes go in together so that the release directly follows its block. A pair queued on an
// empty queue goes out before the next four reads, which are filled in only when nothing is
// waiting.
bool Unit_ABB_PCD::QueueCommand(std::int32_t evenCode) {
  if (!IsCommand(evenCode) || evenCode % 2 != 0 || !CommandsAllowed()) return false;
  mstrPendingRequests.push_back(static_cast<char>(evenCode));
  mstrPendingRequests.push_back(static_cast<char>(evenCode + 1));
  return true;
}

ByteString Unit_ABB_PCD::Frame(std::int32_t code) const {
  const ABBPCDRequest* r = ABBPCDRequestOf(code);
  if (!r || address_ == 0) return {};
  const auto a = static_cast<std::uint8_t>(address_);
  if (r->Function == kModbusReadHolding) return ModbusBuildReadHolding(a, r->First, r->Count);
  // This test also guards the indexing below, which needs all four characters of commandText_.
  if (!CommandsAllowed()) return {};
  if (code % 2 != 0) {
    const std::uint16_t one[1] = {1};
    return ModbusBuildWriteMultiple(a, r->First, one);
  }
  const std::uint16_t v = kCommandValue[(code - 100) / 2];
  const auto ch = [this](std::size_t i) { return static_cast<std::uint8_t>(commandText_[i]); };
  // With the text "ABCD", code 104 sends 0x4142, 0x4344, 0, 4, 4.
  const std::uint16_t block[5] = {static_cast<std::uint16_t>(ch(0) << 8 | ch(1)),
                                  static_cast<std::uint16_t>(ch(2) << 8 | ch(3)), 0, v, v};
  return ModbusBuildWriteMultiple(a, r->First, block);
}

// Needs a non-empty queue. Dropping 100 from 100, 101, 0 leaves just 0, while an odd code is
// dropped alone.
void Unit_ABB_PCD::DropHead(const char* why) {
  const std::int32_t code = Head(mstrPendingRequests);
  mstrPendingRequests.erase(0, 1);
  // A command block that did not go through takes its release with it.
  if (IsCommand(code) && code % 2 == 0 && !mstrPendingRequests.empty() && Head(mstrPendingRequests) == code + 1)
    mstrPendingRequests.erase(0, 1);
  (void)WriteLog("ABB-PCD " + id_ + ": comando " + std::to_string(code) + " descartado (" + why + ")");
}

NextMessage Unit_ABB_PCD::ConnGetNextMessage() {
  NextMessage next;
  for (;;) {
    // The length is given because the text starts with a zero byte; without it the string would be
    // empty. The loop ends because each drop shortens the queue and these four codes are known.
    if (mstrPendingRequests.empty()) mstrPendingRequests = std::string("\0\1\2\3", 4);
    step_ = Head(mstrPendingRequests);
    if (!ABBPCDRequestOf(step_)) {
      DropHead("código desconhecido");
      continue;
    }
    if (IsCommand(step_) && !CommandsAllowed()) {
      DropHead("endereço ou texto de comando não configurado");
      continue;
    }
    break;
  }
  next.Message = Frame(step_);
  // A read answer takes 5 + 2 * Count bytes, so 62 registers give 129. An empty frame expects 0.
  expectedLength_ = next.Message.empty() ? 0 : ABBPCDRequestOf(step_)->AnswerLength;
  next.ResponseLength = expectedLength_;
  return next;
}

ResponseOutcome Unit_ABB_PCD::ConnProcessResponse(std::string_view Response, std::int32_t ResponseLength,
                                                  bool Timeout) {
  (void)Timeout;  // a time-out arrives as a wrong length
  ResponseOutcome out;
  const ABBPCDRequest* r = ABBPCDRequestOf(step_);
  // A negative length counts as 0, and substr cuts a length beyond the received bytes, which the
  // size check below then catches.
  const std::string_view answer =
      Response.substr(0, static_cast<std::size_t>(ResponseLength < 0 ? 0 : ResponseLength));
  bool good = r && address_ != 0 && ResponseLength == expectedLength_ &&
              answer.size() == static_cast<std::size_t>(expectedLength_);
  if (good) {
    const auto a = static_cast<std::uint8_t>(address_);
    const ModbusReply reply = r->Function == kModbusReadHolding
                                  ? ModbusParseReadReply(answer, a, r->Function, r->Count)
                                  : ModbusParseWriteMultipleReply(answer, a, r->First, r->Count);
    good = reply.Ok();
  }
  if (!good) {
    out.Error = true;
    // The first two failures return with the head still queued, so the same request goes out
    // again.
    if (++errorCount_ < 3) return out;
    errorCount_ = 0;
    out.Finished = true;
    // A read is tried again at the next exchange; a command is never sent blindly again.
    if (IsCommand(step_) && !mstrPendingRequests.empty() && Head(mstrPendingRequests) == step_)
      DropHead("sem confirmação do dispositivo após três tentativas");
    return out;
  }
  errorCount_ = 0;
  // Register R lies at byte 3 + 2 * (R - First): for 0x0092 in the block from 0x0080 that is 3 + 2
  // * 18 = 39. A change to First in kReads moves these offsets.
  const auto reg32 = [&answer](std::size_t at) { return static_cast<std::int32_t>(GetU32BE(answer, at)); };
  switch (step_) {
    case 0: vars_.Reg0092 = reg32(39); break;
    case 2: vars_.Reg0306 = GetU16BE(answer, 15); break;
    case 3:
      vars_.Reg03A0 = reg32(67);
      vars_.Reg03A4 = reg32(75);
      break;
    default: break;
  }
  if (!mstrPendingRequests.empty()) mstrPendingRequests.erase(0, 1);
  // Raised for every accepted answer, also for code 1 and the commands, which change no value.
  VarsUpdated.Raise();
  out.Finished = mstrPendingRequests.empty();
  return out;
}

}  // namespace vexor
