/*
 * Draws the panel of summary figures that goes with a graph. The summary hook calls
 * AbstractPicture::Draw, which lets DrawAbstract paint into a retained image; paintEvent then only
 * copies that image to the widget. DrawAbstract asks AbstractRowsOf which blocks the graph code
 * shows, and a Drawer prints the rows of each block while checking the values against their
 * limits. The caption bands are painted last, because their colour depends on what those checks
 * found.
 */
#include "views/graph/SummaryPanel.h"

#include <QPainter>
#include <cmath>
#include <string>

#include "common/CoerceTexts.h"
#include "common/LocaleFormat.h"
#include "units/framework/Unit_.h"
#include "units/framework/VarsGraphPars.h"
#include "views/graph/GraphMath.h"
#include "views/graph/GraphPrint.h"
#include "views/graph/GraphState.h"
#include "views/graph/PainterSurface.h"
#include "views/graph/xGraph.h"

namespace vexor::graph {

namespace {

// The band colours have a rank. A block starts grey, yellow replaces only grey, and red replaces
// either, so a later row cannot lower a red band to yellow.
constexpr Colour kSummaryPanelGrey = Rgb(247, 247, 247);
constexpr Colour kSummaryPanelYellow = Rgb(255, 255, 208);
constexpr Colour kSummaryPanelRedBand = Rgb(255, 208, 208);
constexpr Colour kDark = Rgb(64, 64, 64);
constexpr Colour kSummaryPanelRed = Rgb(255, 0, 0);

// The test that can colour a value and its band: Contract compares with a contracted value and its
// tolerance, PowerFactor flags values below 0.92, and AboveZero flags anything positive.
enum class Check { None, Contract, PowerFactor, AboveZero };

// One block of the panel. Vars holds var ids in the order of the row titles P, FPI, FPC and Total,
// so a block with three ids has no total row. Entry picks the factor, number pattern and unit
// prefix from the graph parameters.
struct PostRow {
  const char* Caption;
  std::vector<std::int32_t> Vars;
  int Entry;  // -1: load factor
  const char* Suffix;
  Check Rule;
};

// The kind is the position in this table and is not range checked, so it must be 0 to 10.
// AbstractRowsOf names blocks by these positions, and moving a row would change what its codes
// show.
const PostRow& PostRowOf(std::int32_t kind) {
  static const std::array<PostRow, 11> rows = {{
      {"Demanda Ativa Máxima", {641, 642, 643}, 0, "W", Check::Contract},
      {"Demanda Reativa Máxima", {653, 654, 655}, 0, "var", Check::None},
      {"Demanda Aparente Máxima", {665, 666, 667}, 0, "VA", Check::None},
      {"Fator de Potência Mínimo", {689, 690, 691}, 1, "", Check::PowerFactor},
      {"Fator de Pot. Horário Mínimo", {701, 702, 703}, 1, "", Check::PowerFactor},
      // Corrections are reactive demands: "var", as on the printed table.
      {"Correção Capacitiva Máxima", {713, 714, 715}, 0, "var", Check::AboveZero},
      {"Correção Cap. Horária Máxima", {725, 726, 727}, 0, "var", Check::AboveZero},
      {"Consumo", {616, 617, 618, 615}, 2, "Wh", Check::None},
      {"Energia Reativa", {626, 627, 628, 625}, 2, "varh", Check::None},
      {"Energia Reativa Excedente", {636, 637, 638, 635}, 2, "Wh", Check::AboveZero},
      {"Fator de Carga", {737, 738, 739, 736}, -1, "", Check::None},
  }};
  return rows[static_cast<std::size_t>(kind)];
}

// Prints rows from the surface's current position, for the length of one DrawAbstract call. X
// gives the columns: captions start at X[0], row titles at X[1] and units at X[4], while values
// end at X[3]. H is the line height in units.
struct Drawer {
  GraphSurface& s;
  const VarsSetView& sum;
  const VarsGraphPars& pars;
  const std::array<std::int32_t, 5>& X;
  double H = 0;

  void Right(double right, const std::string& text) {
    s.SetCurrentX(right - s.TextWidth(text));
    s.Print(text, false);
  }
  void Title(const std::string& title) {
    s.SetCurrentX(X[1]);
    // The step to the next line happens here, so each row has to begin with its title. The value
    // and the unit then stay on that line.
    s.SetCurrentY(s.CurrentY() + 1.2 * H);
    s.SetForeColor(kDark);
    s.Print(title, false);
  }
  void Unit(const std::string& unit) {
    const double y = s.CurrentY();
    s.SetCurrentX(X[4]);
    s.SetCurrentY(y + 0.15 * H);
    s.SetFontSize(7);
    s.SetForeColor(kDark);
    s.Print(unit, false);
    // The lowered position and the small font are undone, because the next title steps down from
    // this y and later texts expect 8 points.
    s.SetCurrentY(y);
    s.SetFontSize(8);
  }

