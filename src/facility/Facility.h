// A facility: a building whose units and groups share its electricity bills.
// For now what the loader, menus and windows read of it.
#pragma once

#include <cstdint>
#include <string>

#include "common/ObjectEventSource.h"

namespace vexor {

class Facility : public ObjectEventSource {
 public:
  Facility() = default;

  // Reads the facility's row of "Configurações gerais" in
  // DataFolder & "Instalação-" & six digits of Id & ".mdb" ("Id", "Índice",
  // "Identificação"). False when the file or the row is missing or unreadable.
  bool LoadSettings(std::int32_t Id, const std::string& DataFolder);
  // Tells the listeners that the facility goes away.
  void Terminate();

  [[nodiscard]] std::int32_t TabIndex() const { return tabIndex_; }
  // Six digits.
  [[nodiscard]] std::string Id() const;
  [[nodiscard]] std::int32_t IdValue() const { return id_; }
  [[nodiscard]] const std::string& Identification() const { return identification_; }

 private:
  std::int32_t id_ = 0;
  std::int32_t tabIndex_ = 0;
  std::string identification_;
};

// DataFolder & "Instalação-" & the Id as six digits & ".mdb"; empty for an
// Id outside 0 to 999999.
std::string FacilityDatabaseName(const std::string& DataFolder, std::int32_t Id);

}  // namespace vexor
