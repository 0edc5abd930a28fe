// The shared client side of the units' own pages.
#include "units/websync/WebSyncClient.h"

#include "comm/WebManager.h"
#include "platform/moduleFileIO.h"
#include "units/framework/cConnPars.h"
#include "units/websync/WebSyncKeys.h"

namespace vexor::websync {

// A null context and a context without a Log callback end up in the program log alike, so callers
// need no check of their own.
void LogLine(const WebManagerContext* context, const std::string& text) {
  if (context && context->Log)
    context->Log(text);
  else
    // Diagnostics only: a log that cannot be written changes nothing.
    (void)WriteLog(text);
}

// url is written on both outcomes: a refused offer empties it, so an address taken earlier does
// not outlive the refusal. Without a context or its ServerUrl callback the configured side is an
// empty string, and ServerUrlAccepted decides on that.
bool TakeServerUrl(const WebManagerContext* context, const std::string& offered, std::string& url) {
  const std::string configured = context && context->ServerUrl ? context->ServerUrl() : std::string();
  if (ServerUrlAccepted(configured, offered)) {
    url = offered;
    return true;
  }
  url.clear();
  return false;
}

// The first test that fails logs its own line and ends the call, so a refusal leaves exactly one
// line.
bool ServerValuesTaken(std::optional<double> held, bool webFed, double heldDate,
                       const std::function<void(const std::string& line)>& log) {
  if (!held) {
    log("registro do servidor com data inválida; ignorado.");
    return false;
  }
  // A unit this program reads keeps its own readings.
  if (!webFed) {
    log("valores atuais do servidor ignorados: a unidade é lida por este programa.");
    return false;
  }
  // Strictly older values are refused; a record dated the same as the unit's values is taken
  // again.
  if (*held < heldDate) {
    log("valores atuais do servidor mais antigos que os da unidade; ignorados.");
    return false;
  }
  return true;
}

// A field whose column is not accepted keeps what the caller passed in.
void TakeUserSettings(const SettingsHead& received, const std::function<bool(const char* column)>& accepted,
                      std::string& company, std::string& name, std::string& email, std::string& phone) {
  if (accepted("Empresa")) company = received.Company;
  if (accepted("Usuário")) name = received.UserName;
  if (accepted("Email")) email = received.Email;
  if (accepted("Telefone")) phone = received.Phone;
}

void TakeConnSettings(const SettingsHead& received, const std::function<bool(const char* column)>& accepted,
                      cConnPars& pars) {
  if (accepted("Endereço IP")) pars.IpAddress = received.IpAddress;
  if (accepted("Porta")) pars.Port = received.Port;
  if (accepted("Número de telefone")) pars.PhoneNumber = received.PhoneNumber;
  if (accepted("Modo de acesso")) pars.AccessMode = received.AccessMode;
  if (accepted("Horário de acesso")) pars.AccessTime = received.AccessTime;
  if (accepted("Endereço Modbus")) pars.Address = received.ModbusAddress;
  // No column is asked for these three, so they are overwritten even when accepted refuses all of
  // the above.
  pars.Baudrate = received.Baud;
  pars.Delay = received.Delay;
  pars.Timeout = received.Timeout;
}

}  // namespace vexor::websync
