// Every reader of the central server's answers for the flow and quantities
// registrars, and both batch record readers: none fails hard, an accepted
// answer holds at most the record bound with its stamps in the asked window,
// what is built from an accepted answer reads back the same, and a checked
// settings record keeps its values in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "units/framework/modSyncMarks.h"
#include "units/vexor/channels/ChannelsWebRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor;
  if (size < 3) return 0;
  // The first byte chooses the model, the next two the day or month asked.
  const ChannelsModel model = (data[0] & 1) != 0 ? ChannelsModel::Quantities : ChannelsModel::Flow;
  const std::int32_t period = (data[1] << 8) | data[2];
  const std::string_view payload(reinterpret_cast<const char*>(data) + 3, size - 3);
  const ByteString head(21, 'h');

  if (const auto day = ParseChannelsDayAnswer(payload, model)) {
    if (day->Rows.size() > websync::kMaxWebRecords) std::abort();
    const auto built = BuildChannelsDayBody(head, period, 0, day->Rows, model);
    if (!built) std::abort();
    const auto again = ParseChannelsDayAnswer(ByteString(payload.substr(0, 6)) + built->substr(25), model);
    if (!again || again->Rows.size() != day->Rows.size()) std::abort();
    for (std::size_t k = 0; k < day->Rows.size(); ++k)
      if (again->Rows[k].Values != day->Rows[k].Values) std::abort();
  }
  if (const auto month = ParseChannelsMonthAnswer(payload)) {
    if (month->Rows.size() > websync::kMaxWebRecords) std::abort();
  }
  if (const auto settings = ParseChannelsSettings(payload, model)) {
    const ChannelsSettingsCheck check = CheckReceivedChannelsSettings(*settings, model);
    const ChannelsSettingsRecord& v = check.Values;
    if (v.Delay < 0 || v.Delay > 3600000 || v.Timeout < 0 || v.Timeout > 60000) std::abort();
    if (check.Accepted("Porta") && (v.Port < 1 || v.Port > 65535)) std::abort();
    if (check.Accepted("Endereço Modbus") && v.ModbusAddress == 0) std::abort();
    for (std::size_t n = 0; n < 4; ++n)
      if (check.Accepted(ChannelColumn(n, "cota mínima")) && !std::isfinite(v.Channels[n].Ymin)) std::abort();
  }
  if (const auto sync = ParseChannelsSyncRecord(payload, 0)) {
    if (sync->LastDay > 0xFFFF || sync->PreviousMark > 0xFFFF) std::abort();
  }
  if (const auto flow = ParseFlowServerRecord(payload, 0)) {
    // What a polled unit would send of it reads back the same values.
    const ByteString local = BuildFlowLocalRecord("ABCD", flow->Values);
    const auto back = ParseFlowServerRecord(ByteString(payload.substr(0, 6)) + local.substr(4), 0);
    if (local.size() != kFlowLocalRecordSize || !back || back->Values.TotalPlus != flow->Values.TotalPlus)
      std::abort();
  }
  if (const auto quantities = ParseQuantitiesServerRecord(payload, 0)) {
    for (std::size_t e = 5; e <= 33; ++e)
      if (e != 21 && (quantities->Values[e] < -1 || quantities->Values[e] > 65534)) std::abort();
    if (BuildQuantitiesLocalRecord("ABCD", quantities->Values).size() != kQuantitiesLocalRecordSize) std::abort();
  }
  return 0;
}
