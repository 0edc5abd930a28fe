// Which layout each database has.
#include "units/framework/modDatabaseSchema.h"

#include "facility/modFacility.h"
#include "units/hotel/modUnit_Fidelio.h"
#include "units/ion/modUnit_PM_ION.h"
#include "units/itron/modUnit_Itron_Q1000.h"
#include "units/legacy/modUnit_ABB_PCD.h"
#include "units/legacy/modUnit_Circutor_CVM96.h"
#include "units/legacy/modUnit_Kron_MKM.h"
#include "units/legacy/modUnit_Yokogawa_2480D.h"
#include "units/modbus/modUnit_ABB_IDM96.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/modbus/modUnit_Kron_MultK.h"
#include "units/modbus/modUnit_Schneider_PM1200.h"
#include "units/modbus/modUnit_Schneider_PM2100.h"
#include "units/modbus/modUnit_Weg_MMW03.h"
#include "units/nbr14522/modUnit_LandisGyr_E34A.h"
#include "units/nbr14522/modUnit_NBR14522.h"
#include "units/vexor/modUnit_Vexor.h"
#include "units/vexor/modUnit_Vexor_HX.h"
#include "units/vexor/modUnit_Vexor_HY.h"

namespace vexor {

const std::vector<std::string>& RemoteUnitTypeNames() {
  static const std::vector<std::string> names = {
      "Vexor",          "Fidelio",  "NBR14522",       "Itron-Q1000", "PM-ION",         "Schneider-PM2100",
      "Schneider-PM1200", "Landis+Gyr-E34A", "Circutor-CVM96", "Yokogawa-2480D", "Yokogawa-UPD600",
      "Kron-MKM",       "Kron-TKE", "Kron-MultK",     "Weg-MMW03",   "H&B-ETE30",      "ABB-PCD",
      "ABB-IDM96",      "ABB-M1M30"};
  return names;
}

DatabaseSchema GetSettingsDatabaseSchema() {
  using T = SchemaType;
  DatabaseSchema s;
  s.reserve(27);
  DatabaseTableSchema menus = MakeTable("Configurações", {});
  AddFields(menus, {"Menu Unidades - padrão", "Menu Unidades - personalizado", "Menu Instalações - padrão",
                    "Menu Instalações - personalizado", "Menu Grupos - padrão", "Menu Grupos - personalizado"},
            T::Boolean);
  s.push_back(std::move(menus));
  s.push_back(MakeTable("Menu Unidades",
                        {{"Item - Id", T::Text, 50}, {"Item - rótulo", T::Text, 100}, {"Item - unidade", T::Text, 50}}));
  s.push_back(MakeTable("Menu Instalações", {{"Item - Id", T::Text, 50},
                                             {"Item - rótulo", T::Text, 100},
                                             {"Item - instalação", T::Text, 50}}));
  s.push_back(MakeTable("Menu Grupos",
                        {{"Item - Id", T::Text, 50}, {"Item - rótulo", T::Text, 100}, {"Item - grupo", T::Text, 50}}));
  // "Tipo" and "Contexto" keep each unit's type and context byte, which the
  // load needs and no other column holds (docs/unit-settings-storage.md).
  for (const std::string& name : RemoteUnitTypeNames())
    s.push_back(MakeTable("Unidades remotas " + name,
                          {{"Id", T::Text, 50}, {"Tipo", T::Long}, {"Contexto", T::Byte}}));
  s.push_back(MakeTable("Unidades virtuais Vexor", {{"Id", T::Text, 50}, {"Tipo", T::Long}}));
  s.push_back(MakeTable("Instalações", {{"Id", T::Long}}));
  s.push_back(MakeTable("Grupos", {{"Id", T::Long}}));
  s.push_back(MakeTable("Log de conexão", {{"Data", T::Date},
                                           {"Duração - discagem", T::Date},
                                           {"Duração - total", T::Date},
                                           {"Id", T::Text, 50},
                                           {"Número de telefone", T::Text, 20},
                                           {"Modo de acesso", T::Long},
                                           {"Horário de acesso", T::Date},
                                           {"Resultado", T::Text, 50}}));
  return s;
}

DatabaseSchema GetUnitDatabaseSchema(std::int32_t unitType) {
  switch (unitType) {
    case -1: case 0: case 1: case 2: case 3: return GetVexorDatabaseSchema(false);
    case -3: return GetVexorDatabaseSchema(true);
    case 4: return GetVexorHXDatabaseSchema();
    case 5: return GetVexorHYDatabaseSchema();
    case 10: return GetCircutorCVM96DatabaseSchema();
    case 20: return GetYokogawa2480DDatabaseSchema();
    case 30: return GetKronMKMDatabaseSchema();
    case 31: case 40: case 60: return GetABBPCDDatabaseSchema();
    case 32: return GetKronMultKDatabaseSchema();
    case 50: return GetNBR14522DatabaseSchema();
    case 61: return GetABBIDM96DatabaseSchema();
    case 62: return GetABBM1M30DatabaseSchema();
    case 70: return GetItronQ1000DatabaseSchema();
    case 81: return GetWegMMW03DatabaseSchema();
    case 90: return GetLandisGyrE34ADatabaseSchema();
    case 100: return GetFidelioDatabaseSchema();
    case 200: return GetPMIONDatabaseSchema();
    case 201: return GetSchneiderPM2100DatabaseSchema();
    case 202: return GetSchneiderPM1200DatabaseSchema();
    default: return {};
  }
}

}  // namespace vexor
