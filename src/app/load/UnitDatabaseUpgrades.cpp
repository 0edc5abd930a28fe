// Upgrades of older registrar, hotel and virtual unit databases.
#include "app/load/UnitDatabaseUpgrades.h"

#include <array>
#include <charconv>
#include <cmath>
#include <map>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/LocaleInfo.h"
#include "platform/DaoDatabase.h"
#include "platform/moduleFileIO.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/vexor/settings/record/MeterSettingsText.h"

namespace vexor {

namespace {

constexpr const char* kGeneral = "Configurações gerais";

// The meters are numbered from 1 to 4 throughout: m = 2 gives "Medidor 2 - configurações".
std::string MeterTable(int m) { return "Medidor " + std::to_string(m) + " - configurações"; }

UpgradeOutcome Failed(const std::string& what, const std::string& path, const DaoStatus& s) {
  return {false, DatabaseErrorText(what, path, s)};
}

// The search goes on behind the text just put in, so a `to` that contains `from` is not replaced
// again without end; UpgradeSettingsTagsText relies on this when it replaces an element by itself
// plus a copy. An empty `from` would be found at every position, hence the early return.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The first character of a name in upper case (ASCII and the accented Latin letters).
std::string UpperFirst(std::string name) {
  if (name.empty()) return name;
  const unsigned char c = static_cast<unsigned char>(name[0]);
  // Capitals lie 32 below their small letters, in ASCII and in the second byte of the UTF-8 pairs
  // that begin with 0xC3: "é" is C3 A9 and becomes C3 89, "É". B7 is left out because it is the
  // division sign, and BF because the capital of "ÿ" lies outside this block.
  if (c >= 'a' && c <= 'z') {
    name[0] = static_cast<char>(c - 32);
  } else if (c == 0xC3 && name.size() > 1) {
    const unsigned char d = static_cast<unsigned char>(name[1]);
    if (d >= 0xA0 && d <= 0xBE && d != 0xB7) name[1] = static_cast<char>(d - 32);
  }
  return name;
}

// quick: the pass that runs on every load opens a file the engine reads at
// once without the integrity check; the repair (which also reports the fatal
// cases) is for a file it cannot read. The full check always verifies.
// lostRows: set when the repair lost rows.
DaoResult<DaoDatabase> OpenForUpgrade(const std::string& path, std::string& why, bool quick = false,
                                      bool* lostRows = nullptr) {
  // `why` has two uses: on failure it is the message to show, on success it may hold the report of
  // a repair. Callers therefore judge by the result and not by whether the text is empty.
  why.clear();
  if (quick) {
    DaoResult<DaoDatabase> plain = DaoDatabase::Open(path);
    if (plain) return plain;
    // Only a format the engine does not recognise leads on to the repair. Any other failure to
    // open is returned at once, with the file left alone.
    if (!plain.status().IsUnrecognisedFormat()) {
      why = DatabaseErrorText("Não foi possível abrir o banco de dados", path, plain.status());
      return plain.status();
    }
  }
  DatabaseRepairResult r = DatabaseRepair(path);
  if (!r.Ok) {
    why = r.FatalMessage.empty() ? "Não foi possível abrir o banco de dados \"" + path + "\"." : r.FatalMessage;
    return DaoStatus(kDaoErrUnrecognisedFormat, why);
  }
  why = r.Message;
  // The flag is only ever raised here, never lowered, so the caller must start it at false.
  if (lostRows != nullptr && r.RepairLoss.LostData()) *lostRows = true;
  return std::move(r.Database);
}

}  // namespace

// ---------------------------------------------------------------------------

UpgradeOutcome UpgradeRegistrarDatabase(const std::string& path) {
  // A missing file has nothing to upgrade and is not treated as an error; the other upgrades that
  // take a path do the same.
  if (!FileExists(path)) return {};
  std::string report;
  bool lost = false;
  DaoResult<DaoDatabase> db = OpenForUpgrade(path, report, false, &lost);
  if (!db) return {false, report};
  UpgradeOutcome out{true, report, lost};
  DaoTransaction t{*db};
  // One transaction spans the four meters: it is committed after the last of them, so an error at
  // meter 3 does not leave meters 1 and 2 upgraded on their own.
  if (DaoStatus s = t.Begin(); !s) return Failed("Não foi possível atualizar", path, s);
  static const std::array<std::pair<const char*, const char*>, 4> kRenames = {
      {{"Demanda PU", "Demanda P"},
       {"Demanda FPU", "Demanda FP"},
       {"Código do consumidor", "Código da unidade consumidora"},
       {"IP R$", "COSIP R$"}}};
  static const std::array<const char*, 8> kGoals = {"Meta segunda-feira", "Meta terça-feira", "Meta quarta-feira",
                                                    "Meta quinta-feira",  "Meta sexta-feira", "Meta sábado",
                                                    "Meta domingo",       "Meta feriado"};
  for (int m = 1; m <= 4; ++m) {
    const std::string table = MeterTable(m);
    DaoResult<DaoTableDef> def = db->TableDef(table);
    if (!def) continue;  // a meter without settings table has nothing to upgrade
    bool older = false;
    for (const DaoFieldDef& field : def->fields) {
      std::string name = field.name;
      // "Atual - demanda PU" becomes "Demanda PU". The test below then looks at the name after
      // this change, so a table with prefixed columns is recognised as older in the same pass.
      if (name.rfind("Atual - ", 0) == 0) {
        ReplaceAll(name, "Atual - ", "");
        name = UpperFirst(name);
        // A name already taken keeps the column as it was.
        if (!db->RenameField(table, field.name, name)) name = field.name;
      }
      // This column marks the older layout. It is renamed to "Demanda P" further down, so on a
      // later run the table no longer counts as older and its rows are not converted twice.
      if (name == "Demanda PU") older = true;
    }
    if (!older) continue;
    // The results are dropped on purpose: an older table need not have all four columns, and one
    // that cannot be renamed does not stop the upgrade.
    for (const auto& [from, to] : kRenames) (void)db->RenameField(table, from, to);
    // `def` still describes the table before the renames, so the checks for missing columns need a
    // fresh definition.
    DaoResult<DaoTableDef> now = db->TableDef(table);
    if (!now) return Failed("Não foi possível atualizar", path, now.status());
    if (now->FieldIndex("Exibição de faturas") < 0) {
      if (DaoStatus s = db->AppendField(table, DaoFieldDef("Exibição de faturas", DaoType::Long)); !s)
        return Failed("Não foi possível atualizar", path, s);
    }
    for (const char* goal : kGoals) {
      if (now->FieldIndex(goal) >= 0) continue;
      if (DaoStatus s = db->AppendField(table, DaoFieldDef(goal, DaoType::Double)); !s)
        return Failed("Não foi possível atualizar", path, s);
    }
    DaoResult<DaoRecordset> rs = OpenTable(*db, table);
    if (!rs) return Failed("Não foi possível atualizar", path, rs.status());
    // Both summer columns must be there; with only one of them, no row's demands are exchanged.
    const bool hasSummer = rs->FieldIndex("Demanda PS") >= 0 && rs->FieldIndex("Demanda FPS") >= 0;
    const bool hasGoal = rs->FieldIndex("Meta") >= 0;
    // The status of a MoveNext is examined at the top of the next turn, before anything of that
    // row is read.
    for (DaoStatus s; !rs->Eof(); s = rs->MoveNext()) {
      if (!s) return Failed("Não foi possível atualizar", path, s);
      const RowReader row(*rs);
      const int month = SplitDate(row.Date("Data")).month;
      // The old values are taken before Edit and before the first write to the row.
      const DaoValue peak = row.Get("Demanda PS");
      const DaoValue offPeak = row.Get("Demanda FPS");
      const DaoValue goal = row.Get("Meta");
      DaoStatus e = rs->Edit();
      RowWriter w(*rs);
      // After the renames "Demanda P" holds what "Demanda PU" held. A row dated from May to
      // November takes the "PS" value instead: with PU 100 and PS 80, a June row ends with 80 and
      // a January row keeps 100.
      if (e && hasSummer && month >= 5 && month <= 11) {
        w.Set("Demanda P", peak);
        w.Set("Demanda FP", offPeak);
      }
      // Set on each row of an older table, whether or not the column was added just now.
      w.Set("Exibição de faturas", 63);
      if (hasGoal) {
        // The single goal is repeated for the seven weekdays and the holiday; a null goal becomes
        // 0.
        for (const char* g : kGoals) w.Set(g, goal.IsNull() ? DaoValue(0.0) : goal);
      }
      if (e) e = w.status();
      if (e) e = rs->Update();
      if (!e) return Failed("Não foi possível atualizar", path, e);
    }
  }
  if (DaoStatus s = t.Commit(); !s) return Failed("Não foi possível atualizar", path, s);
  return out;
}

// ---------------------------------------------------------------------------

namespace {

// The older key "Medidor" of the hotel's general settings renamed "Id", each
// row's key becoming id & "-" & the value it held. `path` names the file in
// messages.
UpgradeOutcome RekeyHotelGeneralSettings(DaoDatabase& db, const std::string& id, const std::string& path) {
  // The rename and the new keys are committed together. The column's name is what HasOlderHotelKey
  // goes by, so a file with the new name and the old keys would be taken for current and its rows
  // would never get their prefix.
  DaoTransaction t{db};
  if (DaoStatus s = t.Begin(); !s) return Failed("Não foi possível atualizar", path, s);
  // From here on the column is called "Id", and the reads and writes below use that name though
  // the values are still the old ones.
  if (DaoStatus s = db.RenameField(kGeneral, "Medidor", "Id"); !s) return Failed("Não foi possível atualizar", path, s);
  // Keys are read first: a row whose key changes would move under the walk.
  std::vector<std::string> keys;
  {
    DaoResult<DaoRecordset> rs = OpenTable(db, kGeneral);
    if (!rs) return Failed("Não foi possível atualizar", path, rs.status());
    for (; !rs->Eof(); (void)rs->MoveNext()) keys.push_back(RowReader(*rs).Text("Id"));
  }
  DaoResult<DaoRecordset> rs = OpenTable(db, kGeneral);
  if (!rs) return Failed("Não foi possível atualizar", path, rs.status());
  for (const std::string& key : keys) {
    // Each row is found again by its old key. A key that is no longer found is passed over and
    // does not fail the upgrade.
    DaoStatus s = rs->Seek(DaoSeek::Equal, {DaoValue(key)});
    if (s && rs->NoMatch()) continue;
    if (s) s = rs->Edit();
    // With id "H1" the old key "3" becomes "H1-3".
    if (s) s = rs->SetField("Id", DaoValue(id + "-" + key));
    if (s) s = rs->Update();
    if (!s) return Failed("Não foi possível atualizar", path, s);
  }
  if (DaoStatus s = t.Commit(); !s) return Failed("Não foi possível atualizar", path, s);
  return {};
}

// Only the first column is looked at: "Medidor" anywhere else does not count. A table that is
// missing or has no columns counts as current.
bool HasOlderHotelKey(const DaoDatabase& db) {
  DaoResult<DaoTableDef> def = db.TableDef(kGeneral);
  return def && !def->fields.empty() && def->fields[0].name == "Medidor";
}

}  // namespace

// Brings a hotel database to the "Id" key by one of two ways. A damaged file is rekeyed inside the
// repair, through the callback handed to DatabaseOpenOrCreate. A readable one is tested for the
// older key, checked against a layout that still has that key, and rekeyed afterwards. Repair
// messages go to `log`, while errors come back in the outcome.
UpgradeOutcome ConvertHotelDatabaseKey(const std::string& path, const std::string& id, const DatabaseProgress& progress,
                                       const UpgradeLog& log) {
  if (!FileExists(path)) return {};
  if (const DaoResult<DaoDatabase> probe = DaoDatabase::Open(path, {.verify = true});
      !probe && probe.status().IsUnrecognisedFormat()) {
    // A damaged file is repaired by the check of its layout, the key made
    // current on the repaired copy first: repaired here, the file would be
    // taken for an outdated one by the tables it lost, a second backup.
    const DatabaseOpenResult check =
        DatabaseOpenOrCreate(path, GetUnitDatabaseSchema(100), true, progress, {}, [&](const std::string& copy) {
          DaoResult<DaoDatabase> db = DaoDatabase::Open(copy);
          if (!db) return DatabaseErrorText("Não foi possível abrir o banco de dados", path, db.status());
          if (!HasOlderHotelKey(*db)) return std::string();
          // On success the message is empty, the same answer the line above gives for a copy that
          // is already current; a text stands for an error.
          return RekeyHotelGeneralSettings(*db, id, path).Message;
        });
    if (!check.Ok) return {false, check.Message};
    if (!check.Message.empty() && log) log(check.Message);
    // Rows lost in the repair and a file made again are passed on to the caller, because the
    // message itself has already gone to the log.
    return {true, {}, check.RepairLoss.LostData(), check.MadeAgain};
  }
  std::string report;
  bool lost = false;
  {
    // The block closes the database before DatabaseOpenOrCreate works on the same path below.
    DaoResult<DaoDatabase> db = OpenForUpgrade(path, report, false, &lost);
    if (!db) return {false, report};
    if (!report.empty() && log) log(report);
    if (!HasOlderHotelKey(*db)) return {true, {}, lost};
  }
  // The hotel's own layout with the older key: checked and rebuilt without
  // losing a column the registrar layout would not have.
  DatabaseSchema schema = GetUnitDatabaseSchema(100);
  // The next line writes to the first field of the first table, so a layout without either ends
  // the upgrade here, the loss of a repair still reported.
  if (schema.empty() || schema[0].FieldNames.empty()) return {true, {}, lost};
  // Only this copy of the layout is changed, so that the check expects the older name. The order
  // is fixed: check with "Medidor" first, then rename to "Id".
  schema[0].FieldNames[0] = "Medidor";
  const DatabaseOpenResult check = DatabaseOpenOrCreate(path, schema, true, progress);
  if (!check.Ok) return {false, check.Message};
  if (!check.Message.empty() && log) log(check.Message);

  DaoResult<DaoDatabase> db = OpenForUpgrade(path, report);
  if (!db) return {false, report};
  UpgradeOutcome out = RekeyHotelGeneralSettings(*db, id, path);
  // The rekeying returns a fresh outcome that knows nothing of the repair, so the loss found by
  // the first opening is put back on it.
  out.RepairLostRows = lost;
  return out;
}

// ---------------------------------------------------------------------------

UpgradeOutcome UpgradeGeneralSettingsTable(const std::string& path) {
  if (!FileExists(path)) return {};
  // Opened plainly, without a repair: a file the engine cannot read comes back as an error.
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db) return Failed("Não foi possível abrir o banco de dados", path, db.status());
  return UpgradeGeneralSettingsTable(*db, path);
}

