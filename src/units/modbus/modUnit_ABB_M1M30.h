// Database layout of the ABB M1M30 (unit type 62), the template of the Modbus energy meters.
#pragma once

#include <cstdint>


#include "units/framework/DatabaseTableSchema.h"
#include "units/modbus/ModbusMeterUnit.h"

namespace vexor {

// Five tables: "Configurações gerais", "Faturamentos", "Medições",
// "Medições - sincronismos", "Log de conexão".
DatabaseSchema GetABBM1M30DatabaseSchema();

// The template's layout, with or without "Id master" and with totals of the given kind.
DatabaseSchema ModbusMeterDatabaseSchema(bool withMasterId, std::int32_t totalsType);

// The ABB M1M30 meter unit: the Modbus meter core with its model table.
class Unit_ABB_M1M30 : public ModbusMeterUnit {
 public:
  Unit_ABB_M1M30();
};

}  // namespace vexor
