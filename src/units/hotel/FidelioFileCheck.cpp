/*
 * Builds the setup page's message about an export file from the summary that a temporary unit
 * reads. Capacity and path are set on the unit before the summary is asked for, and the unit goes
 * away on return.
 */
#include "units/hotel/FidelioFileCheck.h"

#include "common/LocaleFormat.h"
#include "units/hotel/Unit_Fidelio.h"

namespace vexor {

UnitFileCheckResult FidelioFileCheck(const std::string& capacityText, const std::string& path) {
  Unit_Fidelio unit;
  // The bounds keep the cast below defined; it drops any fraction, so 120.7 becomes 120.
  if (const auto capacity = ReadLocaleNumber(capacityText); capacity && *capacity > -2147483648.0 && *capacity < 2147483648.0)
    unit.Capacity(static_cast<std::int32_t>(*capacity));
  unit.DataSource(path);
  const auto info = unit.DataSourceGetInfo({});
  // Whatever kept the summary from being read, the page gets this one message.
  if (!info) return {false, "Arquivo ou caminho inválido."};
  const std::string format = LocaleDateFormat();
  const auto date = [&](double d) { return FormatDatePattern(d, format); };
  const std::string br = "\r\n";
  return {true, "Informações do arquivo:" + std::string(40, ' ') + br + br + "        Data inicial: " +
                    date(info->FirstDate) + br + "        Ocupação:  " + std::to_string(info->FirstOccupation) + br +
                    br + "        Data final:   " + date(info->LastDate) + br + "        Ocupação:  " +
                    std::to_string(info->LastOccupation) + br + br + "        Registros:    " +
                    std::to_string(info->RecordsCount) + br + "        Atualização: " + date(info->LastUpdate) + br +
                    br};
}

}  // namespace vexor
