// The NBR 14522 unit's cache database: what opening it restores, the
// settings row, and the storing of the meter's answers and counters (each
// call one transaction).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteString.h"
#include "platform/DaoStatus.h"
#include "units/framework/ConnSettings.h"

namespace vexor {
class DaoDatabase;
}

namespace vexor::nbr14522 {

inline constexpr int kChannelGroups = 7;

// " (01-02-03)" for channel group 0.
std::string GroupSuffix(int g);

// The last accepted answer of each command: one block, seven group slots
// (0x21, 0x22, 0x51) or a whole mass-memory answer (0x26, 0x27, 0x52).
class KeptAnswers {
 public:
  KeptAnswers();
  ByteString& Of(std::uint8_t command) { return a_[command]; }
  [[nodiscard]] const ByteString& Of(std::uint8_t command) const { return a_[command]; }
  // The slot of a group in a grouped answer (empty view when out of range).
  [[nodiscard]] std::string_view Slot(std::uint8_t command, int group) const;
  static constexpr bool Grouped(std::uint8_t c) { return c == 0x21 || c == 0x22 || c == 0x51; }

 private:
  std::array<ByteString, 256> a_;
};

struct CounterDates {
  std::array<double, kChannelGroups> First{};
  std::array<double, kChannelGroups> Last{};
};

// What opening the cache restores.
struct CacheOpening {
  // Texts of "Comando 28", "Comando 25" and the seven "Comando 21" fields;
  // nothing where a text is not 516 hexadecimal digits (`Ignored` names them).
  std::optional<ByteString> Answer28, Answer25;
  std::array<std::optional<ByteString>, kChannelGroups> Answer21;
  std::vector<std::string> Ignored;
  CounterDates Dates;
  bool HasLog = false;
  double LastAccessDate = 0, LastAccessSetupDuration = 0, LastAccessTotalDuration = 0;
  std::string LastAccessResult;
};
[[nodiscard]] DaoStatus OpenCache(DaoDatabase& db, CacheOpening& out);

// The unit's row of "Configurações gerais" as the unit loads it.
struct SettingsRow : ConnSettings {
  std::int32_t Indice = 0;
  bool Enabled = false;
  std::string Identification;
  std::int32_t Protocolo = 0;
  double K = 0, Kv = 0, Ki = 0;
  std::array<double, 2> PU{};
  std::array<double, 4> CotaMinima{}, CotaMaxima{};
  std::array<std::int32_t, 4> Unidade{}, CasasDecimais{};
  std::array<bool, 2> AutoSincronismo{};
  std::array<double, 3> Sincronismo{};
};
// Nothing (and ok) when there is no row for the Id.
[[nodiscard]] DaoStatus ReadSettingsRow(DaoDatabase& db, const std::string& id, std::optional<SettingsRow>& out);

// The first measurement-parameters answer applied to the settings row of the
// Id (eight digits): the meter's K, Kv, Ki written when "K do medidor" is set
// and they differ, else the stored ones taken; the meter text put into the
// CCEE-XML settings only when the settings string still passes its check.
struct MeasurementParameters {
  double K = 0, Kv = 0, Ki = 0;
  std::string MeterText;
};
struct MeasurementOutcome {
  bool RowFound = false;
  bool MeterTextRefused = false;
};
[[nodiscard]] DaoStatus ApplyMeasurementParameters(DaoDatabase& db, const std::string& id8, MeasurementParameters& p,
                                                   MeasurementOutcome& outcome);

// The values of a mass-memory answer as the parameters answer counts them;
// 0 (and none) when the buffers are not such answers or the count is not decimal.
std::int32_t UnpackMassMemory(std::string_view parameters, std::string_view massMemory,
                              std::vector<std::int32_t>& values);

// "Alterações", "Interrupções", "Faturamento atual", "Faturamento histórico".
[[nodiscard]] DaoStatus SaveCommandResponse(DaoDatabase& db, const std::string& table, const KeptAnswers& kept,
                                            int group, double now);

enum class CountersResult { Stored, Refused };
// The counters of group `group` into its table; the dates move only when the
// write committed. Refused (nothing written) when the answers do not match or
// the blocks do not carry every value counted.
[[nodiscard]] DaoStatus SaveCounters(DaoDatabase& db, std::string_view parameters, std::string_view massMemory,
                                     int group, CounterDates& dates, CountersResult& result);

}  // namespace vexor::nbr14522
