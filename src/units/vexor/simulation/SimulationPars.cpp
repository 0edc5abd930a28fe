// Settings rows of a period turned into simulation parameter records.
#include "units/vexor/simulation/SimulationPars.h"

#include <cmath>
#include <string>
#include <unordered_map>

#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "common/TaggedTexts.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"

namespace vexor {

namespace {

constexpr double kResolution2From = 40436;                 // 2010-09-15
constexpr double kResolution3From = 42005;                 // 2015-01-01
constexpr double kPeakLength = 0.12498842592592592;        // 3 h less 1 s
constexpr double kCapacitiveLength = 0.24998842592592593;  // 6 h less 1 s

// Where each tag first opens in a settings text, found in one pass, so that
// the tag readers start at their tag instead of searching the whole text for
// each of the record's hundred-odd fields.
class TagIndex {
 public:
  explicit TagIndex(std::string_view text) : text_(text) {
    std::size_t i = text.find('<');
    while (i != std::string_view::npos) {
      const std::size_t close = text.find('>', i + 1);
      if (close == std::string_view::npos) break;
      const std::size_t inner = text.find('<', i + 1);
      if (inner < close) {
        i = inner;
        continue;
      }
      first_.emplace(text.substr(i + 1, close - i - 1), i);
      i = text.find('<', close + 1);
    }
  }
  // The text from the tag's first opening on; empty when it never opens.
  std::string_view operator[](std::string_view tag) const {
    const auto it = first_.find(tag);
    return it == first_.end() ? std::string_view() : text_.substr(it->second);
  }

