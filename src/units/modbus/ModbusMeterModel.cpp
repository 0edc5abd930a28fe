// Value decoders and the model tables.
#include "units/modbus/ModbusMeterModel.h"

#include <bit>
#include <cmath>

#include "units/modbus/ModbusMeterVars.h"
#include "units/modbus/modUnit_ABB_IDM96.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/modbus/modUnit_Kron_MultK.h"
#include "units/modbus/modUnit_Schneider_PM1200.h"
#include "units/modbus/modUnit_Schneider_PM2100.h"
#include "units/modbus/modUnit_Weg_MMW03.h"

namespace vexor {

namespace {

// Decodes the register bytes of Modbus meter replies and describes the supported meters as
// constant records. A model lists the reads to send and a table of values; an entry there gives
// the read it comes from, the byte offset in that read's data, the decoder, the scale and the
// record field. DecodeModbusValue checks the length and then assembles the bytes, without applying
// the scale. The byte helpers do no length check of their own, so that check must come first. Read
// order, first registers and table offsets depend on one another and must change together.
std::uint32_t U32BE(std::string_view d, std::size_t at) {
  std::uint32_t v = 0;
  // The cast to an unsigned byte keeps bytes from 0x80 up from being sign-extended into the higher
  // bits. Bytes 00 01 00 02 give 65538.
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(d[at + i]);
  return v;
}

std::uint16_t U16BE(std::string_view d, std::size_t at) {
  // Bytes 01 F4 give 500. Both must lie inside d, which the caller ensures.
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(d[at]) << 8) | static_cast<std::uint8_t>(d[at + 1]));
}

// Totals of the ABB M1M30: 64-bit counts of 0.01 kWh, so ×10 gives Wh.
constexpr ModbusMeterValue kM1M30Values[] = {
    {.Read = 0, .Offset = 0, .Decoder = ModbusDecoder::Int64BE, .Scale = 10, .Field = kRecEpPos},
    {.Read = 0, .Offset = 8, .Decoder = ModbusDecoder::Int64BE, .Scale = 10, .Field = kRecEpNeg},
    {.Read = 0, .Offset = 24, .Decoder = ModbusDecoder::Int64BE, .Scale = 10, .Field = kRecEqPos},
    {.Read = 0, .Offset = 32, .Decoder = ModbusDecoder::Int64BE, .Scale = 10, .Field = kRecEqNeg},
};

// The ABB IDM96: registers 100 to 154, data byte 2 × (register - 100). Its
// instantaneous registers count 16384 for the full scale of their quantity.
constexpr double kIdm96Volts = 254.0 / 16384;
// A raw 8192, half of full scale, gives 2.5.
constexpr double kIdm96Amperes = 5.0 / 16384;
// Full scale is the product of the other two, 254 × 5 = 1270. These registers are decoded as
// signed, so a raw -8192 gives -635.
constexpr double kIdm96Power = 1270.0 / 16384;
// A full turn is 16384 counts, so a raw 4096 gives 90 degrees.
constexpr double kIdm96Degrees = 360.0 / 16384;
// sqrt(3), a phase voltage's scale to its line voltage's.
constexpr double kSqrt3 = 1.7320508075688772;

constexpr ModbusMeterValue Idm96(std::uint16_t reg, ModbusDecoder d, double scale, std::uint8_t field) {
  // Register 127 lands at byte 54. The register must be 100 or more, since a lower one would wrap
  // to a large offset in the cast. The cast itself is needed because braces do not allow narrowing
  // from int.
  return {.Read = 0, .Offset = static_cast<std::uint16_t>(2 * (reg - 100)), .Decoder = d, .Scale = scale,
          .Field = field};
}

