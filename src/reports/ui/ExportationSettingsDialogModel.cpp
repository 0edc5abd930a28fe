/*
 * Holds the exportation settings of one unit while its dialog is open: one stored string per
 * format, beside a node for each format. Setup fills both lists and clicks the first node; Click
 * saves the fields in hand and splits the next node's string into fields_. The boxes, folders and
 * summary work on fields_, and Save or TakeAdvanced joins them back into the stored string.
 * current_ is the node whose fields are held, while selected_ is the one highlighted and may be -1
 * on its own.
 */
#include "reports/ui/ExportationSettingsDialogModel.h"

#include "common/CoerceTexts.h"
#include "platform/moduleFileIO.h"
#include "reports/ExportationMaintenance.h"
#include "reports/ui/ExportationAdvancedModel.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {

// The fixed width matters to ChannelSummary, which cuts its list at counted positions.
std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Taking the smaller of the two counts keeps the index inside the names. The early return for none
// is needed because ListSelectionFromField answers 0 even for an empty list.
std::string CompositionName(std::int32_t unitType, ExportFormat format, const std::string& field) {
  const auto& names = CompositionNames(format);
  const std::size_t n = std::min(names.size(), CompositionCount(unitType, format, CompositionUse::Summary));
  if (n == 0) return {};
  return std::string(names[static_cast<std::size_t>(ListSelectionFromField(field, static_cast<int>(n)))]);
}

// The mask is read from its end: "0000101" gives groups 0 and 2, shown as "{01, 02, 03},  {07, 08,
// 09}". Positions beyond a short mask count as not exported.
std::vector<ExportationSummaryLine> ChannelSummary(const std::string& mask) {
  const std::string prefix = "Exportar canais :  ";
  std::string list;
  int groups = 0;
  for (int g = 0; g <= 6; ++g) {
    const std::size_t at = static_cast<std::size_t>(6 - g);
    if (at >= mask.size() || mask[at] != '1') continue;
    ++groups;
    list += "{" + TwoDigits(3 * g + 1) + ", " + TwoDigits(3 * g + 2) + ", " + TwoDigits(3 * g + 3) + "},  ";
  }
  if (groups == 0) return {{"Não exportar nenhum canal"}};
  if (groups == 7) return {{"Exportar todos os canais"}};
  // Drops the comma and two blanks that follow the last group.
  if (groups <= 4) return {{prefix + list.substr(0, list.size() - 3)}};
  // Five or six groups do not fit one line: the fifth and sixth go below.
  return {{prefix + list.substr(0, 59)}, {list.substr(60, list.size() - 63), false, prefix}};
}

}  // namespace

ExportationFormatNode FormatNode(ExportFormat format) {
  switch (format) {
    case ExportFormat::XLS: return {format, "XLS", "Formato XLS", "Arquivos no formato XLS"};
    case ExportFormat::TXT: return {format, "TXT", "Formato TXT", "Arquivos no formato TXT"};
    case ExportFormat::PlugIn: return {format, "Plug-in", "Plug-in de exportação", "Arquivos do plug-in de exportação"};
    case ExportFormat::NBR14522Publico:
      return {format, "NBR14522-Pub", "Formato NBR 14522 - Público", "Arquivos no formato NBR 14522 - Público"};
    case ExportFormat::NBR14522FK7:
      return {format, "NBR14522-FK7", "Formato NBR 14522 - FK7", "Arquivos no formato NBR 14522 - FK7"};
    case ExportFormat::CCEEXml: return {format, "CCEE-XML", "Formato CCEE - XML", "Arquivos no formato CCEE - XML"};
    case ExportFormat::CCEETxt: return {format, "CCEE-TXT", "Formato CCEE - TXT", "Arquivos no formato CCEE - TXT"};
  }
  // Reached only by a value outside the listed formats, which gets a default node.
  return {};
}

