// The Id assignment the older units share.
#include "units/legacy/LegacyUnitId.h"

#include <charconv>

#include "platform/SystemFolders.h"
#include "units/framework/modUnit.h"

namespace vexor {

DaoStatus LegacyUnitIdLet(std::int32_t unitType, const std::string& text, std::int32_t& number) {
  const auto b = text.find_first_not_of(' ');
  const std::string t = b == std::string::npos ? std::string() : text.substr(b, text.find_last_not_of(' ') - b + 1);
  std::int32_t value = 0;
  const char* end = t.data() + t.size();
  const auto [ptr, ec] = std::from_chars(t.data(), end, value);
  if (t.empty() || ec != std::errc() || ptr != end)
    return DaoStatus(ec == std::errc::result_out_of_range ? kDaoErrOverflow : kDaoErrTypeMismatch,
                     "Identificador inválido: \"" + text + "\"");
  number = value;
  // A folder that cannot be made is reported by the exportation that needs it.
  (void)CreateExportationFolders(ExportFolder(), unitType, text);
  return DaoStatus::Ok();
}

}  // namespace vexor