// Adds the four consumption columns by rebuilding the table: its rows are read into memory, a
// wider table is filled from them, and that one takes the old name. The presence of "Cota mínima -
// consumos" shows that this was already done, so calling it again changes nothing. A file without
// the table is left alone too.
UpgradeOutcome UpgradeGeneralSettingsTable(DaoDatabase& db, const std::string& path) {
  DaoResult<DaoTableDef> def = db.TableDef(kGeneral);
  if (!def || def->FieldIndex("Cota mínima - consumos") >= 0) return {};

  // All rows are held in memory and the recordset is closed at the end of the block, before the
  // table it read is deleted.
  std::vector<std::vector<DaoValue>> rows;
  {
    DaoResult<DaoRecordset> rs = OpenTable(db, kGeneral);
    if (!rs) return Failed("Não foi possível ler a tabela \"Configurações gerais\" de", path, rs.status());
    for (DaoStatus s; !rs->Eof(); s = rs->MoveNext()) {
      if (!s) return Failed("Não foi possível ler a tabela \"Configurações gerais\" de", path, s);
      std::vector<DaoValue> values;
      for (int i = 0; i < rs->FieldCount(); ++i) {
        DaoResult<DaoValue> v = rs->Field(i);
        if (!v) return Failed("Não foi possível ler a tabela \"Configurações gerais\" de", path, v.status());
        values.push_back(*v);
      }
      rows.push_back(std::move(values));
    }
  }
  // Nothing to keep display settings for: the table stays as it is.
  if (rows.empty()) return {};

  // Each new column stands right behind the power factor column it is modelled on.
  static const std::map<std::string, std::string> kInsertAfter = {
      {"Cota mínima - fatores de potência", "Cota mínima - consumos"},
      {"Cota máxima - fatores de potência", "Cota máxima - consumos"},
      {"Unidade - fatores de potência", "Unidade - consumos"},
      {"Casas decimais - fatores de potência", "Casas decimais - consumos"}};
  DaoTableDef next;
  // A working name, since the old table keeps its own until it is deleted.
  next.name = std::string(kGeneral) + " ~";
  next.keyFieldCount = def->keyFieldCount;
  for (const DaoFieldDef& field : def->fields) {
    next.fields.push_back(field);
    if (const auto it = kInsertAfter.find(field.name); it != kInsertAfter.end()) {
      // The added column copies the whole definition of its neighbour, type included; only the
      // name differs.
      DaoFieldDef added = field;
      added.name = it->second;
      next.fields.push_back(added);
    }
  }
  // The new layout is built beside the old table and takes its place in the
  // same transaction, so every row and every field survives a failure.
  DaoTransaction t{db};
  const auto fail = [&](const DaoStatus& s) { return Failed("Não foi possível atualizar", path, s); };
  if (DaoStatus s = t.Begin(); !s) return fail(s);
  if (DaoStatus s = db.CreateTable(next); !s) return fail(s);
  {
    DaoResult<DaoRecordset> out = db.OpenRecordset(next.name);
    if (!out) return fail(out.status());
    for (const std::vector<DaoValue>& values : rows) {
      DaoStatus s = out->AddNew();
      // Values are matched by name and not by position, because the inserted columns shift those
      // behind them: the old field i may sit up to four places further on in the new table.
      for (std::size_t i = 0; s && i < values.size(); ++i) s = out->SetField(def->fields[i].name, values[i]);
      const int demandMax = def->FieldIndex("Cota máxima - demandas");
      // Written after the old values, so the units and decimals of demands and power factors are
      // overwritten for each row, not only filled where empty. The upper limit for consumptions
      // starts as the row's own limit for demands: 25000 there gives 25000 here, and 0 where the
      // table has no such column.
      const std::pair<const char*, DaoValue> fixed[] = {
          {"Unidade - demandas", DaoValue(1)},
          {"Casas decimais - demandas", DaoValue(1)},
          {"Unidade - fatores de potência", DaoValue(0)},
          {"Casas decimais - fatores de potência", DaoValue(3)},
          {"Unidade - consumos", DaoValue(1)},
          {"Casas decimais - consumos", DaoValue(0)},
          {"Cota mínima - consumos", DaoValue(0)},
          {"Cota máxima - consumos", demandMax >= 0 ? values[demandMax] : DaoValue(0)}};
      for (const auto& [name, value] : fixed) {
        // A fixed value whose column is not in this table is skipped and is no error.
        if (s && next.FieldIndex(name) >= 0) s = out->SetField(name, value);
      }
      if (s) s = out->Update();
      if (!s) return fail(s);
    }
  }
  // The old table has to go first: its name must be free before the new one can take it.
  if (DaoStatus s = db.DeleteTable(kGeneral); !s) return fail(s);
  if (DaoStatus s = db.RenameTable(next.name, kGeneral); !s) return fail(s);
  if (DaoStatus s = t.Commit(); !s) return fail(s);
  return {};
}

