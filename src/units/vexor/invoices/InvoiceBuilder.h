// The drawing state of one detailed invoice: device metrics, geometry, the
// running Y, the row tables and the values the supply block hands on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/Currency.h"
#include "units/vexor/invoices/InvoiceReports.h"

namespace vexor::invoices {

inline constexpr std::int32_t kBlack = 0;
inline constexpr std::int32_t kValueColor = 8388608;
inline constexpr std::int32_t kWarningColor = 255;
inline constexpr std::int32_t kShadowColor = 8421504;
inline constexpr std::int32_t kWhite = 16777215;
inline constexpr std::int32_t kLightGrey = 12632256;
inline constexpr std::string_view kFace = "Arial";

// Font sizes and the drop divisor of an output device.
struct DeviceFonts {
  std::int32_t SmallFontSize = 7;
  std::int32_t MediumFontSize = 9;
  std::int32_t LargeFontSize = 10;
  double DropDivisor = 1.5;
};
DeviceFonts FontsFor(std::int32_t OutputDevice);

// Line heights of "0" at the three sizes, not bold.
struct LineHeights {
  float Small = 0;
  float Medium = 0;
  float Large = 0;
};
LineHeights MeasureLineHeights(const ReportTextMeter& meter, const DeviceFonts& fonts);

double TextWidth(const ReportTextMeter& meter, std::string_view text, std::int32_t size, bool bold = false);

// The tariff in force when it is one of the six; nothing otherwise.
std::optional<std::int32_t> TariffInForce(const SimulationFat& fat);

// The invoice totals of a tariff (0 to 5).
const SimulationInvoiceTotals& InvoiceTotals(const SimulationFat& fat, std::int32_t tariff);

// A Currency as a Double again; a missing one is not a number.
double CurrencyDouble(const OptionalCurrency& amount);

// A row group: row i in PeriodLabel(i) and PeriodValue(i); PeriodFlag(i, 0)
// asks for 1 mm before the row, PeriodFlag(i, 1) for the row at all.
struct PeriodRows {
  std::size_t Count = 0;
  std::array<std::string, 6> PeriodLabel;
  std::array<std::array<double, 4>, 6> PeriodValue{};
  std::array<std::array<bool, 2>, 6> PeriodFlag{};
  void Add(std::string label, std::array<double, 4> values, bool gap = false, bool drawn = true);
};

enum class RowKind { Demand, Plain, Excess, Loss };

// The values the supply block hands to the later blocks.
struct InvoiceHandOver {
  OptionalCurrency PisValue = Currency();
  OptionalCurrency CofinsValue = Currency();
  OptionalCurrency IcmsValue = Currency();
  std::array<OptionalCurrency, 2> ParcelValue{Currency(), Currency()};
  std::array<std::string, 2> ParcelText;
  OptionalCurrency InvoiceTotal = Currency();
  OptionalCurrency ConnectionChargeCy = Currency();
  OptionalCurrency CceeContributionCy = Currency();
};

class InvoiceBuilder {
 public:
  InvoiceBuilder(const SimulationFat& fat, std::int32_t tariff, const InvoiceReportDevice& device, classReport& report,
                 float y);
  void Draw(bool freeMarket);

 private:
  // Frame, header box and measurement table, up to "Fornecimento".
  void FrameAndHeader();
  void MeasurementTable();
  void SupplyBlue();
  void SupplyGreen();
  void SupplyConventional();
  void SupplySpecial();
  void SupplyFreeMarket();
  void HandOver(const SimulationInvoiceTotals& totals);
  void Charges(bool freeMarket);
  void Taxes(bool freeMarket);
  void TaxRow(const std::string& label, double rate, double effective, const std::string& value, double X0);
  void BlockOpening(const char* heading);
  void OtherParcelsAndTotal();
  void Closing();

  // Regulated consumption rows (blue, green, special's off-peak ones).
  void ConsumptionRows(const PeriodRows& rows);
  void FlagGroup();
  void ExcessGroup(const PeriodRows& rows, const char* unit, std::optional<bool> entered = {});
  void DrawRows(const PeriodRows& rows, RowKind kind, const char* unit);

  void Row(const std::string& label, const char* unit, RowKind kind, const std::array<double, 4>& v);
  // The one demand row of the green, conventional and special invoices and
  // its overrun, when there is one.
  template <typename Invoice>
  void DemandRows(const Invoice& v) {
    RowStep(LargeLineHeight + 0.5 * MmY);
    Row("Demanda", "[kW]", RowKind::Demand, {v.ContractedDemand, v.BilledDemand, v.DemandPrice, v.DemandValue});
    if (v.ExceededDemand != 0) {
      RowStep(LargeLineHeight + MmY);
      Row("Ultrapassagem de demanda", "[kW]", RowKind::Excess,
          {v.ExceededDemand, v.ExceededDemandPrice, v.ExceededDemandValue, 0});
    }
  }
  void DemandNote();
  void Label(const std::string& text);
  void Unit(const char* unit);
  void RightAligned(const std::string& text, std::size_t column, std::int32_t color);
  void Text(std::string text, double x, double y, std::int32_t size, std::int32_t color, std::optional<bool> bold = {},
            std::optional<bool> italic = {});
  void Bar(double x1, double y1, double x2, double y2, std::int32_t color, bool filled = true);
  void Line(double x1, double y1, double x2, double y2, std::int32_t color);
  double Width(std::string_view text, std::int32_t size, bool bold = false) const;
  void Down(double dy) { Y_ = static_cast<float>(Y_ + dy); }
  // Steps down to the next row; on paper, a row (with `below` of what must
  // follow it on the same page) that would cross the page's bottom goes to
  // the next page first.
  void RowStep(double dy, double below = 0);
  void ContinueOnNextPage();
  void FrameOpening();
  double Col(std::size_t k) const { return InvoiceColumn[k]; }

  const SimulationFat& Fat;
  std::int32_t Tariff;
  std::int32_t OutputDevice;
  const ReportTextMeter& Meter;
  classReport& Report;
  float Y_;

  DeviceFonts Fonts;
  float MmX = 0, MmY = 0;
  float SmallLineHeight = 0, MediumLineHeight = 0, LargeLineHeight = 0;
  float SmallTextDrop = 0, UnitTextDrop = 0;
  std::array<float, 9> InvoiceColumn{};
  std::string FlagSuffix;
  bool freeMarket_ = false;
  std::optional<double> pageBottom_;
  // The value columns' rules run until the charges block ends them.
  bool columnRules_ = false;
  InvoiceHandOver Handed;
};

}  // namespace vexor::invoices
