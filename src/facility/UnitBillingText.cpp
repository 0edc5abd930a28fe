#include "facility/UnitBillingText.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "common/CodePage.h"
#include "common/CoerceTexts.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/TaggedTexts.h"
#include "common/moduleCRC16.h"

namespace vexor {

namespace {

using F = MeterBillField;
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

// Where a tag's value lives in the record, by the form the text gives it;
// exactly one pointer is set. Const for the writer, mutable for the reader.
template <bool Const>
struct BillCell {
  template <class T>
  using Ptr = std::conditional_t<Const, const T*, T*>;
  Ptr<std::string> Text = nullptr;
  Ptr<double> Number = nullptr;
  Ptr<double> Date = nullptr;
  Ptr<bool> Flag = nullptr;
};

template <class Billing, class Member>
BillCell<std::is_const_v<Billing>> CellOf(const MeterBillTag& t, Billing& b, Member& m) {
  using namespace BillingKind;
  BillCell<std::is_const_v<Billing>> c;
  const std::size_t kind = t.Kind % 3, scope = t.Scope % 3;
  switch (t.Field) {
    case F::Description: c.Text = &b.Description; break;
    case F::FacilityConsumption: c.Number = &b.Consumption[Total][FacilityScope::Installation]; break;
    case F::UnitsConsumption: c.Number = &b.Consumption[Total][FacilityScope::Units]; break;
    case F::CommonAreaConsumption: c.Number = &b.Consumption[Total][FacilityScope::CommonArea]; break;
    case F::Tariff: c.Text = &b.TariffText; break;
    case F::TariffPerKWh: c.Number = &b.TariffRate; break;
    case F::Generation: c.Text = &b.GenerationText; break;
    case F::GenerationValue: c.Number = &b.GenerationCost; break;
    case F::AdditionalCharge: c.Text = &b.AdditionalText; break;
    case F::AdditionalChargeValue: c.Number = &b.AdditionalCost; break;
    case F::CommonAreaBilled: c.Flag = &b.BillCommonArea; break;
    case F::IdealFractionTotal: c.Number = &b.IdealFractionTotal; break;
    case F::Identification: c.Text = &m.Identification; break;
    case F::CurrentReading: c.Number = &m.CurrentReading; break;
    case F::CurrentDate: c.Date = &m.CurrentDate; break;
    case F::PreviousReading: c.Number = &m.PreviousReading; break;
    case F::PreviousDate: c.Date = &m.PreviousDate; break;
    case F::IdealFraction: c.Number = &m.IdealFraction; break;
    case F::Consumption: c.Number = &m.Consumption[kind][scope]; break;
    case F::Value: c.Number = &m.Value[kind][scope]; break;
  }
  return c;
}

// The tag of a field; a matrix's names its cell.
std::string_view TagOf(MeterBillField field, int kind = 0, int scope = 0) {
  for (const MeterBillTag& t : kTags) {
    if (t.Field == field && t.Kind == kind && t.Scope == scope) return t.Tag;
  }
  return {};
}

// Tags in order; the first value that cannot stand in its tag names the field.
class TagList {
 public:
  void Add(std::string_view name, std::string_view value) {
    if (!refused_.empty()) return;
    const std::optional<std::string> tag = MakeTag(name, value);
    if (tag) {
      text_ += *tag;
    } else {
      refused_ = std::string(name);
    }
  }
  void Date(std::string_view name, double value) { Add(name, TagDateTimeText(value)); }
  void Add(std::string_view name, const BillCell<true>& c) {
    if (c.Text) Add(name, *c.Text);
    if (c.Number) Add(name, UnitBillingNumberText(*c.Number));
    if (c.Date) Date(name, *c.Date);
    if (c.Flag) Add(name, TagBooleanText(*c.Flag));
  }
  // The tags added so far, inside a section.
  UnitBillingPart Section(std::string_view name) const {
    if (!refused_.empty()) return {std::nullopt, refused_};
    std::optional<std::string> section = MakeTagSection(name, text_);
    if (!section) return {std::nullopt, std::string(name)};
    return {std::move(section), {}};
  }
  UnitBillingPart Result() const {
    if (!refused_.empty()) return {std::nullopt, refused_};
    return {text_, {}};
  }
  void Append(const std::string& text) { text_ += text; }