// The field numbers must agree with those ExportationAdvancedModel loads and saves, because both
// read the same list. Flags add a line only when set, while texts have theirs even when empty.
std::vector<ExportationSummaryLine> ExportationSummary(std::int32_t unitType, ExportFormat format,
                                                       const std::vector<std::string>& fields) {
  const auto f = [&fields](std::size_t i) -> const std::string& { return ExportFieldAt(fields, i); };
  std::vector<ExportationSummaryLine> lines;
  switch (format) {
    case ExportFormat::NBR14522Publico:
    case ExportFormat::NBR14522FK7: return ChannelSummary(f(5));
    case ExportFormat::CCEEXml:
      if (ExportationFlag(f(5))) lines.push_back({"Carregar identificação do medidor"});
      lines.push_back({"Identificação do medidor : " + f(6)});
      lines.push_back({"Composição da Energia Ativa : " + CompositionName(unitType, format, f(7))});
      if (ExportationFlag(f(8))) lines.push_back({"Propagar valores residuais"});
      break;
    case ExportFormat::CCEETxt:
      lines.push_back({"Código do Agente : " + f(5)});
      lines.push_back({"Código do Ativo : " + f(6)});
      lines.push_back({"Tipo do Ativo : " + f(7)});
      lines.push_back({"Composição da Energia Ativa : " + CompositionName(unitType, format, f(8))});
      if (ExportationFlag(f(9))) lines.push_back({"Propagar valores residuais"});
      break;
    case ExportFormat::PlugIn: {
      const std::string& name = f(5);
      // Cuts the four characters of the extension, so "abc.vxp" shows as "abc"; a shorter name is
      // shown whole.
      lines.push_back({"Plug-in : " + (name.size() < 4 ? name : name.substr(0, name.size() - 4))});
      lines.push_back({"Argumentos adicionais : " + f(6)});
      // Only "1" to "6" name an execution.
      const std::string& e = f(7);
      // The digit itself is the index, so ExecutionNames() needs at least seven entries. "0" and
      // an empty field show no name.
      const std::string execution = e.size() == 1 && e[0] >= '1' && e[0] <= '6'
                                        ? std::string(ExecutionNames()[static_cast<std::size_t>(e[0] - '0')])
                                        : std::string();
      lines.push_back({"Execução : " + execution});
      break;
    }
    case ExportFormat::XLS:
    case ExportFormat::TXT: break;
  }
  return lines;
}

// settings_ and nodes_ share one index, so their order has to be that of ExportFormats for the
// unit type.
void ExportationSettingsDialogModel::Setup(const std::string& unitId, std::int32_t unitType,
                                           std::vector<std::string> settings, const std::string& exportFolder) {
  unitId_ = unitId;
  unitType_ = unitType;
  exportFolder_ = exportFolder;
  settings_ = std::move(settings);
  nodes_.clear();
  for (ExportFormat format : ExportFormats(unitType)) nodes_.push_back(FormatNode(format));
  // A caller's array shorter than the type's formats reads as empty strings.
  if (settings_.size() < nodes_.size()) settings_.resize(nodes_.size());
  // Reset before Click(0), which would otherwise save the previous unit's fields into the new
  // settings.
  current_ = -1;
  selected_ = -1;
  fields_.clear();
  if (!nodes_.empty()) Click(0);
}

// An index past the end changes nothing. A negative one saves and clears the selection but keeps
// current_ and its fields, so the summary and boxes still show the last format.
void ExportationSettingsDialogModel::Click(int node) {
  if (node >= static_cast<int>(nodes_.size())) return;
  // Has to run before current_ moves, because Save writes to the string current_ points at.
  if (current_ >= 0) Save();
  selected_ = node;
  if (node < 0) return;
  current_ = node;
  // Reads the stored string again even for the same node, so edits that Save could not join are
  // dropped here.
  fields_ =
      ReadExportationFields(settings_[static_cast<std::size_t>(node)], nodes_[static_cast<std::size_t>(node)].Format);
}

bool ExportationSettingsDialogModel::Box(int index) const {
  // The boxes skip field 2, the copy folder, so box 2 is field 3. SetBox uses the same table, and
  // the two must stay alike.
  static constexpr std::size_t kField[] = {0, 1, 3};
  return index >= 0 && index < 3 && ExportationFlag(ExportFieldAt(fields_, kField[index]));
}

bool ExportationSettingsDialogModel::CurrentFormatWritten() const {
  return current_ >= 0 && ExportFormatWritten(unitType_, nodes_[static_cast<std::size_t>(current_)].Format);
}

// Changes the fields in hand only; the stored string follows at the next Save. With no fields read
// yet the call does nothing.
void ExportationSettingsDialogModel::SetBox(int index, bool ticked) {
  static constexpr std::size_t kField[] = {0, 1, 3};
  if (index < 0 || index >= 3 || fields_.size() <= kField[index]) return;
  fields_[kField[index]] = ExportationFlagText(ticked);
}