// ---------------------------------------------------------------------------

namespace {

// How a value becomes text. Text follows the regional settings, Number is the same with each comma
// turned into a point, Boolean gives "True" or "False", and Fixed does not read the old table at
// all.
enum class Form { Text, Number, Boolean, Fixed };
// Which rows get the element, by their regulation number: 1 takes the first tariff set, 2 and 3
// the second. A row with another number, such as 4, gets neither set, only the elements marked
// Always.
enum class Written { Always, Regulation1, Regulation23 };

// One element of the tagged text. The same tag may stand twice in the table, as "Azul R$/kW P"
// does, provided the two entries cannot both apply to one row.
struct Element {
  const char* tag;
  const char* column;  // nullptr: the tag's own name; the fixed value for Form::Fixed
  Form form;
  Written written;
};

// Which old column feeds each element of the tagged text, in text order.
constexpr Element kElements[] = {
    {"Descrição", nullptr, Form::Text, Written::Always},
    {"Código da unidade consumidora", nullptr, Form::Text, Written::Always},
    {"Fabricante", nullptr, Form::Text, Written::Always},
    {"Número de série", nullptr, Form::Text, Written::Always},
    {"K", nullptr, Form::Number, Written::Always},
    {"Perdas de transformação %", nullptr, Form::Number, Written::Always},
    {"Posto horário do medidor P", nullptr, Form::Boolean, Written::Always},
    {"Posto horário do medidor FPC", nullptr, Form::Boolean, Written::Always},
    {"Início posto horário P", nullptr, Form::Text, Written::Always},
    {"Início posto horário FPC", nullptr, Form::Text, Written::Always},
    {"Intervalo reativo do medidor", nullptr, Form::Boolean, Written::Always},
    {"Início intervalo reativo", nullptr, Form::Text, Written::Always},
    {"Feriado do medidor", nullptr, Form::Boolean, Written::Always},
    {"Período sazonal", nullptr, Form::Text, Written::Always},
    {"Resolução normativa", nullptr, Form::Text, Written::Always},
    {"Concessionária", nullptr, Form::Text, Written::Always},
    {"Grupo tarifário", nullptr, Form::Text, Written::Always},
    {"Tarifa", nullptr, Form::Text, Written::Always},
    {"Demanda P", nullptr, Form::Text, Written::Always},
    {"Demanda FP", nullptr, Form::Text, Written::Always},
    {"Meta segunda-feira", nullptr, Form::Text, Written::Always},
    {"Meta terça-feira", nullptr, Form::Text, Written::Always},
    {"Meta quarta-feira", nullptr, Form::Text, Written::Always},
    {"Meta quinta-feira", nullptr, Form::Text, Written::Always},
    {"Meta sexta-feira", nullptr, Form::Text, Written::Always},
    {"Meta sábado", nullptr, Form::Text, Written::Always},
    {"Meta domingo", nullptr, Form::Text, Written::Always},
    {"Meta feriado", nullptr, Form::Text, Written::Always},
    {"Azul R$/kW P", nullptr, Form::Number, Written::Regulation1},
    {"Azul R$/kW FP", nullptr, Form::Number, Written::Regulation1},
    {"Azul R$/MWh PU", nullptr, Form::Number, Written::Regulation1},
    {"Azul R$/MWh FPU", nullptr, Form::Number, Written::Regulation1},
    {"Azul R$/MWh PS", nullptr, Form::Number, Written::Regulation1},
    {"Azul R$/MWh FPS", nullptr, Form::Number, Written::Regulation1},
    {"Verde R$/kW", nullptr, Form::Number, Written::Regulation1},
    {"Verde R$/MWh PU", nullptr, Form::Number, Written::Regulation1},
    {"Verde R$/MWh FPU", nullptr, Form::Number, Written::Regulation1},
    {"Verde R$/MWh PS", nullptr, Form::Number, Written::Regulation1},
    {"Verde R$/MWh FPS", nullptr, Form::Number, Written::Regulation1},
    {"Convencional R$/kW", nullptr, Form::Number, Written::Regulation1},
    {"Convencional R$/MWh", nullptr, Form::Number, Written::Regulation1},
    {"Azul R$/kW P", nullptr, Form::Number, Written::Regulation23},
    {"Azul R$/kW FP", nullptr, Form::Number, Written::Regulation23},
    {"Azul R$/MWh TUSD - P", "Azul R$/MWh PU", Form::Number, Written::Regulation23},
    {"Azul R$/MWh TUSD - FP", "Azul R$/MWh FPU", Form::Number, Written::Regulation23},
    {"Azul R$/MWh TE - P", "0", Form::Fixed, Written::Regulation23},
    {"Azul R$/MWh TE - FP", "0", Form::Fixed, Written::Regulation23},
    {"Verde R$/kW", nullptr, Form::Number, Written::Regulation23},
    {"Verde R$/MWh TUSD - P", "Verde R$/MWh PU", Form::Number, Written::Regulation23},
    {"Verde R$/MWh TUSD - FP", "Verde R$/MWh FPU", Form::Number, Written::Regulation23},
    {"Verde R$/MWh TE - P", "0", Form::Fixed, Written::Regulation23},
    {"Verde R$/MWh TE - FP", "0", Form::Fixed, Written::Regulation23},
    {"Convencional R$/kW", nullptr, Form::Number, Written::Regulation23},
    {"Convencional R$/MWh TUSD", "Convencional R$/MWh", Form::Number, Written::Regulation23},
    {"Convencional R$/MWh TE", "0", Form::Fixed, Written::Regulation23},
    {"Azul parcela adicional 1", nullptr, Form::Text, Written::Always},
    {"Azul parcela adicional 1 R$", nullptr, Form::Number, Written::Always},
    {"Azul parcela adicional 2", nullptr, Form::Text, Written::Always},
    {"Azul parcela adicional 2 R$", nullptr, Form::Number, Written::Always},
    {"Verde parcela adicional 1", nullptr, Form::Text, Written::Always},
    {"Verde parcela adicional 1 R$", nullptr, Form::Number, Written::Always},
    {"Verde parcela adicional 2", nullptr, Form::Text, Written::Always},
    {"Verde parcela adicional 2 R$", nullptr, Form::Number, Written::Always},
    {"Convencional parcela adicional 1", nullptr, Form::Text, Written::Always},
    {"Convencional parcela adicional 1 R$", nullptr, Form::Number, Written::Always},
    {"Convencional parcela adicional 2", nullptr, Form::Text, Written::Always},
    {"Convencional parcela adicional 2 R$", nullptr, Form::Number, Written::Always},
    {"EST R$/MWh 1", nullptr, Form::Number, Written::Always},
    {"EST R$/MWh 2", nullptr, Form::Number, Written::Always},
    {"EST limite 1", nullptr, Form::Number, Written::Always},
    {"EST limite 2", nullptr, Form::Number, Written::Always},
    {"EST faturamento mínimo", nullptr, Form::Number, Written::Always},
    {"EST parcela adicional 1", nullptr, Form::Text, Written::Always},
    {"EST parcela adicional 1 R$", nullptr, Form::Number, Written::Always},
    {"EST parcela adicional 2", nullptr, Form::Text, Written::Always},
    {"EST parcela adicional 2 R$", nullptr, Form::Number, Written::Always},
    {"ACL desconto na TUSD %", "ACL TUSD desconto %", Form::Number, Written::Always},
    {"ACL Azul TUSD R$/kW P", "ACL TUSD R$/kW P 0", Form::Number, Written::Always},
    {"ACL Azul TUSD R$/kW P sem desconto", "ACL TUSD R$/kW P 1", Form::Number, Written::Always},
    {"ACL Azul TUSD R$/kW FP", "ACL TUSD R$/kW FP 0", Form::Number, Written::Always},
    {"ACL Azul TUSD R$/kW FP sem desconto", "ACL TUSD R$/kW FP 1", Form::Number, Written::Always},
    {"ACL Azul TUSD R$/MWh P", "ACL TUSD R$/MWh P", Form::Number, Written::Always},
    {"ACL Azul TUSD R$/MWh FP", "ACL TUSD R$/MWh FP", Form::Number, Written::Always},
    {"ACL R$/MWh", nullptr, Form::Number, Written::Always},
    {"ACL fator de perdas %", nullptr, Form::Number, Written::Always},
    {"ACL encargo de conexão R$", nullptr, Form::Number, Written::Always},
    {"ACL contribuição CCEE R$", nullptr, Form::Number, Written::Always},
    {"ACL parcela adicional 1", nullptr, Form::Text, Written::Always},
    {"ACL parcela adicional 1 R$", nullptr, Form::Number, Written::Always},
    {"ACL parcela adicional 2", nullptr, Form::Text, Written::Always},
    {"ACL parcela adicional 2 R$", nullptr, Form::Number, Written::Always},
    {"B1 TE R$/MWh", nullptr, Form::Number, Written::Always},
    {"Bandeira", "", Form::Fixed, Written::Always},
    {"BAM R$/MWh", "", Form::Fixed, Written::Always},
    {"BVM R$/MWh", "", Form::Fixed, Written::Always},
    {"EAEEE R$/MWh", nullptr, Form::Number, Written::Always},
    {"ECE R$/MWh", nullptr, Form::Number, Written::Always},
    {"COSIP R$", nullptr, Form::Number, Written::Always},
    {"PIS %", nullptr, Form::Number, Written::Always},
    {"COFINS %", nullptr, Form::Number, Written::Always},
    {"ICMS %", nullptr, Form::Number, Written::Always},
    {"Multa", nullptr, Form::Text, Written::Always},
    {"Multa R$", nullptr, Form::Number, Written::Always},
    {"Desconto", nullptr, Form::Text, Written::Always},
    {"Desconto R$", nullptr, Form::Number, Written::Always},
    {"Não incidir ICMS sobre a demanda", nullptr, Form::Boolean, Written::Always},
    {"Exibição de faturas", nullptr, Form::Text, Written::Always},
    {"Mesclar postos horários FPI e FPC", "False", Form::Fixed, Written::Always},
    {"Mesclar tarifas TUSD e TE", "False", Form::Fixed, Written::Always},
    {"Embutir bandeira tarifária na TE", "False", Form::Fixed, Written::Always},
    {"Embutir tributos nas tarifas", "Embutir PIS, COFINS e ICMS nas tarifas", Form::Boolean, Written::Always},
};
// The table's order is the order of the text, and its length is fixed here so that an entry
// dropped or doubled by mistake does not compile.
static_assert(std::size(kElements) == 111);

// A number as the regional settings write it: shortest exact digits, the
// regional decimal separator, no thousands separator.
std::string NumberText(double v) {
  // Infinity and not-a-number have no text a reader could take back, so they become empty.
  if (!std::isfinite(v)) return {};
  // Also catches negative zero, which to_chars would write as "-0".
  if (v == 0) return "0";
  char buf[64];
  // Without a precision, to_chars gives the fewest digits that read back to the same number: 0.1
  // stays "0.1". Large values may come out with an exponent, 1e+21, whose letter is then put in
  // upper case.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return {};
  std::string s(buf, end);
  for (char& c : s) {
    if (c == 'e') c = 'E';
  }
  const std::size_t dot = s.find('.');
  // to_chars writes a point in every locale. Where the regional separator is a comma, 1.5 leaves
  // here as "1,5".
  if (dot != std::string::npos) s.replace(dot, 1, std::string(LocaleDecimalSeparator()));
  return s;
}

// A null gives an empty text. Booleans are the English words whatever the regional settings are.
std::string TextForm(const OldSettingsValue& v) {
  switch (v.kind) {
    case OldSettingsValue::Kind::Null: return {};
    case OldSettingsValue::Kind::Text: return v.text;
    case OldSettingsValue::Kind::Integer: return std::to_string(static_cast<long long>(v.number));
    case OldSettingsValue::Kind::Number: return NumberText(v.number);
    case OldSettingsValue::Kind::Boolean: return v.flag ? "True" : "False";
    case OldSettingsValue::Kind::Date: return FormatGeneralDate(v.number);
  }
  return {};
}

}  // namespace

