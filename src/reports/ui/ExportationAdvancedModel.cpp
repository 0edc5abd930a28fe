/*
 * Turns the stored field list of one export format into the values of an advanced settings panel
 * and back. Load picks the panel, keeps the whole list and fills the members that panel uses; Save
 * writes those members over a copy of the list. Accepts tries one box's text against the list as
 * it was loaded. Load has to come first, because the other two work from its panel and its fields.
 */
#include "reports/ui/ExportationAdvancedModel.h"

#include <algorithm>
#include <cctype>

#include "common/CoerceTexts.h"

namespace vexor {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes of accented letters can be. "Meter.VXP" passes.
bool EndsWithVxp(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".vxp";
}

// The list texts of this dialog, two blanks after "Geração" where they
// have always had them.
const std::array<const char*, 4> kXmlEntries = {"Consumo - Geração", "Geração  - Consumo",
                                                "Consumo - Geração  (perdas)", "Geração  - Consumo (perdas)"};
// An entry's position is the number kept in the settings, in field 7 for XML and field 8 for TXT,
// so reordering either table would change what stored settings select.
const std::array<const char*, 8> kTxtEntries = {
    "Consumo",          "Geração",           "Consumo - Geração",           "Geração  - Consumo",
    "Consumo (perdas)", "Geração  (perdas)", "Consumo - Geração  (perdas)", "Geração  - Consumo (perdas)"};

}  // namespace

// A format absent from the table gives 7, one past the last panel, which Load turns into panel 4.
int AdvancedPanelIndex(ExportFormat format) {
  const auto* it = std::find(kAdvancedPanelFormats.begin(), kAdvancedPanelFormats.end(), format);
  return static_cast<int>(it - kAdvancedPanelFormats.begin());
}

// The limit of nine digits keeps the number within a 32-bit int, so std::stoi cannot throw. With
// four entries "03" gives 3, while "4", "-1" and "2x" give 0. An empty list gives 0 too, so a
// caller must not index one with the result.
int ListSelectionFromField(const std::string& field, int entryCount) {
  const std::string t = TrimBlanks(field);
  if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  const int value = std::stoi(t);
  return value < entryCount ? value : 0;
}

std::vector<std::string> AdvancedCompositionEntries(std::int32_t unitType, ExportFormat format) {
  std::vector<std::string> out;
  const std::size_t n = CompositionCount(unitType, format, CompositionUse::Editor);
  if (format == ExportFormat::CCEEXml) {
    for (std::size_t i = 0; i < n && i < kXmlEntries.size(); ++i) out.emplace_back(kXmlEntries[i]);
  } else if (format == ExportFormat::CCEETxt) {
    for (std::size_t i = 0; i < n && i < kTxtEntries.size(); ++i) out.emplace_back(kTxtEntries[i]);
  }
  return out;
}

