// The Modbus energy meter unit: one core for every model, driven by the
// model's constant table. Settings, database attachment, the polling with
// its stored 15-minute rows and day marks, the variable sets and the
// exchange with the central server.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/framework/SessionDatabase.h"
#include "units/meters/MeterWebExchange.h"
#include "units/meters/MeterWebRecords.h"
#include "units/meters/MeterWebStorage.h"
#include "units/meters/cBillingMeterUnit.h"
#include "units/modbus/ModbusMeterModel.h"
#include "units/modbus/ModbusMeterPolling.h"
#include "units/modbus/ModbusMeterVars.h"
#include "units/websync/WebSyncSession.h"

namespace vexor {

class Unit_Vexor;

class ModbusMeterUnit : public cBillingMeterUnit {
 public:
  explicit ModbusMeterUnit(const ModbusMeterModel& model);
  ~ModbusMeterUnit() override;

  // Unit_ contract.
  void ConnResetProcess() override { polling_.Reset(); }
  std::int32_t UnitType() const override { return model_.UnitType; }
  void GetVars(std::int32_t VarsSet, double StartDate, double EndDate) override;
  // Reads the unit's row of its own database in DataFolder(); false
  // (LoadSettingsError says why) for an Id without its family's form, a
  // missing row, an unreadable file or a missing master that the model needs.
  bool LoadSettings(const std::string& Id, const std::string& MasterId, std::uint8_t Context) override;
  std::string LoadSettingsError() const override { return loadError_; }
  VarsSetView Vars(std::int32_t VarsSet) override;
  // False for an address outside 1 to 255 (nothing is sent) and for a locked unit.
  [[nodiscard]] bool ConnPollable() const override;
  NextMessage ConnGetNextMessage() override;
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout) override;

  // Public members of the class.
  [[nodiscard]] const ModbusMeterModel& Model() const { return model_; }

  // IWebClient_ contract: the batch records and the unit's own page.
  bool AccessLocked() override;
  void WebAppendCurrentLocalData(ByteString& Request, std::int32_t& RequestPtr) override;
  void WebProcessServerRecords(const ByteString& ServerData, std::int32_t Start) override;
  // Writes the given dates of a kind into the unit's row.
  [[nodiscard]] DaoStatus SyncDatesSave(std::int32_t kind, std::optional<double> date,
                                        std::optional<double> startDate = std::nullopt);
  [[nodiscard]] std::int64_t IdNumber() const { return idNumber_; }
  [[nodiscard]] const std::array<double, 3>& MeterFactors() const { return meterFactors_; }
  [[nodiscard]] const ReadingRecord& Reading() const { return reading_; }
  [[nodiscard]] const ModbusMeterPolling& Polling() const { return polling_; }

 private:
  // Attaches the unit database: stored period, last row, last modem call.
  void ReadMemMass(DaoDatabase* db) override;
  // False when a boundary row stays kept, not stored.
  bool TakeReading(const ReadingRecord& values, double now);
  [[nodiscard]] std::span<const MeterBillTag> BillTags() const override { return model_.BillTags(); }
  [[nodiscard]] DatabaseSchema Schema() const override { return model_.Schema(); }
  [[nodiscard]] const Unit_Vexor* TimeMaster() const override { return serverTimeOnly_ ? nullptr : Master(); }
  MeterSourceHooks SourceHooks() override;

  // The web exchange (ModbusMeterUnit_Web.cpp), on the meters' shared page exchange.
  [[nodiscard]] MeterWebPage WebPage() const override;
  MeterWebTarget WebTarget() const override;
  SessionDatabase* WebSessionDatabase() override { return &webDb_; }
  std::optional<ByteString> WebSettingsBody(const ByteString& head) override;
  bool WebSettingsReceived(const ByteString& payload, const std::optional<websync::SyncDateWrite>& dates,
                           const std::function<void()>& commit,
                           const std::function<void(const std::string& why)>& end) override;
  // The running unit follows the accepted fields of received settings.
  void WebTakeSettings(const ModbusSettingsCheck& check);
  // Writes the row of a boundary and its day's mark in one transaction; the day.
  DaoResult<std::int32_t> StoreRow(double date, const MeterTotals& totals, bool fromServer = false);
  // The totals' fields of a row, as the model stores them.
  [[nodiscard]] std::function<void(RowWriter& w)> RowFields(const MeterTotals& totals) const;

  const ModbusMeterModel& model_;
  ModbusMeterPolling polling_;
  bool serverTimeOnly_ = false;
  std::array<double, 3> meterFactors_{};
  // Kept from a web session's first write to its end.
  SessionDatabase webDb_{SessionDatabase::Bulk{}};
  ReadingRecord reading_{};
  ReadingRecord current_{};
  bool notFiniteLogged_ = false;
  std::vector<MeterRow> profileRows_;  // scratch of the load profile's reads, kept for its storage
  std::string loadError_;
};

}  // namespace vexor
