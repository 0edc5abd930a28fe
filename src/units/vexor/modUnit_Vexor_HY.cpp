// Database layout of the maker's four-channel quantities registrar.
#include "units/vexor/modUnit_Vexor_HY.h"

#include "units/vexor/VexorChannelSchema.h"

namespace vexor {

DatabaseSchema GetVexorHYDatabaseSchema() {
  using T = SchemaType;
  DatabaseTableSchema measurements = MakeTable("Medições", {{"Data", T::Date}});
  // Each channel adds three Integer fields: channel 2 gives "Canal 2", "Canal 2 min" and "Canal 2
  // max". With four channels, twelve fields follow the date.
  for (int c = 1; c <= 4; ++c) {
    const std::string ch = "Canal " + std::to_string(c);
    AddField(measurements, ch, T::Integer);
    AddField(measurements, ch + " min", T::Integer);
    AddField(measurements, ch + " max", T::Integer);
  }
  return ChannelRegistrarSchema({"K1", "K2"}, std::move(measurements));
}

}  // namespace vexor
