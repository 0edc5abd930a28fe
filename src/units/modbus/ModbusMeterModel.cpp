// Value decoders and the model tables.
#include "units/modbus/ModbusMeterModel.h"

#include <bit>
#include <cmath>

#include "units/modbus/ModbusMeterVars.h"
#include "units/modbus/modUnit_ABB_M1M30.h"

namespace vexor {

namespace {

std::uint32_t U32BE(std::string_view d, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(d[at + i]);
  return v;
}

std::uint16_t U16BE(std::string_view d, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(d[at]) << 8) | static_cast<std::uint8_t>(d[at + 1]));
}

// Totals of the ABB M1M30: 64-bit counts of 0.01 kWh, so ×10 gives Wh.
constexpr ModbusMeterValue kM1M30Values[] = {
    {.Read = 0, .Offset = 0, .Decoder = ModbusDecoder::Int64BE, .Scale = 10, .Field = kRecEpPos},
    {.Read = 0, .Offset = 8, .Decoder = ModbusDecoder::Int64BE, .Scale = 10, .Field = kRecEpNeg},
    {.Read = 0, .Offset = 24, .Decoder = ModbusDecoder::Int64BE, .Scale = 10, .Field = kRecEqPos},
    {.Read = 0, .Offset = 32, .Decoder = ModbusDecoder::Int64BE, .Scale = 10, .Field = kRecEqNeg},
};

}  // namespace

std::uint16_t ModbusDecoderBytes(ModbusDecoder decoder) {
  switch (decoder) {
    case ModbusDecoder::Int64BE: return 8;
    case ModbusDecoder::FloatBE:
    case ModbusDecoder::FloatLE:
    case ModbusDecoder::FloatWordSwapped: return 4;
    case ModbusDecoder::Int32BESum3: return 12;
    case ModbusDecoder::Triple16Mod1e9: return 6;
    case ModbusDecoder::Int16BE:
    case ModbusDecoder::UInt16BE: return 2;
  }
  return 0;
}

std::optional<double> DecodeModbusValue(std::string_view data, std::uint16_t offset, ModbusDecoder decoder) {
  const std::size_t at = offset;
  if (data.size() < at + ModbusDecoderBytes(decoder)) return std::nullopt;
  double v = 0;
  switch (decoder) {
    case ModbusDecoder::Int64BE: {
      const std::uint64_t u = (static_cast<std::uint64_t>(U32BE(data, at)) << 32) | U32BE(data, at + 4);
      v = static_cast<double>(static_cast<std::int64_t>(u));
      break;
    }
    case ModbusDecoder::FloatBE: v = std::bit_cast<float>(U32BE(data, at)); break;
    case ModbusDecoder::FloatLE: {
      std::uint32_t u = 0;
      for (std::size_t i = 4; i-- > 0;) u = (u << 8) | static_cast<std::uint8_t>(data[at + i]);
      v = std::bit_cast<float>(u);
      break;
    }
    case ModbusDecoder::FloatWordSwapped:
      v = std::bit_cast<float>(static_cast<std::uint32_t>((U16BE(data, at + 2) << 16) | U16BE(data, at)));
      break;
    case ModbusDecoder::Int32BESum3:
      for (std::size_t k = 0; k < 3; ++k) v += static_cast<std::int32_t>(U32BE(data, at + 4 * k));
      break;
    case ModbusDecoder::Triple16Mod1e9:
      // Each register holds 0 to 999; the three make a count below 10^9.
      v = std::fmod(U16BE(data, at) * 1e6 + U16BE(data, at + 2) * 1e3 + U16BE(data, at + 4), 1e9);
      break;
    case ModbusDecoder::Int16BE: v = static_cast<std::int16_t>(U16BE(data, at)); break;
    case ModbusDecoder::UInt16BE: v = U16BE(data, at); break;
  }
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

const ModbusMeterModel kABBM1M30Model{
    .UnitType = 62,
    .Name = "ABB-M1M30",
    .IdentityRule = ModbusIdentityRule::AsciiRightAligned8,
    .IdentityRead = {.Function = 3, .First = 0x8900, .Count = 5, .ReplyLength = 15},
    .IdentityOffset = 0,
    .IdentityLength = 10,
    .IdentityNeedsTime = true,
    .Reads = {{{.Function = 3, .First = 0x5000, .Count = 20, .ReplyLength = 45}, {}}},
    .ReadCount = 1,
    .InvalidReplyLimit = 1,
    .Values = kM1M30Values,
    .TransformerScaling = true,
    .Totals = ModbusTotalsStorage::Single,
    .Combination = ModbusEnergyCombination::DirectionsAdded,
    .Master = ModbusMasterRule::CallerMasterId,
    .ContextBit7 = ModbusContextBit7::Ignored,
    .Schema = GetABBM1M30DatabaseSchema,
    .Set4RollOver = 0,
    .WebPage = "/Unit_ABB_M1M30.asp",
    .WebStatusPrefix = "M1M30-",
    .WebTotals = ModbusWebTotals::Single,
};

}  // namespace vexor
