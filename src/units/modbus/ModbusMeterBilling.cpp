// Stored bills of the Modbus meters.
#include "units/modbus/ModbusMeterBilling.h"

#include "common/TaggedTexts.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {

// Reads the bills kept as tagged text in one table and turns a single bill into the report's
// record. ReadBillingPeriods lists what is stored, ReadBillingText fetches one text by its end
// date, and ReadUnitBilling parses that text, driven by a tag table that Apply maps onto the
// facility's and the unit's fields. The callers connect these steps, passing the dates and the
// text from one to the next.
constexpr const char* kBillings = "Faturamentos";

using F = MeterBillField;
// A third value of true takes the tag from the unit's block, otherwise from the parameters block.
// The last two numbers are the matrix cell, kind then scope: "Valor unidade - geração" with 2, 1
// fills Value[2][1]. Tags without them keep 0 and 0, which only the matrix fields use.
constexpr MeterBillTag kTags[] = {
    {"Descrição", F::Description},
    {"Consumo total instalação", F::FacilityConsumption},
    {"Consumo total unidades", F::UnitsConsumption},
    {"Consumo total área comum", F::CommonAreaConsumption},
    {"Tarifa", F::Tariff},
    {"Tarifa R$/kWh", F::TariffPerKWh},
    {"Geração", F::Generation},
    {"Geração R$", F::GenerationValue},
    {"Parcela adicional", F::AdditionalCharge},
    {"Parcela adicional R$", F::AdditionalChargeValue},
    {"Faturamento da área comum", F::CommonAreaBilled},
    {"Fração ideal total", F::IdealFractionTotal},
    {"Identificação", F::Identification, true},
    {"Leitura atual", F::CurrentReading, true},
    {"Data atual", F::CurrentDate, true},
    {"Leitura anterior", F::PreviousReading, true},
    {"Data anterior", F::PreviousDate, true},
    {"Fração ideal unidade", F::IdealFraction, true},
    {"Consumo total", F::Consumption, true, 0, 0},
    {"Consumo distribuidora", F::Consumption, true, 1, 0},
    {"Consumo geração", F::Consumption, true, 2, 0},
    {"Consumo unidade - total", F::Consumption, true, 0, 1},
    {"Consumo unidade - distribuidora", F::Consumption, true, 1, 1},
    {"Consumo unidade - geração", F::Consumption, true, 2, 1},
    {"Consumo área comum - total", F::Consumption, true, 0, 2},
    {"Consumo área comum - distribuidora", F::Consumption, true, 1, 2},
    {"Consumo área comum - geração", F::Consumption, true, 2, 2},
    {"Valor total", F::Value, true, 0, 0},
    {"Valor distribuidora", F::Value, true, 1, 0},
    {"Valor geração", F::Value, true, 2, 0},
    {"Valor unidade - total", F::Value, true, 0, 1},
    {"Valor unidade - distribuidora", F::Value, true, 1, 1},
    {"Valor unidade - geração", F::Value, true, 2, 1},
    {"Valor área comum - total", F::Value, true, 0, 2},
    {"Valor área comum - distribuidora", F::Value, true, 1, 2},
    {"Valor área comum - geração", F::Value, true, 2, 2},
};

// The first block of a tag in the whole text; nothing when missing or empty.
std::optional<std::string> FirstBlock(std::string_view text, std::string_view name) {
  std::vector<std::string> blocks = GetTagValues(text, "", name);
  // Only the first block counts: if it is empty the result is nothing, even when a later block of
  // the same name has content.
  if (blocks.empty() || blocks.front().empty()) return std::nullopt;
  return std::move(blocks.front());
}