// Builds the tagged text of one old row, asking `column` for each value the element table calls
// for. `column` returns nothing for a column the table lacks and a value of kind Null for an empty
// field, and the two are treated differently. `regulationCarried` is both read and written: pass
// the same variable from row to row, in order, starting at 0.
std::string MeterSettingsTextFromColumns(
    const std::function<std::optional<OldSettingsValue>(std::string_view column)>& column, double rowDate,
    std::int32_t& regulationCarried, const std::function<void(std::string_view tag)>& dropped) {
  // An empty value keeps the number of the row before.
  if (const std::optional<OldSettingsValue> stored = column("Resolução normativa");
      stored && stored->kind != OldSettingsValue::Kind::Null) {
    const bool isText = stored->kind == OldSettingsValue::Kind::Text;
    const double n = isText ? ReadLocaleNumber(stored->text).value_or(0) : stored->number;
    // The size is checked before the conversion, since a value beyond 32 bits would not fit the
    // result. What is out of range, not finite or not readable as a number becomes 0, which leaves
    // the choice to the date below.
    regulationCarried = std::isfinite(n) && std::fabs(n) < 2e9 ? static_cast<std::int32_t>(std::lround(n)) : 0;
  }
  std::int32_t regulation = regulationCarried;
  // The limits belong to the later number: a row dated 40435 gives 1, 40436 gives 2 and 42005
  // gives 3. The number found this way stays in the local variable, so it is not carried over and
  // the next empty row is judged by its own date.
  if (regulation == 0) regulation = rowDate < 40436 ? 1 : rowDate < 42005 ? 2 : 3;

  std::string text;
  text.reserve(6000);
  for (const Element& e : kElements) {
    // These two tests also choose between the entries that share a tag; without them a row would
    // get both tariff sets.
    if (e.written == Written::Regulation1 && regulation != 1) continue;
    if (e.written == Written::Regulation23 && regulation != 2 && regulation != 3) continue;
    std::string value;
    if (e.form == Form::Fixed) {
      value = e.column;
    } else {
      // Where the entry names no column, the tag itself is the old column's name.
      const std::optional<OldSettingsValue> v = column(e.column ? e.column : e.tag);
      // A column the old table lacks leaves the element out: readers take
      // their default for an absent element.
      if (!v) continue;
      if (e.form == Form::Boolean) {
        // An empty field gives an empty element, not "False". A text passes unchanged, and a
        // number counts as true when it is not 0.
        value = v->kind == OldSettingsValue::Kind::Null   ? std::string()
                : v->kind == OldSettingsValue::Kind::Text ? v->text
                                                          : (v->flag || v->number != 0 ? "True" : "False");
      } else {
        value = TextForm(*v);
        // Turns the regional "1,5" into "1.5", so a numeric element reads the same under other
        // regional settings. Elements of Form::Text keep the regional form.
        if (e.form == Form::Number) ReplaceAll(value, ",", ".");
      }
    }
    // An angle bracket in a value would read as part of a tag and upset the elements after it.
    // "A<B>" is stored as "AB", and `dropped` is called once for the element, however many were
    // removed.
    if (value.find_first_of("<>") != std::string::npos) {
      std::erase_if(value, [](char c) { return c == '<' || c == '>'; });
      if (dropped) dropped(e.tag);
    }
    // A K of 1.5 gives "<K>1.5</K>" followed by a line break.
    text += "<";
    text += e.tag;
    text += ">";
    text += value;
    text += "</";
    text += e.tag;
    text += ">\r\n";
  }
  return text;
}

