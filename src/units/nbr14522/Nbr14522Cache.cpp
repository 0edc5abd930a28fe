// The NBR 14522 cache database.
#include "units/nbr14522/Nbr14522Cache.h"

#include <cstdio>
#include <limits>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "reports/ExportationSettings.h"
#include "units/nbr14522/Nbr14522InstantVars.h"
#include "units/nbr14522/protocol/Nbr14522Frame.h"

namespace vexor::nbr14522 {

namespace {

// 0x21 gives "21", the digits that complete a field name such as "Comando 21".
std::string TwoHex(std::uint8_t c) {
  char b[4];
  std::snprintf(b, sizeof b, "%02X", c);
  return b;
}

// Reads fields, keeping the first failure.
class Fields {
 public:
  // Keeps a reference, so the recordset must outlive this object, and Get reads whichever row is
  // current at the time of the call.
  explicit Fields(const DaoRecordset& rs) : rs_(rs) {}
  DaoValue Get(const std::string& name) {
    // After a failure the later reads return an empty value without touching the recordset. A
    // caller can thus read a whole row straight through and test Status() once, before it uses the
    // values.
    if (!status_.ok()) return {};
    auto v = rs_.Field(name);
    if (!v) {
      status_ = v.status();
      return {};
    }
    return *v;
  }
  std::int32_t Long(const std::string& n) { return Get(n).AsInt32(); }
  double Number(const std::string& n) { return Get(n).AsDouble(); }
  bool Flag(const std::string& n) { return Get(n).AsBool(); }
  std::string Text(const std::string& n) {
    const DaoValue v = Get(n);
    return v.IsNull() ? std::string() : v.AsText();
  }
  const DaoStatus& Status() const { return status_; }