  // Bit k of enabled switches row k on: 4 fills only FPC, 6 fills FPI and FPC, and 15 fills all
  // rows. A row that is switched off is still printed, with "-" as its value, so the block keeps
  // its height.
  void PostRows(std::int32_t kind, std::int32_t enabled, Colour& band) {
    static const std::array<const char*, 4> titles = {"P", "FPI", "FPC", "Total"};
    static const std::array<std::int32_t, 4> presence = {611, 612, 613, 610};
    const PostRow& row = PostRowOf(kind);
    double factor = 1;
    std::string pattern = "0.000", unit;
    if (row.Entry >= 0) {
      factor = pars.PrefixFactor(row.Entry);
      pattern = pars.Format(row.Entry);
      unit = pars.Prefix(row.Entry) + row.Suffix;
    }
    for (std::size_t k = 0; k < row.Vars.size(); ++k) {
      Title(k == 3 && kind == 10 ? "Geral" : titles[k]);
      std::optional<double> v;
      const auto count = SummaryValue(sum, presence[k]);
      // The value is read only when the matching presence var is above zero. A missing count, a
      // zero count and a missing value all end as "-".
      if ((enabled & (1 << k)) != 0 && count && *count > 0) v = SummaryValue(sum, row.Vars[k]);
      if (!v) {
        s.SetForeColor(kDark);
        Right(X[3], "-");
        continue;
      }
      Colour c = 0;
      if (row.Rule == Check::PowerFactor && *v < 0.92) {
        c = kSummaryPanelRed;
        band = kSummaryPanelRedBand;
      } else if (row.Rule == Check::AboveZero && *v > 0) {
        c = kSummaryPanelRed;
        band = kSummaryPanelRedBand;
      } else if (row.Rule == Check::Contract) {
        // The value stays dark grey when there is no contract to compare with, and turns black or
        // red once the ratio is known.
        c = kDark;
        const auto contract = SummaryValue(sum, 742 + static_cast<std::int32_t>(k));
        const auto tolerance = SummaryValue(sum, 747 + static_cast<std::int32_t>(k));
        if (contract && tolerance && *contract > 0) {
          const double r = *v / *contract;
          c = 0;
          // The tolerance is a fraction. With a contract of 1000 and a tolerance of 0.1, a value
          // of 1050 gives 1.05 and a yellow band with black text, while 1200 gives 1.2 and turns
          // both red.
          if (r > 1 && r <= 1 + *tolerance) {
            if (band == kSummaryPanelGrey) band = kSummaryPanelYellow;
          } else if (r > 1) {
            c = kSummaryPanelRed;
            band = kSummaryPanelRedBand;
          }
          const double y = s.CurrentY();
          const std::string text = FormatNumberPattern(r * 100, "0.0") + "%";
          // Measured while the font is still 8 points, although the text is drawn at 6, so it ends
          // a little left of X[2]. Measuring after the size change would move it to the right.
          const double w = s.TextWidth(text);
          s.SetFontSize(6);
          s.SetCurrentX(X[2] - w);
          s.SetCurrentY(y + 0.15 * H);
          s.SetForeColor(c);
          s.Print(text, false);
          s.SetCurrentY(y);
          s.SetFontSize(8);
        }
      }
      s.SetForeColor(c);
      // The factor is applied only for display; the checks above use the stored value.
      Right(X[3], FormatNumberPattern(*v * factor, pattern));
      Unit(unit);
    }
  }

  // The free-market rows read the range's last record.
  std::optional<double> Last(std::int32_t id) const {
    const std::size_t n = sum.RecordCount();
    // The count is unsigned, so an empty range has to return before 1 is taken from it.
    if (n == 0) return std::nullopt;
    const auto v = sum.Value(static_cast<std::int32_t>(n - 1), id);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
  }

  void Line(const std::string& title, const std::string& text, Colour c, const std::string& unit) {
    Title(title);
    // Set after Title, which changes the colour to dark grey for its own text.
    s.SetForeColor(c);
    Right(X[3], text);
    Unit(unit);
  }

