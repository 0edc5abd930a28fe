#include "facility/UnitBillingText.h"

#include <initializer_list>
#include <utility>

#include "common/CodePage.h"
#include "common/LocaleFormat.h"
#include "common/TaggedTexts.h"
#include "common/moduleCRC16.h"

namespace vexor {

namespace {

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
  void Number(std::string_view name, double value) { Add(name, UnitBillingNumberText(value)); }
  void Date(std::string_view name, double value) { Add(name, TagDateTimeText(value)); }
  void Numbers(std::initializer_list<std::pair<std::string_view, double>> values) {
    for (const auto& [name, value] : values) Number(name, value);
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

}  // namespace

std::string UnitBillingNumberText(double value) {
  LocaleInfo point;
  point.decimalSeparator = ".";
  return FormatGeneralNumber(value, point);
}

UnitBillingPart UnitBillingCommonText(const FacilityBilling& b) {
  using namespace BillingKind;
  TagList parameters;
  parameters.Add("Descrição", b.Description);
  parameters.Numbers({{"Consumo total instalação", b.Consumption[Total][FacilityScope::Installation]},
                      {"Consumo total unidades", b.Consumption[Total][FacilityScope::Units]},
                      {"Consumo total área comum", b.Consumption[Total][FacilityScope::CommonArea]}});
  parameters.Add("Tarifa", b.TariffText);
  parameters.Number("Tarifa R$/kWh", b.TariffRate);
  parameters.Add("Geração", b.GenerationText);
  parameters.Number("Geração R$", b.GenerationCost);
  parameters.Add("Parcela adicional", b.AdditionalText);
  parameters.Number("Parcela adicional R$", b.AdditionalCost);
  parameters.Add("Faturamento da área comum", TagBooleanText(b.BillCommonArea));
  parameters.Number("Fração ideal total", b.IdealFractionTotal);
  const UnitBillingPart section = parameters.Section("Parâmetros");
  if (!section.Text) return section;

  TagList text;
  text.Date("Início", b.StartDate);
  text.Date("Término", b.EndDate);
  text.Append(*section.Text);
  return text.Result();
}

UnitBillingPart UnitBillingMemberText(const MemberBilling& m) {
  using BillingKind::Distributor;
  using BillingKind::Generation;
  constexpr int Total = BillingKind::Total;
  constexpr int All = MemberScope::Total, Unit = MemberScope::Unit, CommonArea = MemberScope::CommonArea;
  const auto& c = m.Consumption;
  const auto& v = m.Value;
  TagList block;
  block.Add("Identificação", m.Identification);
  block.Number("Leitura atual", m.CurrentReading);
  block.Date("Data atual", m.CurrentDate);
  block.Number("Leitura anterior", m.PreviousReading);
  block.Date("Data anterior", m.PreviousDate);
  block.Numbers({{"Fração ideal unidade", m.IdealFraction},
                 {"Consumo total", c[Total][All]},
                 {"Consumo distribuidora", c[Distributor][All]},
                 {"Consumo geração", c[Generation][All]},
                 {"Consumo unidade - total", c[Total][Unit]},
                 {"Consumo unidade - distribuidora", c[Distributor][Unit]},
                 {"Consumo unidade - geração", c[Generation][Unit]},
                 {"Consumo área comum - total", c[Total][CommonArea]},
                 {"Consumo área comum - distribuidora", c[Distributor][CommonArea]},
                 {"Consumo área comum - geração", c[Generation][CommonArea]},
                 {"Valor total", v[Total][All]},
                 {"Valor distribuidora", v[Distributor][All]},
                 {"Valor geração", v[Generation][All]},
                 {"Valor unidade - total", v[Total][Unit]},
                 {"Valor unidade - distribuidora", v[Distributor][Unit]},
                 {"Valor unidade - geração", v[Generation][Unit]},
                 {"Valor área comum - total", v[Total][CommonArea]},
                 {"Valor área comum - distribuidora", v[Distributor][CommonArea]},
                 {"Valor área comum - geração", v[Generation][CommonArea]}});
  return block.Section("Faturamento");
}

std::int32_t BillingSync(std::string_view text) {
  const ByteString crc = Crc16ModbusString(Utf8ToWin1252(text), 0, 255);
  return static_cast<std::uint8_t>(crc[0]) * 256 + static_cast<std::uint8_t>(crc[1]);
}

}  // namespace vexor