void ExportationAdvancedModel::Load(int panelIndex, std::int32_t unitType, std::vector<std::string> fields,
                                    const std::vector<std::string>& pluginFiles) {
  // Set before the switch, since Format() reads it. Panel 4 is XLS, which has no boxes to fill.
  panel_ = panelIndex >= 0 && panelIndex < static_cast<int>(kAdvancedPanelFormats.size()) ? panelIndex : 4;
  unitType_ = unitType;
  fields_ = std::move(fields);
  const auto f = [this](std::size_t i) -> const std::string& { return ExportFieldAt(fields_, i); };
  switch (Format()) {
    case ExportFormat::NBR14522Publico:
    case ExportFormat::NBR14522FK7:
      for (std::size_t i = 0; i < Channels.size(); ++i) {
        // Character 7 - i (from 1) of the mask.
        const std::size_t at = 6 - i;
        // The boxes run backwards along the mask: "0000011" ticks boxes 0 and 1, channels 1 to 6.
        // A mask that is too short leaves the boxes past its end unticked.
        Channels[i] = at < f(5).size() && f(5)[at] == '1';
      }
      break;
    case ExportFormat::CCEEXml:
      LoadIdentification = ExportationFlag(f(5));
      Identification = TrimBlanks(f(6));
      Compositions = AdvancedCompositionEntries(unitType, ExportFormat::CCEEXml);
      Composition = ListSelectionFromField(f(7), static_cast<int>(Compositions.size()));
      XmlPropagate = ExportationFlag(f(8));
      break;
    case ExportFormat::CCEETxt:
      for (std::size_t i = 0; i < TxtTexts.size(); ++i) TxtTexts[i] = TrimBlanks(f(5 + i));
      Compositions = AdvancedCompositionEntries(unitType, ExportFormat::CCEETxt);
      Composition = ListSelectionFromField(f(8), static_cast<int>(Compositions.size()));
      TxtPropagate = ExportationFlag(f(9));
      break;
    case ExportFormat::PlugIn: {
      PlugInEntries = {""};
      PlugInFiles = {""};
      PlugIn = 0;
      const std::string chosen = TrimBlanks(f(5));
      for (const std::string& file : pluginFiles) {
        // A name the settings would refuse is not offered.
        if (!EndsWithVxp(file) || !PlainPlugInName(file)) continue;
        // Taken before the push, the size is the index this file is about to get: 1 for the first
        // one offered. A stored name that matches no offered file leaves the empty entry chosen.
        if (file == chosen) PlugIn = static_cast<int>(PlugInFiles.size());
        PlugInEntries.push_back(file.substr(0, file.size() - 4));
        PlugInFiles.push_back(file);
      }
      Arguments = TrimBlanks(f(6));
      Execution = ListSelectionFromField(f(7), static_cast<int>(ExecutionNames().size()));
      break;
    }
    case ExportFormat::XLS:
    case ExportFormat::TXT: break;
  }
}

std::vector<std::string> ExportationAdvancedModel::Save() const {
  // Starting from a copy keeps the common fields 0 to 4, and whatever else the panel does not
  // write, as loaded.
  std::vector<std::string> out = fields_;
  const auto put = [&out](std::size_t i, std::string value) {
    // Grows a short list with empty strings: writing field 7 into five fields gives eight, with 5
    // and 6 empty unless written too.
    if (out.size() <= i) out.resize(i + 1);
    out[i] = std::move(value);
  };
  const auto flag = [](bool v) { return std::string(ExportationFlagText(v)); };
  switch (Format()) {
    case ExportFormat::NBR14522Publico:
    case ExportFormat::NBR14522FK7: {
      std::string mask = "0000000";
      for (std::size_t i = 0; i < Channels.size(); ++i)
        if (Channels[i]) mask[6 - i] = '1';
      put(5, mask);
      break;
    }
    case ExportFormat::CCEEXml:
      put(5, flag(LoadIdentification));
      put(6, TrimBlanks(Identification));
      put(7, std::to_string(Composition));
      put(8, flag(XmlPropagate));
      break;
    case ExportFormat::CCEETxt:
      for (std::size_t i = 0; i < TxtTexts.size(); ++i) put(5 + i, TrimBlanks(TxtTexts[i]));
      put(8, std::to_string(Composition));
      put(9, flag(TxtPropagate));
      break;
    case ExportFormat::PlugIn:
      // Entry 0 is the empty one, so it and an index outside the list both store an empty name.
      put(5, PlugIn > 0 && PlugIn < static_cast<int>(PlugInFiles.size()) ? PlugInFiles[static_cast<std::size_t>(PlugIn)]
                                                                         : std::string());
      put(6, TrimBlanks(Arguments));
      put(7, std::to_string(Execution));
      break;
    case ExportFormat::XLS:
    case ExportFormat::TXT: break;
  }
  return out;
}

bool ExportationAdvancedModel::Accepts(std::size_t field, const std::string& text) const {
  std::vector<std::string> candidate = fields_;
  // Padding to the format's full count lets a box be checked even when the stored string was short
  // of its field.
  candidate.resize(std::max(candidate.size(), ExportFieldCount(Format())));
  if (field >= candidate.size()) return false;
  candidate[field] = TrimBlanks(text);
  const ExportationCheck check = CheckExportationFields(candidate, Format());
  // Whatever else the stored string holds is not this box's to refuse.
  return check.Ok() || check.Field != field;
}

}  // namespace vexor
