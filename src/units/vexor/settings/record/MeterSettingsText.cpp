// The field table of the settings text and everything it drives.
#include "units/vexor/settings/record/MeterSettingsText.h"

#include <charconv>
#include <cmath>
#include <set>
#include <unordered_map>
#include <utility>

#include "common/CodePage.h"
#include "common/CoerceTexts.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/TaggedTexts.h"
#include "common/moduleCRC16.h"

namespace vexor {
namespace {

using R = MeterSettingsRecord;
using K = SettingsFieldKind;

// Turns a MeterSettingsRecord into tagged text and back, and checks both forms. One table gives
// each field its tag, kind, limits and accessor; writing, reading and checking loop over it, so a
// row added there reaches all three. SettingsRecordToText writes the rows of the record's
// effective resolution in table order. SettingsRecordFromText is lenient and replaces unusable
// values, whereas ReadCheckedSettingsText first tests the raw syntax, reads into a copy, checks
// that copy and only then changes the caller's record. ValidFrom has no row: it is read from the
// element "Data" and is not written.
constexpr std::uint8_t kAll = 0b1110;
// Bit n stands for resolution n and bit 0 stays clear, so 0b1100 covers resolutions 2 and 3.
constexpr std::uint8_t kRes1 = 0b0010;
constexpr std::uint8_t kRes23 = 0b1100;
constexpr std::uint8_t kRes12 = 0b0110;
constexpr std::uint8_t kRes3 = 0b1000;

// Collects rows in call order. The accessors capture a member pointer or array indexes by value
// and return a reference into whichever record they are given, so one table serves every record
// for both reading and writing.
class TableBuilder {
 public:
  std::vector<SettingsField> fields;

  void Text(std::string tag, std::string R::*m) {
    SettingsField f = Base(std::move(tag), K::Text, kAll);
    f.TextRef = [m](R& r) -> std::string& { return r.*m; };
    fields.push_back(std::move(f));
  }
  void Number(std::string tag, double R::*m, std::uint8_t res = kAll, double max = 1e12) {
    SettingsField f = Base(std::move(tag), K::Number, res);
    f.Max = max;
    f.NumberRef = [m](R& r) -> double& { return r.*m; };
    fields.push_back(std::move(f));
  }
  // The limit of exactly 100 does double duty: CheckSettingsRecord also recognises a percentage by
  // it when it words the range fault.
  void Percent(std::string tag, double R::*m) { Number(std::move(tag), m, kAll, 100); }
  // Times are stored as doubles, so they share NumberRef with the numbers and only Kind tells the
  // two apart. The default is a fraction of a day.
  void Time(std::string tag, double R::*m, double defaultTime) {
    SettingsField f = Base(std::move(tag), K::Time, kAll);
    f.DefaultTime = defaultTime;
    f.NumberRef = [m](R& r) -> double& { return r.*m; };
    fields.push_back(std::move(f));
  }
  void Flag(std::string tag, bool R::*m, bool defaultFlag) {
    SettingsField f = Base(std::move(tag), K::Boolean, kAll);
    f.DefaultFlag = defaultFlag;
    f.FlagRef = [m](R& r) -> bool& { return r.*m; };
    fields.push_back(std::move(f));
  }
  // The list runs from 0 to `last`; `over` decides what the lenient reader makes of a larger
  // value, while the checks refuse it in any case.
  void Integer(std::string tag, std::int32_t R::*m, std::int32_t last, SettingsIntegerOver over,
               std::uint8_t res = kAll) {
    SettingsField f = Base(std::move(tag), K::Integer, res);
    f.Last = last;
    f.Over = over;
    f.IntegerRef = [m](R& r) -> std::int32_t& { return r.*m; };
    fields.push_back(std::move(f));
  }
  // Adds 24 rows, a text and an amount for two items of six tariffs. The amount's tag is the
  // text's tag plus " R$", as in "Azul parcela adicional 1" and "Azul parcela adicional 1 R$". The
  // order of the words must match the first index of the record's arrays.
  void ExtraItems() {
    static const char* const words[6] = {"Azul", "Verde", "Convencional", "EST", "ACL Azul", "ACL Verde"};
    for (int t = 0; t < 6; ++t) {
      for (int n = 0; n < 2; ++n) {
        const std::string tag = std::string(words[t]) + " parcela adicional " + std::to_string(n + 1);
        SettingsField text = Base(tag, K::Text, kAll);
        text.TextRef = [t, n](R& r) -> std::string& { return r.ExtraItemText[t][n]; };
        fields.push_back(std::move(text));
        SettingsField amount = Base(tag + " R$", K::Number, kAll);
        // CheckSettingsRecord compares the amount with this bound, which lets credits down to
        // -1e12 through.
        amount.Min = -1e12;
        amount.NumberRef = [t, n](R& r) -> double& { return r.ExtraItemAmount[t][n]; };
        fields.push_back(std::move(amount));
      }
    }
  }
  // The position of a day's name is its index in ConsumptionGoal, so reordering the names would
  // move stored goals to other days.
  void Goals() {
    static const char* const days[8] = {"segunda-feira", "terça-feira", "quarta-feira", "quinta-feira",
                                        "sexta-feira",   "sábado",      "domingo",      "feriado"};
    for (int d = 0; d < 8; ++d) {
      SettingsField f = Base(std::string("Meta ") + days[d], K::Number, kAll);
      f.NumberRef = [d](R& r) -> double& { return r.ConsumptionGoal[d]; };
      fields.push_back(std::move(f));
    }
  }

