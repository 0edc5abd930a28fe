// Database layout of the maker's four-channel flow registrar.
#include "units/vexor/modUnit_Vexor_HX.h"

#include "units/vexor/VexorChannelSchema.h"

namespace vexor {

DatabaseSchema GetVexorHXDatabaseSchema() {
  using T = SchemaType;
  DatabaseTableSchema measurements = MakeTable("Medições", {{"Data", T::Date}});
  // The four passes add eight Long fields after the date, alternating "Tot+" and "Tot-" for each
  // channel, so the last two are "Tot+ 4" and "Tot- 4".
  for (int c = 1; c <= 4; ++c) {
    AddField(measurements, "Tot+ " + std::to_string(c), T::Long);
    AddField(measurements, "Tot- " + std::to_string(c), T::Long);
  }
  return ChannelRegistrarSchema({"K"}, std::move(measurements));
}

}  // namespace vexor