// Folds the one-column-per-setting tables of the old file into the tagged texts of the new one,
// meter by meter. There is no result to examine: problems go to `log`, and one meter's trouble
// does not keep the next from being tried.
void ConvertMeterSettings(const std::string& newPath, const std::string& oldPath, const UpgradeLog& log) {
  const auto report = [&](const std::string& line) {
    if (log) log(line);
  };
  // The backup is only read.
  DaoResult<DaoDatabase> old = DaoDatabase::Open(oldPath, {.readOnly = true});
  if (!old) {
    report(DatabaseErrorText("Não foi possível converter as configurações de medição de", oldPath, old.status()));
    return;
  }
  DaoResult<DaoDatabase> now = DaoDatabase::Open(newPath);
  if (!now) {
    report(DatabaseErrorText("Não foi possível converter as configurações de medição de", newPath, now.status()));
    return;
  }
  // Declared outside the loop over the meters, so the last number read also serves a following
  // meter whose first row leaves it empty.
  std::int32_t regulation = 0;
  for (int m = 1; m <= 4; ++m) {
    const std::string table = MeterTable(m);
    DaoResult<DaoRecordset> in = OpenTable(*old, table);
    // A meter without settings, or whose settings are texts already, has
    // nothing to fold.
    if (!in || in->Eof() || in->FieldIndex("Descrição") < 0) continue;
    const std::string where = "Não foi possível converter as configurações do medidor " + std::to_string(m) + " de";
    // Each meter has a transaction of its own, so those already committed stay converted when a
    // later one is given up. The new table's present rows are deleted inside it before the old
    // ones are added.
    DaoTransaction t{*now};
    DaoStatus s = t.Begin();
    DaoResult<DaoRecordset> out = s ? OpenTable(*now, table) : DaoResult<DaoRecordset>(s);
    if (!out) {
      report(DatabaseErrorText(where, newPath, out.status()));
      continue;
    }
    while (s && !out->Eof()) s = out->Delete(), s = s ? out->MoveNext() : s;
    // Columns are looked up in the old table's definition, whose set of columns can differ from
    // one file to another.
    const DaoTableDef& def = in->Def();
    for (; s && !in->Eof(); s = in->MoveNext()) {
      const auto column = [&](std::string_view name) -> std::optional<OldSettingsValue> {
        // A missing column gives no value at all, which leaves its element out of the text; an
        // empty field gives `o` as it stands, which writes an empty element.
        const int i = def.FieldIndex(name);
        if (i < 0) return std::nullopt;
        DaoResult<DaoValue> v = in->Field(i);
        if (!v) return std::nullopt;
        OldSettingsValue o;
        if (v->IsNull()) return o;
        // The column's declared type decides, not the value. Types not named here are read as
        // text.
        switch (def.fields[i].type) {
          case DaoType::Boolean:
            o.kind = OldSettingsValue::Kind::Boolean;
            o.flag = v->AsBool();
            break;
          case DaoType::Byte:
          case DaoType::Integer:
          case DaoType::Long:
            o.kind = OldSettingsValue::Kind::Integer;
            o.number = static_cast<double>(v->AsInt64());
            break;
          case DaoType::Single:
            o.kind = OldSettingsValue::Kind::Number;
            o.number = static_cast<float>(v->AsDouble());
            break;
          case DaoType::Currency:
          case DaoType::Double:
            o.kind = OldSettingsValue::Kind::Number;
            o.number = v->AsDouble();
            break;
          case DaoType::Date:
            o.kind = OldSettingsValue::Kind::Date;
            o.number = v->AsDate();
            break;
          default:
            o.kind = OldSettingsValue::Kind::Text;
            o.text = v->AsText();
            break;
        }
        return o;
      };
      const double date = RowReader(*in).Date("Data");
      const std::string text = MeterSettingsTextFromColumns(column, date, regulation, [&](std::string_view tag) {
        report("Os caracteres \"<\" e \">\" do elemento \"" + std::string(tag) + "\" do medidor " + std::to_string(m) +
               " de \"" + newPath + "\" foram omitidos.");
      });
      s = out->AddNew();
      if (s) s = out->SetField("Data", DaoValue(date));
      if (s) s = out->SetField("Configurações", DaoValue(text));
      // Computed from exactly the text stored beside it, so the text must be final before this
      // line.
      if (s) s = out->SetField("Sincronismo", DaoValue(SettingsTextChecksum(text)));
      if (s) s = out->Update();
    }
    if (s) s = t.Commit();
    if (!s) report(DatabaseErrorText(where, newPath, s));
  }
}

