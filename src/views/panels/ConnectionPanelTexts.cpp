/*
 * Turns the settings, status and counters of a unit's link into the Portuguese lines of the
 * connection panel and into what its button shows and does. ConnectionLinesFor picks the status
 * and progress pair, falling back on the plain status table when no wait, storage failure or run
 * of unanswered requests takes precedence. The other texts are built from their arguments, with
 * "-" standing for nothing to show. The button's look and its action are decided by two functions
 * that sort the statuses alike and must be changed together.
 */
#include "views/panels/ConnectionPanelTexts.h"

#include <cmath>

#include "common/LocaleFormat.h"
#include "units/framework/SerialPortFaults.h"

namespace vexor {

namespace {

// Minutes, "'", two-digit seconds and a double quote: 2'05".
std::string MinutesSeconds(std::int64_t s) {
  // 125 seconds give 2'05"; minutes are not carried into hours, so 3725 seconds give 62'05".
  const std::int64_t sec = s % 60;
  return std::to_string(s / 60) + "'" + (sec < 10 ? "0" : "") + std::to_string(sec) + "\"";
}

}  // namespace

std::string ConnectionKindText(const cConnPars& pars) {
  switch (pars.ConnType) {
    case ConnTypeSerial: return "Porta serial local  -  Comm " + std::to_string(pars.Port);
    case ConnTypeTcpClient:
      return "Porta Ethernet local  -  " + pars.IpAddress + ":" + std::to_string(pars.Port);
    case ConnTypeWebServer: return "Servidor HTTP";
    case ConnTypeModem:
      return "Modem  -  Comm " + std::to_string(pars.Port) + "  -  Tel. " + pars.PhoneNumber;
    default: return {};
  }
}

std::string PortFaultOf(const cConnPars& pars) {
  return pars.ConnType == ConnTypeSerial ? SerialPortFault(pars.Port) : std::string();
}

std::string ConnectionStatusText(std::int32_t status, bool locked, bool onLine) {
  switch (status) {
    case 0:
      // The lock is tested before onLine, so a locked unit reads as blocked even when it is also
      // off-line.
      if (locked) return "Bloqueado (Id discrepante)";
      return onLine ? "Desconectado" : "Desativado (\"Off-line\")";
    case 1: return "Conectando ...";
    case 2: return "Conectado";
    case -1: return "Erro na porta serial (\"COMM ERROR\")";
    case -2: return "Sem tom de discagem (\"NO DIALTONE\")";
    case -3: return "Linha ocupada (\"LINE BUSY\")";
    case -4: return "Sem resposta do modem remoto (\"NO ANSWER\")";
    case -5: return "Sem portadora (\"NO CARRIER\")";
    default: return {};
  }
}

std::string ConnectionProgressText(std::int32_t status, const std::string& progressInfo, const std::string& portFault) {
  // Only a port error with a known fault replaces the line; an error without one falls through to
  // "-".
  if (status == ConnStatusPortError && !portFault.empty()) return portFault;
  return status == ConnStatusConnected ? progressInfo : "-";
}

ConnectionLines ConnectionLinesFor(const ConnectionState& state) {
  // Error statuses, locked units and off-line units do not count as polled, so they keep their own
  // status text even if a wait or storage text is left over.
  const bool polled = !state.Locked && state.OnLine &&
                      (state.Status == ConnStatusIdle || state.Status == ConnStatusConnecting ||
                       state.Status == ConnStatusConnected);
  // The order sets the precedence: a wait hides a storage failure, and both hide a silent unit.
  if (polled && !state.WaitInfo.empty()) return {"Em espera (nada é armazenado)", state.WaitInfo};
  if (polled && !state.StoreFailure.empty()) return {"Dados não armazenados", state.StoreFailure};
  if (UnitSilent(state.Status, state.FailuresInARow)) {
    std::string progress = FormatNumberPattern(state.FailuresInARow, "#,###,###,##0") +
                           " solicitações seguidas sem resposta válida";
    // "-" is the placeholder for no progress text and would say nothing as the last answer, so it
    // is left out.
    if (!state.ProgressInfo.empty() && state.ProgressInfo != "-") progress += "; a última: " + state.ProgressInfo;
    return {"Sem resposta da unidade", progress};
  }
  return {ConnectionStatusText(state.Status, state.Locked, state.OnLine),
          ConnectionProgressText(state.Status, state.ProgressInfo, state.PortFault)};
}

std::string ConnectionPerformanceText(const ConnStats& stats, bool locked, bool onLine, std::int32_t connType,
                                      double nowMs) {
  if (locked || !onLine || connType == ConnTypeWebServer) return "-";
  // Times are in milliseconds, hence the factor 1000. The added 1 keeps the divisor from being
  // zero when the clock still equals the start. With 120 attempts and 20 errors after 9999 ms this
  // is 100 / 10000 * 1000 = 10 answers per second.
  const double rate = (stats.Attempts - stats.Errors) / (nowMs + 1 - stats.StartTimestamp) * 1000;
  std::string share = "(0%)";
  // Before the first request there is nothing to divide by, and the share stays "(0%)".
  if (stats.Attempts != 0) share = "(" + FormatNumberPattern(stats.Errors / stats.Attempts * 100, "0") + "%)";
  return FormatNumberPattern(stats.Attempts, "#,###,###,###,##0") + " solicitações,  " +
         FormatNumberPattern(std::isfinite(rate) ? rate : 0, "0.0") + " respostas/s,  " +
         FormatNumberPattern(stats.Errors, "#,###,###,###,##0") + " erros " + share;
}

std::string AccessDateText(double date) {
  return FormatDatePattern(date, LongDatePattern() + "  hh:mm");
}

std::string LastAccessText(const cConnPars& pars) {
  if (pars.LastAccessDate == 0) return "-";
  // The duration is a fraction of a day: 0.001 * 86400 = 86.4, rounded to 86 and shown as 1'26".
  const auto s = static_cast<std::int64_t>(std::nearbyint(pars.LastAccessTotalDuration * 86400));
  return AccessDateText(pars.LastAccessDate) + ",  duração " + MinutesSeconds(s) + " (" + pars.LastAccessResult +
         ")";
}

std::string AccessLineText(std::int32_t status, const cConnPars& pars, double now) {
  // While connecting or connected the line shows the running time of the current call; in other
  // statuses it shows the next one. In both cases a date of 0 means none is known.
  if (status == ConnStatusConnecting || status == ConnStatusConnected) {
    if (pars.CurrAccess == 0) return "-";
    const auto s = static_cast<std::int64_t>(std::nearbyint((now - pars.CurrAccess) * 86400));
    return "Em andamento ... " + MinutesSeconds(s);
  }
  return pars.NextAccess == 0 ? "-" : AccessDateText(pars.NextAccess);
}

// An error status reads "&Desconectar" after the binding as after an event
// (NO CARRIER included), so the button always says what it does.
std::optional<ConnectionButton> ConnectionButtonFor(std::int32_t status) {
  if (status == ConnStatusIdle) return ConnectionButton{false};
  // The range test relies on NoCarrier being the lowest error status and PortError the highest. A
  // new error status must lie between them, or the button gets no state for it.
  if ((status >= ConnStatusNoCarrier && status <= ConnStatusPortError) || status == ConnStatusConnecting ||
      status == ConnStatusConnected)
    return ConnectionButton{true};
  return std::nullopt;
}

// A failed call leaves the modem line to the transport, which keeps calling;
// "&Desconectar" takes the unit away from it as it does during a call.
ConnectionAction ConnectionButtonAction(std::int32_t status) {
  // Uses the same tests as ConnectionButtonFor, so that a click does what the caption says. A
  // status outside them does nothing here and leaves the caption unchanged there.
  if (status == ConnStatusIdle) return ConnectionAction::Connect;
  if ((status >= ConnStatusNoCarrier && status <= ConnStatusPortError) || status == ConnStatusConnecting ||
      status == ConnStatusConnected)
    return ConnectionAction::Disconnect;
  return ConnectionAction::None;
}

}  // namespace vexor