// The line voltages use the phase scale times sqrt(3), so a raw 8192 gives about 219.97 where a
// phase voltage gives 127. The four totals take three registers each, hence the steps from 127 to
// 130, 133 and 136. Registers without an entry, such as 113 and 117 to 125, are read with the rest
// but not decoded.
constexpr ModbusMeterValue kIDM96Values[] = {
    Idm96(100, ModbusDecoder::UInt16BE, kIdm96Volts, 32),
    Idm96(101, ModbusDecoder::UInt16BE, kIdm96Volts, 33),
    Idm96(102, ModbusDecoder::UInt16BE, kIdm96Volts, 34),
    Idm96(103, ModbusDecoder::UInt16BE, kSqrt3 * kIdm96Volts, 39),
    Idm96(104, ModbusDecoder::UInt16BE, kSqrt3 * kIdm96Volts, 40),
    Idm96(105, ModbusDecoder::UInt16BE, kSqrt3 * kIdm96Volts, 41),
    Idm96(106, ModbusDecoder::UInt16BE, kIdm96Amperes, 43),
    Idm96(107, ModbusDecoder::UInt16BE, kIdm96Amperes, 44),
    Idm96(108, ModbusDecoder::UInt16BE, kIdm96Amperes, 45),
    Idm96(109, ModbusDecoder::UInt16BE, kIdm96Amperes, 46),
    Idm96(110, ModbusDecoder::Int16BE, kIdm96Power, 15),
    Idm96(111, ModbusDecoder::Int16BE, kIdm96Power, 16),
    Idm96(112, ModbusDecoder::Int16BE, kIdm96Power, 17),
    Idm96(114, ModbusDecoder::Int16BE, kIdm96Power, 19),
    Idm96(115, ModbusDecoder::Int16BE, kIdm96Power, 20),
    Idm96(116, ModbusDecoder::Int16BE, kIdm96Power, 21),
    Idm96(126, ModbusDecoder::UInt16BE, 100.0 / 16384, 30),
    // The totals stand in the order Ep+, Eq+, Ep-, Eq-.
    Idm96(127, ModbusDecoder::Triple16Mod1e9, 1, kRecEpPos),
    Idm96(130, ModbusDecoder::Triple16Mod1e9, 1, kRecEqPos),
    Idm96(133, ModbusDecoder::Triple16Mod1e9, 1, kRecEpNeg),
    Idm96(136, ModbusDecoder::Triple16Mod1e9, 1, kRecEqNeg),
    // Offsets of the current angles; the polling takes them from the voltage angles.
    Idm96(139, ModbusDecoder::Int16BE, kIdm96Degrees, 47),
    Idm96(140, ModbusDecoder::Int16BE, kIdm96Degrees, 48),
    Idm96(141, ModbusDecoder::Int16BE, kIdm96Degrees, 49),
    Idm96(149, ModbusDecoder::Int16BE, kIdm96Degrees, 35),
    Idm96(150, ModbusDecoder::Int16BE, kIdm96Degrees, 36),
    Idm96(151, ModbusDecoder::Int16BE, kIdm96Degrees, 37),
};

// The Kron MultK: input registers 0 to 89, singles least significant byte
// first at data byte 2 × register; totals in kilo-units.
constexpr ModbusMeterValue MultK(std::uint16_t reg, std::uint8_t field, double scale = 1) {
  // Register 52 lands at byte 104. The default scale of 1 suits the instantaneous values; the
  // totals pass 1000 to turn kilo-units into units.
  return {.Read = 0, .Offset = static_cast<std::uint16_t>(2 * reg), .Decoder = ModbusDecoder::FloatLE,
          .Scale = scale, .Field = field};
}

// Starts at register 2 because the first four data bytes hold the identity that the model
// compares. The last entry, register 88, covers bytes 176 to 179 and so ends exactly with the 90
// registers read.
constexpr ModbusMeterValue kMultKValues[] = {
    MultK(2, 38),  MultK(4, 42),  MultK(6, 26),  MultK(8, 22),  MultK(10, 18), MultK(12, 14), MultK(14, 30),
    MultK(16, 32), MultK(18, 33), MultK(20, 34), MultK(22, 43), MultK(24, 44), MultK(26, 45), MultK(28, 15),
    MultK(30, 16), MultK(32, 17), MultK(34, 19), MultK(36, 20), MultK(38, 21), MultK(40, 23), MultK(42, 24),
    MultK(44, 25), MultK(46, 27), MultK(48, 28), MultK(50, 29),
    MultK(52, kRecEpPos, 1000), MultK(54, kRecEqPos, 1000), MultK(56, kRecEpNeg, 1000), MultK(58, kRecEqNeg, 1000),
    MultK(84, 39), MultK(86, 40), MultK(88, 41),
};