// ---------------------------------------------------------------------------

std::string UpgradeSettingsTagsText(std::string text) {
  // Two independent steps, each guarded by a tag that its own result contains. A text that has
  // both tags comes back unchanged, which SettingsTagsCurrent uses as its test.
  if (text.find("<ACL demanda P>") == std::string::npos) {
    static const std::pair<const char*, const char*> kCopies[] = {{"Demanda P", "ACL demanda P"},
                                                                  {"Demanda FP", "ACL demanda FP"}};
    for (const auto& [tag, copy] : kCopies) {
      // A text with the off-peak element alone would gain one more copy on
      // every load: each copy is made once.
      if (text.find(std::string("<") + copy + ">") != std::string::npos) continue;
      const std::string open = std::string("<") + tag + ">";
      const std::string close = std::string("</") + tag + ">";
      const std::size_t i = text.find(open);
      const std::size_t j = text.find(close);
      // An element without its opening or closing tag, or with the closing one first, is not
      // copied.
      if (i == std::string::npos || j == std::string::npos || j < i + open.size()) continue;
      const std::string element = text.substr(i, j + close.size() - i);
      std::string twin = element;
      // The pattern has no "<" or "</" in front, so one replacement renames both tags: "<Demanda
      // P>100</Demanda P>" yields "<ACL demanda P>100</ACL demanda P>".
      ReplaceAll(twin, std::string(tag) + ">", std::string(copy) + ">");
      // The copy goes directly behind its original, with nothing between the two.
      ReplaceAll(text, element, element + twin);
    }
  }
  if (text.find("<ACL Azul TUSD R$/kW P>") == std::string::npos) {
    static const std::pair<const char*, const char*> kRenames[] = {
        {"ACL TUSD R$/kW P>", "ACL Azul TUSD R$/kW P>"},
        {"ACL TUSD R$/kW P sem desconto>", "ACL Azul TUSD R$/kW P sem desconto>"},
        {"ACL TUSD R$/kW FP>", "ACL Azul TUSD R$/kW FP>"},
        {"ACL TUSD R$/kW FP sem desconto>", "ACL Azul TUSD R$/kW FP sem desconto>"},
        {"ACL TUSD R$/MWh P>", "ACL Azul TUSD R$/MWh P>"},
        {"ACL TUSD R$/MWh FP>", "ACL Azul TUSD R$/MWh FP>"},
        {"ACL parcela adicional 1>", "ACL Azul parcela adicional 1>"},
        {"ACL parcela adicional 1 R$>", "ACL Azul parcela adicional 1 R$>"},
        {"ACL parcela adicional 2>", "ACL Azul parcela adicional 2>"},
        {"ACL parcela adicional 2 R$>", "ACL Azul parcela adicional 2 R$>"}};
    // Each pattern ends in ">", so it fits the opening and the closing tag but not a longer name:
    // "ACL TUSD R$/kW P>" leaves "ACL TUSD R$/kW P sem desconto>" to its own entry. The new names
    // do not contain the old ones, so nothing is renamed twice.
    for (const auto& [from, to] : kRenames) ReplaceAll(text, from, to);
  }
  return text;
}

