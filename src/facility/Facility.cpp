#include "facility/Facility.h"

#include <cstdio>

#include "platform/DaoDatabase.h"

namespace vexor {

namespace {

std::string SixDigits(std::int32_t id) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06d", static_cast<int>(id < 0 ? 0 : id % 1000000));
  return digits;
}

}  // namespace

std::string FacilityDatabaseName(const std::string& DataFolder, std::int32_t Id) {
  if (Id < 0 || Id > 999999) return {};
  return DataFolder + "Instalação-" + SixDigits(Id) + ".mdb";
}

std::string Facility::Id() const { return SixDigits(id_); }

bool Facility::LoadSettings(std::int32_t Id, const std::string& DataFolder) {
  const std::string path = FacilityDatabaseName(DataFolder, Id);
  if (path.empty()) return false;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
  if (!db) return false;
  DaoResult<DaoRecordset> rs = db->OpenRecordset("Configurações gerais");
  if (!rs) return false;
  if (!rs->Seek(DaoSeek::Equal, {DaoValue(SixDigits(Id))}).ok() || rs->NoMatch()) return false;
  const DaoResult<DaoValue> index = rs->Field("Índice");
  const DaoResult<DaoValue> name = rs->Field("Identificação");
  if (!index || !name) return false;
  id_ = Id;
  tabIndex_ = index->AsInt32();
  identification_ = name->AsText();
  return true;
}

void Facility::Terminate() { DispatchListenerEvent(-1); }

}  // namespace vexor
