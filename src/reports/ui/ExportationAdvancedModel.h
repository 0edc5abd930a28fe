// What the advanced exportation settings dialog shows and saves: the fields
// of one format after its five common ones. No widgets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "reports/ExportationSettings.h"

namespace vexor {

// The dialog's panels, in the order of its panel index.
inline constexpr std::array<ExportFormat, 7> kAdvancedPanelFormats = {
    ExportFormat::NBR14522Publico, ExportFormat::NBR14522FK7, ExportFormat::CCEEXml, ExportFormat::CCEETxt,
    ExportFormat::XLS,             ExportFormat::TXT,         ExportFormat::PlugIn};
int AdvancedPanelIndex(ExportFormat format);

// The entry a list shows for a stored index: the number when the field is a
// whole number within the list, else the first entry.
int ListSelectionFromField(const std::string& field, int entryCount);

class ExportationAdvancedModel {
 public:
  // `fields` is the format's list as the caller read it; `pluginFiles` the
  // plug-in folder's files in the order listed.
  void Load(int panelIndex, std::int32_t unitType, std::vector<std::string> fields,
            const std::vector<std::string>& pluginFiles = {});
  // The fields with the panel's boxes written into fields 5 and up.
  [[nodiscard]] std::vector<std::string> Save() const;

  int PanelIndex() const { return panel_; }
  ExportFormat Format() const { return kAdvancedPanelFormats[static_cast<std::size_t>(panel_)]; }

  // Whether a box may hold the text typed into it: nothing the settings
  // check would refuse in that field ("," shifting the fields after it
  // above all). `field` is the settings field the box writes.
  [[nodiscard]] bool Accepts(std::size_t field, const std::string& text) const;

  // Panels 0 and 1: box i stands for channels 3i + 1 to 3i + 3.
  std::array<bool, 7> Channels{};
  // Panel 2: load the identification, the identification, propagate.
  bool LoadIdentification = false;
  std::string Identification;
  bool XmlPropagate = false;
  // Panel 3: agent code, asset code, asset type; propagate.
  std::array<std::string, 3> TxtTexts;
  bool TxtPropagate = false;
  // Panels 2 and 3: the composition list of the unit type and its choice.
  std::vector<std::string> Compositions;
  int Composition = 0;
  // Panel 6: entries shown (the empty one first) and the file of each.
  std::vector<std::string> PlugInEntries;
  std::vector<std::string> PlugInFiles;
  int PlugIn = 0;
  std::string Arguments;
  int Execution = 0;

 private:
  int panel_ = 4;
  std::int32_t unitType_ = 0;
  std::vector<std::string> fields_;
};

// The advanced dialog's list texts of a composition list, as many as the
// unit type's editor offers.
std::vector<std::string> AdvancedCompositionEntries(std::int32_t unitType, ExportFormat format);

}  // namespace vexor
