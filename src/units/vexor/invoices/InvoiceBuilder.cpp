// The frame, header box, measurement table, charges, taxes, other parcels,
// total and closing that every detailed invoice shares.
#include "units/vexor/invoices/InvoiceBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/LocaleFormat.h"
#include "common/NumberText.h"
#include "reports/moduleReport.h"

namespace vexor::invoices {

// Sizes are small, medium, large, then the divisor that sets how far small text is lowered beside
// medium text. Every device other than the screen takes the smaller set.
DeviceFonts FontsFor(std::int32_t OutputDevice) {
  if (OutputDevice == kInvoiceScreen) return {7, 9, 10, 1.5};
  return {6, 8, 9, 2.0};
}

// The digit 0 stands for the whole font: one height per size, not bold, is used for all rows
// whatever their text.
LineHeights MeasureLineHeights(const ReportTextMeter& meter, const DeviceFonts& fonts) {
  const auto h = [&](std::int32_t size) {
    return static_cast<float>(MeasureText(meter, kFace, "0", size, false).Height);
  };
  return {h(fonts.SmallFontSize), h(fonts.MediumFontSize), h(fonts.LargeFontSize)};
}

double TextWidth(const ReportTextMeter& meter, std::string_view text, std::int32_t size, bool bold) {
  return MeasureText(meter, kFace, text, size, bold).Width;
}

// Accepts 0 to 5, the range that InvoiceTotals and the tariff names can tell apart; anything else
// gives no tariff.
std::optional<std::int32_t> TariffInForce(const SimulationFat& fat) {
  if (fat.Tariff < 0 || fat.Tariff > 5) return std::nullopt;
  return fat.Tariff;
}

// Returns a reference into fat, which must outlive it. The default branch takes 5 and also any
// number out of range, so check with TariffInForce first.
const SimulationInvoiceTotals& InvoiceTotals(const SimulationFat& fat, std::int32_t tariff) {
  switch (tariff) {
    case 0: return fat.Blue;
    case 1: return fat.Green;
    case 2: return fat.Conventional;
    case 3: return fat.Special;
    case 4: return fat.FreeBlue;
    default: return fat.FreeGreen;
  }
}

// A missing amount becomes NaN, not 0. NaN compares unequal to 0, so Charges draws the row instead
// of dropping it as a zero charge.
double CurrencyDouble(const OptionalCurrency& amount) {
  return amount ? amount->ToDouble() : std::numeric_limits<double>::quiet_NaN();
}

// Rows beyond the fixed capacity are dropped without notice. The flags are kept in the order gap,
// drawn, which Taxes reads as [0] and [1].
void PeriodRows::Add(std::string label, std::array<double, 4> values, bool gap, bool drawn) {
  if (Count >= PeriodLabel.size()) return;
  PeriodLabel[Count] = std::move(label);
  PeriodValue[Count] = values;
  PeriodFlag[Count] = {gap, drawn};
  ++Count;
}

namespace {

// A setting of any length cut to its cell, keeping its beginning. The cut
// tries every beginning of its text in turn; it is handed only the shortest
// beginning too wide for the cell (found by halving, widths growing with
// length), which ends the same way.
std::string FitCell(const ReportTextMeter& meter, std::string_view text, double width, std::int32_t size, bool bold) {
  // Rounded to the report's coordinates first, so the comparison uses the same unit as the
  // measured widths.
  const std::int32_t cell = ReportCoordinate(width);
  const std::vector<std::string_view> chars = Utf8Chars(text);
  // Gives the first n characters, cut at a character boundary so that a UTF-8 sequence is never
  // split. The views in chars point into text, which makes the pointer difference a byte offset.
  const auto beginning = [&](std::size_t n) {
    return n >= chars.size() ? text : text.substr(0, static_cast<std::size_t>(chars[n].data() - text.data()));
  };
  const auto tooWide = [&](std::size_t n) { return meter.Measure(kFace, size, bold, beginning(n)).Width > cell; };
  if (!tooWide(chars.size())) return std::string(text);
  // Throughout the loop, fits characters go into the cell and wide characters do not. With 10
  // characters of which 6 fit, the pair runs (0,10), (5,10), (5,7), (6,7) and stops, so 7
  // characters are handed on. The empty beginning is taken to fit without being measured.
  std::size_t fits = 0, wide = chars.size();
  while (fits + 1 < wide) {
    const std::size_t mid = fits + (wide - fits) / 2;
    (tooWide(mid) ? wide : fits) = mid;
  }
  return FitTextToWidth(meter, kFace, beginning(wide), cell, size, bold, 1);
}

}  // namespace

InvoiceBuilder::InvoiceBuilder(const SimulationFat& fat, std::int32_t tariff, const InvoiceReportDevice& device,
                               classReport& report, float y)
    : Fat(fat),
      Tariff(tariff),
      OutputDevice(device.OutputDevice),
      Meter(device.Meter),
      Report(report),
      Y_(y),
      pageBottom_(device.OutputDevice != kInvoiceScreen && device.PageBottom && std::isfinite(*device.PageBottom) &&
                          *device.PageBottom > 0
                      ? device.PageBottom
                      : std::nullopt) {
  // The order matters: the line heights are measured with these fonts, and the drops are derived
  // from the heights. The page bottom was kept above only for an output other than the screen, and
  // only when finite and positive; without it RowStep makes no page breaks.
  Fonts = FontsFor(OutputDevice);
  const LineHeights h = MeasureLineHeights(Meter, Fonts);
  SmallLineHeight = h.Small;
  MediumLineHeight = h.Medium;
  LargeLineHeight = h.Large;
  // Lowers small text so that it sits well beside medium text on the same row. With heights of 240
  // and 180 the difference is 60: the drop is 40 on the screen (divisor 1.5) and 30 elsewhere
  // (2.0), while the unit drop is 40 on both.
  SmallTextDrop = static_cast<float>((MediumLineHeight - SmallLineHeight) / Fonts.DropDivisor);
  UnitTextDrop = static_cast<float>((MediumLineHeight - SmallLineHeight) * 2.0 / 3.0);
  MmX = static_cast<float>(Meter.MmX());
  MmY = static_cast<float>(Meter.MmY());
  // Column edges in millimetres from the left of the frame. Column k lies between edges k and k +
  // 1: 2 is the narrow one for units, 3 to 7 are the value columns of 21 mm each, and 8 is the
  // right side of the frame.
  constexpr std::array<double, 9> mm = {0, 2, 54, 63, 84, 105, 126, 147, 168};
  for (std::size_t k = 0; k < mm.size(); ++k) InvoiceColumn[k] = static_cast<float>(mm[k] * MmX);
  if (Fat.NormativeResolution == 3 && Fat.FlagInEnergyPrice) {
    if (Fat.TariffFlag == 1) FlagSuffix = " (BAM)";
    if (Fat.TariffFlag == 2) FlagSuffix = " (BVM)";
  }
}

void InvoiceBuilder::Text(std::string text, double x, double y, std::int32_t size, std::int32_t color,
                          std::optional<bool> bold, std::optional<bool> italic) {
  Report.AddText(std::move(text), ReportCoordinate(x), ReportCoordinate(y), std::nullopt, size, color, bold, italic);
}

// Also serves for rules: equal x or equal y values give a box without width or height, as in the
// column rules and the lines above headings.
void InvoiceBuilder::Bar(double x1, double y1, double x2, double y2, std::int32_t color, bool filled) {
  Report.AddLine(ReportCoordinate(x1), ReportCoordinate(y1), ReportCoordinate(x2), ReportCoordinate(y2), color, true,
                 filled);
}

void InvoiceBuilder::Line(double x1, double y1, double x2, double y2, std::int32_t color) {
  Report.AddLine(ReportCoordinate(x1), ReportCoordinate(y1), ReportCoordinate(x2), ReportCoordinate(y2), color, false,
                 false);
}

double InvoiceBuilder::Width(std::string_view text, std::int32_t size, bool bold) const {
  return TextWidth(Meter, text, size, bold);
}

void InvoiceBuilder::Label(const std::string& text) {
  Text(text, Col(1) + 2.0 * MmX, Y_, Fonts.MediumFontSize, kBlack, false, false);
}

// Null or empty text draws nothing, which lets the load factor rows pass "" for their unit.
void InvoiceBuilder::Unit(const char* unit) {
  if (unit == nullptr || *unit == '\0') return;
  Text(unit, Col(2), Y_ + UnitTextDrop, Fonts.SmallFontSize, kBlack, false, false);
}

// The column is the edge the text ends at, not the one it starts from: it stops 1.5 mm left of
// that edge. So 4 puts a number under "Registrado", which spans edges 3 to 4, and 8 puts it under
// "Valor".
void InvoiceBuilder::RightAligned(const std::string& text, std::size_t column, std::int32_t color) {
  const double w = Width(text, Fonts.MediumFontSize);
  Text(text, Col(column) - (1.5 * MmX + w), Y_, Fonts.MediumFontSize, color, false, false);
}

// Each section starts from the Y_ the one before it left, so the calls follow the page from top to
// bottom. Outside the free market only tariffs 0 to 3 have a supply section; any other number goes
// straight on to the charges. The later sections read the amounts in Handed, which have to be
// filled by then.
void InvoiceBuilder::Draw(bool freeMarket) {
  freeMarket_ = freeMarket;
  FrameAndHeader();
  MeasurementTable();
  if (freeMarket) {
    SupplyFreeMarket();
  } else {
    switch (Tariff) {
      case 0: SupplyBlue(); break;
      case 1: SupplyGreen(); break;
      case 2: SupplyConventional(); break;
      case 3: SupplySpecial(); break;
      default: break;
    }
  }
  Charges(freeMarket);
  Taxes(freeMarket);
  OtherParcelsAndTotal();
  Closing();
}

// The final height is not known yet, so the frame and its shadow are drawn 300 mm long. Closing or
// ContinueOnNextPage later covers what is too much in white. Y_ is left 2 mm inside the frame.
void InvoiceBuilder::FrameOpening() {
  const float Y0 = Y_;
  Bar(Col(8), Y0 + MmY, Col(8) + MmX, Y0 + 301.0 * MmY, kShadowColor);
  Bar(Col(0), Y0, Col(8), Y0 + 300.0 * MmY, kBlack, false);
  Down(2.0 * MmY);
}

// Moves down to the next row, first changing page if the row or the room asked for in below would
// pass the page bottom. With Y_ 15000, dy 240, a line of 240 and nothing below, the foot is 15480;
// a bottom of 15400 makes it continue on a new page. The step is then taken from the top of that
// page.
void InvoiceBuilder::RowStep(double dy, double below) {
  if (pageBottom_ && Y_ + dy + LargeLineHeight + below > *pageBottom_ && Y_ > 0) ContinueOnNextPage();
  Down(dy);
}

// Needs pageBottom_ to be set, as RowStep checks before calling.
void InvoiceBuilder::ContinueOnNextPage() {
  // The frame closes below the last row, as the invoice's own closing does.
  const double bottom = std::min<double>(Y_ + LargeLineHeight, *pageBottom_ - MmY);
  // White hides the rest of the long frame, its shadow and the column rules. The shadow and the
  // bottom line lie on the same area, so they must be drawn after it.
  Bar(Col(0), bottom, Col(8) + MmX, bottom + 300.0 * MmY, kWhite);
  Bar(Col(0) + MmX, bottom, Col(8) + MmX, bottom + MmY, kShadowColor);
  Line(Col(0), bottom, Col(8), bottom, kBlack);
  Report.AddPageBreak();
  Y_ = 0;
  FrameOpening();
  // Only between the header and the end of the charges do the value columns have rules; there they
  // are carried on from the very top of the new page.
  if (columnRules_)
    for (std::size_t k = 3; k <= 7; ++k) Bar(Col(k), 0, Col(k), 200.0 * MmY, kBlack);
}

void InvoiceBuilder::FrameAndHeader() {
  FrameOpening();

  const std::int32_t S = Fonts.SmallFontSize, M = Fonts.MediumFontSize;
  Text("Unidade consumidora", Col(1), Y_, S, kBlack, false);
  Text("Código", Col(4), Y_, S, kBlack);
  Text("Concessionária", Col(6), Y_, S, kBlack);

  Down(SmallLineHeight);
  // The cell is 4 mm narrower than the space to the next heading: 2 mm for the indent and 2 mm
  // left free, so a long setting cannot run into its neighbour.
  Text(FitCell(Meter, Fat.Identification, Col(4) - Col(1) - 4.0 * MmX, M, true), Col(1) + 2.0 * MmX, Y_, M, kValueColor,
       true);
  Text(FitCell(Meter, Fat.ConsumerUnitCode, Col(6) - Col(4) - 4.0 * MmX, 9, false), Col(4) + 2.0 * MmX, Y_, M,
       kValueColor, false);
  Text(FitCell(Meter, Fat.Utility, Col(8) - Col(6) - 4.0 * MmX, M, false), Col(6) + 2.0 * MmX, Y_, M, kValueColor);

  Down(LargeLineHeight + 1.0 * MmY);
  Text("Tarifa - Grupo", Col(1), Y_, S, kBlack);
  if (Fat.NormativeResolution == 1) Text("Período sazonal", Col(2), Y_, S, kBlack);
  Text("Leitura anterior", Col(4), Y_, S, kBlack);
  Text("Leitura atual", Col(6), Y_, S, kBlack);

  Down(SmallLineHeight);
  static constexpr const char* kNames[] = {"Azul - ",     "Verde - ",    "Convencional - ",
                                           "Especial - ", "ACL Azul - ", "ACL Verde - "};
  // A tariff outside 0 to 5 has no name here and shows the group name alone.
  const std::string name = Tariff >= 0 && Tariff <= 5 ? kNames[Tariff] : "";
  Text(name + Fat.TariffGroupName, Col(1) + 2.0 * MmX, Y_, M, kValueColor, false);
  if (Fat.NormativeResolution == 1) Text(Fat.Season != 0 ? "Seco" : "Úmido", Col(2) + 2.0 * MmX, Y_, M, kValueColor);
  const std::string dateFormat = LocaleDateFormat();
  // The day is drawn in the medium size and the time in the small one. The time starts where the
  // measured day ends and is lowered by SmallTextDrop to line up with it.
  for (const auto& [date, column] :
       {std::pair{Fat.StartDate, std::size_t{4}}, std::pair{Fat.EndDate, std::size_t{6}}}) {
    const std::string day = FormatDatePattern(date, dateFormat);
    const double x = Col(column) + 2.0 * MmX;
    Text(day, x, Y_, M, kValueColor);
    Text(FormatDatePattern(date, " hh:mm"), x + Width(day, M), Y_ + SmallTextDrop, S, kValueColor);
  }

  Down(LargeLineHeight + 1.5 * MmY);
  Bar(Col(0) + 2.0 * MmX, Y_, Col(8) - 2.0 * MmX, Y_ + 0.5 * MmY, kBlack);
  // Like the frame, the rules are drawn longer than needed; Charges ends them with a white box.
  // columnRules_ tells a page change in between to draw them again.
  for (std::size_t k = 3; k <= 7; ++k) Bar(Col(k), Y_ + 2.0 * MmY, Col(k), Y_ + 200.0 * MmY, kBlack);
  columnRules_ = true;
}

void InvoiceBuilder::MeasurementTable() {
  const std::int32_t S = Fonts.SmallFontSize;
  Down(1.5 * MmY);
  Text("Medição", Col(1), Y_, S, kBlack);
  const struct {
    const char* head;
    std::size_t k;
    double extra;
  } heads[] = {{"  Registrado", 3, 0},
               {"  Contratado", 4, 0},
               {"  Faturado", 5, 0},
               {"  Tarifa", 6, 0},
               {"    Valor [R$]", 7, 3.0 * MmX}};
  for (const auto& h : heads) {
    // Centres the heading between its two edges: for edges 84 and 105 and a width of 9 it starts
    // at 90, with 6 free on both sides. The extra 3 mm of the last heading moves it 1.5 mm to the
    // left.
    const double w = Width(h.head, S) + h.extra;
    Text(h.head, (Col(h.k) + Col(h.k + 1) - w) / 2, Y_, S, kBlack);
  }

  // Draws one row for each period, with the value in the "Registrado" column. A load factor of 0
  // is shown as "-"; demand and energy print their zeros.
  const auto group = [&](const char* label, const char* unit,
                         std::initializer_list<std::pair<const char*, double>> rows, bool loadFactor) {
    Down(1.0 * MmY);
    for (const auto& [period, value] : rows) {
      RowStep(LargeLineHeight);
      Label(std::string(label) + period);
      Unit(unit);
      std::string text;
      if (loadFactor)
        text = value == 0 ? "-" : FormatNumberPattern(value, "0.0%");
      else
        text = FormatNumberPattern(value, "#,##0.0");
      RightAligned(text, 4, kValueColor);
    }
  };
  const PostGroups& d = Fat.DemandMax;
  const PostGroups& e = Fat.ActiveEnergy;
  const PostGroups& f = Fat.LoadFactor;
  group("Demanda - ", "[kW]", {{"P", d[1]}, {"FPI", d[2]}, {"FPC", d[3]}}, false);
  // Index 0 holds the total and 1 to 4 the periods, so the total is listed last although it comes
  // first in the array. The load factors follow the same layout.
  group("Energia ativa - ", "[kWh]", {{"P", e[1]}, {"FPI", e[2]}, {"FPC", e[3]}, {"FP", e[4]}, {"Total", e[0]}}, false);
  group("Fator de carga - ", "", {{"P", f[1]}, {"FPI", f[2]}, {"FPC", f[3]}, {"FP", f[4]}, {"Global", f[0]}}, true);

  // The room asked for below keeps the rule and the heading on one page with the first supply row.
  RowStep(LargeLineHeight + 1.5 * MmY, 2.5 * MmY + LargeLineHeight);
  Bar(Col(0) + 2.0 * MmX, Y_, Col(3) - 2.0 * MmX, Y_, kBlack);
  Down(1.5 * MmY);
  Text("Fornecimento", Col(1), Y_, S, kBlack);
}

// Turns the totals of a tariff into the currency amounts that Taxes and OtherParcelsAndTotal
// print, so it has to run before them. The connection charge and the CCEE contribution are not set
// here.
void InvoiceBuilder::HandOver(const SimulationInvoiceTotals& totals) {
  Handed.PisValue = Currency::FromDouble(totals.PisValue);
  Handed.CofinsValue = Currency::FromDouble(totals.CofinsValue);
  Handed.IcmsValue = Currency::FromDouble(totals.IcmsValue);
  for (std::size_t i = 0; i < 2; ++i) {
    Handed.ParcelValue[i] = Currency::FromDouble(totals.ExtraValue[i]);
    Handed.ParcelText[i] = totals.ExtraText[i];
  }
  Handed.InvoiceTotal = Currency::FromDouble(totals.TotalValue);
}

// Shows the charges that are not zero, and the heading only if there is at least one. Outside the
// free market the connection and CCEE amounts are set to 0, which removes their rows.
void InvoiceBuilder::Charges(bool freeMarket) {
  const double connection = freeMarket ? CurrencyDouble(Handed.ConnectionChargeCy) : 0;
  const double ccee = freeMarket ? CurrencyDouble(Handed.CceeContributionCy) : 0;
  const double energy = Fat.ActiveEnergy[0] + Fat.ExcessReactiveEnergy[0];
  PeriodRows rows;
  // The first two rows hold price, quantity and value; the others hold a single amount in the
  // first place. The test i < 2 below relies on this order. In all of them the first number
  // decides whether the row is drawn.
  rows.Add("ECE", {Fat.EcePrice, energy, Fat.EceValue, 0});
  rows.Add("EAEEE", {Fat.EaeeePrice, energy, Fat.EaeeeValue, 0});
  rows.Add("Encargo de conexão", {connection, 0, 0, 0});
  rows.Add("Contribuição CCEE", {ccee, 0, 0, 0});
  rows.Add("COSIP", {Fat.PublicLightingValue, 0, 0, 0});

  bool drawn = false;
  for (std::size_t i = 0; i < rows.Count; ++i) drawn = drawn || rows.PeriodValue[i][0] != 0;
  if (drawn) {
    RowStep(LargeLineHeight + 1.5 * MmY, 2.0 * MmY + LargeLineHeight);
    Bar(Col(0) + 2.0 * MmX, Y_, Col(3) - 2.0 * MmX, Y_, kBlack);
    Down(1.5 * MmY);
    Text("Encargos e contribuições", Col(1), Y_, Fonts.SmallFontSize, kBlack);
    Down(0.5 * MmY);
    for (std::size_t i = 0; i < rows.Count; ++i) {
      const std::array<double, 4>& v = rows.PeriodValue[i];
      if (v[0] == 0) continue;
      RowStep(LargeLineHeight);
      Label(rows.PeriodLabel[i]);
      if (i < 2) {
        Unit("[kWh]");
        RightAligned(FormatNumberPattern(v[1], "#,##0.0"), 6, kValueColor);
        // The price is divided by 1000 to go with a quantity in kWh: 52.5 is printed as 0.0525
        // with six decimals.
        RightAligned(FormatNumberPattern(v[0] / 1000, "0.000000"), 7, kValueColor);
        RightAligned(FormatNumberPattern(v[2], "#,##0.00"), 8, kValueColor);
      } else {
        RightAligned(FormatNumberPattern(v[0], "#,##0.00"), 8, kValueColor);
      }
    }
  }
  Down(LargeLineHeight + 1.5 * MmY);
  // Ends the column rules 2 mm above the current position, with or without charges, because the
  // blocks that follow run across the whole width. Clearing columnRules_ keeps later pages from
  // drawing them again.
  Bar(Col(3), Y_ - 2.0 * MmY, Col(7), Y_ + 300.0 * MmY, kWhite);
  columnRules_ = false;
}

// Shared opening of the tax and other parcels blocks: a rule over the full width, then the small
// heading. The step of 0 only tests the room and may change page; it does not move down by itself.
void InvoiceBuilder::BlockOpening(const char* heading) {
  // A heading never stands alone at the foot of a page.
  RowStep(0, 2.0 * MmY + LargeLineHeight + UnitTextDrop);
  Bar(Col(0) + 2.0 * MmX, Y_, Col(8) - 2.0 * MmX, Y_, kBlack);
  Down(1.5 * MmY);
  Text(heading, Col(1), Y_, Fonts.SmallFontSize, kBlack);
  Down(0.5 * MmY);
}

// Writes the rates as a running sentence in small type. X0 is where it starts and must leave room
// for the label, so the free market rows with their longer labels pass a larger one.
void InvoiceBuilder::TaxRow(const std::string& label, double rate, double effective, const std::string& value,
                            double X0) {
  const std::int32_t S = Fonts.SmallFontSize;
  // The widest rate expected, with the local decimal separator; it sets the width of each rate
  // field.
  const std::string widest = std::string("100") + std::string(LocaleDecimalSeparator()) + "00%";
  RowStep(LargeLineHeight, UnitTextDrop);
  Label(label);
  // The whole position moves down, not just the small text, so the next row starts from the
  // lowered one. RowStep was asked for this extra room.
  Down(UnitTextDrop);
  double X = X0;
  Text("(alíquota ", X, Y_, S, kBlack, false, false);
  // Right-aligns the number in a field of fixed width: X goes to the end of the field, back by the
  // width of the number, and to the end again. A rate of 9.25% therefore leaves X where 18.00%
  // would, and the texts after it line up from row to row.
  const auto field = [&](const char* lead, double number) {
    X += Width(std::string(lead) + widest, S);
    const std::string T = FormatNumberPattern(number, "0.00%");
    X -= Width(T, S);
    Text(T, X, Y_, S, kValueColor);
    X += Width(T, S);
  };
  field("(alíquota ", rate);
  Text(" , taxa efetiva ", X, Y_, S, kBlack);
  field(" , taxa efetiva ", effective);
  // When the prices already contain the taxes, the amount is only mentioned inside the sentence.
  // Otherwise it goes into the value column like any other amount to be paid.
  if (Fat.TaxesInPrices) {
    Text(" , valor R$  ", X, Y_, S, kBlack);
    X += Width(" , valor R$  ", S);
    Text(value, X, Y_, S, kValueColor);
    X += Width(value, S);
    Text(" , incluso nas tarifas", X, Y_, S, kBlack);
    X += Width(" , incluso nas tarifas", S);
    Text(")", X, Y_, S, kBlack);
  } else {
    Text(")", X, Y_, S, kBlack);
    RightAligned(value, 8, kValueColor);
  }
}

// The free market block comes first and only for that market; the block of other taxes can follow
// in both. Tariff 4 takes the blue lines and any other the green ones.
void InvoiceBuilder::Taxes(bool freeMarket) {
  if (freeMarket) {
    const bool blue = Tariff == 4;
    const FreeBlueInvoiceLines& b = Fat.FreeBlue;
    const FreeGreenInvoiceLines& g = Fat.FreeGreen;
    const double discount[3] = {blue ? b.TusdDiscountPisValue : g.TusdDiscountPisValue,
                                blue ? b.TusdDiscountCofinsValue : g.TusdDiscountCofinsValue,
                                blue ? b.TusdDiscountIcmsValue : g.TusdDiscountIcmsValue};
    const double energy[3] = {blue ? b.EnergyPisValue : g.EnergyPisValue,
                              blue ? b.EnergyCofinsValue : g.EnergyCofinsValue,
                              blue ? b.EnergyIcmsValue : g.EnergyIcmsValue};
    if (Fat.FreeMarketPis != 0 || Fat.FreeMarketCofins != 0 || Fat.Icms != 0 || Fat.FreeMarketTaxesOnTusdDiscount) {
      PeriodRows rows;
      rows.Add("Desconto tarifário - PIS", {Fat.Pis, Fat.PisEffectiveRate, discount[0], 0}, false, discount[0] > 0);
      rows.Add("Desconto tarifário - COFINS", {Fat.Cofins, Fat.CofinsEffectiveRate, discount[1], 0}, false,
               discount[1] > 0);
      rows.Add("Desconto tarifário - ICMS", {Fat.Icms, Fat.IcmsEffectiveRate, discount[2], 0}, false, discount[2] > 0);
      // The gap separates the consumption rows from the discount rows, so it is wanted only when
      // at least one discount row is drawn.
      const bool anyDiscount = discount[0] > 0 || discount[1] > 0 || discount[2] > 0;
      rows.Add("Consumo ativo - PIS sobre o ICMS", {Fat.FreeMarketPis, Fat.FreeMarketPisEffectiveRate, energy[0], 0},
               anyDiscount);
      rows.Add("Consumo ativo - COFINS sobre o ICMS",
               {Fat.FreeMarketCofins, Fat.FreeMarketCofinsEffectiveRate, energy[1], 0});
      rows.Add("Consumo ativo - ICMS", {Fat.Icms, Fat.IcmsEffectiveRate, energy[2], 0});
      BlockOpening("Tributos ACL");
      for (std::size_t i = 0; i < rows.Count; ++i) {
        // The gap is taken before the test for a hidden row, so it does not depend on the row
        // itself being drawn.
        if (rows.PeriodFlag[i][0]) Down(MmY);
        if (!rows.PeriodFlag[i][1]) continue;
        const std::array<double, 4>& v = rows.PeriodValue[i];
        TaxRow(rows.PeriodLabel[i], v[0], v[1], FormatNumberPattern(v[2], "#,##0.00"), Col(1) + 3580.0);
      }
      Down(LargeLineHeight + MmY);
    }
  }
  if (Fat.Pis != 0 || Fat.Cofins != 0 || Fat.Icms != 0) {
    BlockOpening("Outros tributos");
    const struct {
      const char* label;
      double rate;
      double effective;
      const OptionalCurrency& value;
    } rows[] = {{"PIS", Fat.Pis, Fat.PisEffectiveRate, Handed.PisValue},
                {"COFINS", Fat.Cofins, Fat.CofinsEffectiveRate, Handed.CofinsValue},
                {"ICMS", Fat.Icms, Fat.IcmsEffectiveRate, Handed.IcmsValue}};
    // A tax with a rate of 0 has no row; with all three at 0 the heading is left out too.
    for (const auto& r : rows)
      if (r.rate != 0) TaxRow(r.label, r.rate, r.effective, FormatCurrency(r.value, "#,##0.00"), Col(1) + 1000.0);
    Down(LargeLineHeight + MmY);
  }
}

void InvoiceBuilder::OtherParcelsAndTotal() {
  const std::int32_t M = Fonts.MediumFontSize;
  // Only an amount that is present and exactly 0 counts as zero. A parcel without an amount still
  // opens the block and gets its row.
  const auto zero = [](const OptionalCurrency& c) { return c && c->TenThousandths() == 0; };
  if (Fat.FineValue != 0 || Fat.DiscountValue != 0 || !zero(Handed.ParcelValue[0]) || !zero(Handed.ParcelValue[1])) {
    BlockOpening("Outras parcelas");
    // Descriptions are settings of any length: each keeps to the cells left of the value column.
    const double cell = Col(7) - Col(1) - 4.0 * MmX;
    const auto row = [&](const std::string& description, const char* fixed, const std::string& amount,
                         std::int32_t color) {
      RowStep(LargeLineHeight);
      Label(description.empty() ? std::string(fixed) : FitCell(Meter, description, cell, M, false));
      RightAligned(amount, 8, color);
    };
    // The sign follows the number, "+" for a fine and "-" for a discount. An empty description
    // falls back to the fixed text.
    if (Fat.FineValue != 0)
      row(Fat.FineText, "Multa", FormatNumberPattern(Fat.FineValue, "#,##0.00") + "+", kWarningColor);
    if (Fat.DiscountValue != 0)
      row(Fat.DiscountText, "Desconto", FormatNumberPattern(Fat.DiscountValue, "#,##0.00") + "-", kValueColor);
    static constexpr const char* kFixed[] = {"Parcela adicional 1", "Parcela adicional 2"};
    for (std::size_t i = 0; i < 2; ++i)
      if (!zero(Handed.ParcelValue[i]))
        row(Handed.ParcelText[i], kFixed[i], FormatCurrency(Handed.ParcelValue[i], "#,##0.00"), kValueColor);
    Down(LargeLineHeight + MmY);
  }

  // The total keeps its rule above it and the closing below it on its page.
  RowStep(0, LargeLineHeight + 5.0 * MmY);
  Bar(Col(0) + 2.0 * MmX, Y_, Col(8) - 2.0 * MmX, Y_ + 0.5 * MmY, kBlack);
  Down(LargeLineHeight);
  Text("Total da fatura", Col(1) + 2.0 * MmX, Y_, M, kBlack, true, false);
  const std::string T = FormatCurrency(Handed.InvoiceTotal, "#,##0.00");
  Text(T, Col(8) - (1.5 * MmX + Width(T, M)), Y_, M, kValueColor, true, false);
}

// Must come last, as only now is the height known. White covers the rest of the 300 mm frame, the
// shadow and the bottom line are drawn over it, and the report is cut to the height reached.
void InvoiceBuilder::Closing() {
  Down(LargeLineHeight + 4.0 * MmY);
  Bar(Col(0), Y_, Col(8) + MmX, Y_ + 300.0 * MmY, kWhite);
  Bar(Col(0) + MmX, Y_, Col(8) + MmX, Y_ + MmY, kShadowColor);
  Line(Col(0), Y_, Col(8), Y_, kBlack);
  Report.SetHeight(ReportCoordinate(Y_));
}

}  // namespace vexor::invoices
