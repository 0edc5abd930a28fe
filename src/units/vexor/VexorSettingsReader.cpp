// Settings rows of the registrar unit database.
#include "units/vexor/VexorSettingsReader.h"

#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/UnitTypes.h"
#include "units/vexor/VexorMemMass.h"

namespace vexor {

namespace {

// Reads fields into a row, stopping at the first failure.
class FieldReader {
 public:
  // Reads what a meter or virtual unit needs to load from its database: the settings row, then the
  // member rows of a virtual unit or the stored period and last connection of a meter. Fields go
  // through a reader that remembers its first failure, so a caller reads a whole row and checks
  // the status once before using it. A missing row is a good result with an empty optional, which
  // callers must tell apart from a failed status. The readers that take a path open the database
  // and pass it to their twin, and ReadVexorLoad joins the steps for one Id.
  explicit FieldReader(const DaoRecordset& rs) : rs_(rs) {}
  DaoValue Get(const char* name) {
    // After a failure no further field is read, so the status keeps the first failure and not a
    // later one.
    if (!status_.ok()) return {};
    auto v = rs_.Field(name);
    if (!v) {
      status_ = v.status();
      return {};
    }
    return *v;
  }
  std::int32_t Long(const char* name) { return Get(name).AsInt32(); }
  double Number(const char* name) { return Get(name).AsDouble(); }
  bool Flag(const char* name) { return Get(name).AsBool(); }
  std::string Text(const char* name) {
    const DaoValue v = Get(name);
    // Null and empty text give the same empty string, so a caller cannot tell them apart.
    return v.IsNull() ? std::string() : v.AsText();
  }
  // Must be ok before the values are used: after a failure they are only what an empty DaoValue
  // converts to.
  const DaoStatus& Status() const { return status_; }

 private:
  // Held by reference and read at its current row, so it must outlive the reader. The loops below
  // make a new reader for each row.
  const DaoRecordset& rs_;
  DaoStatus status_;
};

// Ends of the column names, in the order of the arrays they fill: index 1 reads "Cota mínima -
// fatores de potência" into CotaMinima[1].
constexpr const char* kSuffix[3] = {"demandas", "fatores de potência", "consumos"};
constexpr const char* kSyncKinds[5] = {"configurações gerais", "configurações de medição e faturamento", "medições",
                                       "interrupções", "faturas"};

// The unit's settings from the recordset's current row.
VexorSettingsRow ReadRowFields(FieldReader& f, bool virtualUnit) {
  VexorSettingsRow row;
  row.Indice = f.Long("Índice");
  row.Identification = f.Text("Identificação");
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string suffix = kSuffix[i];
    row.CotaMinima[i] = f.Number(("Cota mínima - " + suffix).c_str());
    row.CotaMaxima[i] = f.Number(("Cota máxima - " + suffix).c_str());
    row.CasasDecimais[i] = f.Long(("Casas decimais - " + suffix).c_str());
    row.Unidade[i] = f.Long(("Unidade - " + suffix).c_str());
  }
  // Asking a virtual unit's table for these columns would fail the whole row, since one failed
  // field sets the reader's status.
  if (!virtualUnit) {
    row.Enabled = f.Flag("Habilitado");
    row.Protocolo = f.Long("Protocolo");
    row.AccessMode = f.Long("Modo de acesso");
    row.AccessTime = f.Number("Horário de acesso");
    row.Address = f.Long("Endereço Modbus");
    row.Baudrate = f.Long("Baud");
    row.ConnType = f.Long("Conexão");
    row.Delay = f.Long("Delay");
    row.IpAddress = f.Text("Endereço IP");
    row.PhoneNumber = f.Text("Número de telefone");
    row.Port = f.Long("Porta");
    row.SilentInterval = f.Long("Silêncio");
    row.Timeout = f.Long("Timeout");
    row.LeituraCompleta = f.Flag("Leitura completa");
    row.AutoSincronismo[0] = f.Flag("Auto-sincronismo - configurações");
    row.AutoSincronismo[1] = f.Flag("Auto-sincronismo - dados");
    for (std::size_t k = 0; k < 5; ++k) {
      row.Sincronismo[k] = f.Number((std::string("Sincronismo - ") + kSyncKinds[k]).c_str());
      // The first kind has no start column, so InicioDeSincronizacao[0] keeps its default.
      if (k > 0) {
        row.InicioDeSincronizacao[k] = f.Number((std::string("Início de sincronização - ") + kSyncKinds[k]).c_str());
      }
    }
  }
  return row;
}

// A meter's Id: six digits of the serial number, a separator, the meter;
// 0 for any other.
std::int32_t MeterOfId(const std::string& id) {
  // Only the length and the last character are checked: "123456-3" gives 3, "123456-7" is above 4
  // and gives 0, and the 13 characters of a virtual unit give 0.
  const std::int32_t meter = id.size() == 8 ? id[7] - '0' : 0;
  return meter >= 1 && meter <= 4 ? meter : 0;
}

}  // namespace

