// Explicit calls instead of static registration objects, which a static
// library drops when nothing refers to them.
#include "units/registry/RegisterAllUnitTypes.h"

#include "units/hotel/HotelUnitTypes.h"
#include "units/ion/IonUnitTypes.h"
#include "units/itron/ItronUnitTypes.h"
#include "units/legacy/LegacyUnitTypes.h"
#include "units/modbus/ModbusUnitTypes.h"
#include "units/nbr14522/Nbr14522UnitTypes.h"
#include "units/nbr14522/exports/Nbr14522BillingExport.h"
#include "units/vexor/VexorUnitTypes.h"
#include "units/vexor/channels/VexorChannelsUnitTypes.h"

namespace vexor {

// Fills a registry by calling the driver folders' registrations one after another. The overload
// without arguments applies this to the global registry, once per process.
void RegisterAllUnitTypes(UnitTypeRegistry& registry) {
  RegisterVexorUnitTypes(registry);
  RegisterVexorChannelsUnitTypes(registry);
  RegisterLegacyUnitTypes(registry);
  RegisterNbr14522UnitTypes(registry, {nbr14522::Nbr14522ExportWriters(), &nbr14522::ProgramBillingExport()});
  RegisterModbusUnitTypes(registry);
  RegisterItronUnitTypes(registry);
  RegisterHotelUnitTypes(registry);
  RegisterIonUnitTypes(registry);
}

void RegisterAllUnitTypes() {
  // The initializer of a local static runs once, even when first calls come from several threads:
  // the others wait until it ends. Inside, the argument selects the other overload, so this is no
  // recursion.
  static const bool registered = [] {
    RegisterAllUnitTypes(UnitTypeRegistry::Global());
    return true;
  }();
  (void)registered;
}

}  // namespace vexor