std::string ExportationSettingsDialogModel::FormatFolder() const {
  if (current_ < 0) return {};
  const std::vector<std::string> folders = GetExportationFolders(exportFolder_, unitType_, unitId_);
  // The folder list is one entry ahead of the nodes: node 0 takes entry 1. A list too short gives
  // an empty text, which FolderToOpen answers with nothing.
  const auto i = static_cast<std::size_t>(current_) + 1;
  return i < folders.size() ? folders[i] : std::string();
}

const std::string& ExportationSettingsDialogModel::CopyFolder() const { return ExportFieldAt(fields_, 2); }

bool ExportationSettingsDialogModel::CopyFolderExists() const { return FolderExists(CopyFolder()); }

const std::string& ExportationSettingsDialogModel::Addresses() const { return ExportFieldAt(fields_, 4); }

std::vector<ExportationSummaryLine> ExportationSettingsDialogModel::Summary() const {
  if (current_ < 0) return {};
  return ExportationSummary(unitType_, nodes_[static_cast<std::size_t>(current_)].Format, fields_);
}

// Link 0 is the format's folder and link 1 the copy folder. A missing folder is created, and the
// result is empty when that fails.
std::optional<std::string> ExportationSettingsDialogModel::FolderToOpen(int link) const {
  if (current_ < 0 || (link != 0 && link != 1)) return std::nullopt;
  const std::string folder = link == 0 ? FormatFolder() : CopyFolder();
  if (folder.empty()) return std::nullopt;
  // The format's folder is named from the Id: made only inside the export folder.
  if (link == 0 && !MaintenanceFolderSafe(exportFolder_, folder)) return std::nullopt;
  if (FolderExists(folder)) return folder;
  // The format's folder is made part by part beneath the export folder, never through a link put on its way.
  const bool made = link == 0 ? static_cast<bool>(ReachExportationFolder(exportFolder_, folder, true).Folder)
                              : CreateFolderPath(folder);
  if (!made) return std::nullopt;
  return folder;
}

// The result is the text of a refusal; nothing comes back both when the folder is taken and when
// there is no format or no folder to take.
std::optional<std::string> ExportationSettingsDialogModel::ChooseCopyFolder(const std::string& folder) {
  if (current_ < 0 || folder.empty()) return std::nullopt;
  std::string path = folder;
  if (path.back() != '/') path += '/';
  std::vector<std::string> candidate = fields_;
  candidate[2] = path;
  // The check runs on a copy, so a refused folder leaves fields_ as it was. A problem reported in
  // another field does not stop this one.
  const ExportationCheck check = CheckExportationFields(candidate, nodes_[static_cast<std::size_t>(current_)].Format);
  if (!check.Ok() && check.Field == 2) return std::string(kCopyFolderRefused);
  fields_[2] = path;
  return std::nullopt;
}

// Indexes fields 2 and 4 directly, so fields_ must hold at least the five common fields whenever
// current_ is set.
void ExportationSettingsDialogModel::Save() {
  if (current_ < 0) return;
  fields_[2] = TrimBlanks(fields_[2]);
  fields_[4] = TrimBlanks(fields_[4]);
  // Fields read from a string hold no ","; one that would shift the
  // fields after it leaves the stored string as it was.
  if (const std::optional<std::string> joined = JoinExportationFields(fields_))
    settings_[static_cast<std::size_t>(current_)] = *joined;
}

// Goes by selected_ and not current_, so a cleared selection gives -1 although fields are still
// held.
int ExportationSettingsDialogModel::AdvancedPanel() const {
  if (selected_ < 0) return -1;
  return AdvancedPanelIndex(nodes_[static_cast<std::size_t>(selected_)].Format);
}

// The fields go to the current node, whatever is selected. Resizing cuts or pads them to the
// format's count before joining. If the join fails, the stored string stays as it was while
// fields_ already holds the new values.
void ExportationSettingsDialogModel::TakeAdvanced(std::vector<std::string> fields) {
  if (current_ < 0) return;
  fields_ = std::move(fields);
  fields_.resize(ExportFieldCount(nodes_[static_cast<std::size_t>(current_)].Format));
  if (const std::optional<std::string> joined = JoinExportationFields(fields_))
    settings_[static_cast<std::size_t>(current_)] = *joined;
}

}  // namespace vexor