 private:
  std::string_view text_;
  std::unordered_map<std::string_view, std::size_t> first_;
};

// Settings texts come from outside: only a finite number of sane size counts.
double Number(const TagIndex& t, std::string_view tag, bool removeMinus = true) {
  const double v = GetTagDouble(t[tag], tag, removeMinus, 0);
  if (!std::isfinite(v) || std::fabs(v) >= 1e15) return 0;
  return v;
}

std::int64_t Whole(const TagIndex& t, std::string_view tag) {
  return static_cast<std::int64_t>(std::nearbyint(Number(t, tag)));
}

double Percent(const TagIndex& t, std::string_view tag) {
  const double v = Number(t, tag);
  return (v > 100 ? 100 : v) / 100;
}

std::string Text(const TagIndex& t, std::string_view tag) {
  const std::string v = GetTagValue(t[tag], tag);
  const auto b = v.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = v.find_last_not_of(" \t\r\n");
  return v.substr(b, e - b + 1);
}

bool Flag(const TagIndex& t, std::string_view tag, bool defaultValue) {
  return GetTagBoolean(t[tag], tag, defaultValue);
}

// The middle of the first interval of a window entered as a time of day.
double WindowStart(const TagIndex& t, std::string_view tag, double defaultTime) {
  const double v = GetTagTime(t[tag], tag, defaultTime) + kHalfInterval;
  return v - std::floor(v);
}

// The two extra parcels every tariff group may add to its bill.
void ExtraParcels(const TagIndex& t, const std::string& group, double& value1, double& value2,
                  std::array<std::string, 2>& text) {
  value1 = Number(t, group + " parcela adicional 1 R$", false);
  value2 = Number(t, group + " parcela adicional 2 R$", false);
  text = {Text(t, group + " parcela adicional 1"), Text(t, group + " parcela adicional 2")};
}

// Energy prices by post: unit and supply prices before the tariff split,
// TUSD and TE after it.
void PostEnergyPrices(const TagIndex& t, bool r1, const std::string& group, double& peakA, double& peakB,
                      double& offPeakA, double& offPeakB) {
  const std::string g = group + " R$/MWh ";
  peakA = Number(t, g + (r1 ? "PU" : "TUSD - P"));
  peakB = Number(t, g + (r1 ? "PS" : "TE - P"));
  offPeakA = Number(t, g + (r1 ? "FPU" : "TUSD - FP"));
  offPeakB = Number(t, g + (r1 ? "FPS" : "TE - FP"));
}

}  // namespace

double SimulationPeriodStart(double startDate) { return RoundDateToInterval(startDate, 3) + kHalfInterval; }
double SimulationPeriodEnd(double endDate) { return RoundDateToInterval(endDate, 3) + kHalfIntervalLess1s; }

std::int32_t ResolutionByDate(double date) {
  if (date < kResolution2From) return 1;
  if (date < kResolution3From) return 2;
  return 3;
}

SimulationUnit* SimulationMasterMember(const SimulationUnit& unit) {
  const std::vector<SimulationMember> members = unit.SimulationMembers();
  if (members.empty()) return nullptr;
  SimulationUnit* chosen = members[0].Unit;
  for (std::size_t i = 1; i < members.size(); ++i)
    if (members[i].Master) chosen = members[i].Unit;
  return chosen;
}

SimulationPars SimulationParsFromText(std::string_view text, double validFrom, std::int32_t context) {
  const TagIndex t(text);
  SimulationPars p;
  p.Context = context;
  p.ValidFrom = validFrom;
  p.Description = Text(t, "Descrição");
  p.ConsumerUnitCode = Text(t, "Código da unidade consumidora");
  p.Manufacturer = Text(t, "Fabricante");
  p.SerialNumber = Text(t, "Número de série");
  p.K = Number(t, "K");
  p.TransformerLosses = Number(t, "Perdas de transformação %") / 100;
  p.ReferencePowerFactor = 0.92;
  p.PeakFromMeter = Flag(t, "Posto horário do medidor P", true);
  p.PeakStart = WindowStart(t, "Início posto horário P", TimeSerial(18, 0, 0));
  p.PeakEnd = p.PeakStart + kPeakLength;
  p.CapacitiveFromMeter = Flag(t, "Posto horário do medidor FPC", true);
  p.CapacitiveStart = WindowStart(t, "Início posto horário FPC", 0);
  p.CapacitiveEnd = p.CapacitiveStart + kCapacitiveLength;
  p.ReactiveIntervalFromMeter = Flag(t, "Intervalo reativo do medidor", true);
  p.ReactiveIntervalStart = WindowStart(t, "Início intervalo reativo", 0);
  p.HolidaysFromMeter = Flag(t, "Feriado do medidor", false);
  const std::int64_t season = Whole(t, "Período sazonal");
  p.SeasonalPeriod = season > 2 ? 0 : static_cast<std::int32_t>(season);
  const std::int64_t resolution = Whole(t, "Resolução normativa");
  p.NormativeResolution =
      resolution > 3 || resolution == 0 ? ResolutionByDate(validFrom) : static_cast<std::int32_t>(resolution);
  const bool r1 = p.NormativeResolution == 1;
  const bool r3 = p.NormativeResolution == 3;
  p.Utility = Text(t, "Concessionária");
  const std::int64_t group = Whole(t, "Grupo tarifário");
  p.TariffGroup = static_cast<std::int32_t>(group > 9 ? 9 : group);
  const std::int64_t tariff = Whole(t, "Tarifa");
  p.Tariff = static_cast<std::int32_t>(tariff > 5 ? 5 : tariff);
  p.TestPeriod = Flag(t, "Período de teste", false);

  p.BlueDemandPeak = Number(t, "Demanda P");
  p.BlueDemandOffPeak = Number(t, "Demanda FP");
  p.BlueDemandPricePeak = Number(t, "Azul R$/kW P");
  p.BlueDemandPriceOffPeak = Number(t, "Azul R$/kW FP");
  PostEnergyPrices(t, r1, "Azul", p.BlueEnergyPeakA, p.BlueEnergyPeakB, p.BlueEnergyOffPeakA, p.BlueEnergyOffPeakB);
  ExtraParcels(t, "Azul", p.BlueExtraValue1, p.BlueExtraValue2, p.BlueExtraText);

  p.GreenDemand = Number(t, "Demanda FP");
  p.GreenDemandPrice = Number(t, "Verde R$/kW");
  PostEnergyPrices(t, r1, "Verde", p.GreenEnergyPeakA, p.GreenEnergyPeakB, p.GreenEnergyOffPeakA,
                   p.GreenEnergyOffPeakB);
  ExtraParcels(t, "Verde", p.GreenExtraValue1, p.GreenExtraValue2, p.GreenExtraText);

  p.ConventionalDemand = Number(t, "Demanda FP");
  p.ConventionalDemandPrice = Number(t, "Convencional R$/kW");
  p.ConventionalEnergyA = Number(t, r1 ? "Convencional R$/MWh" : "Convencional R$/MWh TUSD");
  p.ConventionalEnergyB = r1 ? 0 : Number(t, "Convencional R$/MWh TE");
  ExtraParcels(t, "Convencional", p.ConventionalExtraValue1, p.ConventionalExtraValue2, p.ConventionalExtraText);

  p.SpecialDemand = Number(t, "Demanda FP");
  p.SpecialLimit1 = Number(t, "EST limite 1");
  p.SpecialLimit2 = Number(t, "EST limite 2");
  p.SpecialMinimumBilling = Number(t, "EST faturamento mínimo");
  p.SpecialDemandPrice = p.GreenDemandPrice;
  p.SpecialEnergyPeakA = p.GreenEnergyPeakA;
  p.SpecialEnergyPeakB = p.GreenEnergyPeakB;
  p.SpecialEnergyPrice1 = Number(t, "EST R$/MWh 1");
  p.SpecialEnergyPrice2 = Number(t, "EST R$/MWh 2");
  p.SpecialEnergyOffPeakA = p.GreenEnergyOffPeakA;
  p.SpecialEnergyOffPeakB = p.GreenEnergyOffPeakB;
  ExtraParcels(t, "EST", p.SpecialExtraValue1, p.SpecialExtraValue2, p.SpecialExtraText);

  p.FreeMarketAverageMW = Number(t, "ACL MWm");
  p.FreeMarketEnergyPrice = Number(t, "ACL R$/MWh");
  p.FreeMarketTusdDiscount = Number(t, "ACL desconto na TUSD %") / 100;
  p.FreeMarketLossFactor = Number(t, "ACL fator de perdas %") / 100;
  p.FreeMarketProinfa = Number(t, "ACL PROINFA MWh");
  p.FreeMarketFlexMin = Number(t, "ACL flexibilidade mínima") / 100;
  p.FreeMarketFlexMax = Number(t, "ACL flexibilidade máxima") / 100;
  p.FreeBlueDemandPeak = Number(t, "ACL demanda P");
  p.FreeBlueDemandOffPeak = Number(t, "ACL demanda FP");
  p.FreeBlueDemandPricePeak = Number(t, r3 ? "Azul R$/kW P" : "ACL Azul TUSD R$/kW P");
  p.FreeBlueDemandPricePeakFull = r3 ? 0 : Number(t, "ACL Azul TUSD R$/kW P sem desconto");
  p.FreeBlueDemandPriceOffPeak = Number(t, r3 ? "Azul R$/kW FP" : "ACL Azul TUSD R$/kW FP");
  p.FreeBlueDemandPriceOffPeakFull = r3 ? 0 : Number(t, "ACL Azul TUSD R$/kW FP sem desconto");
  p.FreeBlueTusdPeak = Number(t, r3 ? "Azul R$/MWh TUSD - P" : "ACL Azul TUSD R$/MWh P");
  p.FreeBlueTusdOffPeak = Number(t, r3 ? "Azul R$/MWh TUSD - FP" : "ACL Azul TUSD R$/MWh FP");
  p.FreeBlueEnergyPrice = p.FreeMarketEnergyPrice;
  ExtraParcels(t, "ACL Azul", p.FreeBlueExtraValue1, p.FreeBlueExtraValue2, p.FreeBlueExtraText);
  p.FreeGreenDemand = Number(t, "ACL demanda FP");
  p.FreeGreenTusdDiscount = p.FreeMarketTusdDiscount;
  p.FreeGreenLossFactor = p.FreeMarketLossFactor;
  p.FreeGreenDemandPrice = Number(t, r3 ? "Verde R$/kW" : "ACL Verde TUSD R$/kW");
  p.FreeGreenDemandPriceFull = r3 ? 0 : Number(t, "ACL Verde TUSD R$/kW sem desconto");
  p.FreeGreenTusdPeak = Number(t, r3 ? "Verde R$/MWh TUSD - P" : "ACL Verde TUSD R$/MWh P");
  p.FreeGreenTusdOffPeak = Number(t, r3 ? "Verde R$/MWh TUSD - FP" : "ACL Verde TUSD R$/MWh FP");
  p.FreeGreenEnergyPrice = p.FreeMarketEnergyPrice;
  ExtraParcels(t, "ACL Verde", p.FreeGreenExtraValue1, p.FreeGreenExtraValue2, p.FreeGreenExtraText);

  p.B1EnergyPrice = Number(t, "B1 TE R$/MWh");
  const std::int64_t flag = Whole(t, "Bandeira");
  p.TariffFlag = flag > 2 ? 0 : static_cast<std::int32_t>(flag);
  p.YellowFlagPrice = Number(t, "BAM R$/MWh");
  p.RedFlagPrice = Number(t, "BVM R$/MWh");
  p.EaeeePrice = Number(t, "EAEEE R$/MWh");
  p.EcePrice = Number(t, "ECE R$/MWh");
  p.Pis = Percent(t, "PIS %");
  p.Cofins = Percent(t, "COFINS %");
  p.Icms = Percent(t, "ICMS %");
  // Modes 0 to 3 have a rule; any other value is read as mode 0.
  const std::int64_t icmsOnDemand = Whole(t, "Incidir ICMS sobre a demanda");
  p.IcmsOnDemand = icmsOnDemand > 3 ? 0 : static_cast<std::int32_t>(icmsOnDemand);
  p.FreeMarketPis = Percent(t, "ACL PIS %");
  p.FreeMarketCofins = Percent(t, "ACL COFINS %");
  p.FreeMarketIcmsOnEffectivePrice = Flag(t, "ACL incidir ICMS sobre o preço efetivo (DEVEC)", true);
  p.FreeMarketTaxesOnTusdDiscount = Flag(t, "ACL incidir tributos sobre o desconto da TUSD", true);
  p.FreeMarketConnectionCharge = Number(t, "ACL encargo de conexão R$");
  p.FreeMarketCceeContribution = Number(t, "ACL contribuição CCEE R$");
  p.PublicLightingFee = Number(t, "COSIP R$");
  p.FineValue = Number(t, "Multa R$");
  p.FineText = Text(t, "Multa");
  p.DiscountValue = Number(t, "Desconto R$");
  p.DiscountText = Text(t, "Desconto");
  static constexpr const char* kGoalTags[8] = {"Meta segunda-feira", "Meta terça-feira", "Meta quarta-feira",
                                               "Meta quinta-feira",  "Meta sexta-feira", "Meta sábado",
                                               "Meta domingo",       "Meta feriado"};
  for (std::size_t i = 0; i < 8; ++i) p.Goals[i] = Number(t, kGoalTags[i]);
  p.MergeOffPeakPosts = Flag(t, "Mesclar postos horários FPI e FPC", false);
  p.MergeTusdTe = Flag(t, "Mesclar tarifas TUSD e TE", false);
  p.FlagInEnergyPrice = Flag(t, "Embutir bandeira tarifária na TE", false);
  p.TaxesInPrices = Flag(t, "Embutir tributos nas tarifas", false);
  p.InvoiceDisplay = static_cast<std::int32_t>(Whole(t, "Exibição de faturas") & 127);
  return p;
}

SimulationPars SimulationDefaultPars(std::int32_t context) {
  SimulationPars p;
  p.Context = context;
  p.ValidFrom = DateSerial(2000, 1, 1);
  p.PeakStart = TimeSerial(17, 30, 0);
  p.PeakEnd = TimeSerial(20, 30, 0);
  p.CapacitiveStart = TimeSerial(0, 30, 0);
  p.CapacitiveEnd = TimeSerial(6, 30, 0);
  p.InvoiceDisplay = 63;
  return p;
}

namespace {

// The rows of the period: the last row before S - 1 h (or the first row
// after it) and every row up to E + 1 h.
DaoStatus ReadParsRows(const SimulationUnit& unit, std::int32_t context, double s, double e,
                       std::vector<SimulationPars>& out) {
  auto db = DaoDatabase::Open(unit.SimulationDatabase(), DaoOpenOptions{false, true});
  if (!db) return db.status();
  const std::string table = unit.SimulationIsVirtual()
                                ? std::string("Simulações")
                                : "Medidor " + std::to_string(unit.SimulationMeter()) + " - configurações";
  auto rs = db->OpenRecordset(table);
  if (!rs) return rs.status();
  if (DaoStatus st = rs->SetIndex("primarykey"); !st) return st;
  const double lower = s - kOneHour;
  if (DaoStatus st = rs->Seek(DaoSeek::Less, {DaoValue(lower)}); !st) return st;
  if (rs->NoMatch()) {
    if (DaoStatus st = rs->Seek(DaoSeek::GreaterEqual, {DaoValue(lower)}); !st) return st;
    if (rs->NoMatch()) return DaoStatus::Ok();
  }
  const int dataField = rs->FieldIndex("Data");
  const int textField = rs->FieldIndex("Configurações");
  const double upper = e + kOneHour;
  while (!rs->Eof()) {
    auto data = rs->Field(dataField);
    if (!data) return data.status();
    const double validFrom = data->AsDate();
    if (!out.empty() && CompareSeconds(validFrom, upper) > 0) break;
    auto text = rs->Field(textField);
    if (!text) return text.status();
    out.push_back(SimulationParsFromText(text->IsNull() ? std::string() : text->AsText(), validFrom, context));
    if (DaoStatus st = rs->MoveNext(); !st) return st;
  }
  return DaoStatus::Ok();
}

}  // namespace

DaoStatus SimulationGetPars(SimulationUnit& unit, std::int32_t Context, double StartDate, double EndDate,
                            std::vector<SimulationPars>& ParsArrayPtr) {
  const double s = SimulationPeriodStart(StartDate);
  const double e = SimulationPeriodEnd(EndDate);
  if (!unit.ParsCacheStale && SameSecond(s, unit.ParsCacheStart) && SameSecond(e, unit.ParsCacheEnd)) {
    ParsArrayPtr = unit.ParsCache;
    return DaoStatus::Ok();
  }
  std::vector<SimulationPars> rows;
  if (DaoStatus st = ReadParsRows(unit, Context, s, e, rows); !st) return st;
  if (rows.empty()) {
    if (unit.SimulationIsVirtual()) {
      if (SimulationUnit* master = SimulationMasterMember(unit)) {
        if (DaoStatus st = SimulationGetPars(*master, Context, StartDate, EndDate, rows); !st) return st;
      }
    } else {
      rows.push_back(SimulationDefaultPars(Context));
    }
  }
  // The bounds are kept only now: a load that failed is tried again next time.
  unit.ParsCache = std::move(rows);
  unit.ParsCacheStart = s;
  unit.ParsCacheEnd = e;
  unit.ParsCacheStale = false;
  ++unit.ParsLoads;
  ParsArrayPtr = unit.ParsCache;
  return DaoStatus::Ok();
}

}  // namespace vexor
