/*
 * Turns constant layout tables into what a meter window shows, and menu picks into graph codes,
 * without touching a widget. A layout and the web-fed flag go into ModbusGraphsPageOf, which
 * settles the number of boxes and the place of label and graph; each box then gets its factor,
 * format and caption from its group's values. The graphs menu is built from one constant table,
 * and ModbusMenuCommand walks the same table to map an item Id back to a code. The functions keep
 * no state, so their results depend on arguments and constants alone.
 */
#include "units/modbus/ui/ModbusMeterWindowModel.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace vexor {

namespace {

// Order matters: the boxes run row by row, three to a row. The web-fed layout takes the first six,
// which are the top two rows, and OnLines derives the row from the index. Columns are 2040 twips
// apart, so the phasor diagram at 6120 starts just where a fourth column would.
constexpr ModbusValueBox kBoxes[] = {
    {184, "Demanda [", "W]", 0, 0, 15},
    {15, "Tot. energia ativa + [", "Wh]", 0, 2040, 15},
    {16, "Tot. energia ativa - [", "Wh]", 0, 4080, 15},
    {200, "Fator de potência", "", 1, 0, 645, true},
    {17, "Tot. energia reativa + [", "varh]", 0, 2040, 645},
    {18, "Tot. energia reativa - [", "varh]", 0, 4080, 645},
    {75, "Tensão de linha 12 [", "V]", 3, 0, 1275},
    {76, "Tensão de linha 23 [", "V]", 3, 2040, 1275},
    {77, "Tensão de linha 31 [", "V]", 3, 4080, 1275},
    {68, "Tensão de fase 1 [", "V]", 3, 0, 1915},
    {69, "Tensão de fase 2 [", "V]", 3, 2040, 1915},
    {70, "Tensão de fase 3 [", "V]", 3, 4080, 1915},
    {79, "Corrente 1 [", "A]", 4, 0, 2545},
    {80, "Corrente 2 [", "A]", 4, 2040, 2545},
    {81, "Corrente 3 [", "A]", 4, 4080, 2545},
};

// The older design's grid: the same boxes on slightly other lines.
constexpr std::array<ModbusValueBox, std::size(kBoxes)> OnLines(const std::array<std::int32_t, 5>& tops) {
  std::array<ModbusValueBox, std::size(kBoxes)> boxes{};
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    boxes[i] = kBoxes[i];
    // Integer division gives the row: box 7 is in row 2 and gets 1275. Five tops cover fifteen
    // boxes; a sixteenth would index past the array and stop kFixedBoxes from compiling.
    boxes[i].Top = tops[i / 3];
  }
  return boxes;
}
constexpr auto kFixedBoxes = OnLines({15, 648, 1275, 1908, 2535});

struct MenuGraph {
  const char* Text;
  std::int32_t Code;
};
// Count tells how many of the two slots are filled. The "Fp" group has one graph, and its second
// slot holds a null Text, so loops must stop at Count.
struct MenuGroup {
  const char* Text;
  std::array<MenuGraph, 2> Graphs;
  std::size_t Count;
};
// The spaces before each dash line the letters up in the menu's font.
constexpr MenuGroup kMenu[] = {
    {"P   - Demandas Ativas", {{{"Demanda Ativa", 1}, {"Demanda Ativa e Fator de Potência", 2}}}, 2},
    {"Q  - Demandas Reativas", {{{"Demanda Reativa", 6}, {"Demanda Reativa e Fator de Potência", 7}}}, 2},
    {"S   - Demandas Aparentes", {{{"Demanda Aparente", 10}, {"Demanda Aparente e Fator de Potência", 11}}}, 2},
    {"Fp - Fatores de Potência", {{{"Fator de Potência", 14}, {}}}, 1},
    {"C   - Correções Capacitivas",
     {{{"Correção Capacitiva", 17}, {"Correção Capacitiva e Fator de Potência", 18}}},
     2},
};

}  // namespace

// Both variants end the graph at the same line: 3780 + 3900 and 2205 + 5475 are each 7680. The
// web-fed graph starts higher because three rows of boxes are gone.
const ModbusWindowLayout kModbusMeterWindowLayout{
    .Boxes = kBoxes,
    .WebFedBoxes = 6,
    .PhasorLeft = 6120,
    .PhasorTop = 15,
    .LabelTop = 3360,
    .WebFedLabelTop = 1575,
    .GraphTop = 3780,
    .GraphHeight = 3900,
    .WebFedGraphTop = 2205,
    .WebFedGraphHeight = 5475,
    .GraphWidth = 8850,
    .FirstGraph = 2,
    .SummaryLeft = 11280,
};

