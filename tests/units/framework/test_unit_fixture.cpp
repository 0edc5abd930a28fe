// The test unit: two requests per turn, each answered by the byte it carried.
#include "test_unit_fixture.h"

#include <algorithm>

#include "support/UnitTypesRegistered.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/modUnit.h"

namespace vexor::test {

TestUnit::TestUnit(std::map<std::string, TestUnitRow> rows, std::int32_t unitType)
    : rows_(std::move(rows)), unitType_(unitType) {}

TestUnit::~TestUnit() = default;

// Created on first use and then kept for the life of the unit, so a reference taken earlier sees
// what LoadSettings writes later.
cConnPars& TestUnit::ConnPars() {
  if (!connPars_) connPars_ = std::make_unique<cConnPars>();
  return *connPars_;
}

vexor::VarsGraphPars& TestUnit::VarsGraphPars() {
  if (!graphPars_) graphPars_ = std::make_unique<vexor::VarsGraphPars>();
  return *graphPars_;
}

// The web form packs the id as a number instead of text. std::stoul reads it in base 10, so
// "00004567" is 4567 despite its zeros, and it throws on the empty id a unit has before
// LoadSettings.
std::string TestUnit::Id(bool WebId) const {
  if (!WebId) return id_;
  const std::uint32_t v = static_cast<std::uint32_t>(std::stoul(id_));
  ByteString out;
  PutU32BE(out, v);
  return out;
}

// Also recomputes NextAccess from the access fields, so those must hold their final values before
// this is called. That is why LoadSettings calls it after filling in the mode and time.
void TestUnit::MemMassName(const std::string& strNewValue) {
  memMassName_ = strNewValue;
  cConnPars& p = ConnPars();
  p.NextAccess = CalcNextAccess(p.LastAccessDate, p.AccessMode, p.AccessTime);
}

// The second argument is ignored. An unknown id returns false and leaves the settings of an
// earlier load in place.
bool TestUnit::LoadSettings(const std::string& Id, const std::string&, std::uint8_t Context) {
  bool found = false;
  auto it = rows_.find(Id);
  if (it != rows_.end()) {
    const TestUnitRow& row = it->second;
    id_ = Id;
    // Keeps the low 15 bits, so the index is never negative: a stored -1 becomes 32767.
    tabIndex_ = row.Indice & 0x7FFF;
    onLine_ = row.Habilitado;
    identification_ = row.Identificacao;
    cConnPars& p = ConnPars();
    p.ConnType = row.Conexao;
    p.Port = cConnPars::PortFromStored(row.Porta);
    p.Baudrate = cConnPars::BaudrateFromStored(row.Baud);
    p.Delay = cConnPars::DelayFromStored(row.Delay);
    p.Timeout = cConnPars::TimeoutFromStored(row.Timeout);
    p.AccessMode = row.ModoDeAcesso;
    p.AccessTime = row.HorarioDeAcesso;
    p.StopBit = 1;
    MemMassName("/tmp/" + Id + ".mdb");
    found = true;
  }
  // Applied last so that it overrides the row's connection type, and applied even when no row was
  // found.
  if (Context & kContextCloudOnly) ConnPars().ConnType = ConnTypeWebServer;
  return found;
}

NextMessage TestUnit::ConnGetNextMessage() {
  RaiseUnitEvent(2);
  NextMessage m;
  // The byte is 0x10 for the first request and 0x11 for the second. The step does not move here,
  // so asking again repeats the same request until ConnProcessResponse accepts an answer.
  m.Message = Bytes({0x10 + step_});
  m.ResponseLength = 1;
  m.MessageDelay = step_ == 0 ? 0 : 5;
  return m;
}

ResponseOutcome TestUnit::ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout) {
  ResponseOutcome out;
  const bool good = !Timeout && ResponseLength == 1 && Response.size() == 1 && ByteAt(Response, 0) == 0x10 + step_;
  if (!good) {
    // Any wrong, missing or late answer ends the turn and goes back to the first request.
    out.Error = true;
    out.Finished = true;
    step_ = 0;
    return out;
  }
  // After the first good answer the step is 1 and the turn goes on; after the second it wraps to
  // 0, which marks the turn as finished.
  step_ = (step_ + 1) % 2;
  out.Finished = step_ == 0;
  return out;
}

bool TestUnit::AddBilling(double BillingDate, const std::string& BillingPars, std::int32_t BillingSync) {
  auto it = billings.find(BillingDate);
  std::optional<StoredBilling> stored;
  if (it != billings.end()) stored = it->second;
  // An unchanged billing counts as success but raises no events, so events 8 and 9 in raised show
  // that something was really written.
  if (!BillingWriteNeeded(stored, BillingPars, BillingSync)) return true;
  billings[BillingDate] = {BillingPars, BillingSync};
  RaiseUnitEvent(8);
  RaiseUnitEvent(9);
  return true;
}

}  // namespace vexor::test
