// An ION meter's rows as the central server exchange reads and writes them.
#include "units/ion/IonWebStorage.h"

#include <unordered_set>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/modSyncMarks.h"
#include "units/ion/modUnit_PM_ION.h"
#include "units/vexor/VexorMemMass.h"
#include "units/vexor/VexorWebRows.h"

namespace vexor {

namespace {

constexpr const char* kSettings = "Configurações gerais";
constexpr const char* kMeasurements = "Medições";
constexpr const char* kDayMarks = "Medições - sincronismos";
constexpr std::array<const char*, kIonRecordValues> kValueFields{"Ep+", "Ep-", "Eq+", "Eq-", "Vf1",
                                                                 "Vf2", "Vf3", "I1",  "I2",  "I3"};
constexpr std::int32_t kWindow = kPMIONDayWindowSeconds;

std::string Suffix(std::size_t i) { return std::string(QuantityFieldSuffix(IonGraphQuantity(i))); }

DaoStatus WriteDates(DaoDatabase& db, const IonWebTarget& target, const std::optional<websync::SyncDateWrite>& dates) {
  return webrows::WriteDates(db, target.UnitId, dates, IonKindWords());
}

}  // namespace

DaoResult<std::optional<IonSettingsRecord>> ReadIonSettingsRecord(const IonWebTarget& target) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(target.DatabasePath, {.readOnly = true});
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = db->OpenRecordset(kSettings);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {target.UnitId}); !s) return s;
  if (rs->NoMatch()) return std::optional<IonSettingsRecord>();
  webrows::FieldReader f(*rs);
  IonSettingsRecord r;
  webrows::ReadSettingsHead(f, r, true);
  r.PuVoltage = f.Number("1 PU - tensões").AsDouble();
  r.PuCurrent = f.Number("1 PU - correntes").AsDouble();
  for (std::size_t i = 0; i < 4; ++i) {
    r.Ymin[i] = f.Number("Cota mínima - " + Suffix(i)).AsDouble();
    r.Ymax[i] = f.Number("Cota máxima - " + Suffix(i)).AsDouble();
    r.UnitCodes[i] = f.Number("Unidade - " + Suffix(i)).AsInt32();
    r.Decimals[i] = f.Number("Casas decimais - " + Suffix(i)).AsInt32();
  }
  const auto columns = IonExportationColumns();
  for (std::size_t i = 0; i < r.Exportation.size(); ++i) r.Exportation[i] = f.Text(columns[i]);
  if (!f.Status().ok()) return f.Status();
  return std::optional<IonSettingsRecord>(std::move(r));
}

DaoResult<std::vector<IonDayRow>> ReadIonDayRows(const IonWebTarget& target, std::int32_t day) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(target.DatabasePath, {.readOnly = true});
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = db->OpenRecordset(kMeasurements);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {SyncDayUploadFirst(day)}); !s) return s;
  const std::int64_t last = SerialToSeconds(SyncDayUploadLast(day));
  std::vector<IonDayRow> rows;
  while (!rs->Eof()) {
    DaoResult<DaoValue> stamp = rs->Field(0);
    if (!stamp) return stamp.status();
    if (SerialToSeconds(stamp->AsDate()) > last) break;
    IonDayRow row{stamp->AsDate(), {}};
    for (std::size_t q = 0; q < kIonRecordValues; ++q) {
      DaoResult<DaoValue> value = rs->Field(kValueFields[q]);
      if (!value) return value.status();
      // A row that cannot travel whole is never sent cut.
      if (value->IsNull())
        return DaoStatus(kDaoErrTypeMismatch, std::string("O campo \"") + kValueFields[q] + "\" está vazio.");
      row.Values[q] = static_cast<float>(value->AsDouble());
    }
    rows.push_back(row);
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  return rows;
}

DaoStatus StoreIonSyncDates(const IonWebTarget& target, const std::optional<websync::SyncDateWrite>& dates) {
  if (!dates) return DaoStatus::Ok();
  return webrows::InTransaction(target.DatabasePath, [&](DaoDatabase& db) { return WriteDates(db, target, dates); });
}