 private:
  const DaoRecordset& rs_;
  DaoStatus status_;
};

// Leaves the calling function with the first failed status. The do/while makes it a single
// statement, which its uses under an unbraced "for" or "if" depend on.
#define VX_TRY(expr)                  \
  do {                                \
    DaoStatus s_ = (expr);            \
    if (!s_.ok()) return s_;          \
  } while (0)

DaoResult<DaoRecordset> OpenIndexed(DaoDatabase& db, const std::string& table) {
  auto rs = db.OpenRecordset(table);
  if (!rs) return rs.status();
  // Seek needs a current index, and with this one set MoveFirst and MoveLast go by key order,
  // which is how OpenCache finds the first and last dates.
  if (DaoStatus s = rs->SetIndex("primarykey"); !s.ok()) return s;
  return rs;
}

// Seeks the key; edits the row found or adds one.
DaoStatus SeekOrAdd(DaoRecordset& rs, double key) {
  VX_TRY(rs.Seek("=", {DaoValue(key)}));
  // Both branches leave a row open for writing: the caller must set its fields and then call
  // Update.
  return rs.NoMatch() ? rs.AddNew() : rs.Edit();
}

std::optional<ByteString> StoredAnswer(const std::string& text) {
  if (text.size() != kBlockTextLength) return std::nullopt;
  return AnswerFromHex(text);
}

double DateAt(std::string_view a, std::size_t timeAt, std::size_t dateAt) {
  // A date that cannot be read becomes 0, the value the callers below test for as "no date".
  return MeterDateTime(a, timeAt, dateAt).value_or(0);
}

// Whole blocks of a kept mass-memory answer, as text; nothing when not whole.
std::optional<std::string> MassText(const ByteString& a) {
  if (a.empty() || a.size() % kBlockLength != 0) return std::nullopt;
  return AnswerToHex(a);
}

// Writes the 16 entries of ten bytes that start at offset 5: code in one byte, reader in three,
// then time and date. Entry 1 has base 15, so its code is at 15, its reader at 16, its time at 19
// and its date at 22. The moment is the key, so an entry met again edits its row instead of adding
// a second.
DaoStatus SaveAlterations(DaoDatabase& db, const KeptAnswers& kept) {
  const ByteString& a = kept.Of(0x28);
  if (a.size() < kBlockLength) return DaoStatus::Ok();
  auto rs = OpenIndexed(db, "Alterações");
  if (!rs) return rs.status();
  for (std::size_t r = 0; r < 16; ++r) {
    const std::size_t base = 5 + 10 * r;
    const double when = DateAt(a, base + 4, base + 7);
    // An entry without a date is skipped rather than ending the loop, so the entries after it are
    // still stored.
    if (when == 0) continue;
    const auto code = BcdNumber(a, base, 1);
    const auto reader = BcdNumber(a, base + 1, 3);
    VX_TRY(SeekOrAdd(*rs, when));
    VX_TRY(rs->SetField("Data", when));
    VX_TRY(rs->SetField("Código", static_cast<int>(code.value_or(0))));
    VX_TRY(rs->SetField("Leitora", static_cast<long long>(reader.value_or(0))));
    VX_TRY(rs->Update());
  }
  return DaoStatus::Ok();
}

// Same scheme as SaveAlterations with 20 entries of twelve bytes: start time, start date, end time
// and end date, three bytes each. Entry 1 has base 17, so its end time is at 23 and its end date
// at 26. An entry lacking either moment is left out.
DaoStatus SaveInterruptions(DaoDatabase& db, const KeptAnswers& kept) {
  const ByteString& a = kept.Of(0x25);
  if (a.size() < kBlockLength) return DaoStatus::Ok();
  auto rs = OpenIndexed(db, "Interrupções");
  if (!rs) return rs.status();
  for (std::size_t r = 0; r < 20; ++r) {
    const std::size_t base = 5 + 12 * r;
    const double start = DateAt(a, base, base + 3);
    const double end = DateAt(a, base + 6, base + 9);
    if (start == 0 || end == 0) continue;
    VX_TRY(SeekOrAdd(*rs, start));
    VX_TRY(rs->SetField("Início", start));
    VX_TRY(rs->SetField("Término", end));
    VX_TRY(rs->Update());
  }
  return DaoStatus::Ok();
}

// Writes one channel group of a billing row. The commands without a group, 28 and 25, share plain
// columns, while the others go to columns carrying the group's suffix, so saving group 1 into an
// existing row leaves the columns of group 0 as they were. The caller supplies the transaction.
DaoStatus SaveBilling(DaoDatabase& db, bool current, const KeptAnswers& kept, int g, double now) {
  const std::uint8_t params = current ? 0x21 : 0x22;
  const std::string_view p = kept.Slot(params, g);
  if (p.size() < kBlockLength) return DaoStatus::Ok();
  double start, end;
  if (current) {
    start = DateAt(p, 18, 21);
    end = DateAt(p, 12, 15);
  } else {
    start = DateAt(p, 24, 27);
    end = DateAt(p, 18, 21);
    // The start is the key of a historical row, so a missing date stops the save. The current row
    // is not sought by key and takes 0 for a missing date.
    if (start == 0 || end == 0) return DaoStatus::Ok();
  }
  auto rs = OpenIndexed(db, current ? "Faturamento atual" : "Faturamento histórico");
  if (!rs) return rs.status();
  if (current) {
    // A single row, rewritten in place (its key too).
    (void)rs->MoveFirst();
    // Whether there is a row to edit is decided by Eof, not by the result of MoveFirst, which has
    // nothing to move to in an empty table.
    VX_TRY(rs->Eof() ? rs->AddNew() : rs->Edit());
  } else {
    VX_TRY(SeekOrAdd(*rs, start));
  }
  const std::string suffix = GroupSuffix(g);
  VX_TRY(rs->SetField("Início", start));
  VX_TRY(rs->SetField("Término", end));
  VX_TRY(rs->SetField("Comando 28", AnswerToHex(kept.Of(0x28))));
  VX_TRY(rs->SetField("Comando 25", AnswerToHex(kept.Of(0x25))));
  // First line for the current period, second for the historical one; 0x80 belongs to both.
  const std::uint8_t singles[2][5] = {{0x80, 0x23, 0x44, 0x45, 0x46}, {0x80, 0x24, 0x41, 0x42, 0x43}};
  VX_TRY(rs->SetField("Comando " + TwoHex(params) + suffix, AnswerToHex(p)));
  for (std::uint8_t c : singles[current ? 0 : 1])
    VX_TRY(rs->SetField("Comando " + TwoHex(c) + suffix, AnswerToHex(kept.Of(c))));
  const std::uint8_t mass = current ? 0x26 : 0x27;
  // When the kept answer is empty or not made of whole blocks, the column is not set, so an edited
  // row keeps the text it had.
  if (const auto text = MassText(kept.Of(mass))) VX_TRY(rs->SetField("Comando " + TwoHex(mass) + suffix, *text));
  VX_TRY(rs->SetField("Assinatura", FormatYmdHms(now)));
  return rs->Update();
}

}  // namespace

// Group 6 gives " (19-20-21)". SaveCounters cuts the channel numbers out at positions 2, 5 and 8,
// so the two-digit layout must stay as it is.
std::string GroupSuffix(int g) {
  char b[48];
  std::snprintf(b, sizeof b, " (%02d-%02d-%02d)", 3 * g + 1, 3 * g + 2, 3 * g + 3);
  return b;
}

KeptAnswers::KeptAnswers() {
  // These answers start as zero bytes at full length, so length checks pass before the meter has
  // answered. 0x26 and 0x27 are left empty, which MassText turns into nothing to store.
  for (std::uint8_t c : {0x14, 0x23, 0x24, 0x25, 0x28, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x52, 0x80})
    a_[c].assign(kBlockLength, '\0');
  for (std::uint8_t c : {0x21, 0x22, 0x51}) a_[c].assign(kBlockLength * kChannelGroups, '\0');
}

std::string_view KeptAnswers::Slot(std::uint8_t command, int group) const {
  const ByteString& a = a_[command];
  // The whole slot must fit: group 6 needs seven blocks. The view returned points into the kept
  // answer and is valid only until that answer changes.
  if (group < 0 || static_cast<std::size_t>(group + 1) * kBlockLength > a.size()) return {};
  return std::string_view(a).substr(static_cast<std::size_t>(group) * kBlockLength, kBlockLength);
}

// Restores in three steps: the kept answers from the current billing row, the date range of each
// group's counters, and the last connection from the log. An empty table leaves its defaults in
// place. A failure returns at once, with the earlier steps already in out.
DaoStatus OpenCache(DaoDatabase& db, CacheOpening& out) {
  {
    auto rs = OpenIndexed(db, "Faturamento atual");
    if (!rs) return rs.status();
    (void)rs->MoveFirst();
    if (!rs->Eof()) {
      Fields f(*rs);
      const auto take = [&](const std::string& field, std::optional<ByteString>& into) {
        const std::string text = f.Text(field);
        into = StoredAnswer(text);
        // A text of another length is no answer; one of this length must be hex.
        if (!into && text.size() == kBlockTextLength) out.Ignored.push_back(field);
      };
      take("Comando 28", out.Answer28);
      take("Comando 25", out.Answer25);
      for (int g = 0; g < kChannelGroups; ++g) take("Comando 21" + GroupSuffix(g), out.Answer21[static_cast<std::size_t>(g)]);
      // Failed reads give empty texts, which do not count as ignored fields, so the failure shows
      // up here and not in Ignored.
      VX_TRY(f.Status());
    }
  }
  for (int g = 0; g < kChannelGroups; ++g) {
    auto rs = OpenIndexed(db, "Contadores" + GroupSuffix(g));
    if (!rs) return rs.status();
    (void)rs->MoveFirst();
    // The dates stay 0, which SaveCounters takes as "nothing stored yet" when it sets the first
    // date.
    if (rs->Eof()) continue;
    Fields f(*rs);
    const double first = f.Number("Data");
    VX_TRY(rs->MoveLast());
    // The same Fields object now reads the last row, since MoveLast changed the current one.
    const double last = f.Number("Data");
    VX_TRY(f.Status());
    out.Dates.First[static_cast<std::size_t>(g)] = first;
    out.Dates.Last[static_cast<std::size_t>(g)] = last;
  }
  auto rs = OpenIndexed(db, "Log de conexão");
  if (!rs) return rs.status();
  (void)rs->MoveLast();
  if (!rs->Eof() && !rs->Bof()) {
    Fields f(*rs);
    out.LastAccessDate = f.Number("Data");
    out.LastAccessSetupDuration = f.Number("Duração - discagem");
    out.LastAccessTotalDuration = f.Number("Duração - total");
    out.LastAccessResult = f.Text("Resultado");
    VX_TRY(f.Status());
    // Set after the status test, so a log row that could not be read whole does not count as
    // present.
    out.HasLog = true;
  }
  return DaoStatus::Ok();
}

// Fills a local row and hands it over only once every field has been read, so out is empty after a
// failure as well as when no row matches.
DaoStatus ReadSettingsRow(DaoDatabase& db, const std::string& id, std::optional<SettingsRow>& out) {
  out.reset();
  auto rs = OpenIndexed(db, "Configurações gerais");
  if (!rs) return rs.status();
  VX_TRY(rs->Seek("=", {DaoValue(id)}));
  if (rs->NoMatch()) return DaoStatus::Ok();
  Fields f(*rs);
  SettingsRow r;
  r.Indice = f.Long("Índice");
  r.Enabled = f.Flag("Habilitado");
  r.Identification = f.Text("Identificação");
  r.Protocolo = f.Long("Protocolo");
  r.AccessMode = f.Long("Modo de acesso");
  r.AccessTime = f.Number("Horário de acesso");
  r.Address = f.Long("Endereço Modbus");
  r.Baudrate = f.Long("Baud");
  r.ConnType = f.Long("Conexão");
  r.Delay = f.Long("Delay");
  r.IpAddress = f.Text("Endereço IP");
  r.PhoneNumber = f.Text("Número de telefone");
  r.Port = f.Long("Porta");
  r.Timeout = f.Long("Timeout");
  r.K = f.Number("K");
  r.Kv = f.Number("Kv");
  r.Ki = f.Number("Ki");
  r.PU[0] = f.Number("1 PU - tensões");
  r.PU[1] = f.Number("1 PU - correntes");
  // The order fixes the array indexes: "Cota mínima - tensões" goes to CotaMinima[0], "Cota mínima
  // - fatores de potência" to CotaMinima[3].
  const char* q[4] = {"tensões", "correntes", "demandas", "fatores de potência"};
  for (std::size_t i = 0; i < 4; ++i) {
    r.CotaMinima[i] = f.Number(std::string("Cota mínima - ") + q[i]);
    r.CotaMaxima[i] = f.Number(std::string("Cota máxima - ") + q[i]);
    r.Unidade[i] = f.Long(std::string("Unidade - ") + q[i]);
    r.CasasDecimais[i] = f.Long(std::string("Casas decimais - ") + q[i]);
  }
  r.AutoSincronismo[0] = f.Flag("Auto-sincronismo - configurações");
  r.AutoSincronismo[1] = f.Flag("Auto-sincronismo - dados");
  r.Sincronismo[0] = f.Number("Sincronismo - configurações gerais");
  r.Sincronismo[1] = f.Number("Sincronismo - medições");
  r.Sincronismo[2] = f.Number("Início de sincronização - medições");
  VX_TRY(f.Status());
  out = std::move(r);
  return DaoStatus::Ok();
}

DaoStatus ApplyMeasurementParameters(DaoDatabase& db, const std::string& id8, MeasurementParameters& p,
                                     MeasurementOutcome& outcome) {
  outcome = {};
  auto rs = OpenIndexed(db, "Configurações gerais");
  if (!rs) return rs.status();
  VX_TRY(rs->Seek("=", {DaoValue(id8)}));
  if (rs->NoMatch()) return DaoStatus::Ok();
  outcome.RowFound = true;
  Fields f(*rs);
  const bool fromMeter = f.Flag("K do medidor");
  const double k = f.Number("K"), kv = f.Number("Kv"), ki = f.Number("Ki");
  std::string ccee = f.Text("Exportação - CCEE-XML");
  // Every stored value is read and tested before the transaction begins, so an unreadable field
  // ends the call with nothing changed.
  VX_TRY(f.Status());
  DaoTransaction t(db);
  VX_TRY(t.Begin());
  VX_TRY(rs->Edit());
  // After this choice p and the row hold the same constants. With "K do medidor" clear, a stored K
  // of 0.5 and a meter K of 0.6, p.K becomes 0.5 and the row is left alone.
  if (fromMeter && (k != p.K || kv != p.Kv || ki != p.Ki)) {
    VX_TRY(rs->SetField("K", p.K));
    VX_TRY(rs->SetField("Kv", p.Kv));
    VX_TRY(rs->SetField("Ki", p.Ki));
  } else {
    p.K = k;
    p.Kv = kv;
    p.Ki = ki;
  }
  std::vector<std::string> fields;
  std::size_t from = 0;
  // Splits at each comma and keeps empty pieces, so positions hold: "a,,b" gives three fields, the
  // second one empty.
  for (;;) {
    const std::size_t comma = ccee.find(',', from);
    fields.push_back(ccee.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  // Makes indexes 5 and 6 valid even for an empty or short settings string; fields past the ninth
  // are dropped.
  fields.resize(9);
  if (fields[5] == "True" && fields[6] != p.MeterText) {
    fields[6] = p.MeterText;
    if (CheckExportationFields(fields, ExportFormat::CCEEXml).Ok()) {
      std::string joined;
      for (std::size_t i = 0; i < fields.size(); ++i) joined += (i ? "," : "") + fields[i];
      VX_TRY(rs->SetField("Exportação - CCEE-XML", joined));
    } else {
      // The settings string is left as stored, but the update below still goes ahead, so constants
      // written above are kept.
      outcome.MeterTextRefused = true;
    }
  }
  VX_TRY(rs->Update());
  return t.Commit();
}

// Takes the count from the parameters and the values from the blocks, then fits the list to the
// count. It does not tell the caller when the blocks hold fewer values than counted: the rest are
// zeros, which is why SaveCounters checks the capacity itself.
std::int32_t UnpackMassMemory(std::string_view parameters, std::string_view massMemory,
                              std::vector<std::int32_t>& values) {
  values.clear();
  if (parameters.size() < kBlockLength || massMemory.empty()) return 0;
  const std::uint8_t code = ByteAt(massMemory, 0);
  std::optional<std::uint64_t> count;
  // The first byte of the mass memory picks the counter: three BCD bytes at 74 for 0x26 and 0x52,
  // the next three at 77 for 0x27.
  if (code == 0x26 || code == 0x52) {
    count = BcdNumber(parameters, 74, 3);
  } else if (code == 0x27) {
    count = BcdNumber(parameters, 77, 3);
  } else {
    return 0;
  }
  if (!count) return 0;
  // Rounds to the nearest block: a tail of half a block or more is unpacked as far as it goes, a
  // shorter one is dropped.
  const std::size_t k = (massMemory.size() + kBlockLength / 2) / kBlockLength;
  // Each block has 249 data bytes after 7 leading ones, and 249 / 3 * 2 = 166 values. As 249
  // divides by 3, no group of three bytes spans two blocks.
  values.assign(166 * k + 1, 0);
  std::size_t i = 0;
  for (std::size_t b = 0; b < k; ++b) {
    for (std::size_t j = 0; j < 249; ++j) {
      const std::size_t at = kBlockLength * b + 7 + j;
      if (at >= massMemory.size()) break;
      const std::int32_t x = ByteAt(massMemory, at);
      const std::size_t s = 249 * b + j;
      // Three bytes hold two 12-bit values: the first's low byte and the high
      // nibble of the middle byte, then the low nibble and the last byte.
      switch (s % 3) {
        // Bytes 0x34 0x12 0x56 give 0x34 + 256 * 1 = 308 for the first value and 256 * 2 + 0x56 =
        // 598 for the second.
        case 0:
          values[i] = x;
          break;
        case 1:
          values[i] += 256 * (x >> 4);
          values[i + 1] = 256 * (x & 0x0F);
          break;
        default:
          values[i + 1] += x;
          i += 2;
          break;
      }
    }
  }
  const auto n = static_cast<std::int32_t>(*count);
  // A smaller count cuts off the unused end of the last block; a larger one pads with zeros.
  if (n > 0) values.resize(static_cast<std::size_t>(n), 0);
  if (n == 0) values.clear();
  return n;
}

DaoStatus SaveCommandResponse(DaoDatabase& db, const std::string& table, const KeptAnswers& kept, int group,
                              double now) {
  DaoTransaction t(db);
  VX_TRY(t.Begin());
  if (table == "Alterações") {
    VX_TRY(SaveAlterations(db, kept));
  } else if (table == "Interrupções") {
    VX_TRY(SaveInterruptions(db, kept));
  } else if (table == "Faturamento atual") {
    VX_TRY(SaveBilling(db, true, kept, group, now));
  } else if (table == "Faturamento histórico") {
    VX_TRY(SaveBilling(db, false, kept, group, now));
  } else {
    // An unknown table name is reported as ok with nothing written. For a known table, an answer
    // too short to use also ends ok, through an empty commit.
    return DaoStatus::Ok();
  }
  return t.Commit();
}

DaoStatus SaveCounters(DaoDatabase& db, std::string_view parameters, std::string_view massMemory, int group,
                       CounterDates& dates, CountersResult& result) {
  // Set first so that each early return, database failures included, reports Refused; it turns to
  // Stored only after the commit.
  result = CountersResult::Refused;
  if (group < 0 || group >= kChannelGroups) return DaoStatus::Ok();
  const std::size_t g = static_cast<std::size_t>(group);
  if (parameters.size() < (g + 1) * kBlockLength || massMemory.empty()) return DaoStatus::Ok();
  const std::string_view p = parameters.substr(g * kBlockLength, kBlockLength);
  std::optional<std::uint64_t> c;
  double end = 0;
  // The slot's own first byte tells where its count and end date lie, the same date offsets
  // SaveBilling uses.
  switch (ByteAt(p, 0)) {
    case 0x21:
    case 0x51:
      c = BcdNumber(p, 74, 3);
      end = DateAt(p, 12, 15);
      break;
    case 0x22:
      c = BcdNumber(p, 77, 3);
      end = DateAt(p, 18, 21);
      break;
    default:
      return DaoStatus::Ok();
  }
  std::vector<std::int32_t> values;
  const std::int32_t n = UnpackMassMemory(p, massMemory, values);
  // This count was chosen by the parameters' code and n by the mass memory's code, so answers
  // whose counts differ are refused here.
  if (!c || static_cast<std::uint64_t>(n) != *c) return DaoStatus::Ok();
  // Values the blocks do not carry would be stored as zeros: a short answer.
  if (static_cast<std::size_t>(n) > 166 * (massMemory.size() / kBlockLength)) return DaoStatus::Ok();
  // Three channels make one five-minute interval, 288 to a day: 864 values are 288 intervals, so
  // the start is one day before the end. Values beyond a multiple of three are ignored here and in
  // the loop.
  const double start = end - static_cast<double>(n / 3) / 288.0;
  {
    DaoTransaction t(db);
    VX_TRY(t.Begin());
    auto rs = OpenIndexed(db, "Contadores" + GroupSuffix(group));
    if (!rs) return rs.status();
    const std::string suffix = GroupSuffix(group);
    // Looked up once, before the loop, to spare a search by name for each row. For group 1 the
    // suffix " (04-05-06)" gives "Canal 04", "Canal 05" and "Canal 06".
    const int fields[4] = {rs->FieldIndex("Data"), rs->FieldIndex("Canal " + suffix.substr(2, 2)),
                           rs->FieldIndex("Canal " + suffix.substr(5, 2)), rs->FieldIndex("Canal " + suffix.substr(8, 2))};
    for (int f : fields)
      if (f < 0) return DaoStatus(kDaoErrItemNotFound, "Campos ausentes na tabela \"Contadores" + suffix + "\".");
    // The stamps rise: past the newest stored one no row can match, so
    // those rows are added without a seek.
    VX_TRY(rs->MoveLast());
    // With no newest row the bound is minus infinity, so every interval is added without a seek.
    const double newest = rs->Eof() ? -std::numeric_limits<double>::infinity() : rs->FieldDouble(fields[0]);
    double at = start;
    std::vector<DaoValue> key(1);
    for (std::int32_t i = 0; i + 3 <= n; i += 3) {
      const DateParts d = SplitDate(at);
      // A row is stamped with the end of its interval, so the first one is at start plus five
      // minutes. Rebuilding the date from its parts, instead of adding 1/288 each time, keeps
      // rounding errors from piling up and gives the same key when the interval is read again. The
      // minute may reach 60: 10:55 becomes TimeSerial(10, 60, 0), which is 11:00.
      at = DateSerial(d.year, d.month, d.day) + TimeSerial(d.hour, d.minute + 5, 0);
      const std::int32_t* v = values.data() + i;
      bool found = false;
      if (at <= newest) {
        key[0] = DaoValue(at);
        VX_TRY(rs->Seek(DaoSeek::Equal, key));
        found = !rs->NoMatch();
      }
      if (found) {
        // An interval read again with the same counters is left as stored.
        bool same = true;
        for (std::size_t k = 0; k < 3 && same; ++k) {
          const DaoValue stored = rs->FieldOrNull(fields[k + 1]);
          // A null channel counts as different, so a partly filled row is written again.
          same = !stored.IsNull() && stored.AsInt64() == v[k];
        }
        if (same) continue;
        VX_TRY(rs->Edit());
      } else {
        VX_TRY(rs->AddNew());
      }
      VX_TRY(rs->SetField(fields[0], at));
      for (std::size_t k = 0; k < 3; ++k) VX_TRY(rs->SetField(fields[k + 1], v[k]));
      VX_TRY(rs->Update());
    }
    VX_TRY(t.Commit());
  }
  // The range only widens: reading an older period again moves First back and leaves Last alone. A
  // First of 0 means no date yet and takes any start.
  if (dates.Last[g] < end) dates.Last[g] = end;
  if (dates.First[g] == 0 || dates.First[g] > start) dates.First[g] = start;
  result = CountersResult::Stored;
  return DaoStatus::Ok();
}

}  // namespace vexor::nbr14522
