// A meter over a real meter database: its period readings read from
// "Medições" as every meter reads them, its share of a bill stored in
// "Faturamentos" as every meter stores it.
#pragma once

#include <string>
#include <utility>

#include "platform/DaoDatabase.h"
#include "support/StubUnit.h"
#include "units/framework/IFacilityUnit_.h"
#include "units/framework/PeriodReadingsCache.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modUnit.h"

namespace vexor::test {

class DatabaseMeter : public vexor::test::StubUnit, public IFacilityUnit_ {
 public:
  DatabaseMeter(std::int32_t type, std::string id, std::string name, std::string databasePath)
      : type_(type), id_(std::move(id)), name_(std::move(name)), path_(std::move(databasePath)) {}

  int writes = 0;
  int readFailures = 0;

  bool AddBilling(double date, const std::string& text, std::int32_t sync) override {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path_);
    if (!db.ok()) return false;
    const DaoResult<bool> written = StoreFacilityBilling(*db, id_, date, text, sync);
    if (!written.ok()) return false;
    if (*written) ++writes;
    return true;
  }
  const PeriodReadings& PeriodReadingsSet() const override { return cache_.Readings(); }
  void GetVars(std::int32_t set, double start, double end) override {
    if (set != 4) return;
    status_ = cache_.Get(path_, start, end, type_ == 90 ? 1e8 : 0);
    if (!status_.ok()) ++readFailures;
  }
  // As every meter tells its read of set 4.
  const DaoStatus& VarsStatus(std::int32_t set) const override {
    static const DaoStatus ok;
    return set == 4 ? status_ : ok;
  }

  std::string Id(bool) const override { return id_; }
  std::string Identification() const override { return name_; }
  std::string Key() const override { return UnitKey(type_, id_); }
  std::string MemMassName() const override { return path_; }
  // What the file's record says a loss took, as the unit's settings let its restore run.
  RestoreRunSettings run;
  DaoStatus ReadReadingsLoss(ReadingsLoss& out) const override {
    DaoResult<ReadingsLoss> loss = vexor::ReadReadingsLoss(path_, id_, run);
    if (!loss) return loss.status();
    out = std::move(*loss);
    return DaoStatus::Ok();
  }
  std::int32_t UnitType() const override { return type_; }
  void Terminate() override { DispatchListenerEvent(ObjectEventCode::Terminate); }

 private:
  std::int32_t type_;
  std::string id_, name_, path_;
  PeriodReadingsCache cache_;
  DaoStatus status_;
};

}  // namespace vexor::test