void Apply(const MeterBillTag& t, std::string_view block, FacilityBilling& b, MemberBilling& m) {
  // The three readers are lambdas so that a tag is parsed only after its field is known, and only
  // as that field's type.
  const auto number = [&] { return GetTagDouble(block, t.Tag, false, 0); };
  const auto text = [&] { return GetTagValue(block, t.Tag); };
  const auto date = [&] { return GetTagDateTime(block, t.Tag, 0); };
  // Keeps both indexes within 0 to 2 whatever table the caller passes; 2 stays 2 and 3 would wrap
  // to 0.
  const std::size_t kind = t.Kind % 3, scope = t.Scope % 3;
  switch (t.Field) {
    case F::Description: b.Description = text(); break;
    // The three facility consumptions fill only the Total kind of the facility's matrix; the split
    // by kind is stored in the unit's row.
    case F::FacilityConsumption: b.Consumption[BillingKind::Total][FacilityScope::Installation] = number(); break;
    case F::UnitsConsumption: b.Consumption[BillingKind::Total][FacilityScope::Units] = number(); break;
    case F::CommonAreaConsumption: b.Consumption[BillingKind::Total][FacilityScope::CommonArea] = number(); break;
    case F::Tariff: b.TariffText = text(); break;
    case F::TariffPerKWh: b.TariffRate = number(); break;
    case F::Generation: b.GenerationText = text(); break;
    case F::GenerationValue: b.GenerationCost = number(); break;
    case F::AdditionalCharge: b.AdditionalText = text(); break;
    case F::AdditionalChargeValue: b.AdditionalCost = number(); break;
    case F::CommonAreaBilled: b.BillCommonArea = GetTagBoolean(block, t.Tag, false); break;
    case F::IdealFractionTotal: b.IdealFractionTotal = number(); break;
    case F::Identification: m.Identification = text(); break;
    case F::CurrentReading: m.CurrentReading = number(); break;
    case F::CurrentDate: m.CurrentDate = date(); break;
    case F::PreviousReading: m.PreviousReading = number(); break;
    case F::PreviousDate: m.PreviousDate = date(); break;
    case F::IdealFraction: m.IdealFraction = number(); break;
    case F::Consumption: m.Consumption[kind][scope] = number(); break;
    case F::Value: m.Value[kind][scope] = number(); break;
  }
}

}  // namespace

std::span<const MeterBillTag> MeterBillTags() { return kTags; }

DaoResult<std::vector<ReportPeriod>> ReadBillingPeriods(DaoDatabase& db) {
  auto rs = OpenTable(db, kBillings);
  if (!rs) return rs.status();
  std::vector<ReportPeriod> periods;
  if (DaoStatus s = rs->MoveFirst(); !s) return s;
  while (!rs->Eof()) {
    const std::string text = RowReader(*rs).Text("Faturamento");
    // A row whose dates do not read still adds an entry, with 0 in their place, so the list has
    // one entry per row. An entry with start 0 cannot be opened through ReadUnitBilling.
    periods.push_back({GetTagDateTime(text, "Início", 0), GetTagDateTime(text, "Término", 0)});
    // A failure midway drops the periods gathered so far and returns only the status.
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  return periods;
}

std::optional<FacilityBilling> ReadUnitBilling(std::string_view text, double StartDate, double EndDate,
                                               const std::string& unitId, std::span<const MeterBillTag> tags) {
  // A start that does not read as a date names no period: such a bill is never found.
  const double start = GetTagDateTime(text, "Início", 0);
  // The match is exact, with no tolerance, so StartDate should be a value parsed from the same
  // text form, as ReadBillingPeriods gives it. The test for 0 comes first, or a StartDate of 0
  // would match a bill whose start is unreadable.
  if (start == 0 || start != StartDate) return std::nullopt;
  const std::optional<std::string> parameters = FirstBlock(text, "Parâmetros");
  if (!parameters) return std::nullopt;
  const std::optional<std::string> own = FirstBlock(text, "Faturamento");
  if (!own) return std::nullopt;
  FacilityBilling b;
  b.StartDate = StartDate;
  // Taken from the caller and not compared with the text's "Término", so the caller must pass the
  // end that belongs to this bill.
  b.EndDate = EndDate;
  MemberBilling m;
  m.Id = unitId;
  m.BillingType = 2;
  // Both records go to Apply because the tag's field decides which one is written. If two tags
  // name the same field and cell, the later one wins.
  for (const MeterBillTag& t : tags) Apply(t, t.Row ? *own : *parameters, b, m);
  // Moved only after the loop, since the tags write into m until then.
  b.Members.push_back(std::move(m));
  return b;
}

// Has three outcomes to tell apart: a failed status, an ok result holding no text, and an ok
// result with the text that ReadUnitBilling takes.
DaoResult<std::optional<std::string>> ReadBillingText(DaoDatabase& db, double EndDate) {
  auto rs = OpenTable(db, kBillings);
  if (!rs) return rs.status();
  // Looks for a key equal to EndDate, not the nearest one, so the date must be the stored one.
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {EndDate}); !s) return s;
  if (rs->NoMatch()) return std::optional<std::string>();
  return std::optional<std::string>(RowReader(*rs).Text("Faturamento"));
}

}  // namespace vexor
