// The general settings of one site's Kron MultK channels, written into a
// meter's database by a maintenance procedure that takes no part in start-up.
#include <cstdio>
#include <string>

#include "app/load/frmLoadSettings.h"
#include "platform/DaoDatabase.h"
#include "units/framework/SettingsRows.h"

namespace vexor {

namespace {

// One row of the channel table. Its position matters as well as its fields: it is what the
// settings row receives as "Índice".
struct SiteChannel {
  std::int32_t Serial;   // 0: not known, matches no meter
  std::int32_t Address;  // Modbus address
  const char* Name;
};

// The site's 180 metered channels by row number. Only the rows whose serial
// number and address are on record carry them; the others cannot be matched.
constexpr SiteChannel kSiteChannels[] = {
    {1666400, 10, "Escada rolante 1"},
    {0, 0, "Escada rolante 2"},
    {0, 0, "Escada rolante 3"},
    {0, 0, "Escada rolante 4"},
    {1666479, 79, "Letreiros"},
    {1666463, 101, "Loja 101"},
    {0, 0, "Loja 102"},
    {0, 0, "Loja 103"},
    {1666442, 14, "Loja 104/105"},
    {0, 0, "Loja 107/108"},
    {0, 0, "Loja 109"},
    {0, 0, "Loja 110"},
    {0, 0, "Loja 111"},
    {0, 0, "Loja 112"},
    {0, 0, "Loja 113"},
    {0, 0, "Loja 114"},
    {0, 0, "Loja 115"},
    {0, 0, "Loja 117"},
    {0, 0, "Loja 118"},
    {0, 0, "Loja 119"},
    {0, 0, "Loja 121"},
    {0, 0, "Loja 122"},
    {0, 0, "Loja 123"},
    {0, 0, "Loja 123A"},
    {0, 0, "Loja 124"},
    {0, 0, "Loja 125"},
    {0, 0, "Loja 126"},
    {0, 0, "Loja 127"},
    {0, 0, "Loja 128"},
    {0, 0, "Loja 129"},
    {0, 0, "Loja 130"},
    {0, 0, "Loja 131"},
    {0, 0, "Loja 132"},
    {0, 0, "Loja 133"},
    {0, 0, "Loja 134/135"},
    {0, 0, "Loja 137"},
    {0, 0, "Loja 138/139"},
    {0, 0, "Loja 140"},
    {0, 0, "Loja 141"},
    {0, 0, "Loja 142"},
    {0, 0, "Loja 143"},
    {0, 0, "Loja 144"},
    {0, 0, "Loja 145"},
    {0, 0, "Loja 146"},
    {0, 0, "Loja 147"},
    {0, 0, "Loja 148"},
    {0, 0, "Loja 149"},
    {0, 0, "Loja 150"},
    {0, 0, "Loja 152"},
    {0, 0, "Loja 153"},
    {0, 0, "Loja 154"},
    {0, 0, "Loja 155"},
    {0, 0, "Loja 156"},
    {0, 0, "Loja 157"},
    {0, 0, "Loja 158"},
    {0, 0, "Loja 159"},
    {0, 0, "Loja 161"},
    {0, 0, "Loja 162"},
    {0, 0, "Loja 163"},
    {0, 0, "Loja 164"},
    {0, 0, "Loja 165"},
    {0, 0, "Loja 166"},
    {0, 0, "Loja 167"},
    {0, 0, "Loja 168"},
    {0, 0, "Loja 169"},
    {0, 0, "Loja 170"},
    {0, 0, "Loja 171"},
    {0, 0, "Loja 172"},
    {0, 0, "Loja 173"},
    {0, 0, "Loja 174"},
    {0, 0, "Loja 175"},
    {0, 0, "Loja 176"},
    {0, 0, "Loja 177"},
    {0, 0, "Loja 178"},
    {0, 0, "Loja 179"},
    {0, 0, "Loja 180"},
    {0, 0, "Loja 181"},
    {0, 0, "Loja 182"},
    {0, 0, "Loja 183"},
    {0, 0, "Loja 184"},
    {0, 0, "Loja 185"},
    {0, 0, "Loja 186"},
    {0, 0, "Loja 187"},
    {0, 0, "Loja 188"},
    {0, 0, "Loja 190"},
    {0, 0, "Loja 191"},
    {0, 0, "Loja 201"},
    {1666445, 197, "Loja 201A"},
    {0, 0, "Loja 202"},
    {0, 0, "Loja 203"},
    {0, 0, "Loja 204"},
    {0, 0, "Loja 205"},
    {0, 0, "Loja 206"},
    {0, 0, "Loja 207"},
    {0, 0, "Loja 209"},
    {0, 0, "Loja 210"},
    {0, 0, "Loja 211"},
    {0, 0, "Loja 212"},
    {0, 0, "Loja 213"},
    {0, 0, "Loja 214"},
    {0, 0, "Loja 216"},
    {0, 0, "Loja 217"},
    {0, 0, "Loja 218"},
    {0, 0, "Loja 219"},
    {0, 0, "Loja 221"},
    {0, 0, "Loja 222"},
    {0, 0, "Loja 223"},
    {0, 0, "Loja 224"},
    {0, 0, "Loja 225"},
    {0, 0, "Loja 226"},
    {0, 0, "Loja 227"},
    {0, 0, "Loja 228"},
    {0, 0, "Loja 229"},
    {0, 0, "Loja 230"},
    {0, 0, "Loja 231"},
    {0, 0, "Loja 232"},
    {0, 0, "Loja 233"},
    {0, 0, "Loja 234"},
    {0, 0, "Loja 235"},
    {0, 0, "Loja 236"},
    {0, 0, "Loja 237"},
    {0, 0, "Loja 238"},
    {0, 0, "Loja 239"},
    {0, 0, "Loja 241"},
    {0, 0, "Loja 242"},
    {0, 0, "Loja 243"},
    {0, 0, "Loja 244"},
    {0, 0, "Loja 245"},
    {0, 0, "Loja 246"},
    {0, 0, "Loja 247"},
    {0, 0, "Loja 248"},
    {0, 0, "Loja 249"},
    {0, 0, "Loja 250"},
    {0, 0, "Loja 251"},
    {0, 0, "Loja 251A"},
    {0, 0, "Loja 252"},
    {0, 0, "Loja 253"},
    {0, 0, "Loja 254"},
    {0, 0, "Loja 255"},
    {0, 0, "Loja 256"},
    {0, 0, "Loja 257"},
    {0, 0, "Loja 258"},
    {0, 0, "Loja 259"},
    {0, 0, "Loja 260"},
    {0, 0, "Loja 262"},
    {0, 0, "Loja 263"},
    {0, 0, "Loja 264"},
    {0, 0, "Loja 265"},
    {0, 0, "Loja 266"},
    {0, 0, "Loja 267"},
    {0, 0, "Loja 268"},
    {0, 0, "Loja 269"},
    {0, 0, "Loja 270"},
    {0, 0, "Loja 271"},
    {0, 0, "Loja 272"},
    {0, 0, "Loja 273"},
    {0, 0, "Loja 274"},
    {0, 0, "Loja 275"},
    {0, 0, "Loja 276"},
    {0, 0, "Loja 277"},
    {0, 0, "Loja 278"},
    {1666437, 4, "Quiosque 101"},
    {0, 0, "Quiosque 102"},
    {0, 0, "Quiosque 103"},
    {0, 0, "Quiosque 104"},
    {0, 0, "Quiosque 105"},
    {0, 0, "Quiosque 106"},
    {0, 0, "Quiosque 107"},
    {0, 0, "Quiosque 108"},
    {0, 0, "Quiosque 109"},
    {0, 0, "Quiosque 201"},
    {0, 0, "Quiosque 202"},
    {0, 0, "Quiosque 204"},
    {0, 0, "Quiosque 205"},
    {0, 0, "Quiosque 206"},
    {0, 0, "Quiosque 207"},
    {0, 0, "Quiosque 208"},
    {0, 0, "Quiosque 209"},
    {0, 0, "Quiosque 210"},
    {1666453, 211, "Quiosque 211"},
};
// The positions are written to the meter's database, so a row added or dropped would shift the
// index of those after it. The count stops that at compile time, but two rows changing places
// would pass.
static_assert(std::size(kSiteChannels) == 180);

// The site's network address (a documentation range: the real one is kept
// with the site's records).
constexpr const char* kSiteAddress = "192.0.2.10";

}  // namespace

// Finds the meter's channel by Id and writes one settings row for it into the database at
// MemMassName. Between two meters only the Id, the index, the name and the Modbus address differ;
// the other values are the same constants. The caller gets no result: an unknown Id, a file that
// does not open and a row that cannot be written all end quietly.
void Populate_Kron_MulK_MemMass(const std::string& MemMassName, const std::string& Id) {
  std::int32_t row = -1;
  for (std::size_t i = 0; i < std::size(kSiteChannels) && row < 0; ++i) {
    // Without this skip an Id of eight zeros would match the first row whose serial number is not
    // known.
    if (kSiteChannels[i].Serial == 0) continue;
    char digits[16];
    // The Id is compared as text padded to eight digits: serial 1666400 becomes "01666400", so an
    // Id of "1666400" without the zero finds nothing. Sixteen bytes hold any 32-bit number with
    // its sign and the terminator.
    std::snprintf(digits, sizeof digits, "%08d", static_cast<int>(kSiteChannels[i].Serial));
    if (Id == digits) row = static_cast<std::int32_t>(i);
  }
  // Left before the database is opened, so an Id that is not in the table does not touch the file.
  if (row < 0) return;
  const SiteChannel& channel = kSiteChannels[row];
  DaoResult<DaoDatabase> db = DaoDatabase::Open(MemMassName);
  if (!db) return;
  DaoResult<DaoRecordset> rs = OpenTable(*db, "Configurações gerais");
  // The row is opened for writing here; from this point it must end in Update or CancelUpdate, as
  // the last lines do.
  if (!rs || !EditOrAdd(*rs, DaoValue(Id))) return;
  RowWriter w(*rs);
  w.Set("Id", Id);
  // Both fields take the same Id.
  w.Set("Id master", Id);
  // The index counts from zero over the whole table, unknown channels included: "Escada rolante 1"
  // is 0, "Loja 101" is 5 and "Quiosque 211" is 179.
  w.Set("Índice", row);
  w.Set("Habilitado", true);
  w.Set("Identificação", channel.Name);
  for (const char* field : {"Empresa", "Usuário", "Email", "Telefone"}) w.Set(field, "-");
  w.Set("Conexão", 2);
  w.Set("Endereço IP", kSiteAddress);
  w.Set("Porta", 10562);
  // The address comes from the record and does not follow from the index: "Loja 101" has index 5
  // and address 101.
  w.Set("Endereço Modbus", channel.Address);
  w.Set("Delay", 2500);
  w.Set("Timeout", 5000);
  w.Set("K", 1.0);
  w.Set("Kv", 1.0);
  w.Set("Ki", 1.0);
  // The two 1 PU values equal the upper limits written below for the same quantities, 250 for
  // voltages and 50 for currents.
  w.Set("1 PU - tensões", 250.0);
  w.Set("1 PU - correntes", 50.0);
  w.Set("Cota mínima - tensões", 1.0);
  w.Set("Cota máxima - tensões", 250.0);
  w.Set("Unidade - tensões", 0);
  w.Set("Casas decimais - tensões", 1);
  w.Set("Cota mínima - correntes", 1.0);
  w.Set("Cota máxima - correntes", 50.0);
  w.Set("Unidade - correntes", 0);
  w.Set("Casas decimais - correntes", 1);
  w.Set("Cota mínima - demandas", 0.0);
  w.Set("Cota máxima - demandas", 25000.0);
  w.Set("Unidade - demandas", 1);
  w.Set("Casas decimais - demandas", 1);
  w.Set("Cota mínima - fatores de potência", 0.0);
  w.Set("Cota máxima - fatores de potência", 1.0);
  w.Set("Unidade - fatores de potência", 0);
  w.Set("Casas decimais - fatores de potência", 3);
  w.Set("Auto-sincronismo - configurações", true);
  w.Set("Auto-sincronismo - dados", true);
  // The writer is asked once, after the last field, so the row is either saved with everything
  // above or given up as a whole, never left half filled.
  if (w.status()) {
    (void)rs->Update();
  } else {
    rs->CancelUpdate();
  }
}

}  // namespace vexor