 private:
  static SettingsField Base(std::string tag, K kind, std::uint8_t res) {
    SettingsField f;
    f.Tag = std::move(tag);
    f.Kind = kind;
    f.Resolutions = res;
    return f;
  }
};

// The order of the calls is the order of the elements in the written text. Moving a row changes
// the text of an unchanged record, and with it the checksum taken over that text.
std::vector<SettingsField> BuildTable() {
  using O = SettingsIntegerOver;
  TableBuilder b;
  // Head.
  b.Text("Descrição", &R::Description);
  b.Text("Código da unidade consumidora", &R::ConsumerUnitCode);
  b.Text("Fabricante", &R::MeterMaker);
  b.Text("Número de série", &R::MeterSerialNumber);
  b.Number("K", &R::PulseConstant);
  b.Percent("Perdas de transformação %", &R::TransformerLossPercent);
  b.Flag("Posto horário do medidor P", &R::PeakWindowFromMeter, true);
  // 0.75 of a day is 18:00, used when the element gives no usable time.
  b.Time("Início posto horário P", &R::PeakWindowStart, 0.75);
  b.Flag("Posto horário do medidor FPC", &R::CapacitiveWindowFromMeter, true);
  b.Time("Início posto horário FPC", &R::CapacitiveWindowStart, 0);
  b.Flag("Intervalo reativo do medidor", &R::ReactiveIntervalFromMeter, true);
  b.Time("Início intervalo reativo", &R::ReactiveIntervalStart, 0);
  b.Flag("Feriado do medidor", &R::HolidaysFromMeter, false);
  b.Integer("Período sazonal", &R::SeasonalPeriod, 2, O::Zero);
  b.Integer("Resolução normativa", &R::NormativeResolution, 3, O::Zero);
  b.Integer("Tarifa", &R::Tariff, 5, O::Last);
  b.Flag("Período de teste", &R::TestPeriod, false);
  b.Number("Demanda P", &R::ContractedDemandP);
  b.Number("Demanda FP", &R::ContractedDemandFP);
  b.Number("EST R$/MWh 1", &R::SpecialPrice1);
  b.Number("EST limite 1", &R::SpecialThreshold1);
  b.Number("EST R$/MWh 2", &R::SpecialPrice2);
  b.Number("EST limite 2", &R::SpecialThreshold2);
  b.Number("EST faturamento mínimo", &R::SpecialMinimumBilling);
  b.Number("ACL demanda P", &R::AclContractedDemandP);
  b.Number("ACL demanda FP", &R::AclContractedDemandFP);
  b.Number("ACL MWm", &R::AclEnergyMWm);
  b.Number("ACL R$/MWh", &R::AclEnergyPrice);
  b.Percent("ACL desconto na TUSD %", &R::AclTusdDiscountPercent);
  b.Percent("ACL fator de perdas %", &R::AclLossFactorPercent);
  b.Number("ACL PROINFA MWh", &R::AclProinfaMWh);
  b.Percent("ACL flexibilidade mínima", &R::AclFlexMinPercent);
  b.Percent("ACL flexibilidade máxima", &R::AclFlexMaxPercent);
  b.Text("Concessionária", &R::Utility);
  b.Integer("Grupo tarifário", &R::TariffGroup, 9, O::Last);
  // The three tariff blocks merged: each resolution's elements keep their order.
  b.Number("Azul R$/kW P", &R::BlueDemandPriceP);
  b.Number("Azul R$/kW FP", &R::BlueDemandPriceFP);
  // Rows for resolution 1 and rows for 2 and 3 exclude each other, so a written text holds either
  // the PU, FPU, PS and FPS prices or the TUSD and TE prices, never both.
  b.Number("Azul R$/MWh PU", &R::BlueEnergyPricePU, kRes1);
  b.Number("Azul R$/MWh FPU", &R::BlueEnergyPriceFPU, kRes1);
  b.Number("Azul R$/MWh PS", &R::BlueEnergyPricePS, kRes1);
  b.Number("Azul R$/MWh FPS", &R::BlueEnergyPriceFPS, kRes1);
  b.Number("Azul R$/MWh TUSD - P", &R::BlueTusdPriceP, kRes23);
  b.Number("Azul R$/MWh TUSD - FP", &R::BlueTusdPriceFP, kRes23);
  b.Number("Azul R$/MWh TE - P", &R::BlueTePriceP, kRes23);
  b.Number("Azul R$/MWh TE - FP", &R::BlueTePriceFP, kRes23);
  b.Number("Verde R$/kW", &R::GreenDemandPrice);
  b.Number("Verde R$/MWh PU", &R::GreenEnergyPricePU, kRes1);
  b.Number("Verde R$/MWh FPU", &R::GreenEnergyPriceFPU, kRes1);
  b.Number("Verde R$/MWh PS", &R::GreenEnergyPricePS, kRes1);
  b.Number("Verde R$/MWh FPS", &R::GreenEnergyPriceFPS, kRes1);
  b.Number("Verde R$/MWh TUSD - P", &R::GreenTusdPriceP, kRes23);
  b.Number("Verde R$/MWh TUSD - FP", &R::GreenTusdPriceFP, kRes23);
  b.Number("Verde R$/MWh TE - P", &R::GreenTePriceP, kRes23);
  b.Number("Verde R$/MWh TE - FP", &R::GreenTePriceFP, kRes23);
  b.Number("Convencional R$/kW", &R::ConventionalDemandPrice);
  b.Number("Convencional R$/MWh", &R::ConventionalEnergyPrice, kRes1);
  b.Number("Convencional R$/MWh TUSD", &R::ConventionalTusdPrice, kRes23);
  b.Number("Convencional R$/MWh TE", &R::ConventionalTePrice, kRes23);
  b.Number("B1 TE R$/MWh", &R::ResidentialTePrice);
  b.Integer("Bandeira", &R::TariffFlag, 2, O::Zero, kRes3);
  b.Number("BAM R$/MWh", &R::YellowFlagPrice, kRes3);
  b.Number("BVM R$/MWh", &R::RedFlagPrice, kRes3);
  b.Number("ACL Azul TUSD R$/kW P", &R::AclBlueTusdDemandPriceP);
  b.Number("ACL Azul TUSD R$/kW P sem desconto", &R::AclBlueTusdDemandPricePNoDiscount, kRes12);
  b.Number("ACL Azul TUSD R$/kW FP", &R::AclBlueTusdDemandPriceFP);
  b.Number("ACL Azul TUSD R$/kW FP sem desconto", &R::AclBlueTusdDemandPriceFPNoDiscount, kRes12);
  b.Number("ACL Azul TUSD R$/MWh P", &R::AclBlueTusdEnergyPriceP);
  b.Number("ACL Azul TUSD R$/MWh FP", &R::AclBlueTusdEnergyPriceFP);
  b.Number("ACL Verde TUSD R$/kW", &R::AclGreenTusdDemandPrice);
  b.Number("ACL Verde TUSD R$/kW sem desconto", &R::AclGreenTusdDemandPriceNoDiscount, kRes12);
  b.Number("ACL Verde TUSD R$/MWh P", &R::AclGreenTusdEnergyPriceP);
  b.Number("ACL Verde TUSD R$/MWh FP", &R::AclGreenTusdEnergyPriceFP);
  // Tail.
  b.Percent("PIS %", &R::PisPercent);
  b.Percent("COFINS %", &R::CofinsPercent);
  b.Percent("ICMS %", &R::IcmsPercent);
  b.Integer("Incidir ICMS sobre a demanda", &R::IcmsOnDemandMode, 3, O::Zero);
  b.Number("EAEEE R$/MWh", &R::EaeeePrice);
  b.Number("ECE R$/MWh", &R::EcePrice);
  b.Percent("ACL PIS %", &R::AclPisPercent);
  b.Percent("ACL COFINS %", &R::AclCofinsPercent);
  b.Number("ACL encargo de conexão R$", &R::AclConnectionCharge);
  b.Number("ACL contribuição CCEE R$", &R::AclCceeContribution);
  b.Flag("ACL incidir ICMS sobre o preço efetivo (DEVEC)", &R::AclIcmsOnEffectivePrice, true);
  b.Flag("ACL incidir tributos sobre o desconto da TUSD", &R::AclTaxesOnTusdDiscount, true);
  b.Number("COSIP R$", &R::PublicLightingCharge);
  b.Text("Multa", &R::FineText);
  b.Number("Multa R$", &R::FineAmount);
  b.Text("Desconto", &R::DiscountText);
  b.Number("Desconto R$", &R::DiscountAmount);
  b.ExtraItems();
  b.Goals();
  b.Integer("Exibição de faturas", &R::InvoiceDisplay, 127, O::LowBits);
  b.Flag("Mesclar postos horários FPI e FPC", &R::MergeOffPeakWindows, false);
  b.Flag("Mesclar tarifas TUSD e TE", &R::MergeTusdAndTe, false);
  b.Flag("Embutir bandeira tarifária na TE", &R::FlagInTe, false);
  b.Flag("Embutir tributos nas tarifas", &R::TaxesInTariffs, false);
  // A member of a local object is not moved implicitly on return; without std::move the whole
  // table would be copied.
  return std::move(b.fields);
}

// Counts the bytes that do not continue a UTF-8 sequence, those other than 10xxxxxx. "ção" has
// five bytes but counts as 3.
std::size_t CharCount(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Plain decimal up to 15 significant digits, exponent form beyond, no blank.
std::string NumberValueText(double v) {
  // Negative zero compares equal to 0 too, so it is written without a sign.
  if (v == 0) return "0";
  std::string s = TagNumberText(v);
  // NumberForm accepts no blank, so a number written with one would be refused when the text is
  // read back through the checks.
  if (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// Where each "<name>" first occurs, found in one pass: a name holds no "<"
// or ">", so an occurrence is a "<" whose next ">" comes before any other
// "<". Element() then gives what the tagged-text readers would find in the
// whole text: the first opening tag up to the first closing tag after it,
// or nothing when either is missing.
class StartTagIndex {
 public:
  // The index keeps views into the text instead of copies, so the text must outlive it.
  explicit StartTagIndex(std::string_view text) : text_(text) {
    first_.reserve(160);
    std::size_t open = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '<') {
        open = i;
      } else if (text[i] == '>' && open != std::string_view::npos) {
        // emplace leaves an existing entry alone, which is what keeps the first occurrence of a
        // tag. Closing tags are entered as well, as "/K" for example, but no field's tag starts
        // with a slash.
        first_.emplace(text.substr(open + 1, i - open - 1), open);
        open = std::string_view::npos;
      }
    }
  }
  std::string_view Element(std::string_view tag) const {
    const auto it = first_.find(tag);
    if (it == first_.end()) return {};
    const std::string end = "</" + std::string(tag) + ">";
    // The search starts behind the opening tag, whose length is the name plus two brackets. In
    // "<K>105</K>" it starts at 3 and finds the closing tag at 6, and the result is all 10
    // characters.
    const std::size_t close = text_.find(end, it->second + tag.size() + 2);
    if (close == std::string_view::npos) return {};
    return text_.substr(it->second, close + end.size() - it->second);
  }

 private:
  std::string_view text_;
  std::unordered_map<std::string_view, std::size_t> first_;
};

bool AllDigits(std::string_view s) {
  // Without this an empty value would pass as a number and be read as 0.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Expects what AllDigits accepted and at most nine digits; 999999999 still fits an int, but ten
// digits may overflow it.
int Digits(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// "-"? digits ["." digits] [E [+-] digits], at least one mantissa digit.
bool NumberForm(std::string_view s, bool allowMinus) {
  std::size_t i = 0;
  if (allowMinus && i < s.size() && s[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // Refuses "-" and "." alone, while ".5" and "5." pass because either side of the point may
  // supply the digit.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!AllDigits(s.substr(i))) return false;
    i = s.size();
  }
  return i == s.size();
}

// Independent of the process locale, unlike strtod.
bool FiniteNumber(std::string_view s) {
  double v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end pointer must reach the end of the text, or trailing characters would go unnoticed.
  // "1E400" has a valid form but fails here as out of range.
  return res.ec == std::errc() && res.ptr == s.data() + s.size() && std::isfinite(v);
}

bool TimeForm(std::string_view s) {
  // The length test comes first so that the fixed positions below exist. One-digit hours such as
  // "7:00:00" fail it.
  if (s.size() != 8 || s[2] != ':' || s[5] != ':') return false;
  const auto h = s.substr(0, 2), m = s.substr(3, 2), sec = s.substr(6, 2);
  return AllDigits(h) && AllDigits(m) && AllDigits(sec) && Digits(h) < 24 && Digits(m) < 60 && Digits(sec) < 60;
}

// Accepts "2015.01.01 00:00", without seconds. Every part must be digits before it is converted,
// and the month is tested before DaysInMonth uses it; "2015.02.29 00:00" fails because that
// February has 28 days.
bool StampForm(std::string_view s) {
  if (s.size() != 16 || s[4] != '.' || s[7] != '.' || s[10] != ' ' || s[13] != ':') return false;
  const auto y = s.substr(0, 4), mo = s.substr(5, 2), d = s.substr(8, 2), h = s.substr(11, 2), mi = s.substr(14, 2);
  if (!AllDigits(y) || !AllDigits(mo) || !AllDigits(d) || !AllDigits(h) || !AllDigits(mi)) return false;
  const int year = Digits(y), month = Digits(mo), day = Digits(d);
  return year >= 1900 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) && Digits(h) < 24 &&
         Digits(mi) < 60;
}

bool FlagForm(std::string_view s) {
  std::string lower(s);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "true" || lower == "false";
}

SettingsFault Fault(std::string tag, std::string reason) { return {std::move(tag), std::move(reason)}; }

// Judges the raw text before it is read, because SettingsRecordFromText would quietly turn a bad
// value into 0, a limit or a default and leave nothing to report.
std::optional<SettingsFault> CheckValueForm(const SettingsField& f, std::string_view value) {
  switch (f.Kind) {
    case K::Text: return std::nullopt;
    case K::Number:
      if (!NumberForm(value, f.Signed()) || !FiniteNumber(value)) return Fault(f.Tag, "valor numérico inválido");
      return std::nullopt;
    case K::Integer:
      // The length is tested before Digits runs, which keeps the conversion from overflowing.
      if (!AllDigits(value) || value.size() > 9 || Digits(value) > f.Last) return Fault(f.Tag, "valor fora da lista");
      return std::nullopt;
    case K::Boolean:
      if (!FlagForm(value)) return Fault(f.Tag, "valor lógico inválido");
      return std::nullopt;
    case K::Time:
      if (!TimeForm(value)) return Fault(f.Tag, "horário inválido");
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// The table is built at the first call, once even if several threads arrive together, and is never
// changed afterwards. Pointers and references to its rows therefore stay valid.
const std::vector<SettingsField>& MeterSettingsFields() {
  static const std::vector<SettingsField> table = BuildTable();
  return table;
}

// Compares tags byte for byte, including case and accents, and returns null for an unknown tag.
const SettingsField* FindSettingsField(std::string_view tag) {
  for (const SettingsField& f : MeterSettingsFields())
    if (f.Tag == tag) return &f;
  return nullptr;
}

std::size_t SettingsElementCount(int resolution) {
  std::size_t n = 0;
  for (const SettingsField& f : MeterSettingsFields()) n += f.WrittenAt(resolution);
  return n;
}

// Yields no text if a number is not finite, an element cannot be made or the result is too long.
// Nothing is cut to fit.
std::optional<std::string> SettingsRecordToText(const MeterSettingsRecord& record) {
  // The accessors hand out references for the reader too; here they are only read.
  auto& r = const_cast<MeterSettingsRecord&>(record);
  const int resolution = EffectiveResolution(record);
  std::string out;
  out.reserve(4096);
  for (const SettingsField& f : MeterSettingsFields()) {
    // Values the record holds for other resolutions are left out, so the text alone cannot restore
    // them.
    if (!f.WrittenAt(resolution)) continue;
    std::string value;
    switch (f.Kind) {
      case K::Text: value = f.TextRef(r); break;
      case K::Number: {
        const double v = f.NumberRef(r);
        if (!std::isfinite(v)) return std::nullopt;
        value = NumberValueText(v);
        break;
      }
      case K::Integer: value = std::to_string(f.IntegerRef(r)); break;
      case K::Boolean: value = TagBooleanText(f.FlagRef(r)); break;
      case K::Time: value = TagTimeText(f.NumberRef(r)); break;
    }
    std::optional<std::string> element = MakeTag(f.Tag, value);
    if (!element) return std::nullopt;
    out += *element;
  }
  // The limit counts characters, not bytes, so accented letters in tags and values count once.
  if (CharCount(out) > kSettingsTextMaxChars) return std::nullopt;
  return out;
}

// Assigns every field of the table, whatever the resolution, and reports nothing. Fields absent
// from the text do not keep their old values; only ValidFrom does.
void SettingsRecordFromText(MeterSettingsRecord& record, std::string_view text) {
  const StartTagIndex index(text);
  const auto element = [&](std::string_view tag) { return index.Element(tag); };
  const double date = ParseDateTimeStamp(TrimBlanks(GetTagValue(element("Data"), "Data")));
  // A result of 0 counts as no date, and the record keeps the one it had.
  if (date != 0) record.ValidFrom = date;
  for (const SettingsField& f : MeterSettingsFields()) {
    const std::string_view e = element(f.Tag);
    switch (f.Kind) {
      case K::Text: f.TextRef(record) = TrimBlanks(GetTagValue(e, f.Tag)); break;
      case K::Number: {
        const double v = GetTagDouble(e, f.Tag, !f.Signed(), 0);
        f.NumberRef(record) = std::isfinite(v) ? v : 0;
        break;
      }
      case K::Integer: {
        std::int32_t v = GetTagLong(e, f.Tag, true, 0).value_or(0);
        if (v < 0) v = 0;
        // Three ways to treat a value above the limit: 200 for "Exibição de faturas" keeps its low
        // seven bits and becomes 72, 7 for "Tarifa" becomes 5, and 3 for "Bandeira" becomes 0.
        if (f.Over == SettingsIntegerOver::LowBits)
          v &= f.Last;
        else if (v > f.Last)
          v = f.Over == SettingsIntegerOver::Last ? f.Last : 0;
        f.IntegerRef(record) = v;
        break;
      }
      case K::Boolean: f.FlagRef(record) = GetTagBoolean(e, f.Tag, f.DefaultFlag); break;
      case K::Time: f.NumberRef(record) = GetTagTime(e, f.Tag, f.DefaultTime); break;
    }
  }
}

// Stops at the first fault in table order and names the field's tag, by which an editor can find
// it. With `everyField` false, fields that the effective resolution does not write are not tested.
std::optional<SettingsFault> CheckSettingsRecord(const MeterSettingsRecord& record, bool everyField,
                                                 std::string* text) {
  auto& r = const_cast<MeterSettingsRecord&>(record);
  const int resolution = EffectiveResolution(record);
  for (const SettingsField& f : MeterSettingsFields()) {
    if (!everyField && !f.WrittenAt(resolution)) continue;
    switch (f.Kind) {
      case K::Text:
        if (f.TextRef(r).find_first_of("<>") != std::string::npos)
          return Fault(f.Tag, "os caracteres \"<\" e \">\" não são aceitos");
        break;
      case K::Number: {
        const double v = f.NumberRef(r);
        // NaN fails neither comparison, so it has to be caught by isfinite.
        if (!std::isfinite(v) || v < f.Min || v > f.Max)
          return Fault(f.Tag, f.Max == 100 ? "valor fora do intervalo de 0 a 100" : "valor fora dos limites");
        break;
      }
      case K::Integer: {
        const std::int32_t v = f.IntegerRef(r);
        if (v < 0 || v > f.Last) return Fault(f.Tag, "valor fora da lista");
        break;
      }
      case K::Time: {
        const double v = f.NumberRef(r);
        // Written as a negation so that NaN is refused as well. The value 1 would be midnight of
        // the next day and is outside the range.
        if (!(v >= 0 && v < 1)) return Fault(f.Tag, "horário inválido");
        break;
      }
      case K::Boolean: break;
    }
  }
  // Each percentage may pass its own limit while the sum does not: 10 + 40 + 50 is refused, 2 + 8
  // + 18 passes.
  if (!(record.PisPercent + record.CofinsPercent + record.IcmsPercent < 100))
    return Fault("ICMS %", "PIS, COFINS e ICMS somam 100 % ou mais");
  if (!(record.AclPisPercent + record.AclCofinsPercent < 100))
    return Fault("ACL COFINS %", "PIS e COFINS do ACL somam 100 % ou mais");
  // The text is built even when the caller does not want it, because its length is part of the
  // check.
  std::optional<std::string> written = SettingsRecordToText(record);
  if (!written) return Fault("", "texto com mais de 9.999 caracteres");
  // Handed over only on success; after a fault the caller's string is unchanged.
  if (text != nullptr) *text = std::move(*written);
  return std::nullopt;
}

// Walks the text element by element. For "<K>105</K>" the tag closes at 2, the value ends at 6 and
// the next element must start at 10. After any fault the caller's record is as it was before the
// call.
std::optional<SettingsFault> ReadCheckedSettingsText(std::string_view text, MeterSettingsRecord& record) {
  std::set<std::string_view> seen;
  std::size_t counted = 0;  // characters besides the "Data" element
  std::size_t at = 0;
  while (at < text.size()) {
    // Elements must follow each other directly, so even a blank or line break between them is
    // refused.
    if (text[at] != '<') return Fault("", "texto fora de um elemento");
    const std::size_t close = text.find('>', at);
    if (close == std::string_view::npos) return Fault("", "elemento incompleto");
    const std::string_view tag = text.substr(at + 1, close - at - 1);
    if (tag.empty() || tag.front() == '/' || tag.find('<') != std::string_view::npos)
      return Fault("", "elemento malformado");
    // The value ends at the next "<", which must open this tag's own closing tag; nested elements
    // therefore fail below.
    const std::size_t valueEnd = text.find('<', close + 1);
    if (valueEnd == std::string_view::npos) return Fault(std::string(tag), "elemento sem fim");
    const std::string_view value = text.substr(close + 1, valueEnd - close - 1);
    if (value.find('>') != std::string_view::npos) return Fault(std::string(tag), "valor com \">\"");
    const std::string end = "</" + std::string(tag) + ">";
    if (text.substr(valueEnd, end.size()) != end) return Fault(std::string(tag), "elemento sem fim");
    // The reader takes only the first element of a tag, so a second one would be ignored without
    // notice.
    if (!seen.insert(tag).second) return Fault(std::string(tag), "elemento repetido");
    const std::size_t next = valueEnd + end.size();
    if (tag == "Data") {
      if (!StampForm(value)) return Fault("Data", "data inválida");
    } else {
      counted += CharCount(text.substr(at, next - at));
      // An element with an unknown tag is accepted and counts towards the length, but the reader
      // does not use it.
      if (const SettingsField* f = FindSettingsField(tag))
        if (auto fault = CheckValueForm(*f, value)) return fault;
    }
    at = next;
  }
  if (counted > kSettingsTextMaxChars) return Fault("", "texto com mais de 9.999 caracteres");
  // Starting from the caller's record preserves its ValidFrom when the text has no "Data" element.
  MeterSettingsRecord read = record;
  SettingsRecordFromText(read, text);
  // All fields are tested, since the text may carry elements that the effective resolution would
  // not write.
  if (auto fault = CheckSettingsRecord(read, true)) return fault;
  record = std::move(read);
  return std::nullopt;
}

// The text is converted to Windows-1252 first, so the checksum covers one byte per accented letter
// and differs from one over the UTF-8 bytes.
std::int32_t SettingsTextChecksum(std::string_view settingsText) {
  const ByteString crc = Crc16ModbusString(Utf8ToWin1252(settingsText), 0, 255);
  // The first byte is the high one: 0x12 and 0x34 give 256 * 18 + 52 = 4660. The casts keep bytes
  // above 127 from counting as negative where char is signed.
  return 256 * static_cast<unsigned char>(crc[0]) + static_cast<unsigned char>(crc[1]);
}

}  // namespace vexor
