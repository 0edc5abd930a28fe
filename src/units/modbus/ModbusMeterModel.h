// What sets one Modbus energy meter model apart from the others: its request
// plan, identity rule, decoders, storage and master rules. The meter unit core
// reads nothing else about its model; a model is a constant table, never a
// body of code of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "facility/UnitBillingText.h"
#include "units/framework/DatabaseTableSchema.h"
#include "units/meters/MeterWebRecords.h"

namespace vexor {

// One read of a polling cycle.
struct ModbusMeterRead {
  std::uint8_t Function = 3;  // 3 holding or 4 input registers
  std::uint16_t First = 0;
  std::uint16_t Count = 0;
  // Bytes of the normal answer (5 + 2 × Count).
  std::int32_t ReplyLength = 0;
};

enum class ModbusIdentityRule : std::uint8_t {
  None,                // no identity request: the cycle starts with the data
  AsciiRightAligned8,  // characters 8 to 57 of the answer, right-aligned, zero-filled to 8
  Number32,            // a signed 32-bit number, high word first, compared as a number
  Number32AsText8,     // a signed 32-bit number, high word first, compared as the last 8
                       // characters of its decimal text ("-1" never matches an Id)
};

// How a value's bytes (register data, high byte first) become a number.
enum class ModbusDecoder : std::uint8_t {
  Int64BE,           // 8 bytes, signed
  FloatBE,           // 4 bytes, IEEE single, high byte first
  FloatLE,           // 4 bytes, least significant byte first
  FloatWordSwapped,  // 4 bytes, low word first, each word high byte first
  Int32BESum3,       // 12 bytes: three signed 32-bit values added (phase totals)
  Int32BEPairSum16,  // 20 bytes: the signed 32-bit values at the offset and 16 bytes on, added
                     // (one total counted in two register pairs)
  Triple16Mod1e9,    // 6 bytes: three 16-bit registers, high to low, base 1000 (modulo 10^9)
  Int16BE,           // 2 bytes, signed
  UInt16BE,          // 2 bytes, unsigned
};

// Which ReadingRecord field an answer fills, from where, and its scale.
struct ModbusMeterValue {
  std::uint8_t Read = 0;     // index into the model's Reads
  std::uint16_t Offset = 0;  // first data byte within that answer
  ModbusDecoder Decoder = ModbusDecoder::Int64BE;
  double Scale = 1;        // physical value = decoded × Scale
  std::uint8_t Field = 0;  // ReadingRecord field
  // Added to the field instead of replacing it: a quantity the meter gives in parts.
  bool Adds = false;
};

// How the active (reactive) energy of an interval combines the two directions.
enum class ModbusEnergyCombination : std::uint8_t {
  DirectionsAdded,      // (E+ + E-) differences: the meter counts both as consumption
  DirectionsSubtracted  // (E+ - E-) differences: exported energy lowers the balance
};

enum class ModbusMasterRule : std::uint8_t {
  CallerMasterId,            // the master is the registrar named by the caller's MasterId, if any
  CallerMasterIdServerTime,  // the caller's MasterId must name a registrar; time comes from the server only
  OwnRowMasterId,            // the master is the registrar named by the row's own "Id master"
};

// Bit 7 of the context byte the factory passes.
enum class ModbusContextBit7 : std::uint8_t { WebFed, Ignored };

struct ModbusMeterModel {
  std::int32_t UnitType = 0;
  // The Key and database name prefix ("ABB-M1M30").
  std::string_view Name;
  ModbusIdentityRule IdentityRule = ModbusIdentityRule::None;
  ModbusMeterRead IdentityRead;
  // Data bytes of the identity within the identity answer.
  std::uint16_t IdentityOffset = 0;
  std::uint16_t IdentityLength = 0;
  // Whether the identity answer also waits for a time reference (dropped without one).
  bool IdentityNeedsTime = true;
  // The identity comes in the first data read's answer (IdentityRead unused)
  // and is checked there before the time reference.
  bool IdentityInData = false;
  // One or two reads, in cycle order.
  std::array<ModbusMeterRead, 2> Reads{};
  std::uint8_t ReadCount = 1;
  // Invalid replies in a row that end the cycle; below it the request is repeated at once.
  std::int32_t InvalidReplyLimit = 1;
  // A valid answer dropped for want of a time reference ends the cycle; with
  // this the next cycle sends that same request again, else it starts anew.
  bool NoTimeKeepsRequest = false;
  std::span<const ModbusMeterValue> Values;
  // Whether VarsCalculate multiplies voltages, currents and powers by Kv and Ki.
  bool TransformerScaling = true;
  // The line voltage (38) and the current (42) are the means of their three
  // phases, not values the meter gives.
  bool SummaryMeans = false;
  // The meter gives the current angles (47 to 49) as offsets from the
  // voltage angles (35 to 37): the angle is the voltage's less the offset.
  bool CurrentAnglesFromVoltageAngles = false;
  MeterTotalsStorage Totals = MeterTotalsStorage::Single;
  ModbusEnergyCombination Combination = ModbusEnergyCombination::DirectionsAdded;
  ModbusMasterRule Master = ModbusMasterRule::CallerMasterId;
  ModbusContextBit7 ContextBit7 = ModbusContextBit7::Ignored;
  DatabaseSchema (*Schema)() = nullptr;
  // Roll-over of the totals (0: none): a drop by most of it is a wrap, in
  // set 4, the load profile and the current values alike.
  double CounterRollOver = 0;
  // Whether set 4 keeps its period; without, every request reads it anew.
  bool Set4Cached = true;
  // The unit's page of the central server ("/Unit_ABB_M1M30.asp"), the
  // prefix of its progress texts ("M1M30-") and how its web records carry totals.
  std::string_view WebPage;
  std::string_view WebStatusPrefix;
  MeterWebTotals WebTotals = MeterWebTotals::Single;
  // The tags its stored bills are read with.
  std::span<const MeterBillTag> (*BillTags)() = MeterBillTags;
};

// Decodes one value from an answer's data bytes; nothing when they are too
// short or the result is not finite.
[[nodiscard]] std::optional<double> DecodeModbusValue(std::string_view data, std::uint16_t offset,
                                                      ModbusDecoder decoder);

// Bytes a decoder reads.
[[nodiscard]] std::uint16_t ModbusDecoderBytes(ModbusDecoder decoder);

// The ABB M1M30 (unit type 62), ABB IDM96 (61), Kron MultK (32), Weg MMW03
// (81), Schneider PM2100 (201) and Schneider PM1200 (202).
extern const ModbusMeterModel kABBM1M30Model;
extern const ModbusMeterModel kABBIDM96Model;
extern const ModbusMeterModel kKronMultKModel;
extern const ModbusMeterModel kWegMMW03Model;
extern const ModbusMeterModel kSchneiderPM2100Model;
extern const ModbusMeterModel kSchneiderPM1200Model;

}  // namespace vexor
