// The record's fields, each found where the detailed invoice draws it: every
// field of a pass gets its own value, and each must stand in its row,
// right-aligned to its column, in its format.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "common/LocaleFormat.h"
#include "reports/moduleReport.h"
#include "invoice_fixture.h"

namespace vexor {
namespace {

using Field = std::function<double&(SimulationFat&)>;

// Quantity, tariff, value, penalty, rate; a tariff per MWh shown per kWh; a
// fine with its sign after it.
enum Format { Q, T, V, Plus, Percent, PerMWh, Fine };

// One expected cell of the drawn invoice: the label and nth pick the row, column picks the place
// in it, and field and format give the text that has to stand there. The test goes through a list
// of these twice, first to fill the record and then to look up the cells.
struct Drawn {
  const char* label;
  // Counts from 0. In the blue pass "Demanda - P" with 0 is the measured demand in column 4, and
  // with 1 it is the invoice row that holds the contracted and billed demand.
  std::size_t nth;  // the label's occurrence (the measurement table comes first)
  // An index into kColumnMm in the test, which has nine entries, so it has to stay within 0 to 8.
  // Nothing checks the range.
  std::size_t column;
  // Returns a reference, so the same function writes the value before the report is drawn and
  // reads it back afterwards. The address it yields also tells the test whether two rows show one
  // field.
  Field field;
  Format format;
};

// One drawing of the detailed invoice with its own tariff and options, and the cells expected in
// it. A position in drawn also decides the value its field is given, so inserting a row changes
// the numbers of the rows after it, though not whether they should pass.
struct Pass {
  const char* name;
  std::int32_t tariff;
  // Runs after the test's common settings, so a pass can override those, and before the fields are
  // filled, so a listed field loses whatever was set here.
  std::function<void(SimulationFat&)> settings;
  std::vector<Drawn> drawn;
};

// Report units per millimetre: 1440 to the inch and 25.4 mm to the inch make about 56.69.
constexpr double kMm = 1440.0 / 25.4;

// Builds the exact text a cell must show. The patterns differ in their decimals (one for
// quantities, six for tariffs, two for money), so a value drawn in the wrong format fails even
// when the number is right.
std::string Text(double v, Format f) {
  switch (f) {
    case Q: return FormatNumberPattern(v, "#,##0.0");
    case T: return FormatNumberPattern(v, "0.000000");
    case V: return FormatNumberPattern(v, "#,##0.00");
    // The sign is put on here and not by the pattern, which suits only values that are not
    // negative. The test gives these fields 1000 or more.
    case Plus: return "+" + FormatNumberPattern(v, "#,##0.00");
    // The record keeps the price per MWh while the row shows it per kWh. In the first blue pass
    // EcePrice is entry 54 and gets 1000 + 11.5 * 54 = 1621, so the cell has to read 1.621 with
    // six decimals.
    case PerMWh: return FormatNumberPattern(v / 1000, "0.000000");
    case Fine: return FormatNumberPattern(v, "#,##0.00") + "+";
    // Only Percent gets here. The value goes in as a fraction, such as 0.693 for LoadFactor[4] in
    // the first blue pass, and turning it into a percentage is left to the pattern.
    default: return FormatNumberPattern(v, "0.0%");
  }
}

// Gives the options under which the "Adic. Bandeira Vermelha" rows are expected. It does not touch
// the two merge switches, so the split rows of these passes depend on a new record having them
// off.
void RedFlagApart(SimulationFat& f) {
  f.NormativeResolution = 3;
  f.TariffFlag = 2;
}
// Starts from the same flag settings, then turns both merges on. TUSD and TE are then expected in
// one "Consumo ativo" row, and FPI and FPC in one FP row.
void Merged(SimulationFat& f) {
  RedFlagApart(f);
  f.MergeTusdTe = f.MergeOffPeakPosts = true;
}

// The rows every blue-like invoice (blue, green, special) shares below its demand.
template <typename Get>
std::vector<Drawn> ReactiveEnergy(Get inv) {
  // Serves the blue, green and both ACL passes, while the special passes list their rows
  // themselves. In these arrays 0 is P, 1 is FPI and 2 is FPC. Each function keeps its own copy of
  // inv, because the list outlives this call. The tariff is looked for in the P and FPI rows only.
  return {{"Energia reativa excedente - P", 0, 6, [inv](SimulationFat& f) -> double& { return inv(f).ExcessReactiveEnergy[0]; }, Q},
          {"Energia reativa excedente - P", 0, 7, [inv](SimulationFat& f) -> double& { return inv(f).ExcessReactiveEnergyPricePeak; }, T},
          {"Energia reativa excedente - P", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).ExcessReactiveEnergyValue[0]; }, Plus},
          {"Energia reativa excedente - FPI", 0, 6, [inv](SimulationFat& f) -> double& { return inv(f).ExcessReactiveEnergy[1]; }, Q},
          {"Energia reativa excedente - FPI", 0, 7, [inv](SimulationFat& f) -> double& { return inv(f).ExcessReactiveEnergyPriceOffPeak; }, T},
          {"Energia reativa excedente - FPI", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).ExcessReactiveEnergyValue[1]; }, Plus},
          {"Energia reativa excedente - FPC", 0, 6, [inv](SimulationFat& f) -> double& { return inv(f).ExcessReactiveEnergy[2]; }, Q},
          {"Energia reativa excedente - FPC", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).ExcessReactiveEnergyValue[2]; }, Plus},
          {"Total da fatura", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).TotalValue; }, V},
          {"Parcela adicional 1", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).ExtraValue[0]; }, V},
          {"Parcela adicional 2", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).ExtraValue[1]; }, V},
          {"PIS", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).PisValue; }, V},
          {"COFINS", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).CofinsValue; }, V},
          {"ICMS", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).IcmsValue; }, V}};
}

