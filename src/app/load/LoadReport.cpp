// The start-up box's wording, kept whole in one place so the box and the log say the same.
#include "app/load/LoadReport.h"

#include <algorithm>

#include "app/load/frmLoadSettings.h"

#include "common/SentenceText.h"
#include "units/framework/DatabaseWork.h"
#include "units/framework/LoadedUnits.h"
#include "units/framework/RepairNotice.h"
#include "units/framework/UnitLoadFailures.h"
#include "units/framework/UnitTypes.h"

namespace vexor {

RestoreNoteText RestoreNote(const FileRestore& file, const UnitRestore& unit, const RestoreNoteContext& context) {
  RestoreNoteText note;
  if (!file.Pending) return note;
  if (context.MadeAgain && !unit.Done) {
    // The file's own line said what was lost and that the server's copy
    // comes back: only a known reason it waits is said besides, and the
    // notes after it do not say the loss again.
    if (!context.WebExchange) return note;
    constexpr const char* kNotReached = "o servidor não foi alcançado desde a perda";
    const std::string why = !context.ServerConfigured ? "nenhum servidor está configurado"
                            : context.AutoSyncOff ? "a sincronização automática dos dados desta unidade está desligada"
                            : unit.ReadDenied     ? "sem permissão de leitura"
                            : !unit.NotRun.empty() ? unit.NotRun
                                                   : kNotReached;
    note.ToldReason = why;
    if (why == kNotReached) return note;
    note.Text = "a restauração do servidor espera: " + why + ".";
    note.Warns = note.Box = true;
    return note;
  }
  const std::vector<std::string> lost = LostOfUnit(file.Lost, context.UnitId);
  std::string lostText;
  if (!lost.empty()) {
    lostText = " (";
    for (std::size_t i = 0; i < lost.size(); ++i) lostText += (i ? ", " : "") + Quoted(lost[i]);
    lostText += ")";
  }
  std::string loss;
  if (context.RepairedNow && (file.Cause == RestoreCause::SettingsLost || context.SettingsRowOnlyNow)) {
    // A row deleted or never written: nothing was repaired.
    loss = "configurações perdidas";
  } else if (context.RepairedNow && file.Cause != RestoreCause::NewFile) {
    loss = (file.Cause == RestoreCause::UpgradeLoss ? "a atualização do banco de dados perdeu dados"
                                                    : "o reparo perdeu dados") +
           lostText;
  }
  // A repair made while the program ran was said on screen, never in this
  // box: the first note of its restore (what came back, or why it waits)
  // says it. A start's repair said it in its own box, with why it waited.
  const std::string repairedEarlier =
      !context.RepairedNow && file.Cause == RestoreCause::Repair && unit.ToldWhy.empty()
          ? "o banco de dados estava danificado e foi reparado com perda de dados" + lostText + "; "
          : std::string();
  // A unit that never exchanges with the server has nothing to take back:
  // the loss is said once, when it is met.
  if (!context.WebExchange) {
    if (!loss.empty()) {
      note.Text = loss + ".";
      note.Warns = note.Box = true;
    }
    return note;
  }
  if (unit.Done) {
    if (unit.Told) return note;
    note.TellsDone = true;
    // What the restore could not read back stays untouched on the server.
    if (!unit.NotRun.empty()) {
      note.Text = repairedEarlier + RestoredText(unit.Restored) + "; " + unit.NotRun +
                  "; nada desses períodos é enviado nem excluído no servidor, e o que é novo continua subindo.";
      note.Box = note.Warns = true;
      return note;
    }
    // A new file for a unit the server did not know: nothing to say.
    if (file.Cause == RestoreCause::NewFile && !unit.Restored.Any()) return note;
    note.Text = repairedEarlier + RestoredText(unit.Restored) + "; os dados desta unidade estão completos de novo.";
    note.Box = true;
    return note;
  }
  if (file.Cause == RestoreCause::NewFile && loss.empty()) return note;
  // Why the restore has not run: what keeps it from running stays until a
  // person changes it, and is said once until it changes.
  const std::string cannotRun = RestoreCannotRunText(
      {.ServerEnabled = context.ServerConfigured, .SyncsData = !context.AutoSyncOff, .ReadDenied = unit.ReadDenied});
  std::string why = !cannotRun.empty()     ? cannotRun
                    : !unit.NotRun.empty() ? unit.NotRun
                                           : "o servidor não foi alcançado desde a perda";
  if (!loss.empty()) {
    note.Text = loss + "; o que o servidor guarda desta unidade volta ao arquivo antes de qualquer envio.";
    if (!cannotRun.empty() || !unit.NotRun.empty()) note.Text += " A restauração espera: " + why + ".";
  } else {
    note.Text = repairedEarlier + "a restauração do servidor ainda não foi feita (" + why +
                "); nada desta unidade é enviado ao servidor até lá.";
  }
  // Nothing brings the lost readings back while it cannot run: the bills do
  // not wait for them.
  if (!cannotRun.empty() && !file.LostDays.empty())
    note.Text +=
        " Até lá, faturas, relatórios, gráficos e exportações desta unidade são feitos com o que o arquivo "
        "guarda e nomeiam os dias perdidos.";
  note.Warns = true;
  note.Box = !loss.empty() || unit.ToldWhy != why;
  if (note.Box) note.ToldReason = why;
  return note;
}

std::string RepairedWithLossText(const std::vector<std::string>& named) {
  if (named.empty()) return {};
  constexpr std::size_t kListed = 10;
  std::string text = named.size() == 1
                         ? "O banco de dados abaixo estava danificado e foi reparado com perda de dados:\r\n"
                         : "Os bancos de dados abaixo estavam danificados e foram reparados com perda de dados:\r\n";
  for (std::size_t i = 0; i < named.size() && i < kListed; ++i) text += "\r\n" + named[i] + ".";
  if (named.size() > kListed) text += "\r\n... e mais " + std::to_string(named.size() - kListed) + ".";
  return text + "\r\n";
}

std::string LoadReportText(const std::vector<std::string>& repairedWithLoss,
                           const std::vector<std::string>& restoreNotes, const std::vector<std::string>& refusedFiles,
                           const std::vector<std::string>& madeAgain) {
  const std::vector<UnitLoadFailure>& failures = UnitLoadFailures();
  std::string text;
  if (!failures.empty()) {
    constexpr std::size_t kListed = 10;
    // "As demais" only when some other unit did load.
    const char* others = LoadedUnitsNow().empty() ? ":\r\n" : "; as demais foram carregadas:\r\n";
    text = std::string(failures.size() == 1 ? "A unidade abaixo não foi carregada"
                                            : "As unidades abaixo não foram carregadas") +
           others;
    for (std::size_t i = 0; i < failures.size() && i < kListed; ++i) {
      const UnitLoadFailure& f = failures[i];
      text += "\r\n" + UnitNamedText(f.UnitType, f.Id, f.Identification) + ": " + Sentence(f.Reason);
    }
    if (failures.size() > kListed) text += "\r\n... e mais " + std::to_string(failures.size() - kListed) + ".";
    text += "\r\n\r\nCorrija ou exclua essas unidades em Configurações > Unidades.\r\n";
    const auto lost = [](const UnitLoadFailure& f) {
      return f.Reason == kNoSettingsRowText || f.Reason.rfind(kSettingsUnreadableText, 0) == 0;
    };
    if (std::any_of(failures.begin(), failures.end(), lost))
      text +=
          "Uma unidade sem configurações aparece lá com o nome e a conexão que a lista de unidades guarda "
          "dela; Salvar as recria.\r\n";
  }
  if (const std::vector<UnitSettingsRecreated>& recreated = UnitsSettingsRecreated(); !recreated.empty()) {
    text +=
        (text.empty() ? "" : "\r\n") +
        std::string(recreated.size() == 1 ? "A unidade abaixo perdeu suas configurações e foi carregada:\r\n"
                                          : "As unidades abaixo perderam suas configurações e foram carregadas:\r\n");
    for (const UnitSettingsRecreated& u : recreated)
      text +=
          "\r\n" + UnitNamedText(u.UnitType, u.Id, u.Identification) + ": " + SettingsRecreatedText(u.FromList) + ".";
    text += "\r\n\r\nConfira-as em Configurações > Unidades.\r\n";
  }
  if (!madeAgain.empty()) {
    text += text.empty() ? "" : "\r\n";
    for (const std::string& line : madeAgain) text += line + "\r\n";
  }
  if (const std::string repaired = RepairedWithLossText(repairedWithLoss); !repaired.empty())
    text += (text.empty() ? "" : "\r\n") + repaired;
  if (!restoreNotes.empty()) {
    text += (text.empty() ? "" : "\r\n") + std::string("Restauração do servidor:\r\n");
    for (const std::string& note : restoreNotes) text += "\r\n" + note;
    text += "\r\n";
  }
  if (!refusedFiles.empty()) {
    text += (text.empty() ? "" : "\r\n") + std::string("Arquivos não abertos:\r\n");
    for (const std::string& refused : refusedFiles) text += "\r\n" + refused;
    text += "\r\n";
  }
  return text;
}

std::function<void()> frmLoadSettings::ReportShown() const {
  return [told = repairsTold_] {
    for (const std::pair<std::string, std::string>& repair : told) {
      // A repair met since keeps its own line, told by its own box.
      if (DaoResult<DaoDatabase> db = DaoDatabase::Open(repair.first))
        (void)DaoRunInTransaction(*db, [&](DaoDatabase& d) { return EndRepairUntold(d, repair.second); });
    }
  };
}

bool frmLoadSettings::ReportWarns() const {
  return !UnitLoadFailures().empty() || !UnitsSettingsRecreated().empty() || !repairedWithLoss_.empty() ||
         !madeAgain_.empty() || !refusedFiles_.empty() || restoreWarns_;
}

}  // namespace vexor