// The Weg MMW03: registers 470 to 485, eight signed 32-bit counts of kWh
// (kvarh); each total is the sum of two of them, four registers pairs apart.
constexpr ModbusMeterValue kMMW03Values[] = {
    {.Read = 0, .Offset = 0, .Decoder = ModbusDecoder::Int32BEPairSum16, .Scale = 1000, .Field = kRecEpPos},
    {.Read = 0, .Offset = 4, .Decoder = ModbusDecoder::Int32BEPairSum16, .Scale = 1000, .Field = kRecEpNeg},
    {.Read = 0, .Offset = 8, .Decoder = ModbusDecoder::Int32BEPairSum16, .Scale = 1000, .Field = kRecEqPos},
    {.Read = 0, .Offset = 12, .Decoder = ModbusDecoder::Int32BEPairSum16, .Scale = 1000, .Field = kRecEqNeg},
};

// The Schneider PM2100: registers 2699 to 2710, six singles in kWh (kvarh),
// high byte first; registers 2703 to 2706 are not used.
constexpr ModbusMeterValue kPM2100Values[] = {
    {.Read = 0, .Offset = 0, .Decoder = ModbusDecoder::FloatBE, .Scale = 1000, .Field = kRecEpPos},
    {.Read = 0, .Offset = 4, .Decoder = ModbusDecoder::FloatBE, .Scale = 1000, .Field = kRecEpNeg},
    {.Read = 0, .Offset = 16, .Decoder = ModbusDecoder::FloatBE, .Scale = 1000, .Field = kRecEqPos},
    {.Read = 0, .Offset = 20, .Decoder = ModbusDecoder::FloatBE, .Scale = 1000, .Field = kRecEqNeg},
};

// The Schneider PM1200: holding registers 3700 to 3717 (angles) and 3900 to
// 3973; singles with the low word first, at data byte 2 × (register - first).
constexpr ModbusMeterValue PM1200(std::uint8_t read, std::uint16_t reg, std::uint8_t field, bool adds = false) {
  // These bases must equal the First of the model's two reads, in the same order. Register 3704 of
  // read 0 lands at byte 8, and register 3960 of read 1 at byte 120.
  const std::uint16_t first = read == 0 ? 3700 : 3900;
  return {.Read = read, .Offset = static_cast<std::uint16_t>(2 * (reg - first)),
          .Decoder = ModbusDecoder::FloatWordSwapped, .Scale = 1, .Field = field, .Adds = adds};
}

// The three phase rows, 14 registers apart: apparent, active and reactive
// power, power factor, line voltage, phase voltage, current.
constexpr ModbusMeterValue PM1200Phase(std::uint16_t phase, std::uint16_t row, std::uint8_t firstField) {
  // A row is two registers, one single, and seven rows make up the 14 registers of a phase. Phase
  // 2, row 6 gives 3916 + 28 + 12 = 3956 and, from first field 43, field 45. The three phases of a
  // quantity must therefore have consecutive field numbers.
  return PM1200(1, static_cast<std::uint16_t>(3916 + 14 * phase + 2 * row),
                static_cast<std::uint8_t>(firstField + phase));
}

// Eq+ is made of registers 3962 and 3970, Eq- of 3964 and 3972; the second of each pair carries
// the Adds mark. The energies use scale 1, unlike the tables whose totals come in kilo-units. The
// last entry ends at data byte 148, the full length of the second read.
constexpr ModbusMeterValue kPM1200Values[] = {
    // Voltage angles, then the current angles' offsets from them.
    PM1200(0, 3704, 35), PM1200(0, 3706, 36), PM1200(0, 3708, 37),
    PM1200(0, 3710, 47), PM1200(0, 3712, 48), PM1200(0, 3714, 49),
    PM1200(1, 3900, 22), PM1200(1, 3902, 14), PM1200(1, 3904, 18), PM1200(1, 3906, 26),
    PM1200(1, 3908, 38), PM1200(1, 3910, 31), PM1200(1, 3912, 42), PM1200(1, 3914, 30),
    PM1200Phase(0, 0, 23), PM1200Phase(1, 0, 23), PM1200Phase(2, 0, 23),
    PM1200Phase(0, 1, 15), PM1200Phase(1, 1, 15), PM1200Phase(2, 1, 15),
    PM1200Phase(0, 2, 19), PM1200Phase(1, 2, 19), PM1200Phase(2, 2, 19),
    PM1200Phase(0, 3, 27), PM1200Phase(1, 3, 27), PM1200Phase(2, 3, 27),
    PM1200Phase(0, 4, 39), PM1200Phase(1, 4, 39), PM1200Phase(2, 4, 39),
    PM1200Phase(0, 5, 32), PM1200Phase(1, 5, 32), PM1200Phase(2, 5, 32),
    PM1200Phase(0, 6, 43), PM1200Phase(1, 6, 43), PM1200Phase(2, 6, 43),
    // Each reactive direction comes in two registers.
    PM1200(1, 3960, kRecEpPos), PM1200(1, 3968, kRecEpNeg),
    PM1200(1, 3962, kRecEqPos), PM1200(1, 3970, kRecEqPos, true),
    PM1200(1, 3964, kRecEqNeg), PM1200(1, 3972, kRecEqNeg, true),
};

}  // namespace