// The consumption rows when TUSD and TE are drawn apart, used by the blue and green passes. Get
// returns the invoice, whose type differs between tariffs, so the one list works for any invoice
// that has these field names.
template <typename Get>
std::vector<Drawn> SplitConsumption(Get inv) {
  // Energy is looked for in the TUSD rows only, and the off-peak prices in the FPI rows only. The
  // TE rows and the FPC rows are checked for what they add, which is mainly their values.
  return {{"Consumo ativo - TUSD - P", 0, 6, [inv](SimulationFat& f) -> double& { return inv(f).Energy[0]; }, Q},
          {"Consumo ativo - TUSD - P", 0, 7, [inv](SimulationFat& f) -> double& { return inv(f).TusdPricePeak; }, T},
          {"Consumo ativo - TUSD - P", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).TusdValue[0]; }, V},
          {"Consumo ativo - TUSD - FPI", 0, 6, [inv](SimulationFat& f) -> double& { return inv(f).Energy[1]; }, Q},
          {"Consumo ativo - TUSD - FPI", 0, 7, [inv](SimulationFat& f) -> double& { return inv(f).TusdPriceOffPeak; }, T},
          {"Consumo ativo - TUSD - FPI", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).TusdValue[1]; }, V},
          {"Consumo ativo - TUSD - FPC", 0, 6, [inv](SimulationFat& f) -> double& { return inv(f).Energy[2]; }, Q},
          {"Consumo ativo - TUSD - FPC", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).TusdValue[2]; }, V},
          {"Consumo ativo - TE - P", 0, 7, [inv](SimulationFat& f) -> double& { return inv(f).TePricePeak; }, T},
          {"Consumo ativo - TE - P", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).TeValue[0]; }, V},
          {"Consumo ativo - TE - FPI", 0, 7, [inv](SimulationFat& f) -> double& { return inv(f).TePriceOffPeak; }, T},
          {"Consumo ativo - TE - FPI", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).TeValue[1]; }, V},
          {"Consumo ativo - TE - FPC", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).TeValue[2]; }, V}};
}

