/*
 * Creates a hotel unit's database for a test, writes and reads its rows, and produces export files
 * through a Python script. Put and Rows open the file anew on each call and keep nothing open, so
 * a test can work with the same file in between. Database failures are not reported: a failed
 * write leaves no row and a failed read returns no rows. WriteExport does report its result, which
 * lets tests skip when the script cannot run.
 */
#include "units/hotel/hotel_fixture.h"

#include <fstream>

#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/CommandOutput.h"
#include "support/SourcePath.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/modDatabase.h"
#include "units/hotel/modUnit_Fidelio.h"

namespace vexor::test {

HotelDatabase::HotelDatabase(const std::string& unitId, const std::map<std::string, DaoValue>& settings)
    : id(unitId) {
  (void)DatabaseCreate(Path(), GetFidelioDatabaseSchema());
  std::map<std::string, DaoValue> row{{"Id", DaoValue(id)},       {"Habilitado", DaoValue(true)},
                                      {"Identificação", "Hotel"}, {"Bandeira", 2},
                                      {"Capacidade", 101},        {"Conexão", 3}};
  // Given settings replace the defaults of the same name and add the others, so a test names only
  // what it needs changed.
  for (const auto& [k, v] : settings) row[k] = v;
  Put("Configurações gerais", row);
}

std::string HotelDatabase::Path() const { return DataFolder() + "Fidelio-" + id + ".mdb"; }

void HotelDatabase::Put(const std::string& table, const std::map<std::string, DaoValue>& fields, bool add) {
  auto db = DaoDatabase::Open(Path());
  if (!db) return;
  auto rs = db->OpenRecordset(table);
  if (!rs) return;
  (void)rs->MoveFirst();
  // Without add, the first row is the one edited, which suits tables of a single row such as the
  // settings.
  if (add || rs->Eof()) {
    (void)rs->AddNew();
  } else {
    (void)rs->Edit();
  }
  for (const auto& [k, v] : fields) (void)rs->SetField(k, v);
  (void)rs->Update();
}

std::vector<std::map<std::string, DaoValue>> HotelDatabase::Rows(const std::string& table) const {
  std::vector<std::map<std::string, DaoValue>> rows;
  auto db = DaoDatabase::Open(Path());
  if (!db) return rows;
  auto rs = db->OpenRecordset(table);
  if (!rs) return rows;
  for ((void)rs->MoveFirst(); !rs->Eof(); (void)rs->MoveNext()) {
    std::map<std::string, DaoValue> row;
    // Each field of the table gets an entry, also when it holds no value, so at() with a field's
    // name does not throw.
    for (const DaoFieldDef& f : rs->Def().fields) row[f.name] = rs->FieldOrNull(rs->FieldIndex(f.name));
    rows.push_back(std::move(row));
  }
  return rows;
}

bool WriteExport(const std::filesystem::path& file, const std::string& fields, const std::vector<ExportRow>& rows,
                 std::string* readBack) {
  std::string json = "{\"fields\": \"" + fields + "\", \"rows\": [";
  std::string deleted;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    json += r ? ", [" : "[";
    for (std::size_t v = 0; v < rows[r].Values.size(); ++v) {
      const std::string& value = rows[r].Values[v];
      // A minus after the first character marks a date: "2021-03-02" stays a string, while "120"
      // and "-5" go out as numbers. An empty value becomes null.
      const bool number = !value.empty() && (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-') &&
                          value.find('-', 1) == std::string::npos;
      json += (v ? ", " : "") + (value.empty() ? std::string("null") : number ? value : "\"" + value + "\"");
    }
    json += "]";
    // Deleted records are listed by their position counted from 0, so the first and fourth of four
    // rows give "0, 3".
    if (rows[r].Deleted) deleted += (deleted.empty() ? "" : ", ") + std::to_string(r);
  }
  json += "], \"deleted\": [" + deleted + "]}";
  const std::filesystem::path plan = file.string() + ".json";
  // The temporary stream is closed at the end of this statement, so the plan is complete before
  // the script reads it.
  std::ofstream(plan) << json;
  // An earlier export must not survive a failed run and pass for the new one.
  std::filesystem::remove(file);
  const auto script = TestSourceDir(__FILE__) / "sim" / "fidelio_export.py";
  const CommandOutput out = RunCommand("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' '" +
                                       plan.string() + "' 2>/dev/null");
  if (readBack) *readBack = out.Text;
  return out.Ok();
}

}  // namespace vexor::test
