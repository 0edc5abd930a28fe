// The Landis+Gyr E34A condominium meter (unit type 90): one unit a meter,
// addressed by its serial so that any number share one line. Readings are
// stamped with a registrar's clock (the master) or the central server's, and
// the reading nearest each 15-minute boundary is stored with its day's mark.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facility/FacilityBilling.h"
#include "platform/DaoStatus.h"
#include "units/framework/modSyncMarks.h"
#include "units/meters/cBillingMeterUnit.h"
#include "units/nbr14522/E34aPolling.h"
#include "units/nbr14522/E34aVars.h"
#include "units/nbr14522/E34aWebRecords.h"
#include "units/websync/WebSyncSession.h"

namespace vexor {

class Unit_Vexor;

class Unit_LandisGyr_E34A : public cBillingMeterUnit {
 public:
  Unit_LandisGyr_E34A();
  ~Unit_LandisGyr_E34A() override;

  // Unit_ contract.
  void ConnResetProcess() override {}
  using cBillingMeterUnit::Protocol;
  std::int32_t Protocol() const override { return 4; }
  std::int32_t UnitType() const override { return 90; }
  void GetVars(std::int32_t VarsSet, double StartDate, double EndDate) override;
  // Reads the unit's row of its own database in DataFolder() (MasterId is
  // not used: the row names the master); false (logged) for an Id that is
  // not eight digits, a missing row or an unreadable file.
  bool LoadSettings(const std::string& Id, const std::string& MasterId, std::uint8_t Context) override;
  VarsSetView Vars(std::int32_t VarsSet) override;
  // False for a locked unit and after its identity failed three times in a row.
  [[nodiscard]] bool ConnPollable() const override;
  NextMessage ConnGetNextMessage() override;
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout) override;

  // IWebClient_ contract (Unit_LandisGyr_E34A_Web.cpp): the batch records of
  // type 90 and the unit's own page on the meters' shared exchange.
  bool AccessLocked() override;
  void WebAppendCurrentLocalData(ByteString& Request, std::int32_t& RequestPtr) override;
  // Only a unit fed by the server takes them: a polled one keeps its readings.
  void WebProcessServerRecords(const ByteString& ServerData, std::int32_t Start) override;

  // Mode 0 the stored billing periods; mode 1 those with the stored data
  // before and after them, else calendar months; any other mode none.
  [[nodiscard]] std::vector<ReportPeriod> UnitBillingPeriodsGet(std::int32_t Mode) const;
  // The stored bill of exactly that period, as the bills report reads it.
  [[nodiscard]] std::optional<FacilityBilling> UnitBillingLoad(double StartDate, double EndDate) const {
    return BillingReportData(StartDate, EndDate);
  }

  [[nodiscard]] const E34aRow& LastReading() const { return reading_; }
  [[nodiscard]] const E34aRow& LastStored() const { return stored_; }
  // The reader serial of the requests (the program volume's unless set).
  void ReaderSerial(const nbr14522::ReaderSerial& serial) {
    readerSerial_ = serial;
    request_.clear();
  }

 private:
  void ReadMemMass(DaoDatabase* db) override;
  // False when a boundary row stays kept, not stored.
  bool TakeReading(double now, const E34aTotals& totals);
  // Writes the row and its day's mark in one transaction; the day.
  DaoResult<std::int32_t> StoreRow(const E34aRow& row, bool fromServer = false);
  static std::function<void(RowWriter& w)> RowFields(const E34aRow& row);
  [[nodiscard]] std::span<const MeterBillTag> BillTags() const override { return MeterBillTags(); }
  [[nodiscard]] DatabaseSchema Schema() const override;
  [[nodiscard]] const Unit_Vexor* TimeMaster() const override { return Master(); }
  MeterSourceHooks SourceHooks() override;

  // The web exchange (Unit_LandisGyr_E34A_Web.cpp).
  [[nodiscard]] MeterWebPage WebPage() const override { return E34aWebPage(); }
  MeterWebTarget WebTarget() const override;
  std::optional<ByteString> WebSettingsBody(const ByteString& head) override;
  bool WebSettingsReceived(const ByteString& payload, const std::optional<websync::SyncDateWrite>& dates,
                           const std::function<void()>& commit,
                           const std::function<void(const std::string& why)>& end) override;
  void WebTakeSettings(const E34aSettingsCheck& check);

  std::optional<nbr14522::ReaderSerial> readerSerial_;
  ByteString request_;
  E34aAnswerCheck check_;
  // The reading's tick (ms).
  double currentStamp_ = 0;
  E34aRow reading_;
  E34aRow stored_;
  E34aCurrentRecord current_{};
};

}  // namespace vexor