  // Kind 11 lists the contract, 12 the consumption and 13 the billing. The factors bring stored
  // values to the printed unit: 2500000 times 0.000001 shows as 2.5 MWh, and a fraction of 0.03
  // times 100 as 3 %.
  void MarketRows(std::int32_t kind, Colour& band) {
    struct Col {
      const char* Title;
      std::int32_t Id;
      double Factor;
      const char* Pattern;
      const char* Unit;
    };
    static const std::vector<Col> contract = {
        {"Contrato", 901, 1, "#,##0.###", "MWm"},    {"Perdas", 906, 100, "0.##", "%"},
        {"Flex min", 907, 100, "0.##", "%"},         {"Flex max", 908, 100, "0.##", "%"},
        {"Período", 915, 1, "0", "horas"},           {"Nominal", 916, 0.000001, "0.000", "MWh"},
        {"Take min", 917, 0.000001, "0.000", "MWh"}, {"Take max", 918, 0.000001, "0.000", "MWh"}};
    static const std::vector<Col> consumption = {{"Medido", 919, 0.000001, "0.000", "MWh"},
                                                 {"Estimado", 920, 0.000001, "0.000", "MWh"},
                                                 {"Perdas", 921, 0.000001, "0.000", "MWh"},
                                                 {"PROINFA", 922, -0.000001, "0.000", "MWh"}};
    static const std::vector<Col> billing = {{"Energia", 923, 0.000001, "0.000", "MWh"},
                                             {"% do contrato", 924, 100, "0.0", "%"}};
    const auto& cols = kind == 11 ? contract : kind == 12 ? consumption : billing;
    for (const Col& c : cols) {
      // A missing var or record shows "-", as a zero does.
      const auto v = Last(c.Id);
      std::string text = "-";
      if (v && *v != 0) {
        const double product = *v * c.Factor;
        text = kind == 11 ? FormatNumericText(FormatNumberPattern(product, "0.###############"), c.Pattern, 0)
                          : FormatNumberPattern(product, c.Pattern);
      }
      Line(c.Title, text, kDark, c.Unit);
    }
    if (kind != 13) return;
    const auto energy = Last(923), takeMin = Last(917), takeMax = Last(918), share = Last(924);
    // Energy below the minimum adds a row with the shortfall: 95000000 against 100000000 gives 5
    // MWh and a yellow band. Energy above the maximum adds a red row below. If a var is missing,
    // the row that needs it is left out.
    if (energy && takeMin && *energy < *takeMin) {
      if (band == kSummaryPanelGrey) band = kSummaryPanelYellow;
      Line("Sobra", FormatNumberPattern((*takeMin - *energy) * 0.000001, "0.000"), kDark, "MWh");
    }
    if (share && energy && takeMax && *share > 0 && *energy > *takeMax) {
      band = kSummaryPanelRedBand;
      Line("Exposição", FormatNumberPattern((*energy - *takeMax) * 0.000001, "0.000"), kSummaryPanelRed, "MWh");
    }
  }
};

}  // namespace

AbstractRows AbstractRowsOf(std::int32_t code) {
  // Codes 125 to 174 show the same blocks as 25 to 74.
  if (code >= 125 && code <= 174) code -= 100;
  if (code == 75 || code == 76) return {{11, 12, 13}, 0};
  if (code >= 25 && code <= 74) {
    static const std::array<std::int32_t, 5> cols = {1, 2, 4, 6, 15};
    // Codes 25 to 74 run in groups of five, one for each choice of rows. Code 32 is 7 past 25,
    // remainder 2, so its mask is 4 and only FPC is filled; its blocks come from the range 30 to
    // 34 below.
    const std::int32_t enabled = cols[static_cast<std::size_t>((code - 25) % 5)];
    std::vector<std::int32_t> kinds;
    if (code <= 29)
      kinds = {0, 7, 4, 6, 9};
    else if (code <= 34)
      kinds = {1, 8, 4, 6, 9};
    else if (code <= 39)
      kinds = {2, 4, 6, 9};
    else if (code <= 49)
      kinds = {3, 4, 5, 6, 9};
    else if (code <= 59)
      kinds = {5, 6, 3, 4, 9};
    else if (code <= 69)
      kinds = {7, 4, 6, 9};
    else
      kinds = {9, 4, 6};
    return {kinds, enabled};
  }
  switch (code) {
    case 1:
    case 5: return {{0, 7, 10}, 15};
    case 2: return {{0, 7, 3, 5, 9}, 15};
    case 3: return {{0, 7, 4, 6, 9}, 15};
    case 4: return {{0, 3, 4, 5, 6}, 15};
    case 6: return {{1, 8}, 15};
    case 7: return {{1, 8, 3, 5, 9}, 15};
    case 8: return {{1, 8, 4, 6, 9}, 15};
    case 9: return {{1, 3, 4, 5, 6}, 15};
    case 10: return {{2}, 15};
    case 11: return {{2, 3, 5, 9}, 15};
    case 12: return {{2, 4, 6, 9}, 15};
    case 13: return {{2, 3, 4, 5, 6}, 15};
    case 14: return {{3, 5, 9}, 15};
    case 15: return {{4, 6, 9}, 15};
    case 16: return {{3, 4, 5, 6, 9}, 15};
    default: break;
  }
  // Takes 17 to 24, which the switch leaves over, along with zero and negative codes.
  if (code <= 24) return {{5, 6, 3, 4, 9}, 15};
  // No window with a panel offers the other codes: the panel stays empty.
  return {};
}

void DrawAbstract(GraphSurface& s, std::int32_t code, const VarsSetView& summary, const VarsGraphPars& pars,
                  const std::array<std::int32_t, 5>& X, double bandWidth) {
  const AbstractRows rows = AbstractRowsOf(code);
  // Clear goes back to the pixel scale, so it has to come before SetScale.
  s.Clear(Rgb(255, 255, 255));
  // At 160 by 374 pixels this makes 15 units to the pixel in both directions. At another size the
  // positions stretch with the picture, while the fonts keep their point size.
  s.SetScale(0, 0, 2400, 5610);
  s.SetFontName("Tahoma");
  s.SetFontSize(8);
  s.SetFontBold(false);
  s.SetCurrentY(0);
  Drawer d{s, summary, pars, X};
  // Measured after the font and the scale are set, as it depends on both. A text 13 pixels high
  // gives 195 units at 15 units to the pixel.
  d.H = RoundEven(s.TextHeight("0"));
  struct Started {
    std::int32_t Kind;
    double Y;
    Colour Band;
  };
  std::vector<Started> started;
  for (std::int32_t kind : rows.Kinds) {
    Started r{kind, s.CurrentY(), kSummaryPanelGrey};
    if (kind <= 10)
      d.PostRows(kind, rows.Enabled, r.Band);
    else
      d.MarketRows(kind, r.Band);
    started.push_back(r);
    // The position is still on the block's last row. A block of three rows ends 3.6 H below its
    // caption, so the next caption starts at 5.3 H.
    s.SetCurrentY(s.CurrentY() + 1.7 * d.H);
  }
  s.SetForeColor(kDark);
  static const std::array<const char*, 3> market = {"Contratação ACL", "Consumo ACL", "Faturamento ACL"};
  for (const Started& r : started) {
    // The box has to come before the caption, which it would otherwise cover. FillBox also moves
    // the current position to its far corner, so the position is set after it.
    s.FillBox(0, r.Y, bandWidth - 15, r.Y + d.H, r.Band);
    s.SetCurrentX(X[0]);
    s.SetCurrentY(r.Y);
    s.Print(r.Kind <= 10 ? PostRowOf(r.Kind).Caption : market[static_cast<std::size_t>(r.Kind - 11)], false);
  }
}

AbstractPicture::AbstractPicture(QWidget* parent) : QWidget(parent) {
  resize(160, 374);
  image_ = QImage(160, 374, QImage::Format_RGB32);
  // A new QImage has undefined contents, and the widget may be painted before the first Draw.
  image_.fill(Qt::white);
}

AbstractPicture::~AbstractPicture() = default;

void AbstractPicture::Draw(xGraph& graph) {
  // Without a unit the previous picture stays on show.
  if (graph.Unit() == nullptr) return;
  if (image_.size() != size()) image_ = QImage(size(), QImage::Format_RGB32);
  {
    // The inner block destroys the surface, which ends its painter on the image before a repaint
    // is requested.
    PainterSurface s(image_, false);
    DrawAbstract(s, graph.Graph(), graph.AbstractView(), graph.Unit()->VarsGraphPars(), graph.AbstractLayout(),
                 graph.width() * 15.0);
  }
  update();
}

void AbstractPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, image_);
}

// The hook keeps a reference to the picture, so the picture must live for as long as the graph can
// call it.
void InstallSummaryPanel(xGraph& graph, AbstractPicture& picture) {
  graph.SetAbstractPicture(&picture);
  graph.SetSummaryHook([&picture](xGraph& g) { picture.Draw(g); });
}

}  // namespace vexor::graph
