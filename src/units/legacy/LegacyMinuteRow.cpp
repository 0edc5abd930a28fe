// One row per minute for the measurement writers.
#include "units/legacy/LegacyMinuteRow.h"

#include <cmath>

#include "units/framework/SettingsRows.h"

namespace vexor {

std::int64_t MinuteOf(double date) {
  const double day = std::floor(date);
  const auto seconds = static_cast<std::int64_t>(std::llround((date - day) * 86400.0));
  return static_cast<std::int64_t>(day) * 1440 + seconds / 60;
}

DaoStatus EditOrAddMinuteRow(DaoRecordset& rs, double date) {
  const std::int64_t key = MinuteOf(date);
  const double keyDate = static_cast<double>(key) / 1440.0;
  // MinuteOf reads to the nearest second: a stamp up to half a second before
  // the key still belongs to its minute.
  if (DaoStatus s = rs.Seek(DaoSeek::GreaterEqual, {keyDate - 0.5 / 86400.0}); !s) return s;
  bool edit = false;
  if (!rs.NoMatch()) edit = MinuteOf(RowReader(rs).Date("Data")) == key;
  return edit ? rs.Edit() : rs.AddNew();
}

}  // namespace vexor