UpgradeOutcome UpgradeSettingsTags(const std::string& path) {
  if (!FileExists(path)) return {};
  std::string report;
  bool lost = false;
  // The quick opening: the file goes through the repair only when the engine does not recognise
  // its format.
  DaoResult<DaoDatabase> db = OpenForUpgrade(path, report, true, &lost);
  if (!db) return {false, report};
  UpgradeOutcome out = UpgradeSettingsTags(*db, path);
  // On failure the error text stays; on success the outcome has none of its own and carries the
  // repair's report, if there was one.
  if (out.Ok) out.Message = report;
  out.RepairLostRows = lost;
  return out;
}

namespace {

// Whether every meter's settings text reads as the upgrade would leave it.
// A file already so takes no write transaction: an empty one still counts
// as a commit to the file, which the reload would then check again. A text
// that cannot be read says no: the upgrade's own pass tells why.
bool SettingsTagsCurrent(DaoDatabase& db) {
  for (int m = 1; m <= 4; ++m) {
    DaoResult<DaoRecordset> rs = OpenTable(db, MeterTable(m));
    // A meter whose table is missing or has no settings text needs nothing, so it does not make
    // the file count as outdated.
    if (!rs || rs->FieldIndex("Configurações") < 0) continue;
    for (DaoStatus s; !rs->Eof(); s = rs->MoveNext()) {
      if (!s) return false;
      const std::string text = RowReader(*rs).Text("Configurações");
      // Runs the real conversion and compares, so this test cannot disagree with what the upgrade
      // would write. One differing text settles the answer.
      if (UpgradeSettingsTagsText(text) != text) return false;
    }
  }
  return true;
}

}  // namespace

