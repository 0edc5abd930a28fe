// A unit file repaired with a loss while the program runs is said on screen
// once, beside the log: the window that shows it gives the repair where to
// say it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexor {

using RepairNoticeSink = std::function<void(const std::string& text)>;

// Set by the window that shows the notices, cleared when it goes.
void SetRepairNoticeSink(RepairNoticeSink sink);
// Hands text to the sink; false when none is set.
bool TellRepairNotice(const std::string& text);

// The tables of a loss that belong to a unit: a registrar's file keeps each
// meter's tables under "Medidor N", and a meter is told only its own.
std::vector<std::string> LostOfUnit(const std::vector<std::string>& lost, const std::string& unitId);

struct RepairedUnit {
  std::int32_t UnitType = 0;
  std::string Id;
  std::string Identification;
};

// The notice of a repair of `file` that lost `lostTables` (whole or in part),
// naming each unit of the file that lost tables of its own as the user named
// it; serverCopy: the server's copy of what was lost comes back.
std::string RepairNoticeText(const std::string& file, const std::vector<RepairedUnit>& units,
                             const std::vector<std::string>& lostTables, bool serverCopy);

}  // namespace vexor
