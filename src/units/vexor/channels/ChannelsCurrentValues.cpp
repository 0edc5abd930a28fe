// Register r of a block lies at data bytes 2r (high) and 2r + 1.
#include "units/vexor/channels/ChannelsCurrentValues.h"

#include "common/ByteString.h"
#include "common/CoerceBytes.h"

namespace vexor {

namespace {

std::uint16_t Reg(std::string_view data, std::size_t r) { return GetU16BE(data, 2 * r); }

// Two registers, low half first, the top bit of the high half cleared.
double Count(std::string_view data, std::size_t r) {
  // Registers 5 and 1 give 5 + 65536 = 65541. The mask limits the result to 31 bits, which a
  // double holds exactly.
  return static_cast<double>(Reg(data, r)) + static_cast<double>(Reg(data, r + 1) & 0x7FFF) * 65536.0;
}

double Clock(std::string_view data, std::size_t r) { return CoerceArrayToDateTime(4, data, static_cast<int>(2 * r)); }

// A reading of 65535 is the registrar's "no value".
double Reading(std::string_view data, std::size_t r) {
  const std::uint16_t v = Reg(data, r);
  return v == 0xFFFF ? -1.0 : static_cast<double>(v);
}

// The exact comparison works because a present raw reading lies between 0 and 65534 and so can
// never be -1.
double Scaled(double raw, double k1, double k2) { return raw == -1.0 ? -1.0 : k1 * raw + k2; }

}  // namespace

std::optional<FlowCurrentRecord> DecodeFlowInstant(std::string_view data, double tickMs) {
  // Register 76 is the last one read (51 + 8 * 3, plus the second half of the count), so 77
  // registers must be there before any decoding starts.
  if (data.size() < 2u * kFlowInstantRegisters) return std::nullopt;
  FlowCurrentRecord r;
  r.TickMs = tickMs;
  r.UnitClock = Clock(data, 3);
  for (std::size_t n = 0; n < 4; ++n) {
    // Only the low byte of a status register is the status.
    r.ChannelStatus[n] = ByteAt(data, 2 * (6 + n) + 1);
    // Each channel takes eight registers, four counts of two. Channel 3 ends at register 41, just
    // before the clock at 42, and the last record's counts follow from 45.
    r.DeltaPlus[n] = Count(data, 10 + 8 * n);
    r.DeltaMinus[n] = Count(data, 12 + 8 * n);
    r.TotalPlus[n] = Count(data, 14 + 8 * n);
    r.TotalMinus[n] = Count(data, 16 + 8 * n);
    r.LastRecordDeltaPlus[n] = Count(data, 45 + 8 * n);
    r.LastRecordDeltaMinus[n] = Count(data, 47 + 8 * n);
    r.LastRecordTotalPlus[n] = Count(data, 49 + 8 * n);
    r.LastRecordTotalMinus[n] = Count(data, 51 + 8 * n);
  }
  r.LastRecordDate = Clock(data, 42);
  return r;
}

FlowCurrentValues ScaleCurrentValues(const FlowCurrentRecord& raw, const std::array<double, 4>& k) {
  FlowCurrentValues v{};
  // 0 (time taken) and 2 (tariff post) stay 0.
  v[1] = raw.UnitClock;
  // Fills nine consecutive places: net, plus and minus of the interval, the same of the totals,
  // then the interval figures times 4. at[6] reads at[0], so the net must be set first.
  const auto nine = [](double* at, double plus, double minus, double totalPlus, double totalMinus) {
    at[0] = plus - minus;
    at[1] = plus;
    at[2] = minus;
    at[3] = totalPlus - totalMinus;
    at[4] = totalPlus;
    at[5] = totalMinus;
    at[6] = 4 * at[0];
    at[7] = 4 * plus;
    at[8] = 4 * minus;
  };
  // A channel fills ten places from 3 + 10n, status first, so channel 3 ends at 42. Place 43 is
  // the last record's date, and its nines run from 44 to 79, the end of the array.
  for (std::size_t n = 0; n < 4; ++n) {
    double* ch = &v[3 + 10 * n];
    ch[0] = raw.ChannelStatus[n];
    nine(ch + 1, raw.DeltaPlus[n] * k[n], raw.DeltaMinus[n] * k[n], raw.TotalPlus[n] * k[n],
         raw.TotalMinus[n] * k[n]);
    nine(&v[44 + 9 * n], raw.LastRecordDeltaPlus[n] * k[n], raw.LastRecordDeltaMinus[n] * k[n],
         raw.LastRecordTotalPlus[n] * k[n], raw.LastRecordTotalMinus[n] * k[n]);
  }
  v[43] = raw.LastRecordDate;
  return v;
}

std::optional<QuantitiesCurrentRecord> DecodeQuantitiesInstant(std::string_view data, double tickMs) {
  if (data.size() < 2u * kQuantitiesInstantRegisters) return std::nullopt;
  // Zeroed because place 2 is never filled.
  QuantitiesCurrentRecord r{};
  r[0] = tickMs;
  r[1] = Clock(data, 3);
  r[3] = Count(data, 6);
  r[4] = Count(data, 8);
  for (std::size_t i = 0; i < 16; ++i) r[5 + i] = Reading(data, 10 + i);
  r[21] = Clock(data, 26);
  for (std::size_t i = 0; i < 12; ++i) r[22 + i] = Reading(data, 29 + i);
  return r;
}

QuantitiesCurrentRecord UpdateCurrentValues(const QuantitiesCurrentRecord& raw, const std::array<double, 4>& k1,
                                            const std::array<double, 4>& k2) {
  // Only the two clocks and the readings are carried over; places 0, 2, 3 and 4 stay 0.
  QuantitiesCurrentRecord v{};
  v[1] = raw[1];
  v[21] = raw[21];
  // Constants belong to a channel, not to a reading: channel 1 scales places 9 to 12 and 25 to 27
  // with k1[1] and k2[1].
  for (std::size_t c = 0; c < 4; ++c) {
    for (std::size_t i = 0; i < 4; ++i) v[5 + 4 * c + i] = Scaled(raw[5 + 4 * c + i], k1[c], k2[c]);
    for (std::size_t i = 0; i < 3; ++i) v[22 + 3 * c + i] = Scaled(raw[22 + 3 * c + i], k1[c], k2[c]);
  }
  return v;
}

int QuantitiesActiveChannels(const QuantitiesCurrentRecord& record) {
  int active = 0;
  // Place 22 + 3c is the channel's mean in the last closed interval; the comparison adds 1 or 0.
  for (std::size_t c = 0; c < 4; ++c) active += record[22 + 3 * c] != -1.0;
  return active;
}

}  // namespace vexor
