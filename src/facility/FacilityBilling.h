// The bill of one billing period as a facility holds it, and the table of
// interval consumptions it is priced from.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexor {

// Kinds (first index) and scopes (second index) of the 3 × 3 matrices.
namespace BillingKind {
inline constexpr int Total = 0;
inline constexpr int Distributor = 1;
inline constexpr int Generation = 2;
}  // namespace BillingKind
namespace FacilityScope {
inline constexpr int Installation = 0;
inline constexpr int Units = 1;
inline constexpr int CommonArea = 2;
}  // namespace FacilityScope
namespace MemberScope {
inline constexpr int Total = 0;
inline constexpr int Unit = 1;
inline constexpr int CommonArea = 2;
}  // namespace MemberScope

using BillingMatrix = std::array<std::array<double, 3>, 3>;

struct MemberBilling {
  std::int32_t Index = 0;
  std::string Id;
  std::int32_t GroupIndex = -1;
  std::string Identification;
  double IdealFraction = 0;
  std::int32_t BillingType = 0;
  double PreviousDate = 0;
  double CurrentDate = 0;
  double PreviousReading = 0;  // kWh
  double CurrentReading = 0;   // kWh
  BillingMatrix Consumption{};  // kWh
  BillingMatrix Value{};        // R$
};

struct FacilityBilling {
  double StartDate = 0;
  double EndDate = 0;
  std::string Description;
  std::string TariffText;
  double TariffRate = 0;
  std::string GenerationText;
  double GenerationCost = 0;
  std::string AdditionalText;
  double AdditionalCost = 0;
  bool BillCommonArea = false;
  double IdealFractionTotal = 0;
  BillingMatrix Consumption{};
  BillingMatrix Value{};
  std::vector<MemberBilling> Members;
  // The members' days a loss took and nothing can bring back, each named
  // (BillingTable::Lost): the bill counts them as the file holds them.
  std::vector<std::string> Lost;

  // GenerationCost per kWh generated; 0 without generation.
  [[nodiscard]] double GenerationRate() const;
  // AdditionalCost per kWh of the installation; 0 without consumption.
  [[nodiscard]] double AdditionalRate() const;
};

// The ideal fractions' total to the thousandth, as the bill and its export
// decide whether the common area was apportioned, wholly or in part.
[[nodiscard]] inline double RoundK(double k) { return std::nearbyint(k * 1000) / 1000; }

// Columns 0 to M - 1 the members, M the distributor meters, M + 1 the
// generation meters, M + 2 the apportioned units, M + 3 the common area;
// rows 0 to N - 1 the intervals (Wh), then the first and last reading's
// dates, the first and last reading, and the period's distributor and
// generation parts. One block of memory, column after column.
struct BillingTable {
  std::size_t M = 0;
  std::size_t N = 0;
  std::vector<double> T;
  // The members whose readings of the period could not be read whole, each
  // named with the period and why: then the table holds no bill.
  std::vector<std::string> Unread;
  // The members' days a loss took that nothing can bring back any more,
  // each named: billed as the file holds them, and said with the bill.
  std::vector<std::string> Lost;

  static constexpr std::size_t kFirstDate = 0, kLastDate = 1, kFirstReading = 2, kLastReading = 3,
                               kDistributor = 4, kGeneration = 5;
  [[nodiscard]] std::size_t Rows() const { return N + 6; }
  double& At(std::size_t column, std::size_t row) { return T[column * Rows() + row]; }
  [[nodiscard]] double At(std::size_t column, std::size_t row) const { return T[column * Rows() + row]; }
  // Row N + r.
  double& Tail(std::size_t column, std::size_t r) { return At(column, N + r); }
  [[nodiscard]] double Tail(std::size_t column, std::size_t r) const { return At(column, N + r); }
};

}  // namespace vexor