// The counterpart of SplitConsumption for passes with Merged. Each post has a single consumption
// row with the joint EnergyPrice fields instead of the Tusd and Te ones.
template <typename Get>
std::vector<Drawn> MergedConsumption(Get inv) {
  // The off-peak rows read index 3, the joint FP post, and not 1 or 2. All entries get different
  // values, so a report that drew only the FPI part under the FP label would fail.
  return {{"Energia reativa excedente - P", 0, 6, [inv](SimulationFat& f) -> double& { return inv(f).ExcessReactiveEnergy[0]; }, Q},
          {"Consumo ativo - P", 0, 6, [inv](SimulationFat& f) -> double& { return inv(f).Energy[0]; }, Q},
          {"Consumo ativo - P", 0, 7, [inv](SimulationFat& f) -> double& { return inv(f).EnergyPricePeak; }, T},
          {"Consumo ativo - P", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).EnergyValue[0]; }, V},
          {"Consumo ativo - FP", 0, 6, [inv](SimulationFat& f) -> double& { return inv(f).Energy[3]; }, Q},
          {"Consumo ativo - FP", 0, 7, [inv](SimulationFat& f) -> double& { return inv(f).EnergyPriceOffPeak; }, T},
          {"Consumo ativo - FP", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).EnergyValue[3]; }, V},
          {"Energia reativa excedente - FP", 0, 6, [inv](SimulationFat& f) -> double& { return inv(f).ExcessReactiveEnergy[3]; }, Q},
          {"Energia reativa excedente - FP", 0, 8, [inv](SimulationFat& f) -> double& { return inv(f).ExcessReactiveEnergyValue[3]; }, Plus}};
}

