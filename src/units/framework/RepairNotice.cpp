/*
 * Builds the Portuguese texts that tell the user of a repaired or remade unit file, and passes a
 * finished text to whichever sink is set. The loss notice sorts the lost tables by unit through
 * LostOfUnit and gives each affected unit a line; the remade notice reuses the sentence a single
 * unit is told and lists the units below it.
 */
#include "units/framework/RepairNotice.h"

#include <cctype>
#include <utility>

#include "units/framework/DatabaseWork.h"
#include "units/framework/UnitTypes.h"

namespace vexor {

namespace {

RepairNoticeSink& Sink() {
  static RepairNoticeSink sink;
  return sink;
}

std::string TablesText(const std::vector<std::string>& tables) {
  std::string text = tables.size() == 1 ? "tabela " : "tabelas ";
  for (std::size_t i = 0; i < tables.size(); ++i) text += (i ? ", " : "") + Quoted(tables[i]);
  return text;
}

}  // namespace

void SetRepairNoticeSink(RepairNoticeSink sink) { Sink() = std::move(sink); }

bool TellRepairNotice(const std::string& text, const std::function<void()>& seen) {
  // The callback is only handed on, never run here, so on false the caller must still treat the
  // notice as untold.
  if (!Sink()) return false;
  Sink()(text, seen);
  return true;
}

std::vector<std::string> LostOfUnit(const std::vector<std::string>& lost, const std::string& unitId) {
  const std::size_t dash = unitId.rfind('-');
  if (dash == std::string::npos) return lost;
  // The closing space keeps meter 1 from taking the tables of meter 12. For an Id ending in "-1",
  // "Medidor 1 X" is kept, "Medidor 12 X" is dropped, and a table without a meter prefix is kept
  // for every unit.
  const std::string own = "Medidor " + unitId.substr(dash + 1) + " ";
  std::vector<std::string> mine;
  for (const std::string& table : lost) {
    // "Medidor " is 8 characters long, so index 8 is where the meter's number must start.
    const bool meterTable =
        table.rfind("Medidor ", 0) == 0 && table.size() > 8 && std::isdigit(static_cast<unsigned char>(table[8]));
    if (!meterTable || table.rfind(own, 0) == 0) mine.push_back(table);
  }
  return mine;
}

std::string RepairNoticeText(const std::string& file, const std::vector<RepairedUnit>& units,
                             const std::vector<std::string>& lostTables, bool serverCopy) {
  std::vector<std::string> lines;
  for (const RepairedUnit& u : units) {
    const std::vector<std::string> mine = LostOfUnit(lostTables, u.Id);
    if (!mine.empty()) lines.push_back(UnitNamedText(u.UnitType, u.Id, u.Identification) + ": " + TablesText(mine));
  }
  // A loss no unit's own tables hold (rows whose table could not be told)
  // still names the unit that met it.
  if (lines.empty() && !units.empty())
    lines.push_back(UnitNamedText(units.front().UnitType, units.front().Id, units.front().Identification) +
                    (lostTables.empty() ? std::string(": registros ilegíveis") : ": " + TablesText(lostTables)));
  std::string text = "O banco de dados " + Quoted(file) +
                     " estava danificado e foi reparado enquanto o Sistema funcionava, com perda de dados:\r\n";
  for (const std::string& line : lines) text += "\r\n" + line + ".";
  // Singular or plural follows the units named above, not the units passed in: two units with one
  // affected give "desta unidade".
  if (serverCopy)
    text += std::string("\r\n\r\nO que o servidor guarda ") + (lines.size() == 1 ? "desta unidade" : "destas unidades") +
            " volta ao arquivo antes de qualquer envio.";
  return text;
}

std::string MadeAgainText(const std::string& file, std::int32_t unitType, bool serverCopy) {
  const char* device = IsRegistrar(unitType) ? "do registrador" : "do medidor";
  return "o arquivo " + Quoted(file) + " estava danificado e foi feito de novo; as leituras voltam " + device +
         (serverCopy ? " e do servidor" : "");
}

std::string MadeAgainNoticeText(const std::string& file, const std::vector<RepairedUnit>& units, bool serverCopy) {
  std::string text = MadeAgainText(file, units.empty() ? 0 : units.front().UnitType, serverCopy);
  // MadeAgainText starts with a lower-case "o" so that it can follow other words; here it opens
  // the notice. Being one ASCII byte, it can be replaced in place.
  text[0] = 'O';
  text += ".\r\n";
  for (const RepairedUnit& u : units) text += "\r\n" + UnitNamedText(u.UnitType, u.Id, u.Identification) + ".";
  return text;
}

}  // namespace vexor