DaoStatus StoreIonSettings(const IonWebTarget& target, const std::optional<IonSettingsCheck>& check,
                           const std::optional<websync::SyncDateWrite>& dates) {
  return webrows::InTransaction(target.DatabasePath, [&](DaoDatabase& db) -> DaoStatus {
    {
      DaoResult<DaoRecordset> rs = db.OpenRecordset(kSettings);
      if (!rs) return rs.status();
      if (DaoStatus s = rs->Seek(DaoSeek::Equal, {target.UnitId}); !s) return s;
      if (DaoStatus s = rs->NoMatch() ? rs->AddNew() : rs->Edit(); !s) return s;
      webrows::ColumnValues values{{"Id", target.UnitId}};
      if (!check) {
        values.emplace_back("Identificação", "Unidade não cadastrada");
      } else {
        const IonSettingsRecord& r = check->Values;
        webrows::AppendSettingsHead(r, values, true);
        values.emplace_back("1 PU - tensões", r.PuVoltage);
        values.emplace_back("1 PU - correntes", r.PuCurrent);
        for (std::size_t i = 0; i < 4; ++i) {
          values.emplace_back("Cota mínima - " + Suffix(i), r.Ymin[i]);
          values.emplace_back("Cota máxima - " + Suffix(i), r.Ymax[i]);
          // The row keeps the byte as it came; the views mask what they show.
          values.emplace_back("Unidade - " + Suffix(i), r.UnitCodes[i]);
          values.emplace_back("Casas decimais - " + Suffix(i), r.Decimals[i]);
        }
        const auto columns = IonExportationColumns();
        for (std::size_t i = 0; i < r.Exportation.size(); ++i) values.emplace_back(columns[i], r.Exportation[i]);
      }
      if (DaoStatus s = webrows::WriteAccepted(
              *rs, values, [&](const std::string& column) { return !check || check->Accepted(column); });
          !s)
        return s;
    }
    return WriteDates(db, target, dates);
  });
}

DaoStatus StoreIonDayAnswer(const IonWebTarget& target, std::int32_t day, std::int32_t serverMark,
                            const std::vector<IonDayRow>& rows, const std::optional<websync::SyncDateWrite>& dates) {
  return webrows::InTransaction(target.DatabasePath, [&](DaoDatabase& db) -> DaoStatus {
    {
      DaoResult<DaoRecordset> data = db.OpenRecordset(kMeasurements);
      if (!data) return data.status();
      const double first = SyncDayFirst(day, kWindow), last = SyncDayLast(day, kWindow);
      if (target.WebFed) {
        std::unordered_set<std::int64_t> keep;
        for (const IonDayRow& r : rows) keep.insert(SerialToSeconds(r.Stamp));
        if (DaoStatus s = webrows::DeleteWindow(*data, first, last, keep); !s) return s;
      }
      for (const IonDayRow& r : rows) {
        if (DaoStatus s = webrows::EditOrAdd(*data, r.Stamp); !s) return s;
        if (DaoStatus s = data->SetField(0, r.Stamp); !s) return s;
        for (std::size_t q = 0; q < kIonRecordValues; ++q)
          if (DaoStatus s = data->SetField(kValueFields[q], static_cast<double>(r.Values[q])); !s) return s;
        if (DaoStatus s = data->Update(); !s) return s;
      }
      DaoResult<DaoRecordset> marks = db.OpenRecordset(kDayMarks);
      if (!marks) return marks.status();
      // A polled window left empty keeps the server's mark.
      const auto markOf = [&](std::string_view packed) { return packed.empty() ? serverMark : SyncMarkOf(packed); };
      if (DaoStatus s =
              webrows::WriteReceivedMark(*data, *marks, "Dia", day, first, last, serverMark, target.WebFed, markOf);
          !s)
        return s;
    }
    return WriteDates(db, target, dates);
  });
}

}  // namespace vexor