// Copies the layout above, so it must stay defined after it; later edits there carry over, except
// for SummaryTop.
const ModbusWindowLayout kSchneiderPM1200WindowLayout = [] {
  ModbusWindowLayout l = kModbusMeterWindowLayout;
  l.SummaryTop = 120;
  return l;
}();

// Fixed makes ModbusWebFedLayout return false, so ModbusGraphsPageOf never picks the web-fed
// figures, which repeat the ordinary ones.
const ModbusWindowLayout kModbusMeterFixedWindowLayout{
    .Boxes = kFixedBoxes,
    .WebFedBoxes = kFixedBoxes.size(),
    .PhasorLeft = 6120,
    .PhasorTop = 15,
    .LabelTop = 3360,
    .WebFedLabelTop = 3360,
    .GraphTop = 3780,
    .GraphHeight = 3900,
    .WebFedGraphTop = 3780,
    .WebFedGraphHeight = 3900,
    .GraphWidth = 10920,
    .FirstGraph = 1,
    .Fixed = true,
    .CaptionIdPad = "000000",
};

ModbusGraphsPage ModbusGraphsPageOf(const ModbusWindowLayout& l, bool WebFed) {
  // The min keeps the count within the table if WebFedBoxes is larger than the number of boxes.
  // The phasor diagram is off here whatever the layout says.
  if (ModbusWebFedLayout(l, WebFed)) return {std::min(l.WebFedBoxes, l.Boxes.size()), false, l.WebFedLabelTop, l.WebFedGraphTop,
                      l.WebFedGraphHeight, l.WebFedSummary};
  return {l.Boxes.size(), l.Phasor, l.LabelTop, l.GraphTop, l.GraphHeight, !l.Fixed};
}

double ModbusBoxFactor(const ModbusValueBox& box, double groupFactor) { return box.Unscaled ? 1 : groupFactor; }

std::string ModbusBoxFormat(const ModbusValueBox& box, const std::string& groupFormat) {
  return box.Unscaled && box.Group < 0 ? std::string("0") : groupFormat;
}

// Unscaled is tested first and so wins over PowerFactor. With prefix "k", the head "Demanda [" and
// tail "W]" give "Demanda [kW]"; the power factor has no bracket in its head, so it adds its own
// when the factor is not 1.
std::string ModbusBoxCaption(const ModbusValueBox& box, const std::string& prefix, double factor) {
  if (box.Unscaled) return box.Head;
  if (box.PowerFactor) return factor == 1 ? std::string(box.Head) : std::string(box.Head) + " [" + prefix + "]";
  return std::string(box.Head) + prefix + box.Tail;
}

std::vector<GraphMenuItem> ModbusGraphsMenu(std::int32_t ShownGraph, bool OrthogonalMode) {
  std::vector<GraphMenuItem> menu;
  std::int32_t id = kMenuGraphBase;
  for (const MenuGroup& g : kMenu) {
    GraphMenuItem group{.Text = g.Text};
    // The Id runs on across groups and advances only for filled slots, so code 14 gets
    // kMenuGraphBase + 6 and code 17 gets + 7. ModbusMenuCommand must count the same way.
    for (std::size_t i = 0; i < g.Count; ++i, ++id) {
      const bool shown = g.Graphs[i].Code == ShownGraph;
      group.Submenu.push_back(
          {.Text = g.Graphs[i].Text, .Id = id, .Radio = true, .Checked = shown, .Enabled = !shown});
    }
    menu.push_back(std::move(group));
  }
  menu.push_back({.Separator = true});
  menu.push_back({.Text = "Modo ortogonal", .Id = kModbusOrthogonalCommand, .Checked = OrthogonalMode});
  return menu;
}

// The toggle's -1 cannot be mistaken for a graph, since the codes in kMenu are positive. An Id
// that matches no item gives nullopt.
std::optional<std::int32_t> ModbusMenuCommand(std::int32_t ItemId) {
  if (ItemId == kModbusOrthogonalCommand) return kModbusToggleOrthogonal;
  std::int32_t id = kMenuGraphBase;
  for (const MenuGroup& g : kMenu)
    for (std::size_t i = 0; i < g.Count; ++i, ++id)
      if (id == ItemId) return g.Graphs[i].Code;
  return std::nullopt;
}

ModbusSize ModbusArrangedClient(std::int32_t Width, std::int32_t Height) {
  return {std::max(Width, 542), std::max(Height, 151)};
}

// The result is not clamped. With the smallest arranged client, 542 × 151, it stays at zero or
// above while Left is at most 539 and Top at most 148.
ModbusSize ModbusReportsPanelSize(ModbusSize client, std::int32_t Left, std::int32_t Top) {
  return {client.Width - Left - 3, client.Height - Top - 3};
}

}  // namespace vexor
