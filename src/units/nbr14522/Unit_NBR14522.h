// An electricity meter read by ABNT NBR 14522 (unit type 50): settings, cache,
// the reading that re-reads only what changed, its storing and current values.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "comm/IWebClient_.h"
#include "units/framework/Unit_.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/cUnitBase.h"
#include "units/nbr14522/Nbr14522Cache.h"
#include "units/nbr14522/Nbr14522InstantVars.h"
#include "units/nbr14522/protocol/Nbr14522Link.h"

namespace vexor {

class Unit_NBR14522;
class Units_NBR14522;

namespace nbr14522 {
// The volume serial the run's reader serial is made from: the program's volume.
std::string ProgramVolumeSerial();
}  // namespace nbr14522

// The exports of a stored billing ("Faturamento atual" or "Faturamento
// histórico"); false when one failed (the reading logs it and goes on).
class INbr14522BillingExport {
 public:
  virtual ~INbr14522BillingExport() = default;
  virtual bool ExportBilling(Unit_NBR14522& unit, const std::string& table) = 0;
};

class Unit_NBR14522 : public cUnitBase, public IWebClient_ {
 public:
  // The answer verdicts of the reading.
  enum class Verdict { Accepted, Rejected, RejectedEndTurn };

  Unit_NBR14522();
  ~Unit_NBR14522() override;

  // Unit_ contract.
  cConnPars& ConnPars() override { return connPars_; }
  void ConnResetProcess() override;
  std::string Id(bool WebId = false) const override { return WebId ? webId_ : id_; }
  std::string Identification() const override { return identification_; }
  std::int32_t Index() const override { return 0; }
  std::string Key() const override { return "NBR14522-" + id_; }
  bool Locked() const override { return locked_; }
  void Locked(bool v) override { locked_ = v; }
  double MemMassEndDate() const override;
  std::string MemMassName() const override { return memMassName_; }
  // Opens the cache and restores the kept answers, counter dates and last access.
  void MemMassName(const std::string& strNewValue) override;
  double MemMassStartDate() const override;
  bool OnLine() const override { return onLine_; }
  void OnLine(bool v) override { onLine_ = v; }
  std::int32_t Protocol() const override { return protocol_; }
  void Protocol(std::int32_t v) override { protocol_ = v < 1 || v > 3 ? 1 : v; }
  std::int32_t TabIndex() const override { return tabIndex_; }
  void TabIndex(std::int32_t v) override { tabIndex_ = v; }
  std::int32_t UnitType() const override { return 50; }
  std::string ConnGetProgressInfo() override;
  void GetVars(std::int32_t, double, double) override {}
  bool LoadSettings(const std::string& Id, const std::string& MasterId, std::uint8_t Context) override;
  void MemMassSynchronize(const DatabaseProgress&, const std::string&) override {}
  // Reads the meter as into a new, empty cache: every group's previous period
  // and whole current memory, the alterations and the interruptions.
  void MemMassReadAll() override;
  [[nodiscard]] bool MemMassReadingAll() const override;
  void Terminate() override { RaiseUnitEvent(ObjectEventCode::Terminate); }
  VarsSetView Vars(std::int32_t VarsSet) override;
  void ConnCheckDataSource(bool) override {}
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

  // IWebClient_: never part of the web synchronisation.
  bool AccessLocked() override { return true; }
  bool HTTPConnType() override { return connPars_.ConnType == ConnTypeWebServer; }
  std::string HTTPServerUrl() override { return httpServerUrl_; }
  void HTTPServerUrl(const std::string& v) override { httpServerUrl_ = v; }
  std::int32_t ClientType() override { return 50; }
  bool WebServicesRequested() override { return false; }
  void WebAppendCurrentLocalData(ByteString&, std::int32_t&) override {}
  void WebGetNextRequest(ByteString&, std::string&, std::string&, std::int32_t&) override {}
  void WebProcessResponse(const ByteString&, bool& Error) override { Error = true; }
  void WebProcessServerRecords(const ByteString&, std::int32_t) override {}
  void WebProcessServerSyncs(const ByteString&, std::int32_t) override {}

  // Public members of the class.
  void Collection(const std::string& key, Units_NBR14522* parent) {
    collectionKey_ = key;
    collection_ = parent;
  }
  [[nodiscard]] Units_NBR14522* Collection() const { return collection_; }
  static std::uint8_t GetSequenceCommand(std::int32_t step);
  nbr14522::LinkCommand ConnChooseCommand();
  Verdict ConnProcessCommandResponse(std::string_view Response);
  void ConnProcessMessageSequence(bool& Finished);
  void ConnProcessFailure(bool& Finished);
  bool KeepCommandAnswer(std::string_view answer, bool compare);
  bool ProcessMassMemoryAnswer(std::string_view answer);
  void UpdateInstantVars() { nbr14522::UpdateInstantVars(kept_.Of(0x14), Kv_, Ki_, vars_); }

  // Where the billing exports go (none: nothing exported, nothing pending).
  void SetBillingExport(INbr14522BillingExport* e) { export_ = e; }
  // The millisecond clock that bounds a run of WAIT answers (tests inject it).
  void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }

  // State, for the window, the exports and tests.
  [[nodiscard]] double K() const { return K_; }
  [[nodiscard]] double Kv() const { return Kv_; }
  [[nodiscard]] double Ki() const { return Ki_; }
  void SetConstants(double k, double kv, double ki) { K_ = k, Kv_ = kv, Ki_ = ki; }
  [[nodiscard]] const nbr14522::KeptAnswers& Kept() const { return kept_; }
  nbr14522::KeptAnswers& Kept() { return kept_; }
  [[nodiscard]] const nbr14522::CounterDates& CounterDates() const { return dates_; }
  [[nodiscard]] const nbr14522::InstantRecord& InstantVars() const { return vars_; }
  [[nodiscard]] const nbr14522::Nbr14522Link& Link() const { return link_; }
  nbr14522::Nbr14522Link& Link() { return link_; }
  [[nodiscard]] std::int32_t SequenceStep() const { return step_; }
  void SequenceStep(std::int32_t s) { step_ = s; }
  [[nodiscard]] std::int32_t ChannelGroup() const { return group_; }
  void ChannelGroup(std::int32_t g) { group_ = g; }
  [[nodiscard]] std::int32_t ChannelGroupCount() const { return groupCount_; }
  [[nodiscard]] std::int32_t CurrentCommand() const { return command_; }
  void CurrentCommand(std::int32_t c) { command_ = c; }
  [[nodiscard]] std::int32_t ReadingKind() const { return readingKind_; }
  [[nodiscard]] std::int32_t FailureCount() const { return failureCount_; }
  [[nodiscard]] std::int32_t ParameterCode() const { return parameterCode_; }
  [[nodiscard]] std::int32_t PendingDelay() const { return pendingDelay_; }
  [[nodiscard]] std::array<std::int32_t, 2> PendingBillingExport() const { return pendingExport_; }
  [[nodiscard]] bool ReadingCompleted() const { return readingCompleted_; }
  [[nodiscard]] bool MeterParametersRead() const { return meterParametersRead_; }
  [[nodiscard]] std::int32_t Address() const { return address_; }
  [[nodiscard]] double NumericId() const { return numericId_; }
  // The day count byte command 0x51 asks with for a group.
  [[nodiscard]] std::uint8_t DayCountByte(std::int32_t group) const;
  // Sets the Id without a settings row (tests and the exports' doubles).
  void IdForTest(const std::string& id);

 private:
  void Log(const std::string& text) const override;
  bool AddressRefused() const;
  Verdict GroupParameters(std::string_view a);
  void MeasurementParameters(std::string_view a);
  void SaveLogged(const std::string& table);
  void ExportLogged(const std::string& table);
  double NowMs() const { return clock_ ? clock_() : 0; }

  cConnPars connPars_;
  std::unique_ptr<vexor::VarsGraphPars> graphPars_;
  std::string id_, webId_, identification_, memMassName_, httpServerUrl_, collectionKey_;
  double numericId_ = 0;
  std::int32_t tabIndex_ = 0, protocol_ = 1, address_ = 0;
  bool onLine_ = false, locked_ = false;
  double K_ = 0, Kv_ = 0, Ki_ = 0;
  Units_NBR14522* collection_ = nullptr;
  INbr14522BillingExport* export_ = nullptr;
  std::function<double()> clock_;

  nbr14522::KeptAnswers kept_;
  nbr14522::CounterDates dates_;
  nbr14522::InstantRecord vars_{};
  nbr14522::Nbr14522Link link_;
  std::int32_t pendingDelay_ = 1500;
  std::int32_t step_ = 0, group_ = 0, groupCount_ = 1, command_ = 0, occurrenceCode_ = 0, readingKind_ = 0;
  std::int32_t failureCount_ = 0, idMismatchCount_ = 0, occurrencesInRow_ = 0;
  std::int32_t parameterCode_ = 0, parameterNibble_ = 0;
  std::array<std::int32_t, 2> pendingExport_{-1, -1};
  // The group's kept parameters as step 3 found them, before it kept the new ones.
  ByteString paramsAtStep3_;
  // Groups that ask for the whole current memory until it is stored.
  std::array<bool, nbr14522::kChannelGroups> readAll_{};
  double currentBillingDate_ = 0;
  bool readingCompleted_ = false, meterParametersRead_ = false;
  // After IdMismatch the unit is not asked again until it is loaded again.
  bool idMismatchRaised_ = false;
  bool groupsCappedLogged_ = false;
  mutable bool addressLogged_ = false;
};

// A keyed collection of units; nothing in the program creates one.
class Units_NBR14522 {
 public:
  using UnitEvent = std::function<void(Unit_NBR14522&, std::int32_t, const EventArgs&)>;
  ~Units_NBR14522() { Terminate(); }
  void Add(Unit_NBR14522& item, const std::string& key, const std::string& before = {}, const std::string& after = {});
  [[nodiscard]] std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  // By position (from 0) or by key.
  Unit_NBR14522* Item(std::int32_t index) const;
  Unit_NBR14522* Item(const std::string& key) const;
  void Remove(const std::string& key);
  void Terminate();
  void FireUnitEvent(Unit_NBR14522& unit, std::int32_t eventId, const EventArgs& args) {
    if (onUnitEvent) onUnitEvent(unit, eventId, args);
  }
  UnitEvent onUnitEvent;

 private:
  std::vector<std::pair<std::string, Unit_NBR14522*>> items_;
};

}  // namespace vexor