// Puts the parts one after another in the order given. The order counts, since the test derives
// each field's value from its position in the joined list.
std::vector<Drawn> Join(std::initializer_list<std::vector<Drawn>> parts) {
  std::vector<Drawn> all;
  // The elements of an initializer_list are const, so the rows are copied out of it. An empty part
  // adds nothing.
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Shortens the accessors in the tables below. The expression has to name its record f, as the
// parameter does. The return type is spelled out because a plain lambda would return a copy, and
// the test could not set the field through it.
#define F(expr) [](SimulationFat & f) -> double& { return expr; }

// Rows that belong to the record and not to one tariff's invoice, checked once, in the first blue
// pass. The arrays here are ordered differently from those of the invoices: ActiveEnergy[0] is the
// total, DemandMax[1] is P and LoadFactor[4] is FP. The flag's price is looked for in the P row
// only.
const std::vector<Drawn> kFlagRows = {
    {"Adic. Bandeira Vermelha - P", 0, 6, F(f.FlagEnergyPeak), Q},
    {"Adic. Bandeira Vermelha - P", 0, 7, F(f.FlagPriceRed), T},
    {"Adic. Bandeira Vermelha - P", 0, 8, F(f.FlagValuePeak), V},
    {"Adic. Bandeira Vermelha - FPI", 0, 6, F(f.FlagEnergyFpi), Q},
    {"Adic. Bandeira Vermelha - FPI", 0, 8, F(f.FlagValueFpi), V},
    {"Adic. Bandeira Vermelha - FPC", 0, 6, F(f.FlagEnergyFpc), Q},
    {"Adic. Bandeira Vermelha - FPC", 0, 8, F(f.FlagValueFpc), V},
    {"ECE", 0, 7, F(f.EcePrice), PerMWh},
    {"EAEEE", 0, 7, F(f.EaeeePrice), PerMWh},
    {"ECE", 0, 8, F(f.EceValue), V},
    {"EAEEE", 0, 8, F(f.EaeeeValue), V},
    {"COSIP", 0, 8, F(f.PublicLightingValue), V},
    {"Multa", 0, 8, F(f.FineValue), Fine},
    {"Demanda - P", 0, 4, F(f.DemandMax[1]), Q},
    {"Energia ativa - Total", 0, 4, F(f.ActiveEnergy[0]), Q},
    {"Fator de carga - FP", 0, 4, F(f.LoadFactor[4]), Percent},
};

// Tariffs 0 to 3 have one pass with the rows apart and one with them merged, and the ACL tariffs 4
// and 5 have only the first kind. A merged pass lists mainly the rows that merging changes, so the
// demand rows are checked in the pass with the posts apart.
const std::vector<Pass>& Passes() {
  // These accessors are handed to the row templates, which copy them into each stored function.
  // The table therefore keeps no reference to these locals, which end with the first call while
  // the table lives on.
  const auto blue = [](SimulationFat& f) -> BlueInvoice& { return f.Blue; };
  const auto green = [](SimulationFat& f) -> GreenInvoice& { return f.Green; };
  const auto freeBlue = [](SimulationFat& f) -> FreeBlueInvoice& { return f.FreeBlue; };
  const auto freeGreen = [](SimulationFat& f) -> FreeGreenInvoice& { return f.FreeGreen; };
  // Built once, on the first call from the running test, when kFlagRows is already initialised.
  // Take care with the special invoice's arrays: its Energy follows the usual order with FPI at 1,
  // but TusdValue and TeValue start at FPI, so 0 is FPI and 1 is FPC, and EnergyValue[2] is the
  // joint FP. Its three "Consumo ativo - P" rows share a label and are told apart by nth: 0 is the
  // normal energy, 1 and 2 the special ones.
  static const std::vector<Pass> passes = {
      {"blue, TUSD and TE with the posts apart", 0, RedFlagApart,
       Join({{{"Demanda - P", 1, 5, F(f.Blue.ContractedDemandPeak), Q},
              {"Demanda - P", 1, 6, F(f.Blue.BilledDemandPeak), Q},
              {"Demanda - P", 1, 7, F(f.Blue.DemandPricePeak), T},
              {"Demanda - P", 1, 8, F(f.Blue.DemandValuePeak), V},
              {"Demanda - FP", 0, 5, F(f.Blue.ContractedDemandOffPeak), Q},
              {"Demanda - FP", 0, 6, F(f.Blue.BilledDemandOffPeak), Q},
              {"Demanda - FP", 0, 7, F(f.Blue.DemandPriceOffPeak), T},
              {"Demanda - FP", 0, 8, F(f.Blue.DemandValueOffPeak), V},
              {"Ultrapassagem de demanda - P", 0, 6, F(f.Blue.ExceededDemandPeak), Q},
              {"Ultrapassagem de demanda - P", 0, 7, F(f.Blue.ExceededDemandPricePeak), T},
              {"Ultrapassagem de demanda - P", 0, 8, F(f.Blue.ExceededDemandValuePeak), Plus},
              {"Ultrapassagem de demanda - FP", 0, 6, F(f.Blue.ExceededDemandOffPeak), Q},
              {"Ultrapassagem de demanda - FP", 0, 7, F(f.Blue.ExceededDemandPriceOffPeak), T},
              {"Ultrapassagem de demanda - FP", 0, 8, F(f.Blue.ExceededDemandValueOffPeak), Plus},
              {"Demanda reativa excedente - P", 0, 6, F(f.Blue.ExcessReactiveDemandPeak), Q},
              {"Demanda reativa excedente - P", 0, 7, F(f.Blue.ExcessReactiveDemandPricePeak), T},
              {"Demanda reativa excedente - P", 0, 8, F(f.Blue.ExcessReactiveDemandValuePeak), Plus},
              {"Demanda reativa excedente - FP", 0, 6, F(f.Blue.ExcessReactiveDemandOffPeak), Q},
              {"Demanda reativa excedente - FP", 0, 7, F(f.Blue.ExcessReactiveDemandPriceOffPeak), T},
              {"Demanda reativa excedente - FP", 0, 8, F(f.Blue.ExcessReactiveDemandValueOffPeak), Plus}},
             SplitConsumption(blue), ReactiveEnergy(blue), kFlagRows})},
      {"blue, all merged", 0, Merged,
       Join({MergedConsumption(blue),
             {{"Adic. Bandeira Vermelha - FP", 0, 6, F(f.FlagEnergyOffPeak), Q},
              {"Adic. Bandeira Vermelha - FP", 0, 8, F(f.FlagValueOffPeak), V}}})},
      {"green, TUSD and TE with the posts apart", 1, RedFlagApart,
       Join({{{"Demanda", 0, 5, F(f.Green.ContractedDemand), Q},
              {"Demanda", 0, 6, F(f.Green.BilledDemand), Q},
              {"Demanda", 0, 7, F(f.Green.DemandPrice), T},
              {"Demanda", 0, 8, F(f.Green.DemandValue), V},
              {"Ultrapassagem de demanda", 0, 6, F(f.Green.ExceededDemand), Q},
              {"Ultrapassagem de demanda", 0, 7, F(f.Green.ExceededDemandPrice), T},
              {"Ultrapassagem de demanda", 0, 8, F(f.Green.ExceededDemandValue), Plus},
              {"Demanda reativa excedente", 0, 6, F(f.Green.ExcessReactiveDemand), Q},
              {"Demanda reativa excedente", 0, 7, F(f.Green.ExcessReactiveDemandPrice), T},
              {"Demanda reativa excedente", 0, 8, F(f.Green.ExcessReactiveDemandValue), Plus}},
             SplitConsumption(green), ReactiveEnergy(green)})},
      {"green, all merged", 1, Merged, MergedConsumption(green)},
      {"conventional, split", 2, RedFlagApart,
       {{"Demanda", 0, 5, F(f.Conventional.ContractedDemand), Q},
        {"Demanda", 0, 6, F(f.Conventional.BilledDemand), Q},
        {"Demanda", 0, 7, F(f.Conventional.DemandPrice), T},
        {"Demanda", 0, 8, F(f.Conventional.DemandValue), V},
        {"Ultrapassagem de demanda", 0, 6, F(f.Conventional.ExceededDemand), Q},
        {"Ultrapassagem de demanda", 0, 7, F(f.Conventional.ExceededDemandPrice), T},
        {"Ultrapassagem de demanda", 0, 8, F(f.Conventional.ExceededDemandValue), Plus},
        {"Consumo ativo - TUSD", 0, 6, F(f.Conventional.Energy), Q},
        {"Consumo ativo - TUSD", 0, 7, F(f.Conventional.TusdPrice), T},
        {"Consumo ativo - TUSD", 0, 8, F(f.Conventional.TusdValue), V},
        {"Consumo ativo - TE", 0, 7, F(f.Conventional.TePrice), T},
        {"Consumo ativo - TE", 0, 8, F(f.Conventional.TeValue), V},
        {"Adic. Bandeira Vermelha", 0, 6, F(f.FlagEnergyTotal), Q},
        {"Adic. Bandeira Vermelha", 0, 8, F(f.FlagValueTotal), V},
        {"Demanda reativa excedente", 0, 6, F(f.Conventional.ExcessReactiveDemand), Q},
        {"Demanda reativa excedente", 0, 7, F(f.Conventional.ExcessReactiveDemandPrice), T},
        {"Demanda reativa excedente", 0, 8, F(f.Conventional.ExcessReactiveDemandValue), Plus},
        {"Energia reativa excedente", 0, 6, F(f.Conventional.ExcessReactiveEnergy), Q},
        {"Energia reativa excedente", 0, 7, F(f.Conventional.ExcessReactiveEnergyPrice), T},
        {"Energia reativa excedente", 0, 8, F(f.Conventional.ExcessReactiveEnergyValue), Plus},
        {"Total da fatura", 0, 8, F(f.Conventional.TotalValue), V},
        {"ICMS", 0, 8, F(f.Conventional.IcmsValue), V}}},
      {"conventional, whole", 2, Merged,
       {{"Consumo ativo", 0, 7, F(f.Conventional.EnergyPrice), T},
        {"Consumo ativo", 0, 8, F(f.Conventional.EnergyValue), V}}},
      {"special, TUSD and TE with the posts apart", 3, RedFlagApart,
       {{"Demanda", 0, 5, F(f.Special.ContractedDemand), Q},
        {"Demanda", 0, 6, F(f.Special.BilledDemand), Q},
        {"Demanda", 0, 7, F(f.Special.DemandPrice), T},
        {"Demanda", 0, 8, F(f.Special.DemandValue), V},
        {"Ultrapassagem de demanda", 0, 6, F(f.Special.ExceededDemand), Q},
        {"Ultrapassagem de demanda", 0, 8, F(f.Special.ExceededDemandValue), Plus},
        {"Consumo ativo - P", 0, 6, F(f.Special.EnergyNormal), Q},
        {"Consumo ativo - P", 0, 7, F(f.Special.EnergyPricePeak), T},
        {"Consumo ativo - P", 0, 8, F(f.Special.EnergyValueNormal), V},
        {"Consumo ativo - P", 1, 6, F(f.Special.EnergySpecial1), Q},
        {"Consumo ativo - P", 1, 7, F(f.Special.SpecialPrice1), T},
        {"Consumo ativo - P", 1, 8, F(f.Special.EnergyValueSpecial1), V},
        {"Consumo ativo - P", 2, 6, F(f.Special.EnergySpecial2), Q},
        {"Consumo ativo - P", 2, 7, F(f.Special.SpecialPrice2), T},
        {"Consumo ativo - P", 2, 8, F(f.Special.EnergyValueSpecial2), V},
        {"Consumo ativo - TUSD - FPI", 0, 6, F(f.Special.Energy[1]), Q},
        {"Consumo ativo - TUSD - FPI", 0, 7, F(f.Special.TusdPriceOffPeak), T},
        {"Consumo ativo - TUSD - FPI", 0, 8, F(f.Special.TusdValue[0]), V},
        {"Consumo ativo - TUSD - FPC", 0, 8, F(f.Special.TusdValue[1]), V},
        {"Consumo ativo - TE - FPI", 0, 7, F(f.Special.TePriceOffPeak), T},
        {"Consumo ativo - TE - FPI", 0, 8, F(f.Special.TeValue[0]), V},
        {"Consumo ativo - TE - FPC", 0, 6, F(f.Special.Energy[2]), Q},
        {"Consumo ativo - TE - FPC", 0, 8, F(f.Special.TeValue[1]), V},
        {"Demanda reativa excedente", 0, 6, F(f.Special.ExcessReactiveDemand), Q},
        {"Demanda reativa excedente", 0, 8, F(f.Special.ExcessReactiveDemandValue), Plus},
        {"Energia reativa excedente - FPC", 0, 6, F(f.Special.ExcessReactiveEnergy[2]), Q},
        {"Energia reativa excedente - FPC", 0, 7, F(f.Special.ExcessReactiveEnergyPriceOffPeak), T},
        {"Energia reativa excedente - FPC", 0, 8, F(f.Special.ExcessReactiveEnergyValue[2]), Plus},
        {"Total da fatura", 0, 8, F(f.Special.TotalValue), V}}},
      {"special, all merged", 3, Merged,
       {{"Consumo ativo - FP", 0, 6, F(f.Special.Energy[3]), Q},
        {"Consumo ativo - FP", 0, 7, F(f.Special.EnergyPriceOffPeak), T},
        {"Consumo ativo - FP", 0, 8, F(f.Special.EnergyValue[2]), V}}},
      {"ACL blue", 4, RedFlagApart,
       Join({{{"Uso do sistema - demanda - P", 0, 5, F(f.FreeBlue.ContractedDemandPeak), Q},
              {"Uso do sistema - demanda - P", 0, 6, F(f.FreeBlue.BilledDemandPeak), Q},
              {"Uso do sistema - demanda - P", 0, 7, F(f.FreeBlue.DemandPricePeak), T},
              {"Uso do sistema - demanda - P", 0, 8, F(f.FreeBlue.DemandValuePeak), V},
              {"Uso do sistema - demanda - FP", 0, 5, F(f.FreeBlue.ContractedDemandOffPeak), Q},
              {"Uso do sistema - demanda - FP", 0, 7, F(f.FreeBlue.DemandPriceOffPeak), T},
              {"Uso do sistema - demanda - FP", 0, 8, F(f.FreeBlue.DemandValueOffPeak), V},
              {"Uso do sistema - encargos - P", 0, 7, F(f.FreeBlue.TusdPricePeak), T},
              {"Uso do sistema - encargos - P", 0, 8, F(f.FreeBlue.TusdValuePeak), V},
              {"Uso do sistema - encargos - FP", 0, 6, F(f.FreeBlue.Energy[3]), Q},
              {"Uso do sistema - encargos - FP", 0, 7, F(f.FreeBlue.TusdPriceOffPeak), T},
              {"Uso do sistema - encargos - FP", 0, 8, F(f.FreeBlue.TusdValueOffPeak), V},
              {"Ultrapassagem de demanda - FP", 0, 6, F(f.FreeBlue.ExceededDemandOffPeak), Q},
              {"Ultrapassagem de demanda - FP", 0, 7, F(f.FreeBlue.ExceededDemandPriceOffPeak), T},
              {"Ultrapassagem de demanda - FP", 0, 8, F(f.FreeBlue.ExceededDemandValueOffPeak), Plus},
              {"Consumo ativo - P", 0, 6, F(f.FreeBlue.Energy[0]), Q},
              {"Consumo ativo - P", 0, 7, F(f.FreeBlue.EnergyPrice), T},
              {"Consumo ativo - FPI", 0, 8, F(f.FreeBlue.EnergyValue[1]), V},
              {"Perdas de transmissão", 0, 5, F(f.FreeBlue.LossFactor), Percent},
              {"Perdas de transmissão", 0, 6, F(f.FreeBlue.LossEnergy), Q},
              {"Perdas de transmissão", 0, 8, F(f.FreeBlue.LossValue), V},
              {"Demanda reativa excedente - P", 0, 6, F(f.FreeBlue.ExcessReactiveDemandPeak), Q},
              {"Demanda reativa excedente - P", 0, 7, F(f.FreeBlue.ExcessReactiveDemandPricePeak), T},
              {"Demanda reativa excedente - FP", 0, 6, F(f.FreeBlue.ExcessReactiveDemandOffPeak), Q},
              {"Demanda reativa excedente - FP", 0, 8, F(f.FreeBlue.ExcessReactiveDemandValueOffPeak), Plus},
              {"Encargo de conexão", 0, 8, F(f.FreeMarketConnectionCharge), V},
              {"Contribuição CCEE", 0, 8, F(f.FreeMarketCceeContribution), V},
              {"Desconto tarifário - PIS", 0, 8, F(f.FreeBlue.TusdDiscountPisValue), V},
              {"Desconto tarifário - ICMS", 0, 8, F(f.FreeBlue.TusdDiscountIcmsValue), V},
              {"Consumo ativo - PIS sobre o ICMS", 0, 8, F(f.FreeBlue.EnergyPisValue), V},
              {"Consumo ativo - COFINS sobre o ICMS", 0, 8, F(f.FreeBlue.EnergyCofinsValue), V},
              {"Consumo ativo - ICMS", 0, 8, F(f.FreeBlue.EnergyIcmsValue), V}},
             ReactiveEnergy(freeBlue)})},
      {"ACL green", 5, RedFlagApart,
       Join({{{"Uso do sistema - demanda", 0, 5, F(f.FreeGreen.ContractedDemand), Q},
              {"Uso do sistema - demanda", 0, 6, F(f.FreeGreen.BilledDemand), Q},
              {"Uso do sistema - demanda", 0, 7, F(f.FreeGreen.DemandPrice), T},
              {"Uso do sistema - demanda", 0, 8, F(f.FreeGreen.DemandValue), V},
              {"Uso do sistema - encargos - P", 0, 7, F(f.FreeGreen.TusdPricePeak), T},
              {"Uso do sistema - encargos - P", 0, 8, F(f.FreeGreen.TusdValuePeak), V},
              {"Uso do sistema - encargos - FP", 0, 7, F(f.FreeGreen.TusdPriceOffPeak), T},
              {"Uso do sistema - encargos - FP", 0, 8, F(f.FreeGreen.TusdValueOffPeak), V},
              {"Ultrapassagem de demanda", 0, 6, F(f.FreeGreen.ExceededDemand), Q},
              {"Ultrapassagem de demanda", 0, 8, F(f.FreeGreen.ExceededDemandValue), Plus},
              {"Consumo ativo - FPC", 0, 7, F(f.FreeGreen.EnergyPrice), T},
              {"Consumo ativo - FPC", 0, 8, F(f.FreeGreen.EnergyValue[2]), V},
              {"Perdas de transmissão", 0, 5, F(f.FreeGreen.LossFactor), Percent},
              {"Perdas de transmissão", 0, 6, F(f.FreeGreen.LossEnergy), Q},
              {"Perdas de transmissão", 0, 8, F(f.FreeGreen.LossValue), V},
              {"Demanda reativa excedente", 0, 6, F(f.FreeGreen.ExcessReactiveDemand), Q},
              {"Demanda reativa excedente", 0, 8, F(f.FreeGreen.ExcessReactiveDemandValue), Plus},
              {"Desconto tarifário - COFINS", 0, 8, F(f.FreeGreen.TusdDiscountCofinsValue), V},
              {"Consumo ativo - ICMS", 0, 8, F(f.FreeGreen.EnergyIcmsValue), V}},
             ReactiveEnergy(freeGreen)})},
  };
  // The reference stays valid until the program ends, because the table is static.
  return passes;
}

#undef F

// Works in three steps for each pass: give every listed field a value of its own, draw the
// invoice, then look for each value in its cell. Two fields swapped in the drawing are caught
// because no two fields of the same format share a value.
TEST(InvoiceFields, EachFieldStandsInItsRowAndColumn) {
  // The same meter draws the report and later measures the texts. With two different meters the
  // right edges would not agree.
  const FixedReportTextMeter meter;
  for (const Pass& pass : Passes()) {
    SCOPED_TRACE(pass.name);
    // A new record for each pass, so values set for one tariff cannot show up in the next.
    SimulationFat f;
    f.Tariff = pass.tariff;
    // No row lists these rates, so the filling loop leaves them as set here and only the amounts
    // derived from them in the record are checked.
    f.Pis = f.Cofins = f.Icms = 0.1;
    f.FreeMarketPis = 0.01;
    f.TestPeriod = false;
    pass.settings(f);
    // Each field its own value, kept where two rows show the same field.
    std::map<const double*, double> values;
    // Goes by index and not by element, since the index is what makes the values differ.
    for (std::size_t i = 0; i < pass.drawn.size(); ++i) {
      // The reference points into f, and its address is the key in the map. That works because f
      // stays in place until the loop is done.
      double& field = pass.drawn[i].field(f);
      // Without this a field listed twice would be overwritten by its second entry. It keeps the
      // value from its first one.
      if (values.count(&field) != 0) continue;
      const bool price = pass.drawn[i].format == T;
      const bool percent = pass.drawn[i].format == Percent;
      // Each step is large enough to survive the rounding of its format: 0.001 shows in six
      // decimals, 0.011 is 1.1 points in a percentage with one decimal, and 11.5 shows in one or
      // two. In the first blue pass the contracted peak demand gets 1000, the billed one 1011.5,
      // and the price at index 2 gets 0.1254. PerMWh takes the large branch, as it is divided by
      // 1000 later.
      field = price ? 0.1234 + 0.001 * static_cast<double>(i)
                    : percent ? 0.011 * static_cast<double>(i + 1) : 1000 + 11.5 * static_cast<double>(i);
      values[&field] = field;
    }
    // An empty report for each pass, so that the occurrences counted by nth start again from 0.
    classReport r;
    // Comes after the filling loop, since the record has to be complete when it is handed over.
    // The list holds just this one invoice.
    ReportInvoiceDetail({f}, pass.tariff, {kInvoiceScreen, meter}, r, 0);
    for (const Drawn& d : pass.drawn) {
      // Read from the record and not computed from the index again, because a field listed twice
      // holds the value of its first entry.
      const double value = d.field(f);
      const std::string want = Text(value, d.format);
      // Names the cell and the expected text when the check fails. Otherwise the message would say
      // only that found was false.
      SCOPED_TRACE(std::string(d.label) + " column " + std::to_string(d.column) + " " + want);
      // Right-aligned: 1.5 mm left of the column's line.
      constexpr double kColumnMm[] = {0, 2, 54, 63, 84, 105, 126, 147, 168};
      // The right edge that the text must reach, in report units. For column 8 it is 168 - 1.5 =
      // 166.5 mm, or about 9439 units.
      const double edge = (kColumnMm[d.column] - 1.5) * kMm;
      bool found = false;
      // Looks at every item of the row, so the order in which they were drawn does not matter. If
      // the row has no items, found stays false and the check fails.
      for (const ReportTextItem& t : test::RowOf(r, d.label, d.nth)) {
        // X is taken as the left edge, so the right one is X plus the width measured at the item's
        // own font size.
        const double right = t.X + MeasureText(meter, "Arial", t.Text, t.FontSize, false).Width;
        // Text and place must match in the same item, so the right number in a neighbouring column
        // does not count. The 2 units allowed are about 0.035 mm, enough for rounding and far less
        // than the distance between two columns.
        found = found || (t.Text == want && std::fabs(right - edge) <= 2);
      }
      // An EXPECT and not an ASSERT, so one run reports all the wrong cells of all passes.
      EXPECT_TRUE(found);
    }
  }
}

}  // namespace
}  // namespace vexor