DaoResult<std::optional<VexorSettingsRow>> ReadVexorSettingsRow(const std::string& databasePath, const std::string& id,
                                                                bool virtualUnit) {
  auto db = DaoDatabase::Open(databasePath);
  if (!db) return db.status();
  // The row is returned by value, so it outlives the database that goes out of scope here.
  return ReadVexorSettingsRow(*db, id, virtualUnit);
}

DaoResult<std::optional<VexorSettingsRow>> ReadVexorSettingsRow(DaoDatabase& db, const std::string& id,
                                                                bool virtualUnit) {
  auto rs = db.OpenRecordset("Configurações gerais");
  if (!rs) return rs.status();
  // Seek searches the current index, so the index must be set first.
  if (DaoStatus s = rs->SetIndex("primarykey"); !s.ok()) return s;
  if (DaoStatus s = rs->Seek("=", {DaoValue(id)}); !s.ok()) return s;
  if (rs->NoMatch()) return std::optional<VexorSettingsRow>();

  FieldReader f(*rs);
  const VexorSettingsRow row = ReadRowFields(f, virtualUnit);
  if (!f.Status().ok()) return f.Status();
  return std::optional<VexorSettingsRow>(row);
}

DaoResult<std::int32_t> ReadVexorLowestMeter(DaoDatabase& db) {
  auto rs = db.OpenRecordset("Configurações gerais");
  if (!rs) return rs.status();
  std::int32_t lowest = 0;
  // A failed MoveFirst at Eof means an empty table and not an error: the loop is skipped and the
  // result is 0. Any other failure is returned.
  if (DaoStatus s = rs->MoveFirst(); !s.ok() && !rs->Eof()) return s;
  while (!rs->Eof()) {
    FieldReader f(*rs);
    const std::string id = f.Text("Id");
    if (!f.Status().ok()) return f.Status();
    const std::int32_t meter = MeterOfId(id);
    // A lowest of 0 means none found yet. Meters 3, 1 and 4 take it to 3, 1 and 1, so the order of
    // the rows does not matter.
    if (meter != 0 && (lowest == 0 || meter < lowest)) lowest = meter;
    if (DaoStatus s = rs->MoveNext(); !s.ok()) return s;
  }
  return lowest;
}

DaoResult<std::vector<VexorMemberRow>> ReadVexorMemberRows(const std::string& databasePath) {
  auto db = DaoDatabase::Open(databasePath);
  if (!db) return db.status();
  return ReadVexorMemberRows(*db);
}

DaoResult<std::vector<VexorMemberRow>> ReadVexorMemberRows(DaoDatabase& db) {
  auto rs = db.OpenRecordset("Unidades");
  if (!rs) return rs.status();
  if (DaoStatus s = rs->SetIndex("primarykey"); !s.ok()) return s;
  std::vector<VexorMemberRow> rows;
  if (DaoStatus s = rs->MoveFirst(); !s.ok() && !rs->Eof()) return s;
  while (!rs->Eof()) {
    FieldReader f(*rs);
    VexorMemberRow m;
    m.Id = f.Text("Id");
    m.Indice = f.Long("Índice");
    m.K = f.Number("K");
    m.Master = f.Flag("Master");
    // Checked before the push: a row that fails ends the read, and the caller gets the status and
    // not a partial list.
    if (!f.Status().ok()) return f.Status();
    rows.push_back(std::move(m));
    if (DaoStatus s = rs->MoveNext(); !s.ok()) return s;
  }
  return rows;
}

