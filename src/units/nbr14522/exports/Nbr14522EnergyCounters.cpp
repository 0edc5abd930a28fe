/*
 * Turns the stored 5-minute records into one scaled column per wanted quantity code. Decode looks
 * the codes up in the parameter answers of the current billing, then of the past one, which gives
 * each code a channel number; it then reads just the channel groups in use and places their values
 * in a grid. The head rows and each group's records are kept in the object, so later calls reuse
 * them. The head comes from LoadHead on first need or from UseHead beforehand.
 */
#include "units/nbr14522/exports/Nbr14522EnergyCounters.h"

#include <algorithm>
#include <cmath>

#include "common/ByteString.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/nbr14522/Nbr14522Cache.h"
#include "units/nbr14522/protocol/Nbr14522Frame.h"

namespace vexor::nbr14522 {

namespace {

// Nearest whole number, halves to even, whatever the rounding mode: run for
// every stored row, so without switching the mode back and forth.
std::int64_t HalfEven(double v) {
  double r = std::round(v);
  // std::round sends halves away from zero, so ties are redone at half scale: 2.5 gives 3, is a
  // tie, and becomes 2 × round(1.25) = 2, while 3.5 gives 2 × round(1.75) = 4.
  if (std::fabs(r - v) == 0.5) r = 2 * std::round(v / 2);
  return static_cast<std::int64_t>(r);
}

// Whether a stamp lies past `end` (`endSeconds` its seconds) to the whole
// second. From 0 on, a serial's seconds never fall as it grows, so a stamp
// not after `end` needs no rounding: asked for every stored row.
bool PastEnd(double d, double end, std::int64_t endSeconds) {
  if (d >= 0 && d <= end) return false;
  return SerialToSeconds(d) > endSeconds;
}

// Swaps 0x17-0x19 with 0x20-0x22 one for one and leaves other codes alone; applied twice it gives
// the code back.
std::uint8_t Exchanged(std::uint8_t c) {
  switch (c) {
    case 0x17: return 0x20;
    case 0x18: return 0x21;
    case 0x19: return 0x22;
    case 0x20: return 0x17;
    case 0x21: return 0x18;
    case 0x22: return 0x19;
    default: return c;
  }
}

// The stored answer of a field as bytes, when it is one whole block.
std::optional<ByteString> StoredBlock(const DaoRecordset& rs, const std::string& field) {
  const int at = rs.FieldIndex(field);
  if (at < 0) return std::nullopt;
  const DaoValue v = rs.FieldOrNull(at);
  if (v.IsNull() || v.AsText().size() != kBlockTextLength) return std::nullopt;
  return AnswerFromHex(v.AsText());
}

}  // namespace

std::array<std::uint8_t, 3> ChannelCodes(std::string_view a) {
  std::array<std::uint8_t, 3> c{ByteAt(a, 195), ByteAt(a, 196), ByteAt(a, 197)};
  // With byte 152 at 0x12 the high digit is 1, so a channel stored as 0x17 comes out as 0x20.
  if ((ByteAt(a, 152) == 0x06 && ByteAt(a, 153) == 0x81) || (ByteAt(a, 152) >> 4) == 1)
    for (auto& x : c) x = Exchanged(x);
  return c;
}

// The codes are written in decimal here but in hexadecimal in Exchanged: 0x17 is 23 and takes Kv,
// 0x20 is 32 and takes Ki. A code in none of the ranges is left unscaled.
double CodeMultiplier(std::int32_t code, double K, double Kv, double Ki) {
  if (code == 1 || code == 2 || code == 3 || (code >= 16 && code <= 22) || code == 37) return K * Kv * Ki;
  if (code == 4 || code == 8 || (code >= 23 && code <= 25) || (code >= 54 && code <= 57) || code == 64 || code == 65)
    return Kv;
  if (code == 5 || code == 9 || (code >= 32 && code <= 34)) return Ki;
  return 1;
}

DaoResult<exports::FiveMinuteSeries> DecodeEnergyCounters(const std::string& DatabasePath, double StartDate,
                                                          double EndDate,
                                                          const std::vector<std::int32_t>& QuantityCodes) {
  // A temporary object serves this one call, so nothing is kept for the next.
  return StoredCounters(DatabasePath).Decode(StartDate, EndDate, QuantityCodes);
}

StoredCounters::StoredCounters(std::string DatabasePath) : path_(std::move(DatabasePath)) {}

// The database is borrowed, not owned, and must outlive this object.
StoredCounters::StoredCounters(DaoDatabase& db, double from, double to) : db_(&db), from_(from), to_(to) {}

StoredCounters::~StoredCounters() = default;

// A set db_ means open, whether borrowed or owned. A failed opening leaves it null, so the next
// call tries again.
DaoStatus StoredCounters::Open() {
  if (db_ != nullptr) return DaoStatus::Ok();
  auto db = DaoDatabase::Open(path_);
  if (!db) return db.status();
  owned_ = std::make_unique<DaoDatabase>(std::move(*db));
  db_ = owned_.get();
  return DaoStatus::Ok();
}

DaoStatus StoredCounters::Span(double& first, double& last) {
  first = last = 0;
  if (DaoStatus s = Open(); !s) return s;
  return CounterSpan(*db_, first, last);
}

namespace {

constexpr const char* kSettings = "Configurações gerais";
// The billing tables, current then past, and the answers each row keeps.
constexpr std::array<std::pair<const char*, const char*>, 2> kBillings{
    {{"Faturamento atual", "Comando 21"}, {"Faturamento histórico", "Comando 22"}}};

}  // namespace

void StoredCounters::UseHead(const DaoResult<DaoRecordset>& settings, const DaoResult<DaoRecordset>& current,
                             const DaoResult<DaoRecordset>& past) {
  // Set first, so that LoadHead does nothing from here on. Failures are only stored; Decode
  // returns them when it comes to need the rows. An empty settings table is no failure and leaves
  // the three constants at 0.
  headLoaded_ = true;
  settings_ = settings.status();
  if (settings && !settings->Eof()) {
    K_ = settings->FieldOrNull(settings->FieldIndex("K")).AsDouble();
    Kv_ = settings->FieldOrNull(settings->FieldIndex("Kv")).AsDouble();
    Ki_ = settings->FieldOrNull(settings->FieldIndex("Ki")).AsDouble();
  }
  TakeBilling(0, current);
  TakeBilling(1, past);
}

// Reads whatever row the recordset stands on, so the caller must have moved it to the newest one.
// An empty table keeps an Ok status with `any` false.
void StoredCounters::TakeBilling(std::size_t t, const DaoResult<DaoRecordset>& newest) {
  Billing& b = billings_[t];
  b.status = newest.status();
  if (!newest || newest->Eof()) return;
  b.any = true;
  for (int g = 0; g < kChannelGroups; ++g)
    b.answers[static_cast<std::size_t>(g)] = StoredBlock(*newest, std::string(kBillings[t].second) + GroupSuffix(g));
}

DaoStatus StoredCounters::LoadHead() {
  if (headLoaded_) return DaoStatus::Ok();
  if (DaoStatus s = Open(); !s) return s;
  // A failed move to the last row becomes the table's result, so UseHead records it like a table
  // that did not open.
  auto newest = [&](const char* table) -> DaoResult<DaoRecordset> {
    auto rs = db_->OpenKeyed(table);
    if (rs && !rs->Eof())
      if (DaoStatus s = rs->MoveLast(); !s) return s;
    return rs;
  };
  UseHead(db_->OpenKeyed(kSettings), newest(kBillings[0].first), newest(kBillings[1].first));
  return DaoStatus::Ok();
}

const StoredCounters::Group& StoredCounters::Counters(int g, double from, double to) {
  Group& c = groups_[static_cast<std::size_t>(g)];
  // The end is compared by whole seconds because PastEnd cuts the rows that way too.
  if (c.loaded && c.from <= from && SerialToSeconds(to) <= SerialToSeconds(c.to)) return c;
  if (c.loaded) {
    // Reads the union, so periods served before stay covered: holding 10 to 20 and asked for 15 to
    // 25, it reads 10 to 25. The slot is overwritten, so a reference from an earlier call for this
    // group then shows the new rows.
    from = std::min(from, c.from);
    to = std::max(to, c.to);
  } else if (to_ > from_) {
    from = std::min(from, from_);
    to = std::max(to, to_);
  }
  c = Group{};
  // Marked loaded before anything can fail, so an error is kept and returned again for a period
  // inside this one, without another try.
  c.loaded = true;
  c.from = from;
  c.to = to;
  const std::string suffix = GroupSuffix(g);
  auto def = db_->TableDef("Contadores" + suffix);
  if (!def) {
    c.open = def.status();
    return c;
  }
  if (def->keyFieldCount < 1) {
    c.open = DaoStatus(kDaoErrNotAnIndex, "'primarykey' is not an index of the table '" + def->name + "'.");
    return c;
  }
  std::vector<int> fields{def->FieldIndex("Data")};
  for (std::size_t j = 0; j < 3; ++j) {
    // For the suffix " (01-02-03)" the two digits are cut at positions 2, 5 and 8, giving "Canal
    // 01", "Canal 02" and "Canal 03".
    c.fields[j] = def->FieldIndex("Canal " + suffix.substr(2 + 3 * j, 2));
    fields.push_back(c.fields[j]);
  }
  const std::int64_t endSeconds = SerialToSeconds(to);
  // A record every 5 minutes, as the meter stores them.
  const auto expected = static_cast<std::size_t>(std::clamp((to - from) * 288 + 1, 0.0, 1e6));
  c.dates.reserve(expected);
  c.values.reserve(3 * expected);
  c.nulls.reserve(3 * expected);
  // A row stamped exactly `from` is left out, as a stamp closes the interval before it. Returning
  // false ends the reading. Nulls are noted rather than refused, because they matter only to a
  // call that uses their channel.
  c.broken = db_->ReadRows(*def, fields, DaoSeek::Greater, from, [&](const DaoRowView& row) {
    const double d = row.Double(0);
    if (PastEnd(d, to, endSeconds)) return false;
    c.dates.push_back(d);
    for (int j = 1; j <= 3; ++j) {
      const bool null = row.IsNull(j);
      c.nulls.push_back(null ? 1 : 0);
      c.values.push_back(null ? 0 : row.Double(j));
    }
    return true;
  });
  return c;
}

DaoResult<exports::FiveMinuteSeries> StoredCounters::Decode(double StartDate, double EndDate,
                                                            const std::vector<std::int32_t>& QuantityCodes) {
  exports::FiveMinuteSeries out;
  out.Start = StartDate;
  // One day makes 288 rows. Less than one row, or no codes, returns before the database is opened.
  const std::int64_t N = HalfEven((EndDate - StartDate) * 288);
  if (N < 1 || QuantityCodes.empty()) return out;
  const std::size_t n = QuantityCodes.size();
  out.Columns = n;
  out.Values.assign(static_cast<std::size_t>(N) * n, exports::kMissingValue);
  // 0 means not found; otherwise 3 × group + position + 1, so the third channel of group 1 is 6.
  std::vector<int> channel(n, 0);

  if (DaoStatus s = LoadHead(); !s) return s;
  if (!settings_) return settings_;
  bool done = false;
  // The past billing is consulted only while a code lacks a channel, so its failure doesn't matter
  // when the current one names them all. Until then a later match replaces an earlier one.
  for (const Billing& b : billings_) {
    if (done) break;
    if (!b.status) return b.status;
    if (!b.any) continue;
    for (int g = 0; g < kChannelGroups && !done; ++g) {
      const std::optional<ByteString>& a = b.answers[static_cast<std::size_t>(g)];
      if (!a) continue;
      const auto codes = ChannelCodes(*a);
      for (int j = 0; j < 3; ++j)
        for (std::size_t k = 0; k < n; ++k)
          if (QuantityCodes[k] == codes[static_cast<std::size_t>(j)]) {
            channel[k] = 3 * g + j + 1;
            break;
          }
      done = true;
      for (int c : channel) done = done && c != 0;
    }
  }

  for (int g = 0; g < kChannelGroups; ++g) {
    struct Use {
      std::size_t k;
      std::size_t column;
      double multiplier;
    };
    std::vector<Use> uses;
    for (std::size_t k = 0; k < n; ++k)
      if (channel[k] > 3 * g && channel[k] <= 3 * g + 3)
        uses.push_back({k, static_cast<std::size_t>(channel[k] - 3 * g - 1), 0});
    if (uses.empty()) continue;
    const Group& c = Counters(g, StartDate, EndDate);
    if (!c.open) return c.open;
    const std::string suffix = GroupSuffix(g);
    for (Use& u : uses) {
      if (c.fields[u.column] < 0)
        return DaoStatus(kDaoErrItemNotFound, "Campo ausente na tabela \"Contadores" + suffix + "\".");
      u.multiplier = CodeMultiplier(QuantityCodes[u.k], K_, Kv_, Ki_);
    }
    const std::int64_t endSeconds = SerialToSeconds(EndDate);
    bool ended = false;
    for (std::size_t r = 0; r < c.dates.size(); ++r) {
      const double d = c.dates[r];
      // The kept rows may span a wider period than this call's, so both ends are cut again here.
      if (d <= StartDate) continue;
      if (PastEnd(d, EndDate, endSeconds)) {
        ended = true;
        break;
      }
      // A stamp closes its interval: from 45000, a record at 45000.5 gives 144 - 1 = row 143. One
      // that rounds to the start itself gives -1 and is skipped.
      const std::int64_t i = HalfEven((d - StartDate) * 288) - 1;
      if (i < 0 || i >= N) continue;
      for (const Use& u : uses) {
        if (c.nulls[3 * r + u.column] != 0)
          return DaoStatus(kDaoErrNullInRequired, "Contador nulo na tabela \"Contadores" + suffix + "\".");
        out.Values[static_cast<std::size_t>(i) * n + u.k] = c.values[3 * r + u.column] * u.multiplier;
      }
    }
    // A reading error counts only if the rows ran out before this period's end; one met later in a
    // wider read does not touch this result.
    if (!ended && !c.broken) return c.broken;
  }
  return out;
}

DaoStatus CounterSpan(const std::string& DatabasePath, double& first, double& last) {
  first = last = 0;
  auto db = DaoDatabase::Open(DatabasePath);
  if (!db) return db.status();
  return CounterSpan(*db, first, last);
}

DaoStatus CounterSpan(DaoDatabase& db, double& first, double& last) {
  first = last = 0;
  auto rs = db.OpenKeyed("Contadores" + GroupSuffix(0));
  if (!rs) return rs.status();
  if (rs->Eof()) return DaoStatus::Ok();
  const int at = rs->FieldIndex("Data");
  first = rs->FieldDouble(at);
  // The key orders the rows by time, so the two ends suffice. With a single record first and last
  // are equal.
  if (DaoStatus s = rs->MoveLast(); !s) return s;
  last = rs->FieldDouble(at);
  return DaoStatus::Ok();
}

}  // namespace vexor::nbr14522
