// The 5-minute counters of a period for a list of wanted quantities, found
// by the channels the meter's stored parameter answers name, and scaled.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteString.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/DaoStatus.h"
#include "units/exports/CceeFiles.h"
#include "units/nbr14522/Nbr14522Cache.h"

namespace vexor::nbr14522 {

// The quantity codes of a group's three channels (answer bytes 195-197),
// voltages and currents exchanged for the meter variant that asks for it
// (bytes 152-153 06 81, or a high digit 1 in byte 152).
std::array<std::uint8_t, 3> ChannelCodes(std::string_view answer);
// K × Kv × Ki, Kv, Ki or 1 by a quantity code.
double CodeMultiplier(std::int32_t code, double K, double Kv, double Ki);

// One column per code; a row per 5-minute interval from StartDate (N the
// period's intervals, halves to even); -1 where no counter was found. Empty
// (database untouched) when N < 1 or no code is asked. A database, table or
// Null count that cannot be read is an error.
DaoResult<exports::FiveMinuteSeries> DecodeEnergyCounters(const std::string& DatabasePath, double StartDate,
                                                          double EndDate,
                                                          const std::vector<std::int32_t>& QuantityCodes);

// "Data" of the first and last records of "Contadores (01-02-03)"; 0 and 0
// for an empty table.
DaoStatus CounterSpan(const std::string& DatabasePath, double& first, double& last);
DaoStatus CounterSpan(DaoDatabase& db, double& first, double& last);

// What the decoding reads, read once and decoded as often as asked: an
// export run decodes the same period for each of its formats. The database
// is read on first need, a group's counters over the widest period asked so
// far; a result is the one DecodeEnergyCounters gives for the same call.
class StoredCounters {
 public:
  explicit StoredCounters(std::string DatabasePath);
  // Over a database already open; `from`..`to` (none when not after
  // `from`) is read at the first decoding, so that the later decodings
  // inside it need no reading.
  StoredCounters(DaoDatabase& db, double from, double to);
  ~StoredCounters();
  StoredCounters(const StoredCounters&) = delete;
  StoredCounters& operator=(const StoredCounters&) = delete;

  DaoResult<exports::FiveMinuteSeries> Decode(double StartDate, double EndDate,
                                              const std::vector<std::int32_t>& QuantityCodes);
  DaoStatus Span(double& first, double& last);
  // The rows the decoding starts from, as a caller that reads them too (an
  // export run) opened them by key: "Configurações gerais" on its row,
  // "Faturamento atual" and "Faturamento histórico" on their newest rows,
  // or what failed. The decoding then reads none of them again.
  void UseHead(const DaoResult<DaoRecordset>& settings, const DaoResult<DaoRecordset>& current,
               const DaoResult<DaoRecordset>& past);

 private:
  struct Billing {
    DaoStatus status;  // opening the table or reaching its last row
    bool any = false;
    std::array<std::optional<ByteString>, kChannelGroups> answers;
  };
  struct Group {
    bool loaded = false;
    double from = 0, to = 0;
    DaoStatus open;    // the table and its key
    DaoStatus broken;  // where reading stopped before the period's end
    std::array<int, 3> fields{-1, -1, -1};
    std::vector<double> dates;
    std::vector<double> values;  // three a row
    std::vector<char> nulls;     // three a row
  };
  DaoStatus Open();
  DaoStatus LoadHead();
  void TakeBilling(std::size_t t, const DaoResult<DaoRecordset>& newest);
  const Group& Counters(int g, double from, double to);

  std::string path_;
  std::unique_ptr<DaoDatabase> owned_;
  DaoDatabase* db_ = nullptr;
  double from_ = 0, to_ = 0;
  bool headLoaded_ = false;
  DaoStatus settings_;
  double K_ = 0, Kv_ = 0, Ki_ = 0;
  std::array<Billing, 2> billings_;  // current, then past
  std::array<Group, kChannelGroups> groups_;
};

}  // namespace vexor::nbr14522