DaoResult<std::optional<ConnLogRow>> ReadLastConnLogRow(DaoDatabase& db) {
  auto rs = db.OpenRecordset("Log de conexão");
  if (!rs) return rs.status();
  if (DaoStatus s = rs->SetIndex("primarykey"); !s.ok()) return s;
  if (DaoStatus s = rs->MoveLast(); !s.ok()) return s;
  if (rs->Eof()) return std::optional<ConnLogRow>();  // an empty log
  auto data = rs->Field("Data");
  if (!data) return data.status();
  auto setup = rs->Field("Duração - discagem");
  if (!setup) return setup.status();
  auto total = rs->Field("Duração - total");
  if (!total) return total.status();
  auto result = rs->Field("Resultado");
  if (!result) return result.status();
  // Filled only once all four fields were read, so a failure returns no partly filled row. A null
  // Resultado becomes empty text.
  ConnLogRow row;
  row.Data = data->AsDate();
  row.DurationSetup = setup->AsDate();
  row.DurationTotal = total->AsDate();
  row.Resultado = result->IsNull() ? std::string() : result->AsText();
  return std::optional<ConnLogRow>(row);
}

// The length of the Id decides the path: 13 characters take the virtual unit's, any other length
// the meter's. The stored flag counts only for a meter.
DaoResult<VexorLoadRead> ReadVexorLoad(DaoDatabase& db, const std::string& path, const std::string& id, bool stored) {
  const bool isVirtual = id.size() == 13;
  VexorLoadRead read;
  read.DatabasePath = path;
  read.Id = id;
  if (isVirtual) {
    auto row = ReadVexorSettingsRow(db, id, true);
    if (!row) return row.status();
    read.Row = std::move(*row);
    // Without a settings row the members are not read; the caller gets a good result with Row
    // empty.
    if (!read.Row) return read;
    auto members = ReadVexorMemberRows(db);
    if (!members) return members.status();
    read.Members = std::move(*members);
    return read;
  }
  // A meter's row and the lowest meter of its registrar in one walk over
  // the few rows of the file: each meter of a registrar reads them.
  {
    auto rs = db.OpenRecordset("Configurações gerais");
    if (!rs) return rs.status();
    if (DaoStatus s = rs->SetIndex("primarykey"); !s.ok()) return s;
    // The Id is converted to the type of the table's first field, so that the comparison below is
    // between like values. This relies on "Id" being that first field.
    const DaoResult<DaoValue> key = DaoCoerce(rs->Def().fields.front(), DaoValue(id));
    if (!key) return key.status();
    std::int32_t lowest = 0;
    while (!rs->Eof()) {
      FieldReader f(*rs);
      // This local hides the parameter of the same name inside the loop; the check after the block
      // reads the parameter again.
      const DaoValue stored = f.Get("Id");
      if (!f.Status().ok()) return f.Status();
      if (stored == *key) {
        // The walk goes on after the match, because a later row may hold a lower meter. For
        // "123456-2" in a file that also has "123456-1", Row is that of meter 2 and LowestMeter
        // becomes 1.
        read.Row = ReadRowFields(f, false);
        if (!f.Status().ok()) return f.Status();
      }
      const std::int32_t meter = stored.IsNull() ? 0 : MeterOfId(stored.AsText());
      if (meter != 0 && (lowest == 0 || meter < lowest)) lowest = meter;
      if (DaoStatus s = rs->MoveNext(); !s.ok()) return s;
    }
    if (!read.Row) return read;
    read.Row->LowestMeter = lowest;
  }
  if (!stored) return read;
  // Position 7 is the meter's digit: "123456-3" gives "3". An Id shorter than 7 characters would
  // make substr throw; ReadVexorLoadAhead lets only 8 or 13 through.
  auto period = MemMassGetStoredPeriod(db, static_cast<std::int32_t>(UnitIdValue(id.substr(7, 1))));
  if (!period) return period.status();
  read.StoredPeriod = *period;
  auto last = ReadLastConnLogRow(db);
  if (!last) return last.status();
  read.LastAccess = *last;
  return read;
}

std::shared_ptr<const UnitSettingsRead> ReadVexorLoadAhead(DaoDatabase& db, const std::string& path,
                                                           const std::string& id) {
  // Null stands both for an Id of another length and for a failed read, whose status is dropped. A
  // read that finds no row is not null: it comes back with Row empty. The stored flag keeps its
  // default, so a meter's period and last access are read too.
  if (id.size() != 8 && id.size() != 13) return nullptr;
  auto read = ReadVexorLoad(db, path, id);
  if (!read) return nullptr;
  return std::make_shared<const VexorLoadRead>(std::move(*read));
}

}  // namespace vexor
