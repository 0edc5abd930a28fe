// What the automatic exportation settings dialog shows and keeps: the tree
// of a unit's formats, the common fields of the format chosen, the summary
// of its own options and the strings handed back. No widgets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reports/ExportationSettings.h"

namespace vexor {

// A format's node in the tree and its panel.
struct ExportationFormatNode {
  ExportFormat Format = ExportFormat::XLS;
  std::string Tag;    // "XLS", "NBR14522-Pub", ...
  std::string Text;   // "Formato XLS", ...
  std::string Title;  // "Arquivos no formato XLS", ...
};
ExportationFormatNode FormatNode(ExportFormat format);

// A line of the summary: bulleted lines follow each other, a continuation
// stands under the text after the bulleted line's prefix.
struct ExportationSummaryLine {
  std::string Text;
  bool Bullet = true;
  // For a continuation: the text it is indented by.
  std::string IndentAfter;
};
// The summary of a format's own options from its fields.
std::vector<ExportationSummaryLine> ExportationSummary(std::int32_t unitType, ExportFormat format,
                                                       const std::vector<std::string>& fields);

class ExportationSettingsDialogModel {
 public:
  // `exportFolder` is the program's (ending in "/"); `settings` one string
  // per format of the unit's type.
  void Setup(const std::string& unitId, std::int32_t unitType, std::vector<std::string> settings,
             const std::string& exportFolder);

  const std::vector<ExportationFormatNode>& Nodes() const { return nodes_; }
  // A click on a node, -1 the root: the format shown is saved, then the
  // node loaded. The root keeps the fields of the last format.
  void Click(int node);
  int SelectedNode() const { return selected_; }
  int CurrentFormatIndex() const { return current_; }
  const std::vector<std::string>& CurrentFields() const { return fields_; }

  // Whether the unit's type writes anything in the current format; the
  // settings of one that writes nothing would have no effect.
  bool CurrentFormatWritten() const;

  // Box 0 export, 1 copy, 2 mail: fields 0, 1 and 3.
  bool Box(int index) const;
  void SetBox(int index, bool ticked);
  // The format's export folder (empty when the Id has no folders).
  std::string FormatFolder() const;
  // The copy folder and whether it exists (its caption is empty when not).
  const std::string& CopyFolder() const;
  bool CopyFolderExists() const;
  const std::string& Addresses() const;
  std::vector<ExportationSummaryLine> Summary() const;

  // A click on link 0 (the format's folder) or 1 (the copy folder): the
  // folder, made first when missing; nothing when it cannot be made, or for
  // the format's folder when it would lie outside the export folder.
  std::optional<std::string> FolderToOpen(int link) const;

  // A folder chosen in the browser: "/" appended, kept as the copy folder.
  // A folder the settings would refuse (a "," would shift the fields after
  // it) is not taken: the message to show comes back.
  std::optional<std::string> ChooseCopyFolder(const std::string& folder);

  // The current format's string from the fields ("&Salvar" and before a
  // click leaves the format).
  void Save();
  // The advanced dialog's panel for the selected node.
  int AdvancedPanel() const;
  // The advanced dialog saved: its fields become the format's.
  void TakeAdvanced(std::vector<std::string> fields);

  const std::vector<std::string>& Settings() const { return settings_; }

 private:
  std::string unitId_;
  std::int32_t unitType_ = 0;
  std::string exportFolder_;
  std::vector<std::string> settings_;
  std::vector<ExportationFormatNode> nodes_;
  int selected_ = -1;
  int current_ = -1;
  std::vector<std::string> fields_;
};

inline constexpr const char* kCopyFolderRefused =
    "A pasta escolhida não pode ser usada: seu caminho contém uma vírgula ou um caractere de controle, que as "
    "configurações de exportação não aceitam. Por favor, escolha outra pasta.";

}  // namespace vexor
