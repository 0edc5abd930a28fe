#include "units/nbr14522/exports/Nbr14522EnergyCounters.h"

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
  if (std::fabs(r - v) == 0.5) r = 2 * std::round(v / 2);
  return static_cast<std::int64_t>(r);
}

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
  if ((ByteAt(a, 152) == 0x06 && ByteAt(a, 153) == 0x81) || (ByteAt(a, 152) >> 4) == 1)
    for (auto& x : c) x = Exchanged(x);
  return c;
}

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
  exports::FiveMinuteSeries out;
  out.Start = StartDate;
  const std::int64_t N = HalfEven((EndDate - StartDate) * 288);
  if (N < 1 || QuantityCodes.empty()) return out;
  const std::size_t n = QuantityCodes.size();
  out.Columns = n;
  out.Values.assign(static_cast<std::size_t>(N) * n, exports::kMissingValue);
  std::vector<int> channel(n, 0);

  auto db = DaoDatabase::Open(DatabasePath);
  if (!db) return db.status();
  double K = 0, Kv = 0, Ki = 0;
  {
    auto rs = db->OpenRecordset("Configurações gerais");
    if (!rs) return rs.status();
    if (DaoStatus s = rs->SetIndex("primarykey"); !s) return s;
    if (!rs->Eof()) {
      K = rs->FieldOrNull(rs->FieldIndex("K")).AsDouble();
      Kv = rs->FieldOrNull(rs->FieldIndex("Kv")).AsDouble();
      Ki = rs->FieldOrNull(rs->FieldIndex("Ki")).AsDouble();
    }
  }
  bool done = false;
  for (const auto& [table, stem] :
       {std::pair{"Faturamento atual", "Comando 21"}, {"Faturamento histórico", "Comando 22"}}) {
    if (done) break;
    auto rs = db->OpenRecordset(table);
    if (!rs) return rs.status();
    if (DaoStatus s = rs->SetIndex("primarykey"); !s) return s;
    if (rs->Eof()) continue;
    if (DaoStatus s = rs->MoveLast(); !s) return s;
    for (int g = 0; g < kChannelGroups && !done; ++g) {
      const std::optional<ByteString> a = StoredBlock(*rs, std::string(stem) + GroupSuffix(g));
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
      int field;
      double multiplier;
    };
    std::vector<Use> uses;
    for (std::size_t k = 0; k < n; ++k)
      if (channel[k] > 3 * g && channel[k] <= 3 * g + 3) uses.push_back({k, channel[k] - 3 * g, 0});
    if (uses.empty()) continue;
    auto rs = db->OpenRecordset("Contadores" + GroupSuffix(g));
    if (!rs) return rs.status();
    if (DaoStatus s = rs->SetIndex("primarykey"); !s) return s;
    const std::string suffix = GroupSuffix(g);
    for (Use& u : uses) {
      u.field = rs->FieldIndex("Canal " + suffix.substr(2 + 3 * static_cast<std::size_t>(u.field - 1), 2));
      if (u.field < 0) return DaoStatus(kDaoErrItemNotFound, "Campo ausente na tabela \"Contadores" + suffix + "\".");
      u.multiplier = CodeMultiplier(QuantityCodes[u.k], K, Kv, Ki);
    }
    const int dateAt = rs->FieldIndex("Data");
    if (DaoStatus s = rs->Seek(DaoSeek::Greater, {StartDate}); !s) return s;
    const std::int64_t endSeconds = SerialToSeconds(EndDate);
    while (!rs->NoMatch() && !rs->Eof()) {
      const double d = rs->FieldDouble(dateAt);
      if (SerialToSeconds(d) > endSeconds) break;
      const std::int64_t i = HalfEven((d - StartDate) * 288) - 1;
      if (i >= 0 && i < N) {
        for (const Use& u : uses) {
          const DaoValue v = rs->FieldOrNull(u.field);
          if (v.IsNull())
            return DaoStatus(kDaoErrNullInRequired, "Contador nulo na tabela \"Contadores" + suffix + "\".");
          out.Values[static_cast<std::size_t>(i) * n + u.k] = v.AsDouble() * u.multiplier;
        }
      }
      if (DaoStatus s = rs->MoveNext(); !s) return s;
    }
  }
  return out;
}

DaoStatus CounterSpan(const std::string& DatabasePath, double& first, double& last) {
  first = last = 0;
  auto db = DaoDatabase::Open(DatabasePath);
  if (!db) return db.status();
  auto rs = db->OpenRecordset("Contadores" + GroupSuffix(0));
  if (!rs) return rs.status();
  if (DaoStatus s = rs->SetIndex("primarykey"); !s) return s;
  if (rs->Eof()) return DaoStatus::Ok();
  const int at = rs->FieldIndex("Data");
  first = rs->FieldDouble(at);
  if (DaoStatus s = rs->MoveLast(); !s) return s;
  last = rs->FieldDouble(at);
  return DaoStatus::Ok();
}

}  // namespace vexor::nbr14522