// Reads all texts first and starts a transaction only when one of them would change; the second
// pass then converts the texts again and writes those that differ. The commit covers all meters
// together.
UpgradeOutcome UpgradeSettingsTags(DaoDatabase& db, const std::string& path) {
  if (SettingsTagsCurrent(db)) return {};
  DaoTransaction t{db};
  if (DaoStatus s = t.Begin(); !s) return Failed("Não foi possível atualizar", path, s);
  for (int m = 1; m <= 4; ++m) {
    DaoResult<DaoRecordset> rs = OpenTable(db, MeterTable(m));
    if (!rs || rs->FieldIndex("Configurações") < 0) continue;
    for (DaoStatus s; !rs->Eof(); s = rs->MoveNext()) {
      if (!s) return Failed("Não foi possível atualizar", path, s);
      const std::string text = RowReader(*rs).Text("Configurações");
      const std::string upgraded = UpgradeSettingsTagsText(text);
      // A row already current is not edited, even when another row made the transaction necessary.
      if (upgraded == text) continue;
      DaoStatus e = rs->Edit();
      if (e) e = rs->SetField("Configurações", DaoValue(upgraded));
      if (e) e = rs->Update();
      if (!e) return Failed("Não foi possível atualizar", path, e);
    }
  }
  if (DaoStatus s = t.Commit(); !s) return Failed("Não foi possível atualizar", path, s);
  return {};
}

// Runs the two upgrades of each load over a single opening of the file. An empty `db` is opened
// here and stays open for the caller; one already open is used as it is and `path` then serves the
// messages. When the file is missing, `db` stays empty, so the caller must test it before use.
UpgradeOutcome UpgradeRegistrarOnLoad(const std::string& path, std::optional<DaoDatabase>& db) {
  if (!db) {
    if (!FileExists(path)) return {};
    DaoResult<DaoDatabase> opened = DaoDatabase::Open(path);
    if (!opened) return Failed("Não foi possível abrir o banco de dados", path, opened.status());
    db.emplace(std::move(*opened));
  }
  // The settings texts are looked at only when the general table went through; otherwise its error
  // is returned and they stay as they were.
  if (UpgradeOutcome general = UpgradeGeneralSettingsTable(*db, path); !general.Ok) return general;
  return UpgradeSettingsTags(*db, path);
}

}  // namespace vexor
