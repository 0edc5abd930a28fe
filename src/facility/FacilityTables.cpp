/*
 * Copies the tables of a facility database into plain row structs and gathers trouble as texts
 * instead of failing. Once the file is open, the general row is sought by its key, then the
 * requested tables are walked in turn. A shared template does the walking, and a lambda per table
 * turns the current row into its struct. Both the row reader and the template write into the one
 * result being built, so an unreadable table does not stop the next.
 */
#include "facility/FacilityTables.h"

#include <filesystem>
#include <system_error>

#include "platform/DaoDatabase.h"
#include "units/framework/SettingsRows.h"

namespace vexor {

namespace {

// A row reader that notes the null numbers of its table.
class CheckedRow {
 public:
  CheckedRow(const DaoRecordset& rs, const char* table, FacilityTables& out) : r_(rs), table_(table), out_(out) {}
  std::string Text(const char* field) const { return r_.Text(field); }
  // The value is still converted after the problem is noted, so a null number never drops its row:
  // a member without "K" adds one text and stays in Members.
  double Number(const char* field) const {
    const DaoValue v = r_.Get(field);
    if (v.IsNull()) Null(field);
    return v.AsDouble();
  }
  std::int32_t Long(const char* field) const {
    const DaoValue v = r_.Get(field);
    if (v.IsNull()) Null(field);
    return v.AsInt32();
  }
  bool Bool(const char* field) const { return r_.Bool(field); }

 private:
  void Null(const char* field) const {
    out_.Problems.push_back("\"" + std::string(field) + "\" sem valor em \"" + table_ + "\".");
  }
  RowReader r_;
  const char* table_;
  FacilityTables& out_;
};

// read must not keep the CheckedRow it gets, a temporary of that one call. rows may be a vector
// inside out.
template <class Row, class Read>
void ReadRows(DaoDatabase& db, const char* table, std::vector<Row>& rows, FacilityTables& out, Read read) {
  DaoResult<DaoRecordset> rs = OpenTable(db, table);
  if (!rs.ok()) {
    out.Problems.push_back("A tabela \"" + std::string(table) + "\" não pôde ser lida.");
    return;
  }
  DaoStatus s = rs->MoveFirst();
  for (; s.ok() && !rs->Eof(); s = rs->MoveNext()) {
    // Tested while the cursor is on a row: a table of exactly 10000 rows ends at Eof without a
    // note, and row 10001 brings the note and the stop.
    if (rows.size() == kFacilityMaxRows) {
      out.Notes.push_back("A tabela \"" + std::string(table) + "\" tem mais de " + std::to_string(kFacilityMaxRows) +
                          " linhas; apenas as primeiras foram lidas.");
      return;
    }
    rows.push_back(read(CheckedRow(*rs, table, out)));
  }
  // Rows read before a failed move stay in rows, beside the problem.
  if (!s.ok()) out.Problems.push_back("A tabela \"" + std::string(table) + "\" não pôde ser lida.");
}

}  // namespace

FacilityTables ReadFacilityTables(const std::string& path, const std::string& id, FacilityTableSet tables) {
  FacilityTables out;
  std::error_code ec;
  // The error_code overload reports failure without throwing. An empty or missing path returns
  // with Opened false and no problem text.
  if (path.empty() || !std::filesystem::exists(path, ec)) return out;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
  if (!db.ok()) return out;
  out.Opened = true;

  // An id without a row leaves General empty and adds no problem.
  DaoResult<DaoRecordset> general = OpenTable(*db, "Configurações gerais");
  if (!general.ok()) {
    out.Problems.push_back("A tabela \"Configurações gerais\" não pôde ser lida.");
  } else if (general->Seek(DaoSeek::Equal, {DaoValue(id)}).ok() && !general->NoMatch()) {
    const CheckedRow r(*general, "Configurações gerais", out);
    FacilityGeneralRow g;
    g.Id = r.Text("Id");
    g.Index = r.Long("Índice");
    g.Identification = r.Text("Identificação");
    g.Company = r.Text("Empresa");
    g.UserName = r.Text("Usuário");
    g.Email = r.Text("Email");
    g.Telephone = r.Text("Telefone");
    out.General = std::move(g);
  }
  if (tables.Groups) {
    ReadRows(*db, "Grupos", out.Groups, out, [](const CheckedRow& r) {
      return FacilityGroupRow{r.Text("Índice"), r.Text("Identificação")};
    });
  }
  if (tables.Members) {
    ReadRows(*db, "Unidades", out.Members, out, [](const CheckedRow& r) {
      FacilityMemberRow m;
      m.Index = r.Text("Índice");
      m.Key = r.Text("Id");
      m.Identification = r.Text("Identificação");
      m.K = r.Number("K");
      m.BillingType = r.Long("Tipo de faturamento");
      return m;
    });
  }
  if (tables.Billings) {
    ReadRows(*db, "Faturamentos", out.Billings, out, [](const CheckedRow& r) {
      FacilityBillingRow b;
      b.Date = r.Number("Data");
      b.Description = r.Text("Descrição");
      b.TotalConsumptionKwh = r.Number("Consumo total kWh");
      b.TariffText = r.Text("Tarifa");
      b.TariffRate = r.Number("Tarifa R$/kWh");
      b.GenerationText = r.Text("Geração");
      b.GenerationCost = r.Number("Geração R$");
      b.AdditionalText = r.Text("Parcela adicional");
      b.AdditionalCost = r.Number("Parcela adicional R$");
      b.BillCommonArea = r.Bool("Faturamento da área comum");
      return b;
    });
  }
  return out;
}

}  // namespace vexor
