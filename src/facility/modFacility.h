// Database layout of a facility ("Instalação-" + six-digit Id + ".mdb").
#pragma once

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

// "Configurações gerais", "Grupos", "Unidades", "Faturamentos".
DatabaseSchema GetFacilityDatabaseSchema();

}  // namespace vexor