// Gives the span from the offset to the last byte a decoder touches, which can be more than the
// bytes it uses. A new decoder needs its case here as well as in DecodeModbusValue, because the
// length check there relies on this number.
std::uint16_t ModbusDecoderBytes(ModbusDecoder decoder) {
  switch (decoder) {
    case ModbusDecoder::Int64BE: return 8;
    case ModbusDecoder::FloatBE:
    case ModbusDecoder::FloatLE:
    case ModbusDecoder::FloatWordSwapped: return 4;
    case ModbusDecoder::Int32BESum3: return 12;
    // Two 4-byte counts whose starts are 16 bytes apart: 16 + 4 = 20, though only 8 of those bytes
    // are used.
    case ModbusDecoder::Int32BEPairSum16: return 20;
    case ModbusDecoder::Triple16Mod1e9: return 6;
    case ModbusDecoder::Int16BE:
    case ModbusDecoder::UInt16BE: return 2;
  }
  return 0;
}

std::optional<double> DecodeModbusValue(std::string_view data, std::uint16_t offset, ModbusDecoder decoder) {
  const std::size_t at = offset;
  // One check covers all the byte reads below. For the last MMW03 total, offset 12 plus 20 needs
  // 32 bytes, exactly the 16 registers of its read.
  if (data.size() < at + ModbusDecoderBytes(decoder)) return std::nullopt;
  double v = 0;
  switch (decoder) {
    case ModbusDecoder::Int64BE: {
      // The high half is widened before the shift, since shifting a 32-bit value by 32 is
      // undefined.
      const std::uint64_t u = (static_cast<std::uint64_t>(U32BE(data, at)) << 32) | U32BE(data, at + 4);
      // Goes through the signed type, so eight FF bytes give -1. A double holds whole numbers
      // exactly only up to 2^53.
      v = static_cast<double>(static_cast<std::int64_t>(u));
      break;
    }
    // Reinterprets the bits instead of converting the number: bytes 41 20 00 00 give 10.
    case ModbusDecoder::FloatBE: v = std::bit_cast<float>(U32BE(data, at)); break;
    case ModbusDecoder::FloatLE: {
      std::uint32_t u = 0;
      // Runs from the last byte to the first, so bytes 00 00 20 41 give 10. The test decrements
      // the index after comparing, which lets an unsigned index stop at 0.
      for (std::size_t i = 4; i-- > 0;) u = (u << 8) | static_cast<std::uint8_t>(data[at + i]);
      v = std::bit_cast<float>(u);
      break;
    }
    case ModbusDecoder::FloatWordSwapped:
      // Only the words are swapped; inside a word the high byte comes first. Bytes 00 00 41 20
      // give 10.
      v = std::bit_cast<float>((static_cast<std::uint32_t>(U16BE(data, at + 2)) << 16) | U16BE(data, at));
      break;
    case ModbusDecoder::Int32BESum3:
      // Each part is made signed before it is added, and the sum is kept as a double, so it may
      // pass the 32-bit range.
      for (std::size_t k = 0; k < 3; ++k) v += static_cast<std::int32_t>(U32BE(data, at + 4 * k));
      break;
    case ModbusDecoder::Int32BEPairSum16:
      // The first term becomes a double before the addition; two counts of 2,000,000,000 would
      // overflow if added as 32-bit integers.
      v = static_cast<double>(static_cast<std::int32_t>(U32BE(data, at))) +
          static_cast<std::int32_t>(U32BE(data, at + 16));
      break;
    // Registers 12, 345 and 678 give 12,345,678. The remainder keeps a result below 10^9 even if a
    // register exceeds 999: 1000, 0, 0 gives 0.
    case ModbusDecoder::Triple16Mod1e9:
      // Each register holds 0 to 999; the three make a count below 10^9.
      v = std::fmod(U16BE(data, at) * 1e6 + U16BE(data, at + 2) * 1e3 + U16BE(data, at + 4), 1e9);
      break;
    // Bytes FF FF give -1 here and 65535 in the unsigned case below, so the choice of decoder
    // matters for quantities that can be negative.
    case ModbusDecoder::Int16BE: v = static_cast<std::int16_t>(U16BE(data, at)); break;
    case ModbusDecoder::UInt16BE: v = U16BE(data, at); break;
  }
  // Concerns the floating-point decoders, whose bits can spell NaN or infinity; the integer ones
  // yield finite numbers. The caller gets the same empty result as for a reply that is too short.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// A reply is two bytes per register plus five for address, function, byte count and CRC: 20
// registers give 45, and the 5 identity registers give 15, of which 10 bytes are the identity. The
// last value, 8 bytes at offset 32, ends exactly at the 40 data bytes. The second read is left
// empty, and ReadCount says that one is in use.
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
    .Totals = MeterTotalsStorage::Single,
    .Combination = ModbusEnergyCombination::DirectionsAdded,
    .Master = ModbusMasterRule::CallerMasterId,
    .ContextBit7 = ModbusContextBit7::Ignored,
    .Schema = GetABBM1M30DatabaseSchema,
    .CounterRollOver = 0,
    .WebPage = "/Unit_ABB_M1M30.asp",
    .WebStatusPrefix = "M1M30-",
    .WebTotals = MeterWebTotals::Single,
};

