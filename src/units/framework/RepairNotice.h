// A unit file repaired with a loss while the program runs is said on screen
// once, beside the log: the window that shows it gives the repair where to
// say it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexor {

// `seen`, when given, runs once a person has answered the notice (never when
// the program closed it on its way out): only then is the repair told.
using RepairNoticeSink = std::function<void(const std::string& text, const std::function<void()>& seen)>;

// Set by the window that shows the notices, cleared when it goes.
void SetRepairNoticeSink(RepairNoticeSink sink);
// Hands text to the sink; false when none is set.
bool TellRepairNotice(const std::string& text, const std::function<void()>& seen = {});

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

// What a unit of `unitType` is told of its file made again (it could not be
// read as a database): "o arquivo … estava danificado e foi feito de novo; as
// leituras voltam do registrador e do servidor" (serverCopy: the server keeps
// a copy of it).
std::string MadeAgainText(const std::string& file, std::int32_t unitType, bool serverCopy);
// The notice of a file made again while the program runs, naming its units.
std::string MadeAgainNoticeText(const std::string& file, const std::vector<RepairedUnit>& units, bool serverCopy);

}  // namespace vexor
