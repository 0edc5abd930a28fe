// The Itron Q1000 electricity meter, unit type 70: settings, the framed
// session over its transport, the decoded current values and the interval
// records of its own database.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "comm/IWebClient_.h"
#include "platform/DaoStatus.h"
#include "units/framework/SessionDatabase.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/cMeterUnitBase.h"
#include "units/itron/ItronQ1000Exportation.h"
#include "units/itron/ItronQ1000Session.h"

namespace vexor {

class DaoDatabase;

class Unit_Itron_Q1000 : public cMeterUnitBase, public IWebClient_, public itron::ItronQ1000Storage {
 public:
  static constexpr std::int32_t kUnitType = 70;

  Unit_Itron_Q1000();
  ~Unit_Itron_Q1000() override;

  // Unit_ contract.
  // A session the transport interrupted resumes at its step.
  void ConnResetProcess() override {}
  // The web client asks the same Id.
  std::string Id(bool WebId = false) const override { return cMeterUnitBase::Id(WebId); }
  std::int32_t Protocol() const override { return 5; }
  void Protocol(std::int32_t) override {}
  std::int32_t UnitType() const override { return kUnitType; }
  std::string ConnGetProgressInfo() override;
  // The unit offers no stored series to the graphs.
  void GetVars(std::int32_t, double, double) override {}
  // Reads the unit's row of its own database in DataFolder(); false also
  // when the Id is not eight digits or the database cannot be read
  // (LoadSettingsStatus says why).
  bool LoadSettings(const std::string& Id, const std::string& MasterId, std::uint8_t Context) override;
  using cMeterUnitBase::MemMassName;
  // Closes the session's database before the base reads the new one.
  void MemMassName(const std::string& strNewValue) override;
  void MemMassSynchronize(const DatabaseProgress&, const std::string&) override {}
  void MemMassReadAll() override { session_.ReadAll(); }
  [[nodiscard]] bool MemMassReadingAll() const override { return session_.ReadingAll(); }
  void Terminate() override;
  // Set -1: the current values through the map; no other set.
  VarsSetView Vars(std::int32_t VarsSet) override;
  void ConnCheckDataSource(bool) override {}
  // Not while the address is refused or another meter answered.
  [[nodiscard]] bool ConnPollable() const override;
  NextMessage ConnGetNextMessage() override;
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout) override;
  vexor::VarsGraphPars& VarsGraphPars() override;
  void EventHandlerAdd(const EventHandler& Handler, std::uint8_t EventGroup) override {
    ObjectEventSource::EventHandlerAdd(Handler, EventGroup);
  }
  void EventHandlerRemove(const EventHandler& Handler, std::uint8_t EventGroup) override {
    ObjectEventSource::EventHandlerRemove(Handler, EventGroup);
  }

  // IWebClient_: the unit answers, but takes no part in the web synchronisation.
  bool AccessLocked() override { return true; }
  bool HTTPConnType() override { return connPars_.ConnType == ConnTypeWebServer; }
  std::string HTTPServerUrl() override { return httpServerUrl_; }
  void HTTPServerUrl(const std::string& strNewValue) override { httpServerUrl_ = strNewValue; }
  std::int32_t ClientType() override { return kUnitType; }
  bool WebServicesRequested() override { return false; }
  void WebAppendCurrentLocalData(ByteString&, std::int32_t&) override {}
  void WebGetNextRequest(ByteString&, std::string&, std::string&, std::int32_t&) override {}
  void WebProcessResponse(const ByteString&, bool&) override {}
  void WebProcessServerRecords(const ByteString&, std::int32_t) override {}
  void WebProcessServerSyncs(const ByteString&, std::int32_t) override {}

  // Members of the class.
  [[nodiscard]] std::int64_t IdNumber() const { return session_.IdNumber; }
  [[nodiscard]] std::int32_t MeasuringSet() const { return session_.MeasuringSet; }
  [[nodiscard]] const std::array<double, 3>& MeterConstants() const { return session_.MeterConstants; }
  [[nodiscard]] const itron::ItronQ1000Session& Session() const { return session_; }
  [[nodiscard]] const std::array<double, 2>& SyncDates() const { return syncDates_; }
  [[nodiscard]] const std::array<double, 2>& SyncStartDates() const { return syncStartDates_; }
  ItronQ1000ExportationSource& ExportationSource() { return exportation_; }
  // Where the end of a session sends the automatic exportation (nullptr:
  // the program's run into its exportation folder).
  void AutomaticExportation(ItronQ1000AutomaticExportation* runner) { autoExportation_ = runner; }

  // ItronQ1000Storage: the unit database. The records of a block in one
  // transaction, the stored dates moving with them; with them any an earlier
  // block could not store, which the unit keeps meanwhile. A damaged file is
  // repaired first, or at once when the store meets it.
  std::optional<std::int32_t> StoreRecords(const std::vector<itron::Record>& records) override;
  // "K do medidor" and the meter's constants, and the meter identification
  // into the "Exportação - CCEE-XML" setting when that asks for it and the
  // setting stays sound with it.
  std::optional<std::array<double, 3>> CheckMeterSettings(const std::string& identification,
                                                          const std::array<double, 3>& meterConstants) override;

 private:
  void Log(const std::string& line) const override;
  // The repair of the unit's file while it runs (cUnitBase::RepairDamagedFile).
  [[nodiscard]] bool RepairsWhileRunning() const override { return true; }
  void ReleaseFile() override { sessionDb_.Close(); }
  // The stored dates and the last modem call.
  void ReadMemMass(DaoDatabase* db) override;

  std::unique_ptr<vexor::VarsGraphPars> graphPars_;
  itron::ItronQ1000Session session_;
  ItronQ1000ExportationSource exportation_{*this};
  ItronQ1000AutomaticExportation* autoExportation_ = nullptr;
  std::string httpServerUrl_;
  std::array<double, 2> syncDates_{};
  std::array<double, 2> syncStartDates_{};
  // The unit database from a session's first block to the end of its turn.
  SessionDatabase sessionDb_;
  // Another meter answered three times: not polled again until reloaded.
  bool idMismatchRaised_ = false;
  // Records read that the file refused, in date order, for the next store.
  std::vector<itron::Record> keptRecords_;
};

}  // namespace vexor