// CounterRollOver has to match the modulus of Triple16Mod1e9, whose totals stay below 10^9. That
// bound also lets the totals fit the Int32 web form. CurrentAnglesFromVoltageAngles belongs with
// the table entries for fields 47 to 49, which hold offsets and not final angles. This model
// allows three invalid replies where the others allow one.
const ModbusMeterModel kABBIDM96Model{
    .UnitType = 61,
    .Name = "ABB-IDM96",
    // No serial register: nothing to compare the Id with.
    .IdentityRule = ModbusIdentityRule::None,
    .Reads = {{{.Function = 3, .First = 100, .Count = 55, .ReplyLength = 115}, {}}},
    .ReadCount = 1,
    .InvalidReplyLimit = 3,
    .Values = kIDM96Values,
    .TransformerScaling = true,
    .SummaryMeans = true,
    .CurrentAnglesFromVoltageAngles = true,
    .Totals = MeterTotalsStorage::LongHalfEven,
    .Combination = ModbusEnergyCombination::DirectionsSubtracted,
    .Master = ModbusMasterRule::CallerMasterIdServerTime,
    .ContextBit7 = ModbusContextBit7::Ignored,
    .Schema = GetABBIDM96DatabaseSchema,
    .CounterRollOver = 1e9,
    .Set4Cached = false,
    .WebPage = "/Unit_ABB_IDM96.asp",
    .WebStatusPrefix = "IDM96-",
    .WebTotals = MeterWebTotals::Int32,
};

// Function 4 reads input registers, where the other models use function 3 for holding registers.
// There is no separate identity read: IdentityInData takes the identity from the first four bytes
// of the same 90-register reply, 2 × 90 + 5 = 185 bytes long. It is the one model here whose
// context bit 7 follows WebFed.
const ModbusMeterModel kKronMultKModel{
    .UnitType = 32,
    .Name = "Kron-MultK",
    .IdentityRule = ModbusIdentityRule::Number32,
    .IdentityOffset = 0,
    .IdentityLength = 4,
    .IdentityNeedsTime = false,
    .IdentityInData = true,
    .Reads = {{{.Function = 4, .First = 0, .Count = 90, .ReplyLength = 185}, {}}},
    .ReadCount = 1,
    .InvalidReplyLimit = 1,
    .Values = kMultKValues,
    .TransformerScaling = true,
    .Totals = MeterTotalsStorage::Single,
    .Combination = ModbusEnergyCombination::DirectionsAdded,
    .Master = ModbusMasterRule::CallerMasterId,
    .ContextBit7 = ModbusContextBit7::WebFed,
    .Schema = GetKronMultKDatabaseSchema,
    .CounterRollOver = 0,
    .WebPage = "/Unit_Kron_MultK.asp",
    .WebStatusPrefix = "MultK-",
    .WebTotals = MeterWebTotals::Single,
};

