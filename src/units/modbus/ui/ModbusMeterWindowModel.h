// The rules of the Modbus meter windows, free of widgets: the layout table
// of a model's window (boxes, phasor, label, graph), the captions, the
// graphs menu and what its commands do, the panels and the arrangement.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/GraphsMenu.h"

namespace vexor {

class VarsGraphPars;

// A value box: the current value it shows, its caption around the prefix of
// its VarsGraphPars group, and its place in twips.
struct ModbusValueBox {
  std::int32_t Var;
  const char* Head;
  const char* Tail;
  std::int32_t Group;
  std::int32_t Left, Top;
  // The power factor: no brackets while its factor is exactly 1.
  bool PowerFactor = false;
  // Shown unscaled: Head alone as its caption, factor 1, the group's format
  // (a Group below 0: whole numbers).
  bool Unscaled = false;
};

// A model's window. Figures in twips.
struct ModbusWindowLayout {
  std::span<const ModbusValueBox> Boxes;
  // Boxes shown for a unit fed by the web server (the first ones).
  std::size_t WebFedBoxes;
  std::int32_t PhasorLeft, PhasorTop;
  std::int32_t LabelTop, WebFedLabelTop;
  std::int32_t GraphTop, GraphHeight, WebFedGraphTop, WebFedGraphHeight;
  std::int32_t GraphWidth;
  std::int32_t FirstGraph;
  // The graph's summary, top left; beside a phasor diagram, clear of its box,
  // whose caption and legend it would otherwise cover.
  std::int32_t SummaryLeft = 9000, SummaryTop = 165;
  // The older fixed design: one layout whatever feeds the unit, no summary,
  // a reload keeps the graph shown, only the reports print.
  bool Fixed = false;
  // The caption's Id: the last eight characters of this and the Id.
  const char* CaptionIdPad = "00000000";
  // The phasor diagram beside the boxes of a unit with a transport.
  bool Phasor = true;
  // The graph's summary in the layout of a unit fed by the web server too.
  bool WebFedSummary = false;
  // The selector's panels for a unit fed by the web server.
  std::int32_t WebFedPanels = 7;
};

// The ABB M1M30's window (the Kron MultK's too): fifteen boxes, six web-fed.
extern const ModbusWindowLayout kModbusMeterWindowLayout;
// The Schneider PM1200's: the same with the graph's summary a little higher.
extern const ModbusWindowLayout kSchneiderPM1200WindowLayout;
// The ABB IDM96's window of the older fixed design.
extern const ModbusWindowLayout kModbusMeterFixedWindowLayout;

// What the graphs page shows for a layout.
struct ModbusGraphsPage {
  std::size_t Boxes = 0;
  bool Phasor = false;
  std::int32_t LabelTop = 0;
  std::int32_t GraphTop = 0, GraphHeight = 0;
  bool Summary = false;
};
ModbusGraphsPage ModbusGraphsPageOf(const ModbusWindowLayout& layout, bool WebFed);

// The selector's panels: graphs, reports, exportation, and the connection
// for a unit with a transport.
constexpr std::int32_t ModbusWindowPanels(bool WebFed) { return WebFed ? 7 : 15; }
// Whether a unit shows the web-fed layout in a layout's window.
constexpr bool ModbusWebFedLayout(const ModbusWindowLayout& layout, bool WebFed) { return WebFed && !layout.Fixed; }

// The caption of a box with its group's prefix and factor.
std::string ModbusBoxCaption(const ModbusValueBox& box, const std::string& prefix, double factor);
// A box's factor and format from its group's.
double ModbusBoxFactor(const ModbusValueBox& box, double groupFactor);
std::string ModbusBoxFormat(const ModbusValueBox& box, const std::string& groupFormat);

// The menu: five submenus of graphs, a separator, "Modo ortogonal". The
// graph shown is checked and disabled.
inline constexpr std::int32_t kModbusOrthogonalCommand = 4009;
std::vector<GraphMenuItem> ModbusGraphsMenu(std::int32_t ShownGraph, bool OrthogonalMode);
// The graph code of a command, kModbusToggleOrthogonal, or nothing.
inline constexpr std::int32_t kModbusToggleOrthogonal = -1;
std::optional<std::int32_t> ModbusMenuCommand(std::int32_t ItemId);

// The client size the panels are arranged for (at least 542 × 151 pixels),
// and the reports panel's size in it (3 pixels short of the client's
// right and bottom).
struct ModbusSize {
  std::int32_t Width = 0, Height = 0;
  bool operator==(const ModbusSize&) const = default;
};
ModbusSize ModbusArrangedClient(std::int32_t Width, std::int32_t Height);
ModbusSize ModbusReportsPanelSize(ModbusSize client, std::int32_t Left, std::int32_t Top);

// What printing does on a page: 1 the graph, 2 the reports, 0 nothing.
constexpr std::int32_t ModbusPrintTarget(std::int32_t ShownPage, bool PrintsGraph = true) {
  return (ShownPage == 1 && PrintsGraph) || ShownPage == 2 ? ShownPage : 0;
}

}  // namespace vexor
