/*
 * Draws the popup that explains one bar of a graph: energy, meter, flow or temperature. Each
 * public Draw function first checks the graph code and the bar index and returns nothing, with the
 * canvas untouched, when they do not fit. It then picks a colour row, lets Prepare size and clear
 * the canvas, and writes text from top to bottom, mostly through RowWriter, which keeps the
 * vertical position. The canvas height is set once the contents are laid out, and the border comes
 * last because it is drawn from that height. Numbers travel as optionals, so a value absent from
 * the record usually ends up as a dash.
 */
#include "views/barinfo/BarInfoDetails.h"

#include <cmath>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "views/graph/GraphCatalogue.h"
#include "views/graph/GraphMath.h"

namespace vexor::barinfo {
namespace {

using graph::RoundEven;
namespace cv = graph::channel_vars;

// Colours hold red in the low byte and blue in the high one, so 0xFF is pure red.
constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kLightGrey = 0xF0F0F0;
constexpr Colour kRed = 0xFF;

// A field of a record, missing when the set lacks the id or holds no number.
std::optional<double> Field(const VarsSetView& v, std::int32_t record, std::int32_t id) {
  // A record number of -1 is passed by callers that need the running total a percentage is
  // measured against. NaN and infinity are treated like an absent value, so later comparisons need
  // not consider them.
  const auto x = v.Value(record, id);
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

// For sums and tests where an absent value may count as zero; it loses the difference between the
// two, so displayed values mostly go through Num instead.
double Or0(std::optional<double> v) { return v ? *v : 0; }

// A date field, missing unless it lies in the calendar the dates are written
// in (years 100 to 9999), so that no record can carry a date into a
// conversion it does not fit.
std::optional<double> DateField(const VarsSetView& v, std::int32_t record, std::int32_t id) {
  const auto x = Field(v, record, id);
  // The upper bound is exclusive and is the first day after the calendar, so a time of day on the
  // last day, such as 2958465.99, still passes.
  if (!x || *x < -657434 || *x >= 2958466) return std::nullopt;
  return x;
}

// Missing values are shown as "-", never as a zero.
std::string Num(std::optional<double> v, double factor, const std::string& pattern, const LocaleInfo& loc) {
  // The product is tested rather than the value alone, because a finite value can still overflow
  // to infinity once multiplied by the factor.
  if (!v || !std::isfinite(*v * factor)) return "-";
  return FormatNumberPattern(*v * factor, pattern, loc);
}

// Changes plain a to z only; a text that starts with an accented letter, which takes several bytes
// in UTF-8, comes back as it was. It serves month and weekday names.
std::string UpperFirst(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// Row of SegmentColors from a tariff segment code (exact comparisons).
std::int32_t SegmentRow(std::optional<double> segment) {
  // Codes 1 to 3 and 5 to 7 share rows 1 to 3, so 2 and 6 both give row 2. An absent code and
  // every other number give row 0, whereas DayDetail sends unknown codes to row 3.
  if (!segment) return 0;
  const double s = *segment;
  if (s == 1 || s == 5) return 1;
  if (s == 2 || s == 6) return 2;
  if (s == 3 || s == 7) return 3;
  return 0;
}

// Rows of text with a caption column, right-aligned values and unit texts.
struct RowWriter {
  BarInfoCanvas& c;
  GraphSurface& s;
  double L;
  Colour captionColour;
  double captionX, valueRight, unitX;
  // The standard layout writes unit texts in size 7, a little lower.
  bool smallUnits;
  double fontSize;
  // Top of the row written last; negative until the first one is written.
  double top = -1;
  // Height of a separator that the next row must clear; negative when none is pending.
  double separatorY = -1;

  // With a line height L of 200, rows start at 60, 300 and 540. A separator after the third lies
  // at 800 and the next row starts at 900, a step of 360 instead of 240.
  double NextTop() const {
    if (top < 0) return 60;
    if (separatorY >= 0) return separatorY + 0.5 * L;
    return top + 1.2 * L;
  }
  // Moves top to the new row and uses up the pending separator, so that the row after this one
  // returns to normal spacing. Row starts with it, which is why the value and unit can simply
  // reuse top.
  void Heading(const std::string& caption) {
    top = NextTop();
    separatorY = -1;
    s.SetForeColor(captionColour);
    c.Text(captionX, top, caption);
  }
  void Row(const std::string& caption, const std::string& value, Colour valueColour, const std::string& unit,
           std::optional<Colour> unitColour = std::nullopt, const std::string& captionTail = {},
           Colour tailColour = 0) {
    Heading(caption);
    if (!captionTail.empty()) {
      // The tail starts where the measured caption ends, so it must be written in the same font as
      // the caption.
      s.SetForeColor(tailColour);
      c.Text(captionX + s.TextWidth(caption), top, captionTail);
    }
    s.SetForeColor(valueColour);
    // Right alignment comes from measuring the text, which is correct only while the surface holds
    // the regular font size.
    c.Text(valueRight - s.TextWidth(value), top, value);
    if (unit.empty()) return;
    // Without a colour of its own the unit takes the colour of the value, so a warning covers
    // both.
    if (unitColour) s.SetForeColor(*unitColour);
    if (smallUnits) {
      s.SetFontSize(7);
      c.Text(unitX, top + 0.15 * L, unit);
      // The regular size has to be back before the next row, or its widths would be measured in
      // size 7 and its value would be misplaced.
      s.SetFontSize(fontSize);
    } else {
      c.Text(unitX, top, unit);
    }
  }
  // Draws the line below the current row and remembers its height for NextTop. It needs a row
  // before it, since the position follows from top.
  void Separator() {
    separatorY = top + 1.3 * L;
    c.Line(45, separatorY, c.Width() - 30, separatorY, kWhite);
  }
};

// Steps of the popup's border; the quantities registrar's leaves out the
// light line along the right edge.
void DrawBorder(BarInfoCanvas& c, std::int32_t segmentIndex, bool rightLine) {
  // Reads the canvas size, so callers must have set the final height. The index goes into the
  // colour table unchecked and must be 0 to 6. The coloured outer frame is drawn last and so lies
  // over the white and grey lines where they meet.
  const double W = c.Width(), H = c.Height();
  c.Rectangle(15, 15, W - 30, H - 30, kWhite);
  c.Rectangle(30, 30, W - 45, H - 45, kWhite);
  c.Line(30, H - 30, W - 15, H - 30, kLightGrey);
  if (rightLine) c.Line(W - 30, 30, W - 30, H - 15, kLightGrey);
  c.Rectangle(0, 0, W - 15, H - 15, GetSegmentColors()[static_cast<std::size_t>(segmentIndex)][0]);
}

// minUBound is the highest graph variable the caller will read: 2 for energy, 1 for meters, 3 for
// flow and temperature. The sign of the index is tested before the cast, since a negative one
// would turn into a huge unsigned number.
bool BarOk(const BarInfoInput& in, std::int32_t minUBound) {
  if (in.Pars == nullptr || in.Pars->UBound() < minUBound) return false;
  return in.BarIndex >= 0 && static_cast<std::size_t>(in.BarIndex) < in.Records.RecordCount();
}

// The frame of the energy details: the three graph variables, copied once.
struct EnergyPars {
  std::array<double, 3> factor{};
  std::array<std::string, 3> prefix, format;
  // Reads variables 0 to 2, so BarOk with a bound of 2 must have passed. As used below, 0 serves
  // the demands, 1 the power factors and 2 the energies.
  explicit EnergyPars(const VarsGraphPars& p) {
    for (std::int32_t k = 0; k <= 2; ++k) {
      const std::size_t i = static_cast<std::size_t>(k);
      factor[i] = p.PrefixFactor(k);
      prefix[i] = p.Prefix(k);
      format[i] = p.Format(k);
    }
  }
};

// Prepares the canvas at a size, measures the line and keeps the caption
// colour and the rounded font size.
struct Prepared {
  double L;
  Colour saved;
  double fontSize;
};
// The canvas is sized before Clear, because Clear derives the scale from the device size. The text
// colour is read here, before any row changes it, and becomes the caption colour. A rounded font
// size is only stored in the result; the surface takes it up at the first SetFontSize with it.
Prepared Prepare(BarInfoCanvas& c, double width, double height, std::int32_t segmentIndex, bool roundFont) {
  GraphSurface& s = c.Surface();
  c.SetSize(width, height);
  c.SetBackColor(GetSegmentColors()[static_cast<std::size_t>(segmentIndex)][1]);
  c.Clear();
  Prepared p{0, s.ForeColor(), s.FontSize()};
  if (roundFont) p.fontSize = RoundEven(s.FontSize());
  // Row spacing and separators are multiples of this one height, so a different font stretches the
  // whole layout in proportion.
  p.L = RoundEven(s.TextHeight("0"));
  return p;
}

// --- the energy registrar's interval ------------------------------------

void DayDetail(BarInfoCanvas& c, const BarInfoInput& in, const BarInfoColours& col, const EnergyPars& ep,
               std::int32_t& segmentIndex) {
  const VarsSetView& v = in.Records;
  const LocaleInfo& loc = in.Locale != nullptr ? *in.Locale : CurrentLocale();
  const std::int32_t r = in.BarIndex;
  const auto f = [&](std::int32_t id) { return Field(v, r, id); };
  const auto segment = f(8);
  // Row 3 of the table for every value but the named ones.
  segmentIndex = 3;
  // Codes 3 and 7, an absent code and all unlisted numbers keep row 3.
  if (segment) {
    const double s = *segment;
    if (s == 0 || s == 4)
      segmentIndex = 0;
    else if (s == 1 || s == 5)
      segmentIndex = 1;
    else if (s == 2 || s == 6)
      segmentIndex = 2;
  }
  // Codes below 4 get "U"; the rest, and an absent code, get "S". Code 1 therefore reads "PU" and
  // code 6 reads "FPS ind".
  const std::string season = segment && *segment < 4 ? "U" : "S";
  static const std::array<std::string, 4> kLabels{"!", "P", "FP", "FP"};
  std::string label = kLabels[static_cast<std::size_t>(segmentIndex)] + season;
  if (segmentIndex == 2) label += " ind";
  if (segmentIndex == 3) label += " cap";

  const Prepared p = Prepare(c, 3600, 5400, segmentIndex, true);
  GraphSurface& s = c.Surface();
  // Captions start at 120, values end at 3150 and units start at 3225, which fits the width of
  // 3600 given to Prepare. Changing one side means changing the other.
  RowWriter w{c, s, p.L, p.saved, 120, 3150, 3225, true, p.fontSize};

  const auto stamp = DateField(v, r, 2);
  const auto active = f(184), contracted = f(11), tolerance = f(12);
  // The tolerance is a fraction: with 1000 contracted and 0.05 tolerated, the warning starts above
  // 1050. Without a contract, a measured demand or a tolerance there is no warning.
  const bool hasContract = contracted && *contracted > 0;
  // Compared as the graph colours its bars, so both agree on the boundary.
  const bool exceeded = hasContract && active && tolerance && *active > (1 + *tolerance) * *contracted;
  const Colour demandColour = exceeded ? col.Warning : col.Value;
  const auto pf = f(200), hourlyPf = f(204);
  // An absent power factor compares as no warning. The same colour is used for the correction row
  // below it, so the two rows change together.
  const Colour pfColour = pf && *pf < 0.92 ? col.Warning : col.Value;
  const Colour hourlyColour = hourlyPf && *hourlyPf < 0.92 ? col.Warning : col.Value;
  const auto cumulative = f(31);
  // The running total of record -1 is the 100 % of the day's share. Zero stands for an absent
  // total too, and is handled before the division.
  const double last = Or0(Field(v, -1, 31));

  w.Row("Intervalo", stamp ? TwoDigits(IntervalOfDay(*stamp)) : "-", col.Value, {});
  w.Row("Horário", stamp ? FormatDatePattern(*stamp, "hh:mm:ss", loc) : "-", col.Value, {});
  w.Row("Segmento horo-sazonal", label, col.Value, {});
  w.Separator();
  w.Row("Demanda ativa", Num(active, ep.factor[0], ep.format[0], loc), demandColour, ep.prefix[0] + "W");
  w.Row("Demanda reativa", Num(f(188), ep.factor[0], ep.format[0], loc), col.Value, ep.prefix[0] + "var");
  w.Row("Demanda aparente", Num(f(192), ep.factor[0], ep.format[0], loc), col.Value, ep.prefix[0] + "VA");
  w.Separator();
  w.Row("Fator de potência", Num(pf, 1, ep.format[1], loc), pfColour, {});
  w.Row("Correção capacitiva", Num(f(208), ep.factor[0], ep.format[0], loc), pfColour, ep.prefix[0] + "var");
  w.Separator();
  w.Row("Fator de potência horário", Num(hourlyPf, 1, ep.format[1], loc), hourlyColour, {});
  w.Row("Correção capacitiva horária", Num(f(212), ep.factor[0], ep.format[0], loc), hourlyColour,
        ep.prefix[0] + "var");
  w.Separator();
  // A nonzero flag adds " (teste)" right after the caption in the warning colour; the contracted
  // value itself keeps its normal colour.
  const auto test = f(13);
  w.Row("Demanda contratada", Num(contracted, ep.factor[0], ep.format[0], loc), col.Value, ep.prefix[0] + "W",
        std::nullopt, test && *test != 0 ? " (teste)" : "", col.Warning);
  const std::string share =
      hasContract && active ? FormatNumberPattern(*active / *contracted * 100, "0.0", loc) : std::string("-");
  w.Row("% da demanda contratada", share, demandColour, "%");
  w.Separator();
  w.Row("Consumo do intervalo", Num(f(19), ep.factor[2], ep.format[2], loc), col.Value, ep.prefix[2] + "Wh");
  w.Row("Consumo acumulado", Num(cumulative, ep.factor[2], ep.format[2], loc), col.Value, ep.prefix[2] + "Wh");
  std::string dayShare = "-";
  // A day total of zero gives a formatted zero and avoids the division. Otherwise 300 out of 1200
  // gives 25, and an absent running value gives a dash.
  if (last == 0)
    dayShare = FormatNumberPattern(0, ep.format[0], loc);
  else if (cumulative)
    dayShare = Num(*cumulative * (100 / last), 1, ep.format[0], loc);
  w.Row("% do consumo do dia", dayShare, col.Value, "%");
  // Cuts the canvas, created 5400 high, to just below the last row. This must happen before the
  // caller draws the border.
  c.SetHeight(w.top + 1.4 * p.L);
  s.SetFontSize(p.fontSize);
}

// --- the energy registrar's day or month ---------------------------------

struct Block {
  const char* Caption;
  std::array<std::int32_t, 5> Ids;  // in the order of the posts
  // Number of rows drawn. A block of 3 leaves the last two Ids at zero, and the drawing loop stops
  // before reading them.
  std::int32_t Posts;               // 3 (P, FPI, FPC) or 5 (and FP, Total)
  std::int32_t Var;                 // graph variable of factor, prefix and format
  bool Unitless;                    // power factors: factor 1, no unit text
  const char* Symbol;
};

constexpr Block kConsumption{"Consumo", {616, 617, 618, 619, 615}, 5, 2, false, "Wh"};
constexpr Block kReactiveEnergy{"Energia Reativa", {626, 627, 628, 629, 625}, 5, 2, false, "varh"};

// What a period popup shows for one quantity. Second is empty when a single block is enough, and
// that block then also decides the width of the unit column.
struct PeriodContents {
  Block First;
  std::optional<Block> Second;
  std::int32_t PostCodeId;  // 0: grey background
  std::int32_t DetailCode;  // day graph of the bar's day
};

// The quantity is the graph's offset from 25 divided by five, so it runs from 0 to 9 for the codes
// DrawEnergyDetail lets through. 7 and 8 share the consumption block, and 9 falls to the default.
PeriodContents ContentsOf(std::int32_t q) {
  switch (q) {
    case 0: return {{"Demanda Ativa Máxima", {641, 642, 643}, 3, 0, false, "W"}, kConsumption, 650, 1};
    case 1: return {{"Demanda Reativa Máxima", {653, 654, 655}, 3, 0, false, "var"}, kReactiveEnergy, 662, 6};
    case 2: return {{"Demanda Aparente Máxima", {665, 666, 667}, 3, 0, false, "VA"}, std::nullopt, 674, 10};
    case 3: return {{"Fator de Potência Mínimo", {689, 690, 691}, 3, 1, true, ""}, std::nullopt, 698, 14};
    case 4: return {{"Fat. Potência Horário Mínimo", {701, 702, 703}, 3, 1, true, ""}, std::nullopt, 710, 15};
    case 5: return {{"Corr. Capacitiva Máxima", {713, 714, 715}, 3, 0, false, "var"}, std::nullopt, 722, 17};
    case 6: return {{"Corr. Cap. Horária Máxima", {725, 726, 727}, 3, 0, false, "var"}, std::nullopt, 734, 21};
    case 7:
    case 8: return {kConsumption, std::nullopt, 0, 1};
    // The excess reactive energy of a day bar shows that day's active demand
    // like the consumption graphs, not a period graph of some older range.
    default: return {{"Energia Reativa Excedente", {636, 637, 638, 639, 635}, 5, 2, false, "Wh"}, std::nullopt, 0, 1};
  }
}

void PeriodDetail(BarInfoCanvas& c, const BarInfoInput& in, const BarInfoColours& col, const EnergyPars& ep,
                  std::int32_t& segmentIndex) {
  const VarsSetView& v = in.Records;
  const LocaleInfo& loc = in.Locale != nullptr ? *in.Locale : CurrentLocale();
  const std::int32_t r = in.BarIndex;
  const auto f = [&](std::int32_t id) { return Field(v, r, id); };
  // Monthly graphs are the daily codes plus 100. Code 147 becomes 47, its offset is 22 and 22 / 5
  // gives quantity 4, the hourly power factor.
  const bool monthly = in.Graph >= 125;
  const std::int32_t n = (monthly ? in.Graph - 100 : in.Graph) - 25;
  const std::int32_t q = n / 5;
  const PeriodContents pc = ContentsOf(q);
  const auto date = DateField(v, r, 2);

  segmentIndex = 0;
  if (pc.PostCodeId != 0) {
    // An absent post code counts as 0 and gives the grey row, as does a rounded value outside 0 to
    // 3. The table has further rows for the free market, which a stored code must not reach.
    const std::int32_t post = RoundEven(Or0(f(pc.PostCodeId)));
    // Only the tariff rows can come from a stored post code.
    segmentIndex = post >= 0 && post <= 3 ? post : 0;
  }

  // The detail graph is requested before the popup is drawn and copied in at the end. A month bar
  // asks for the daily graph of the same quantity over the dates in fields 3 and 4; a day bar asks
  // for the graph of its own day, and for nothing when its date is absent.
  if (in.LoadDetailGraph) {
    if (monthly)
      in.LoadDetailGraph(in.Graph - 100, 0, Or0(DateField(v, r, 3)), Or0(DateField(v, r, 4)));
    else if (date)
      in.LoadDetailGraph(pc.DetailCode, *date, 0, 0);
  }

  const Prepared p = Prepare(c, 5700, 3600, segmentIndex, true);
  GraphSurface& s = c.Surface();
  const double L = p.L;
  const Block& lastBlock = pc.Second ? *pc.Second : pc.First;
  double U = 0;
  if (!lastBlock.Unitless) {
    // The unit is measured in size 7, the size it is drawn in, and the regular size is restored
    // for the values.
    s.SetFontSize(7);
    U = RoundEven(s.TextWidth(ep.prefix[static_cast<std::size_t>(lastBlock.Var)] + lastBlock.Symbol));
    s.SetFontSize(p.fontSize);
  }
  // The margin of 105 on the right is kept either way. At a width of 5700 a unit 300 wide puts the
  // values' right edge at 5220 and the unit at 5295, ending at 5595; without a unit the values
  // themselves end at 5595.
  const double valueRight = U == 0 ? c.Width() - 105 : c.Width() - 180 - U;
  const double unitX = U == 0 ? 0 : valueRight + 75;
  static const std::array<const char*, 5> kPosts{"P", "FPI", "FPC", "FP", "Total"};
  static const std::array<std::int32_t, 5> kCounts{611, 612, 613, 614, 610};

  // Writes one block and returns the top of its last row, from which the separator and the second
  // block are placed. Both blocks share the columns computed from the last block's unit.
  const auto drawBlock = [&](const Block& b, double captionTop, bool demandShares) {
    s.SetForeColor(p.saved);
    c.Text(3570, captionTop, b.Caption);
    double top = captionTop + 1.4 * L;
    const std::size_t k = static_cast<std::size_t>(b.Var);
    const double factor = b.Unitless ? 1 : ep.factor[k];
    const std::string unit = b.Unitless ? std::string() : ep.prefix[k] + b.Symbol;
    for (std::int32_t i = 0; i < b.Posts; ++i, top += 1.2 * L) {
      const std::size_t pi = static_cast<std::size_t>(i);
      s.SetForeColor(p.saved);
      c.Text(3675, top, kPosts[pi]);
      const auto count = f(kCounts[pi]);
      std::string text;
      Colour colour = col.Value;
      // A post with no count, or a count of zero, shows a dash even if the record holds a value
      // for it.
      if (!count || *count == 0) {
        text = "-";
      } else {
        const auto value = f(b.Ids[pi]);
        if (demandShares) {
          // Contract and tolerance of each post lie in consecutive fields from 742 and 747. With
          // 1000 contracted and a tolerance of 0.1, a value of 1080 shows 108.0% in the normal
          // colour and the warning starts above 1100. An absent tolerance counts as zero here.
          const auto C = f(742 + i), T = f(747 + i);
          if (C && *C > 0 && value) {
            const double share = *value / *C;
            colour = *value > (1 + Or0(T)) * *C ? col.Warning : col.Value;
            s.SetFontSize(6);
            s.SetForeColor(colour);
            const std::string pct = FormatNumberPattern(share * 100, "0.0", loc) + "%";
            c.Text(4575 - s.TextWidth(pct), top + 0.15 * L, pct);
            // Back to the regular size before the main value is measured further down.
            s.SetFontSize(p.fontSize);
          } else {
            // Without a contract to compare with, or without a value, the text takes the caption
            // colour.
            colour = p.saved;
          }
        }
        text = Num(value, factor, ep.format[k], loc);
      }
      s.SetForeColor(colour);
      c.Text(valueRight - s.TextWidth(text), top, text);
      if (unitX != 0 && !unit.empty()) {
        s.SetFontSize(7);
        c.Text(unitX, top + 0.15 * L, unit);
        s.SetFontSize(p.fontSize);
      }
    }
    // The loop has already moved one step past the last row. With L at 200 and a caption at 60,
    // three rows lie at 340, 580 and 820, top ends at 1060 and 820 is returned.
    return top - 1.2 * L;  // top of the last row
  };
  const double lastTop = drawBlock(pc.First, 60, q == 0);
  if (pc.Second) {
    c.Line(45, lastTop + 1.3 * L, c.Width() - 30, lastTop + 1.3 * L, kWhite);
    drawBlock(*pc.Second, lastTop + 1.8 * L, false);
  }

  // Left panel: the detail graph with its day or month below it.
  c.SetHeight(2655);
  s.FillBox(45, 45, 3480, 2610, kWhite);
  std::string dateText;
  if (date) {
    if (monthly) {
      const DateParts dp = SplitDate(*date);
      const std::string month =
          dp.month >= 1 && dp.month <= 12 ? loc.monthNames[static_cast<std::size_t>(dp.month - 1)] : std::string();
      dateText = UpperFirst(month) + " de " + FormatDatePattern(*date, "yyyy", loc);
    } else {
      dateText = FormatDatePattern(*date, LocaleDateFormat(loc), loc) + "  (" +
                 UpperFirst(FormatDatePattern(*date, "dddd", loc)) + ")";
    }
  }
  s.SetFontSize(p.fontSize);
  s.SetForeColor(col.Value);
  // Centres the date in a strip 3690 wide: a text of 1690 starts at 1000. An absent date leaves
  // the text empty.
  c.Text((3690 - s.TextWidth(dateText)) / 2, 2205, dateText);
  // The copy comes after the white panel is filled, since filling it later would cover the graph.
  if (in.CopyDetailGraph) in.CopyDetailGraph(c);
}

// --- the energy registrar's free-market day -------------------------------

void FreeMarketDetail(BarInfoCanvas& c, const BarInfoInput& in, const BarInfoColours& col, std::int32_t& segmentIndex) {
  const VarsSetView& v = in.Records;
  const LocaleInfo& loc = in.Locale != nullptr ? *in.Locale : CurrentLocale();
  const std::int32_t r = in.BarIndex;
  // Here absent fields read as zero, so the rows below decide between a number and a dash by
  // testing for zero.
  const auto f = [&](std::int32_t id) { return Or0(Field(v, r, id)); };
  // This choice affects only the colour row; the day and the accumulated period are both written
  // for either graph.
  const bool cumulative = in.Graph == 76;
  const double contracted = f(901);
  const double energy = f(cumulative ? 923 : 913);
  const double lower = f(cumulative ? 917 : 904);
  const double upper = f(cumulative ? 918 : 905);
  // With limits of 90 and 110 and a contract, 80 gives row 5, 120 gives row 6 and 100 gives row 4.
  // Without a contract the upper limit is ignored.
  segmentIndex = energy < lower ? 5 : contracted > 0 && energy > upper ? 6 : 4;

  const Prepared p = Prepare(c, 3600, 5400, segmentIndex, true);
  GraphSurface& s = c.Surface();
  RowWriter w{c, s, p.L, p.saved, 120, 3150, 3225, true, p.fontSize};
  // Turns Wh into MWh: 2500000 becomes 2.5, written with three decimals.
  const auto mwh = [&](double x) { return FormatNumberPattern(x * 0.000001, "#,###,##0.000", loc); };
  const auto mwhOrDash = [&](double x) { return x == 0 ? std::string("-") : mwh(x); };
  // Writes the rows of one block from the field numbers it is given, so the day and the
  // accumulated period keep the same layout. measuredRule is set for the accumulated block alone.
  const auto block = [&](std::int32_t hours, std::int32_t measured, std::int32_t estimated, std::int32_t losses,
                         std::int32_t proinfa, std::int32_t total, std::int32_t share, double e, double lo, double up,
                         bool measuredRule) {
    w.Row("  Duração", f(hours) == 0 ? "-" : FormatNumberPattern(f(hours), "0", loc), col.Value, "horas");
    // Under this rule a measured zero is written as a number, and becomes a dash only when an
    // estimate stands in its place. In the day block zero is a dash regardless.
    const std::string measuredText = measuredRule
                                         ? (f(measured) == 0 && f(estimated) != 0 ? std::string("-") : mwh(f(measured)))
                                         : mwhOrDash(f(measured));
    w.Row("  Consumo medido", measuredText, col.Value, "MWh");
    w.Row("  Consumo estimado", mwhOrDash(f(estimated)), col.Value, "MWh");
    w.Row("  Perdas", mwhOrDash(f(losses)), col.Value, "MWh");
    // The sign is turned for display, so a stored -500000 reads 0.5 MWh. Zero still becomes a
    // dash, because negative zero compares equal to zero.
    w.Row("  PROINFA", mwhOrDash(-f(proinfa)), col.Value, "MWh");
    w.Row("  Energia", mwhOrDash(f(total)), col.Value, "MWh");
    w.Row("  % da média diária contratada", f(share) == 0 ? "-" : FormatNumberPattern(f(share) * 100, "0.0", loc),
          col.Value, "%");
    // At most one of the two rows appears, and it gives the distance to the nearer limit rather
    // than to the contracted amount. The exposure is red while its unit keeps the normal colour.
    if (e < lo)
      w.Row("  Sobra", mwh(lo - e), col.Value, "MWh");
    else if (contracted > 0 && e > up)
      w.Row("  Exposição", mwh(e - up), kRed, "MWh", col.Value);
  };
  const auto day = DateField(v, r, 2);
  w.Heading("Dia " + (day ? FormatDatePattern(*day, LocaleDateFormat(loc) + " - dddd", loc) : std::string("-")));
  block(902, 909, 910, 911, 912, 913, 914, f(913), f(904), f(905), false);
  w.Separator();
  w.Heading("Período acumulado");
  block(915, 919, 920, 921, 922, 923, 924, f(923), f(917), f(918), true);
  // The optional surplus and exposure rows make the number of rows vary, so the height has to
  // follow the last row actually written.
  c.SetHeight(w.top + 1.4 * p.L);
  s.SetFontSize(p.fontSize);
}

}  // namespace

// --- canvas -----------------------------------------------------------------

void BarInfoCanvas::Clear() {
  // The scale is set from the device's pixel size so that drawing coordinates are in twips. Call
  // it after the size is set, as Prepare does.
  s_.Clear(back_);
  s_.SetScale(0, 0, s_.DeviceWidthPx() * kTwipsPerPixel, s_.DeviceHeightPx() * kTwipsPerPixel);
}

// A line in its own colour leaves the text colour as it was.
void BarInfoCanvas::Line(double x1, double y1, double x2, double y2, Colour c) {
  const Colour fore = s_.ForeColor();
  s_.SetForeColor(c);
  s_.Line(x1, y1, x2, y2);
  s_.SetForeColor(fore);
}

void BarInfoCanvas::Rectangle(double x1, double y1, double x2, double y2, Colour c) {
  // A closed path: each side leaves out its end point, which the next draws.
  Line(x1, y1, x2, y1, c);
  Line(x2, y1, x2, y2, c);
  Line(x2, y2, x1, y2, c);
  Line(x1, y2, x1, y1, c);
}

// Uses the surface's current colour and font, so both must be set before the call.
void BarInfoCanvas::Text(double x, double y, const std::string& text) {
  s_.SetCurrentX(x);
  s_.SetCurrentY(y);
  s_.Print(text, false);
}

// The first colour of a row is the border and the second the background. Rows 0 to 3 serve the
// tariff segments and rows 4 to 6 the free-market day, in the order within, below and above the
// limits.
SegmentColorTable GetSegmentColors() {
  SegmentColorTable t{};
  t[0] = {0xE0E0E0, 0xF8F8F8};
  t[1] = {0x40C0FF, 0xD0FFFF};
  t[2] = {0xFF6060, 0xFFF6F6};
  t[3] = {0x40C040, 0xE4FFF4};
  t[4] = {0xFF6060, 0xFFF6F6};
  t[5] = {0x60FFFF, 0xF6FFFF};
  t[6] = {0x6060FF, 0xF6F6FF};
  return t;
}

// Keeps the last two characters: 7 gives "07", 96 stays "96" and 123 gives "23".
std::string TwoDigits(std::int32_t n) {
  const std::string s = "00" + std::to_string(n);
  return s.substr(s.size() - 2);
}

// Both values lose their time of day first, and counting starts at 1: a period from 45000 and a
// stamp of 45002.5 give day 3.
std::int32_t DayOfPeriod(double stamp, double periodStart) {
  // Clamped: a stamp read from a record may be any number.
  return graph::Trunc(std::floor(stamp) - std::floor(periodStart)) + 1;
}

std::int32_t IntervalOfDay(double stamp) {
  const double day = std::floor(stamp);
  // There are 96 quarter hours in a day and a stamp marks the end of its interval: 00:15 gives 1
  // and 12:00 gives 48. Rounding absorbs the small error of a time stored as a fraction.
  std::int32_t n = RoundEven((stamp - day) * 96);
  // Midnight has a fraction of zero and closes the last interval of the day before, so it becomes
  // 96.
  if (n <= 0) n += 96;
  return n;
}

// Places the popup left of and above the pointer, and on the other side where it would leave the
// edge at zero. With a width of 3600, X at 5000 gives 1400 and X at 2000 stays 2000.
BarInfoPlace PlaceAtMouse(double X, double Y, double W, double H) {
  BarInfoPlace p;
  p.Left = X - W < 0 ? X : X - W;
  p.Top = Y - H < 0 ? Y : Y - H;
  return p;
}

std::optional<BarInfoDrawn> DrawEnergyDetail(BarInfoCanvas& c, const BarInfoInput& in, const BarInfoColours& col) {
  // This check has to come before EnergyPars, which dereferences Pars and reads variables 0 to 2.
  if (!BarOk(in, 2)) return std::nullopt;
  const std::int32_t code = in.Graph;
  const bool day = code >= 1 && code <= 24;
  // Codes 77 to 124 and those above 174 belong to none of the three groups and give no popup.
  const bool period = (code >= 25 && code <= 74) || (code >= 125 && code <= 174);
  const bool market = code == 75 || code == 76;
  if (!day && !period && !market) return std::nullopt;
  const EnergyPars ep(*in.Pars);
  const Colour saved = c.Surface().ForeColor();
  BarInfoDrawn out;
  if (day)
    DayDetail(c, in, col, ep, out.SegmentIndex);
  else if (period)
    PeriodDetail(c, in, col, ep, out.SegmentIndex);
  else
    FreeMarketDetail(c, in, col, out.SegmentIndex);
  // The detail functions leave the colour of their last text on the surface. It is put back here,
  // and the border keeps it because Line restores the colour it finds.
  c.Surface().SetForeColor(saved);
  DrawBorder(c, out.SegmentIndex, true);
  return out;
}

namespace {

// A channel bar's number and date. Only measured intervals and days are
// stored, so days of a period count from the range's first day and intervals
// by their place in their day: a gap in the records shifts neither.
void ChannelStampRows(RowWriter& w, const auto& stamp, bool period, const BarInfoInput& in, const LocaleInfo& loc,
                      const BarInfoColours& col) {
  // For a period the number is the day within the range and the second row a date; otherwise it is
  // the quarter hour and a time. An absent stamp gives a dash in both rows.
  std::string number = "-";
  if (stamp) number = TwoDigits(period ? DayOfPeriod(*stamp, in.PeriodStart) : IntervalOfDay(*stamp));
  w.Row("Intervalo", number, col.Value, {});
  w.Row("Data", stamp ? FormatDatePattern(*stamp, period ? LocaleDateFormat(loc) : std::string("hh:mm:ss"), loc) : "-",
        col.Value, {});
}

}  // namespace

// Meter records are read by position rather than by variable id. The last number says how many
// totaliser lines are drawn and must match the filled entries.
const MeterDetailLayout kMeterVars0Detail{
    17, 0, 1, 2, 3, 8, 10, 11, 12, 13, 14, 15,
    {{{"Totalizador energia ativa +", 4, "Wh"},
      {"Totalizador energia ativa -", 5, "Wh"},
      {"Totalizador energia reativa +", 6, "varh"},
      {"Totalizador energia reativa -", 7, "varh"}}},
    4};
// The same positions as the layout above, but with three totalisers; the empty fourth entry only
// fills the array and is not drawn.
const MeterDetailLayout kIDM96Vars0Detail{
    17, 0, 1, 2, 3, 8, 10, 11, 12, 13, 14, 15,
    {{{"Totalizador ativo", 4, "Wh"}, {"Totalizador indutivo", 6, "varh"}, {"Totalizador capacitivo", 7, "varh"}, {}}},
    3};
// From the sixth number on, the positions are one lower than in the layouts above, matching a
// record that is one value shorter.
const MeterDetailLayout kE34AVars0Detail{
    16, 0, 1, 2, 3, 7, 9, 10, 11, 12, 13, 14,
    {{{"Totalizador ativo", 4, "Wh"}, {"Totalizador indutivo", 5, "varh"}, {"Totalizador capacitivo", 6, "varh"}, {}}},
    3};

std::optional<BarInfoDrawn> DrawMeterDetail(BarInfoCanvas& c, const BarInfoInput& in, const BarInfoColours& col,
                                            const MeterDetailLayout& m) {
  // The record must be at least as long as the layout expects, because the positions below are
  // read on that assumption.
  if (in.Graph > 18 || !BarOk(in, 1) || in.Records.RecordLength() < m.RecordLength) return std::nullopt;
  const VarsSetView& v = in.Records;
  const LocaleInfo& loc = in.Locale != nullptr ? *in.Locale : CurrentLocale();
  const std::int32_t r = in.BarIndex;
  // The counterpart of Field for positions, with the same rule that a non-finite number counts as
  // absent.
  const auto at = [&](std::int32_t record, std::uint8_t position) -> std::optional<double> {
    const auto x = v.At(record, position);
    if (!x || !std::isfinite(*x)) return std::nullopt;
    return x;
  };
  const auto date = [&](std::uint8_t position) -> std::optional<double> {
    const auto x = at(r, position);
    if (!x || *x < -657434 || *x >= 2958466) return std::nullopt;
    return x;
  };
  // Demands and energies share the scaling and format of variable 0; variable 1 supplies only the
  // format of the power factor.
  const double f = in.Pars->PrefixFactor(0);
  const std::string P = in.Pars->Prefix(0), F0 = in.Pars->Format(0), F1 = in.Pars->Format(1);
  const std::int32_t segmentIndex = SegmentRow(at(r, m.Segment));

  const Prepared p = Prepare(c, 3600, 5400, segmentIndex, false);
  GraphSurface& s = c.Surface();
  RowWriter w{c, s, p.L, p.saved, 60, 3030, 3120, false, p.fontSize};
  // Numbered by the record's own stamp: a day whose readings began late
  // still shows each interval's place in the day.
  const auto stamp = date(m.Stamp), start = date(m.Start), end = date(m.End);
  w.Row("Intervalo", stamp ? TwoDigits(IntervalOfDay(*stamp)) : "-", col.Value, {});
  w.Row("Término", end ? FormatDatePattern(*end, "hh:mm:ss", loc) : "-", col.Value, {});
  // The difference of two day serials is itself a fraction of a day, so a quarter of an hour,
  // about 0.0104, prints as 00:15:00.
  w.Row("Duração", start && end ? FormatDatePattern(*end - *start, "hh:mm:ss", loc) : "-", col.Value, {});
  w.Separator();
  w.Row("Demanda ativa", Num(at(r, m.ActiveDemand), f, F0, loc), col.Value, P + "W");
  w.Row("Demanda reativa", Num(at(r, m.ReactiveDemand), f, F0, loc), col.Value, P + "var");
  w.Row("Demanda aparente", Num(at(r, m.ApparentDemand), f, F0, loc), col.Value, P + "VA");
  w.Separator();
  w.Row("Fator de potência", Num(at(r, m.PowerFactor), 1, F1, loc), col.Value, {});
  w.Row("Correção capacitiva", Num(at(r, m.Correction), f, F0, loc), col.Value, P + "var");
  w.Separator();
  const auto cumulative = at(r, m.CumulativeActive);
  const double last = Or0(at(-1, m.CumulativeActive));
  w.Row("Consumo do intervalo", Num(at(r, m.ActiveEnergy), f, F0, loc), col.Value, P + "Wh");
  w.Row("Consumo acumulado", Num(cumulative, f, F0, loc), col.Value, P + "Wh");
  // The zero test comes first so that the division is not reached with an empty total. 150 out of
  // 600 gives 25, and an absent running value gives a dash.
  w.Row("% do consumo do dia",
        last == 0 ? FormatNumberPattern(0, F0, loc) : Num(cumulative ? std::optional<double>(*cumulative * 100 / last)
                                                                     : std::nullopt,
                                                          1, F0, loc),
        col.Value, "%");
  w.Separator();
  // Bounded by the array as well as by the count, so a layout with too large a count cannot read
  // past its entries.
  for (std::size_t k = 0; k < m.TotaliserCount && k < m.Totalisers.size(); ++k) {
    const MeterTotaliserLine& t = m.Totalisers[k];
    w.Row(t.Label, Num(at(r, t.Position), f, F0, loc), col.Value, P + t.Unit);
  }
  s.SetForeColor(p.saved);
  c.SetHeight(w.top + 1.3 * p.L);
  DrawBorder(c, segmentIndex, true);
  return BarInfoDrawn{segmentIndex};
}

std::optional<BarInfoDrawn> DrawFlowDetail(BarInfoCanvas& c, const BarInfoInput& in, const BarInfoColours& col) {
  const std::int32_t code = in.Graph;
  if (code < 2000 || code > 2023 || !BarOk(in, 3)) return std::nullopt;
  const bool period = code >= 2012;
  // Twelve codes per group, three per channel: 2017 is a period graph, 17 % 12 is 5 and 5 / 3
  // gives channel 1. The remainder is not used, since the popup lists all three directions.
  const std::int32_t ch = ((code - 2000) % 12) / 3;
  const VarsSetView& v = in.Records;
  const LocaleInfo& loc = in.Locale != nullptr ? *in.Locale : CurrentLocale();
  const std::string prefix = in.Pars->Prefix(ch);
  const double factor = in.Pars->PrefixFactor(ch);
  const std::string format = in.Pars->Format(ch);
  const std::int32_t r = in.BarIndex;
  const auto stamp = DateField(v, r, 2);
  const std::int32_t segmentIndex = SegmentRow(Field(v, r, 8));

  const Prepared p = Prepare(c, 3600, 5400, segmentIndex, false);
  GraphSurface& s = c.Surface();
  RowWriter w{c, s, p.L, p.saved, 60, 3030, 3120, false, p.fontSize};
  ChannelStampRows(w, stamp, period, in, loc, col);
  static const std::array<std::array<const char*, 7>, 3> kCaptions{{
      {"Vazão", "Vazão média", "Vazão mínima", "Vazão máxima", "Volume", "Volume acumulado", "% do volume do período"},
      {"Vazão direta", "Vazão direta média", "Vazão direta mínima", "Vazão direta máxima", "Volume direto",
       "Volume direto acumulado", "% do volume direto do período"},
      {"Vazão reversa", "Vazão reversa média", "Vazão reversa mínima", "Vazão reversa máxima", "Volume reverso",
       "Volume reverso acumulado", "% do volume reverso do período"},
  }};
  for (std::int32_t dir = 0; dir < 3; ++dir) {
    const auto& cap = kCaptions[static_cast<std::size_t>(dir)];
    const auto rf = [&](std::int32_t id) { return Field(v, r, id); };
    // The counter reading before the first record is its totaliser less its own volume. With 1050
    // and 50 that is 1000; a bar at 1200 has then accumulated 200, and if the last record stands
    // at 1400 the total is 400 and the share 50.0 %.
    const double firstStart = Or0(Field(v, 0, cv::Totaliser(ch, dir))) - Or0(Field(v, 0, cv::Volume(ch, dir)));
    const auto totR = rf(cv::Totaliser(ch, dir));
    const auto totL = Field(v, -1, cv::Totaliser(ch, dir));
    const std::optional<double> A = totR ? std::optional<double>(*totR - firstStart) : std::nullopt;
    // An absent last reading gives a total of zero, which the percentage row shows as a dash
    // instead of dividing by it.
    const double T = totL ? *totL - firstStart : 0;
    w.Separator();
    const std::string flowUnit = prefix + "/h";
    // A period bar covers a whole day and adds the lowest and highest flow to the mean; an
    // interval has a single flow row.
    if (period) {
      w.Row(cap[1], Num(rf(cv::Flow(ch, dir)), factor, format, loc), col.Value, flowUnit);
      w.Row(cap[2], Num(rf(cv::FlowMin(ch, dir)), factor, format, loc), col.Value, flowUnit);
      w.Row(cap[3], Num(rf(cv::FlowMax(ch, dir)), factor, format, loc), col.Value, flowUnit);
    } else {
      w.Row(cap[0], Num(rf(cv::Flow(ch, dir)), factor, format, loc), col.Value, flowUnit);
    }
    w.Row(cap[4], Num(rf(cv::Volume(ch, dir)), factor, format, loc), col.Value, prefix);
    w.Row(cap[5], Num(A, factor, format, loc), col.Value, prefix);
    w.Row(cap[6], T != 0 && A ? FormatNumberPattern(*A / T * 100, "0.0", loc) : std::string("-"), col.Value, "%");
  }
  s.SetForeColor(p.saved);
  // The height must be final before DrawBorder reads it.
  c.SetHeight(w.top + 1.3 * p.L);
  DrawBorder(c, segmentIndex, true);
  return BarInfoDrawn{segmentIndex};
}

std::optional<BarInfoDrawn> DrawTemperatureDetail(BarInfoCanvas& c, const BarInfoInput& in, const BarInfoColours& col) {
  const std::int32_t code = in.Graph;
  if (code < 3000 || code > 3031 || !BarOk(in, 3)) return std::nullopt;
  const bool period = code >= 3016;
  // Sixteen codes per group, four per channel: 3022 is a period graph, 22 % 16 is 6 and 6 / 4
  // gives channel 1.
  const std::int32_t k = ((code - 3000) % 16) / 4;
  const VarsSetView& v = in.Records;
  const LocaleInfo& loc = in.Locale != nullptr ? *in.Locale : CurrentLocale();
  const std::string prefix = in.Pars->Prefix(k);
  const double factor = in.Pars->PrefixFactor(k);
  const std::string format = in.Pars->Format(k);
  const std::int32_t r = in.BarIndex;
  const auto stamp = DateField(v, r, 2);
  const std::int32_t segmentIndex = SegmentRow(Field(v, r, 8));

  const Prepared p = Prepare(c, 3600, 5400, segmentIndex, false);
  GraphSurface& s = c.Surface();
  RowWriter w{c, s, p.L, p.saved, 60, 3030, 3120, false, p.fontSize};
  ChannelStampRows(w, stamp, period, in, loc, col);
  w.Separator();
  // The prefix alone is the unit text here, with nothing appended as there is for power and
  // energy.
  w.Row("Temperatura média", Num(Field(v, r, cv::TemperatureMean(k)), factor, format, loc), col.Value, prefix);
  w.Row("Temperatura mínima", Num(Field(v, r, cv::TemperatureMin(k)), factor, format, loc), col.Value, prefix);
  w.Row("Temperatura máxima", Num(Field(v, r, cv::TemperatureMax(k)), factor, format, loc), col.Value, prefix);
  c.SetHeight(w.top + 1.3 * p.L);
  s.SetForeColor(p.saved);
  DrawBorder(c, segmentIndex, false);
  return BarInfoDrawn{segmentIndex};
}

}  // namespace vexor::barinfo