 private:
  std::string text_;
  std::string refused_;
};

void ReadCell(std::string_view block, std::string_view tag, const BillCell<false>& c) {
  if (c.Text) *c.Text = GetTagValue(block, tag);
  if (c.Number) *c.Number = GetTagDouble(block, tag, false, 0);
  if (c.Date) *c.Date = GetTagDateTime(block, tag, 0);
  if (c.Flag) *c.Flag = GetTagBoolean(block, tag, false);
}

// The first block of a tag in the whole text; nothing when missing or empty.
std::optional<std::string> FirstBlock(std::string_view text, std::string_view name) {
  std::vector<std::string> blocks = GetTagValues(text, "", name);
  if (blocks.empty() || blocks.front().empty()) return std::nullopt;
  return std::move(blocks.front());
}

// Whether a number written in a tagged text stands for value: equal exactly,
// or equal once the value is cut to the digits its writer keeps, so that a
// double that the writer could not write whole still matches. A value that
// changed in any written digit does not.
bool SameWrittenNumber(const std::string& written, double value) {
  const std::string text = TrimBlanksAndTabs(written);
  const double parsed = GetTagDouble("<n>" + text + "</n>", "n", false, std::nan(""));
  if (std::isnan(parsed)) return value == 0 && text.empty();
  if (parsed == value) return true;
  const double asWritten = GetTagDouble("<n>" + TagNumberText(value) + "</n>", "n", false, std::nan(""));
  return parsed == asWritten;
}

// The kWh the installation generated in the bill's period, as far as the
// bill tells it. The text carries no such figure: only the price of a kWh
// generated, which the member's generation value is its generation
// consumption times, and that price is "Geração R$" over the kWh generated.
// Nothing when the bill has no generation share or no generation price.
std::optional<double> BillGeneratedKwh(std::string_view text, std::string_view parameters) {
  const std::optional<std::string> own = FirstBlock(text, "Faturamento");
  if (!own) return std::nullopt;
  const double cost = GetTagDouble(parameters, TagOf(F::GenerationValue), false, 0);
  const auto generation = [&](MeterBillField field) {
    return GetTagDouble(*own, TagOf(field, BillingKind::Generation, MemberScope::Total), false, 0);
  };
  const double kwh = generation(F::Consumption);
  const double value = generation(F::Value);
  if (cost == 0 || kwh == 0 || value == 0) return std::nullopt;
  const double generated = cost * kwh / value;
  if (!std::isfinite(generated)) return std::nullopt;
  return generated;
}

// The part every bill of one processing shares: its dates and "Parâmetros".
std::optional<std::string> CommonPart(std::string_view text) {
  std::optional<std::string> parameters = FirstBlock(text, "Parâmetros");
  if (!parameters) return std::nullopt;
  return GetTagValue(text, "Início") + '\n' + GetTagValue(text, "Término") + '\n' + *parameters;
}

// Whether the bill was made from the row's consumption, which is what the
// distributor billed. The bill's installation total is that plus what was
// generated: the generation told is taken off, to the precision its figures
// are written with; with none told the total is compared whole.
bool SameDistributorConsumption(std::string_view parameters, std::optional<double> generated,
                                const FacilityBillingRow& row) {
  const std::string total = GetTagValue(parameters, TagOf(F::FacilityConsumption));
  if (!generated) return SameWrittenNumber(total, row.TotalConsumptionKwh);
  const double installation = GetTagDouble(parameters, TagOf(F::FacilityConsumption), false, 0);
  const double distributor = installation - *generated;
  // Fifteen significant digits are written: what the subtraction and the
  // division lose lies far below a change anybody types.
  const double precision = std::max(std::fabs(installation), std::fabs(*generated)) * 1e-12;
  return std::fabs(distributor - row.TotalConsumptionKwh) <= precision;
}

}  // namespace

std::string UnitBillingNumberText(double value) {
  LocaleInfo point;
  point.decimalSeparator = ".";
  return FormatGeneralNumber(value, point);
}

UnitBillingPart UnitBillingCommonText(const FacilityBilling& b) {
  const MemberBilling none;
  TagList parameters;
  for (const MeterBillTag& t : kTags) {
    if (!t.Row) parameters.Add(t.Tag, CellOf(t, b, none));
  }
  const UnitBillingPart section = parameters.Section("Parâmetros");
  if (!section.Text) return section;

  TagList text;
  text.Date("Início", b.StartDate);
  text.Date("Término", b.EndDate);
  text.Append(*section.Text);
  return text.Result();
}

UnitBillingPart UnitBillingMemberText(const MemberBilling& m) {
  const FacilityBilling none;
  TagList block;
  for (const MeterBillTag& t : kTags) {
    if (t.Row) block.Add(t.Tag, CellOf(t, none, m));
  }
  return block.Section("Faturamento");
}

std::int32_t BillingSync(std::string_view text) {
  const ByteString crc = Crc16ModbusString(Utf8ToWin1252(text), 0, 255);
  return static_cast<std::uint8_t>(crc[0]) * 256 + static_cast<std::uint8_t>(crc[1]);
}

std::span<const MeterBillTag> MeterBillTags() { return kTags; }

ReportPeriod UnitBillingPeriod(std::string_view text) {
  return {GetTagDateTime(text, "Início", 0), GetTagDateTime(text, "Término", 0)};
}

std::optional<FacilityBilling> ReadUnitBilling(std::string_view text, double StartDate, double EndDate,
                                               const std::string& unitId, std::span<const MeterBillTag> tags) {
  // A start that does not read as a date names no period: such a bill is never found.
  const double start = UnitBillingPeriod(text).StartDate;
  if (start == 0 || start != StartDate) return std::nullopt;
  const std::optional<std::string> parameters = FirstBlock(text, "Parâmetros");
  if (!parameters) return std::nullopt;
  const std::optional<std::string> own = FirstBlock(text, "Faturamento");
  if (!own) return std::nullopt;
  FacilityBilling b;
  b.StartDate = StartDate;
  b.EndDate = EndDate;
  MemberBilling m;
  m.Id = unitId;
  m.BillingType = 2;
  for (const MeterBillTag& t : tags) ReadCell(t.Row ? *own : *parameters, t.Tag, CellOf(t, b, m));
  b.Members.push_back(std::move(m));
  return b;
}

std::vector<ReportPeriod> BillingPeriods(std::span<const FacilityBillingRow> rows) {
  std::vector<ReportPeriod> periods;
  for (std::size_t n = 1; n < rows.size(); ++n) periods.push_back({rows[n - 1].Date, rows[n].Date});
  return periods;
}

std::optional<std::size_t> FindBillingPeriod(std::span<const FacilityBillingRow> rows, double start, double end) {
  for (std::size_t n = rows.size(); n-- > 1;) {
    if (SameSecond(rows[n].Date, end) && SameSecond(rows[n - 1].Date, start)) return n;
  }
  return std::nullopt;
}

void BillGenerations::Add(std::string_view text, bool generationMeter) {
  const std::optional<std::string> common = CommonPart(text);
  if (!common) return;
  Told& told = told_[*common];
  if (!told.Priced) {
    if (const std::optional<std::string> parameters = FirstBlock(text, "Parâmetros"))
      told.Priced = BillGeneratedKwh(text, *parameters);
  }
  if (!generationMeter) return;
  const std::optional<std::string> own = FirstBlock(text, "Faturamento");
  if (!own) return;
  told.Metered +=
      GetTagDouble(*own, TagOf(F::Consumption, BillingKind::Generation, MemberScope::Unit), false, 0);
  ++told.Meters;
}

std::optional<double> BillGenerations::Of(std::string_view text) const {
  const std::optional<std::string> parameters = FirstBlock(text, "Parâmetros");
  if (!parameters) return std::nullopt;
  if (const std::optional<double> own = BillGeneratedKwh(text, *parameters)) return own;
  const auto told = told_.find(*CommonPart(text));
  if (told == told_.end()) return std::nullopt;
  if (told->second.Priced) return told->second.Priced;
  if (generationMeters_ > 0 && told->second.Meters == generationMeters_) return told->second.Metered;
  return std::nullopt;
}

bool BillMatchesPeriod(std::string_view text, std::span<const FacilityBillingRow> rows,
                       const BillGenerations& generations) {
  const ReportPeriod period = UnitBillingPeriod(text);
  const std::optional<std::size_t> n = FindBillingPeriod(rows, period.StartDate, period.EndDate);
  if (!n) return false;
  const std::optional<std::string> parameters = FirstBlock(text, "Parâmetros");
  if (!parameters) return false;
  const auto value = [&](MeterBillField field) { return GetTagValue(*parameters, TagOf(field)); };
  const FacilityBillingRow& row = rows[*n];
  return value(F::Description) == row.Description &&
         SameDistributorConsumption(*parameters, generations.Of(text), row) &&
         SameWrittenNumber(value(F::TariffPerKWh), row.TariffRate) && value(F::Tariff) == row.TariffText &&
         SameWrittenNumber(value(F::AdditionalChargeValue), row.AdditionalCost) &&
         value(F::AdditionalCharge) == row.AdditionalText &&
         GetTagBoolean(*parameters, TagOf(F::CommonAreaBilled), false) == row.BillCommonArea;
}

}  // namespace vexor
