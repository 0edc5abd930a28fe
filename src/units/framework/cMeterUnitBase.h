// What the meter units with their own database in DataFolder() share: the
// identity and list fields of the unit contract, the opening of their row of
// "Configurações gerais" with the fields every such row holds alike, the
// stored period of their measurements table, and the refusal of a Modbus
// address outside 1 to 255.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/DaoStatus.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitSettingsRead.h"
#include "units/framework/cConnPars.h"
#include "units/framework/cUnitBase.h"

namespace vexor {

class DaoDatabase;

// The stored period of a meter's table and its last modem call, as read from
// its file.
struct MeterStoredPeriod {
  double FirstDate = 0;
  std::optional<StoredRow> Last;        // none: the table is empty
  bool WithPrevious = false;            // the row before the last was asked for
  std::optional<StoredRow> Previous;    // none: not asked for, or the last is the only row
  std::optional<StoredRow> LastAccess;  // none: the connection log is empty
};

// What such a meter reads of its database to load, read ahead on the
// loader's worker: its settings row and, when it has one, the stored period
// of "Medições" and the last modem call.
struct MeterLoadRead : SettingsRowRead {
  MeterStoredPeriod Period;
};
// The type table's readers for these meters: the second also reads the row
// before the newest, for the types whose newest values are deltas.
std::shared_ptr<const UnitSettingsRead> ReadMeterLoadAhead(DaoDatabase& db, const std::string& path,
                                                           const std::string& Id);
std::shared_ptr<const UnitSettingsRead> ReadMeterLoadAheadWithPrevious(DaoDatabase& db, const std::string& path,
                                                                       const std::string& Id);

class cMeterUnitBase : public cUnitBase {
 public:
  // Unit_ contract.
  cConnPars& ConnPars() override { return connPars_; }
  std::string Id(bool WebId = false) const override { return WebId ? webId_ : id_; }
  std::string Identification() const override { return identification_; }
  std::int32_t Index() const override { return 0; }
  std::string Key() const override { return key_; }
  bool Locked() const override { return locked_; }
  void Locked(bool blnNewValue) override { locked_ = blnNewValue; }
  double MemMassEndDate() const override { return endDate_; }
  std::string MemMassName() const override { return memMassName_; }
  // Stores the path and reads the database there (ReadMemMass); a database
  // that cannot be opened leaves its failure in loadStatus_.
  void MemMassName(const std::string& strNewValue) override;
  double MemMassStartDate() const override { return startDate_; }
  bool OnLine() const override { return onLine_; }
  void OnLine(bool blnNewValue) override { onLine_ = blnNewValue; }
  std::int32_t TabIndex() const override { return tabIndex_; }
  void TabIndex(std::int32_t lngNewValue) override { tabIndex_ = lngNewValue; }

  // Taken by the next OpenSettingsRow and the stored-period read that follows
  // it, when read from the unit's own file for its own Id.
  void SettingsRead(std::shared_ptr<const UnitSettingsRead> read) override;

  [[nodiscard]] const DaoStatus& LoadSettingsStatus() const { return loadStatus_; }

 protected:
  // How the opening of the settings row ended.
  enum class SettingsOpen { Read, InvalidId, Unreadable, NoRow };
  struct SettingsOpenResult {
    SettingsOpen Outcome = SettingsOpen::InvalidId;
    // Why the database or its row could not be read (ok for NoRow).
    DaoStatus Status;
    // The unit database; empty for an invalid Id.
    std::string Path;
  };
  // Opens the unit database of Id (refused unless Id has its family's form),
  // seeks Id in "Configurações gerais" and, when found, takes the identity
  // (Key is KeyPrefix "-" Id), the list fields and the connection (the
  // Modbus address refused as 0 when out of range, one stop bit) before it
  // hands the row and its open database to readRest (null when the row was
  // read ahead: only types without a reader may use it). Nothing is taken
  // unless the row is found.
  SettingsOpenResult OpenSettingsRow(
      std::int32_t unitType, std::string_view keyPrefix, const std::string& Id,
      const std::function<void(const RowReader& row, DaoDatabase* db, const std::string& path)>& readRest);
  // Reads the first and last "Data" of table into the stored period (an
  // empty table keeps both) and the last modem call, the failure into
  // loadStatus_; takeLast sees the last row.
  // Without db, from what was read ahead, else from MemMassName opened.
  void ReadMemMassPeriod(DaoDatabase* db, std::string_view table,
                         const std::function<void(const RowReader& last)>& takeLast = {});
  // The same, takeLast also seeing the row before the last, when there is one.
  void ReadMemMassPeriodAndPrevious(
      DaoDatabase* db, std::string_view table,
      const std::function<void(const RowReader& last, const std::optional<RowReader>& previous)>& takeLast);
  // What the unit reads of its database when MemMassName is set; null when
  // it was read ahead.
  virtual void ReadMemMass(DaoDatabase* db) = 0;
  // True (and logged once per wrong value) when the Modbus address is
  // outside 1 to 255.
  bool AddressRefused() const;
  // A turn whose request was never sent: it ends at once and counts no exchange.
  static ResponseOutcome NothingSent();

  void Log(const std::string& line) const override = 0;

  cConnPars connPars_;
  std::string id_, webId_, key_, identification_, memMassName_;
  std::int64_t idNumber_ = 0;
  std::int32_t tabIndex_ = 0;
  bool onLine_ = false;
  bool locked_ = false;
  double startDate_ = 0, endDate_ = 0;
  DaoStatus loadStatus_;

 private:
  mutable std::optional<std::int32_t> loggedBadAddress_;
  void ReadMemMassPeriod(
      DaoDatabase* db, std::string_view table, bool withPrevious,
      const std::function<void(const RowReader& last, const std::optional<RowReader>& previous)>& takeLast);

  std::shared_ptr<const MeterLoadRead> readAhead_;
  // The period part of a read taken by OpenSettingsRow, for MemMassName.
  std::shared_ptr<const MeterLoadRead> periodAhead_;
};

}  // namespace vexor
