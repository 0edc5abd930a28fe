// The rows of a facility database as stored, for the facility object and the
// setup window alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexor {

// Rows read per table; the rest are left out and noted.
inline constexpr std::size_t kFacilityMaxRows = 10000;

struct FacilityGeneralRow {
  std::string Id;
  std::int32_t Index = 0;
  std::string Identification;
  std::string Company;
  std::string UserName;
  std::string Email;
  std::string Telephone;
};

struct FacilityGroupRow {
  std::string Index;  // four digits
  std::string Identification;
};

struct FacilityMemberRow {
  std::string Index;  // "gggg.nnnn", or ".nnnn" outside any group
  std::string Key;    // the member unit's Key
  std::string Identification;
  double K = 0;
  std::int32_t BillingType = 0;
};

struct FacilityBillingRow {
  double Date = 0;  // end of the period
  std::string Description;
  double TotalConsumptionKwh = 0;
  std::string TariffText;
  double TariffRate = 0;
  std::string GenerationText;
  double GenerationCost = 0;
  std::string AdditionalText;
  double AdditionalCost = 0;
  bool BillCommonArea = false;
};

// Texts that are null come back empty. Numbers that are null come back 0,
// each with a problem; a table that cannot be read gives no rows and a
// problem. Tables past kFacilityMaxRows are cut, with a note.
struct FacilityTables {
  bool Opened = false;
  // The "Configurações gerais" row of the Id, when there is one.
  std::optional<FacilityGeneralRow> General;
  std::vector<FacilityGroupRow> Groups;
  std::vector<FacilityMemberRow> Members;
  std::vector<FacilityBillingRow> Billings;
  std::vector<std::string> Problems;
  std::vector<std::string> Notes;
};

// Which tables to read; the general row is always sought.
struct FacilityTableSet {
  bool Groups = true;
  bool Members = true;
  bool Billings = true;
};

// Reads the facility database at path; id is the six-digit key of its
// "Configurações gerais" row. Opened is false when the file cannot be opened.
FacilityTables ReadFacilityTables(const std::string& path, const std::string& id, FacilityTableSet tables = {});

}  // namespace vexor
