// The contract every unit class fulfils: how the factory, the transports, the
// panels, the windows and the facilities handle a unit without knowing its kind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ByteString.h"
#include "common/ObjectEventSource.h"
#include "platform/DaoStatus.h"
#include "units/framework/ConnStats.h"
#include "units/framework/IConnClient_.h"
#include "units/framework/UnitSettingsRead.h"
#include "units/framework/VarsSetView.h"
#include "units/framework/cConnPars.h"
#include "units/framework/modSyncMarks.h"

namespace vexor {

class VarsGraphPars;
struct FileRestore;
struct ReadingsLoss;
struct UnitRestore;

// The rest of the unit contract, beside what the transports see
// (IConnClient_: ConnPars, ConnResetProcess, ConnStats, ConnStatus,
// ConnGetProgressInfo, ConnCheckDataSource, ConnGetNextMessage,
// ConnProcessResponse). A read/write property is a pair of overloads, read
// first. A unit is the source of its object events, so listeners get it as
// objSource and reach it with dynamic_cast<Unit_*>.
class Unit_ : public IConnClient_, public ObjectEventSource {
 public:
  ~Unit_() override = default;

  // 5. WebId false: the Id text LoadSettings received; true: the web client Id.
  virtual std::string Id(bool WebId = false) const = 0;
  // 6. "Identificação".
  virtual std::string Identification() const = 0;
  // 7. Always 0.
  virtual std::int32_t Index() const = 0;
  // 8. Type prefix and Id.
  virtual std::string Key() const = 0;
  // 9. Set once when the unit answered with another identity; never cleared.
  virtual bool Locked() const = 0;
  virtual void Locked(bool blnNewValue) = 0;
  // 10. End of the last stored interval record, 0 when none.
  virtual double MemMassEndDate() const = 0;
  // 11. Full path of the unit's database; writing it loads the database summary.
  virtual std::string MemMassName() const = 0;
  virtual void MemMassName(const std::string& strNewValue) = 0;
  // 12. Start of the first stored record, 0 when none.
  virtual double MemMassStartDate() const = 0;
  // 13. "Habilitado".
  virtual bool OnLine() const = 0;
  virtual void OnLine(bool blnNewValue) = 0;
  // 14. Framing variant of types that have several.
  virtual std::int32_t Protocol() const = 0;
  virtual void Protocol(std::int32_t lngNewValue) = 0;
  // 15. Position in the list of units and the menus.
  virtual std::int32_t TabIndex() const = 0;
  virtual void TabIndex(std::int32_t lngNewValue) = 0;
  // 16.
  virtual std::int32_t UnitType() const = 0;
  // 18, 19. EventHandlerAdd and EventHandlerRemove work on the unit's three
  // listener lists; they are ObjectEventSource's.
  // 20. Loads set VarsSet between the two instants; an unknown set does nothing.
  virtual void GetVars(std::int32_t VarsSet, double StartDate, double EndDate) = 0;
  // Why the last GetVars of the set could not read the unit's file; ok when
  // it read, and for a set the class keeps nothing of. A set that failed is
  // never handed out as zeros: the caller names the period instead.
  [[nodiscard]] virtual const DaoStatus& VarsStatus(std::int32_t VarsSet) const {
    (void)VarsSet;
    static const DaoStatus ok;
    return ok;
  }
  // 21. False when the unit database has no row for the Id.
  virtual bool LoadSettings(const std::string& Id, const std::string& MasterId, std::uint8_t Context) = 0;
  // What its type's reader read for it ahead of LoadSettings, handed over
  // just before it; the next LoadSettings takes it or reads for itself.
  virtual void SettingsRead(std::shared_ptr<const UnitSettingsRead> read) { (void)read; }
  // The exportation folders of `type` and Id that the loader made, or could
  // not make (made false), on its worker threads before LoadSettings: the
  // load then takes that instead of looking at each folder again on the
  // window's thread. Other folders it makes itself.
  virtual void ExportFoldersMade(std::int32_t type, const std::string& id, bool made) {
    (void)type;
    (void)id;
    (void)made;
  }
  // What the loader's check read of the restore the unit's file owes the
  // server (ServerRestore.h), handed over after LoadSettings, so that a unit
  // that syncs takes it instead of opening its file again; one not handed it
  // reads it at its first session.
  virtual void ServerRestoreRead(const FileRestore& file, const UnitRestore& unit) {
    (void)file;
    (void)unit;
  }
  // The unit's session is restoring from the server.
  [[nodiscard]] virtual bool ServerRestoreRunning() const { return false; }
  // What the unit's file says its losses took of the readings, and whether
  // its restore can still bring it back (ServerRestore.h), read anew at
  // each call; `out` stays empty for a unit that keeps no such record.
  [[nodiscard]] virtual DaoStatus ReadReadingsLoss(ReadingsLoss& out) const {
    (void)out;
    return DaoStatus::Ok();
  }
  // Why the last LoadSettings returned false, in words for the user; empty
  // when the unit does not say.
  virtual std::string LoadSettingsError() const { return {}; }
  // 22. Rebuilds the synchronisation marks of the unit's database.
  virtual void MemMassSynchronize(const DatabaseProgress& PicBoxProgress, const std::string& PicBoxProgressCaption) = 0;
  // 23. Raises Terminate (-1) to every listener once.
  virtual void Terminate() = 0;
  // 24, 25. A checked view of the unit's data of a set, valid until the next
  // call on the unit that changes the set (GetVars, a poll); empty for a set
  // the class does not have.
  virtual VarsSetView Vars(std::int32_t VarsSet) {
    (void)VarsSet;
    return {};
  }
  // The ends of the intervals of set 0, as last fetched, that a record of
  // the unit's file stands for: what tells a day a loss took from a day
  // drawn. Every record's end ("2"), unless the class fills records in
  // between its readings.
  [[nodiscard]] virtual std::vector<double> RecordedIntervalEnds() {
    const VarsSetView intervals = Vars(0);
    std::vector<double> ends;
    for (std::size_t k = 0; k < intervals.RecordCount(); ++k)
      if (const auto end = intervals.Value(static_cast<std::int32_t>(k), 2)) ends.push_back(*end);
    return ends;
  }
  // A unit whose device keeps a memory read from a pointer: the next pass
  // reads all of it, as into an empty database (the central server's re-read
  // order of the maker's units; a repair that lost rows of the unit's file).
  // Others have no memory to read again.
  virtual void MemMassReadAll() {}
  // Whether a reading asked by MemMassReadAll is still under way; false for
  // a unit with nothing to read again, or once its reading was stored.
  [[nodiscard]] virtual bool MemMassReadingAll() const { return false; }
  // The maker's units: writes the connection parameters into the unit
  // database (after another unit's settings were copied in). Others keep
  // theirs elsewhere: nothing to write.
  [[nodiscard]] virtual DaoStatus MemMassUpdateConnSettings() { return DaoStatus::Ok(); }
  // 29. The same object on every call, created on first use.
  virtual vexor::VarsGraphPars& VarsGraphPars() = 0;
};

// Bit 7 of the context byte: the unit is reached only through the central server.
inline constexpr std::uint8_t kContextCloudOnly = 0x80;

}  // namespace vexor
