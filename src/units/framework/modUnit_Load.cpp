// The steps of loading a unit that every unit class shares.
#include <optional>

#include "common/CoerceTexts.h"
#include "platform/DaoDatabase.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/Unit_.h"
#include "units/framework/cConnPars.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {}  // namespace

void LoadConnPars(const RowReader& row, cConnPars& pars) {
  const std::int32_t mode = row.Long("Modo de acesso");
  // Modes run from 0 to 39; a stored value outside them is read as 0.
  pars.AccessMode = (mode < 0 || mode > 39) ? 0 : mode;
  pars.AccessTime = row.Date("Horário de acesso");
  pars.Address = row.Long("Endereço Modbus");
  pars.Baudrate = cConnPars::BaudrateFromStored(row.Long("Baud"));
  pars.ConnType = row.Long("Conexão");
  pars.Delay = cConnPars::DelayFromStored(row.Long("Delay"));
  pars.IpAddress = TrimBlanks(row.Text("Endereço IP"));
  pars.PhoneNumber = row.Text("Número de telefone");
  // Read as 64 bits, so the stored number reaches PortFromStored without being narrowed first.
  pars.Port = cConnPars::PortFromStored(row.Get("Porta").AsInt64());
  pars.Timeout = cConnPars::TimeoutFromStored(row.Long("Timeout"));
}

// Has to run after LoadConnPars, which would overwrite the connection type with the stored one.
void ApplyContext(cConnPars& pars, std::uint8_t Context) {
  if (Context & kContextCloudOnly) pars.ConnType = ConnTypeWebServer;
}

// With no last row the last-access fields keep what they held. NextAccess is worked out either
// way, and it reads the access mode and time, so LoadConnPars must have filled them before.
void TakeLastAccess(const RowReader* last, cConnPars& pars, double now) {
  if (last != nullptr) {
    pars.LastAccessDate = last->Date("Data");
    pars.LastAccessSetupDuration = last->Date("Duração - discagem");
    pars.LastAccessTotalDuration = last->Date("Duração - total");
    pars.LastAccessResult = last->Text("Resultado");
  }
  pars.NextAccess = CalcNextAccess(pars.LastAccessDate, pars.AccessMode, pars.AccessTime, now);
}

// An error, an empty log and a found row are three different results: an empty log is an ok result
// holding no row. The row is copied because the recordset closes on return.
DaoResult<std::optional<StoredRow>> ReadLastAccess(DaoDatabase& db) {
  DaoResult<DaoRecordset> rs = OpenTable(db, "Log de conexão");
  if (!rs.ok()) return rs.status();
  if (DaoStatus s = rs->MoveLast(); !s.ok()) return s;
  if (rs->Eof()) return std::optional<StoredRow>();
  return std::optional<StoredRow>(CopyRow(*rs));
}

}  // namespace vexor