// The reply is 2 × 16 + 5 = 37 bytes. All 16 registers are needed, because the second half of each
// pair sum lies 16 bytes after the first; a shorter read would leave the totals undecoded.
const ModbusMeterModel kWegMMW03Model{
    .UnitType = 81,
    .Name = "Weg-MMW03",
    // No serial register in its map: nothing to compare the Id with.
    .IdentityRule = ModbusIdentityRule::None,
    .Reads = {{{.Function = 3, .First = 470, .Count = 16, .ReplyLength = 37}, {}}},
    .ReadCount = 1,
    .InvalidReplyLimit = 1,
    .Values = kMMW03Values,
    .TransformerScaling = true,
    .Totals = MeterTotalsStorage::Single,
    .Combination = ModbusEnergyCombination::DirectionsAdded,
    .Master = ModbusMasterRule::OwnRowMasterId,
    .ContextBit7 = ModbusContextBit7::Ignored,
    .Schema = GetWegMMW03DatabaseSchema,
    .CounterRollOver = 0,
    .WebPage = "/Unit_Weg_MMW03.asp",
    .WebStatusPrefix = "MMW03-",
    .WebTotals = MeterWebTotals::Single,
};

// Twelve registers give 2 × 12 + 5 = 29 bytes, and the two identity registers give 9, of which
// four are the number. The unused registers 2703 to 2706 are read as well, so the reactive totals
// start at byte 16, register 2707.
const ModbusMeterModel kSchneiderPM2100Model{
    .UnitType = 201,
    .Name = "Schneider-PM2100",
    .IdentityRule = ModbusIdentityRule::Number32AsText8,
    .IdentityRead = {.Function = 3, .First = 129, .Count = 2, .ReplyLength = 9},
    .IdentityOffset = 0,
    .IdentityLength = 4,
    .IdentityNeedsTime = true,
    .Reads = {{{.Function = 3, .First = 2699, .Count = 12, .ReplyLength = 29}, {}}},
    .ReadCount = 1,
    .InvalidReplyLimit = 1,
    .Values = kPM2100Values,
    .TransformerScaling = true,
    .Totals = MeterTotalsStorage::Single,
    .Combination = ModbusEnergyCombination::DirectionsAdded,
    .Master = ModbusMasterRule::OwnRowMasterId,
    .ContextBit7 = ModbusContextBit7::Ignored,
    .Schema = GetSchneiderPM2100DatabaseSchema,
    .CounterRollOver = 0,
    .WebPage = "/Unit_Schneider_PM2100.asp",
    .WebStatusPrefix = "PM2100-",
    .WebTotals = MeterWebTotals::Single,
};

// The order of the two reads is fixed by the value table, where read 0 means the angles and read 1
// the rest. Modbus allows at most 125 registers in one read, so the 274 from 3700 to 3973 cannot
// come in a single request. The replies are 2 × 18 + 5 = 41 and 2 × 74 + 5 = 153 bytes. ReadCount
// must stay 2, or the entries of the second read would have no data.
const ModbusMeterModel kSchneiderPM1200Model{
    .UnitType = 202,
    .Name = "Schneider-PM1200",
    // No serial is read: the cycle starts with the angles.
    .IdentityRule = ModbusIdentityRule::None,
    .Reads = {{{.Function = 3, .First = 3700, .Count = 18, .ReplyLength = 41},
               {.Function = 3, .First = 3900, .Count = 74, .ReplyLength = 153}}},
    .ReadCount = 2,
    .InvalidReplyLimit = 1,
    .NoTimeKeepsRequest = true,
    .Values = kPM1200Values,
    .TransformerScaling = true,
    .CurrentAnglesFromVoltageAngles = true,
    .Totals = MeterTotalsStorage::Single,
    .Combination = ModbusEnergyCombination::DirectionsAdded,
    .Master = ModbusMasterRule::OwnRowMasterId,
    .ContextBit7 = ModbusContextBit7::Ignored,
    .Schema = GetSchneiderPM1200DatabaseSchema,
    .CounterRollOver = 0,
    .WebPage = "/Unit_Schneider_PM1200.asp",
    .WebStatusPrefix = "PM1200-",
    .WebTotals = MeterWebTotals::Single,
};

}  // namespace vexor
