/*
 * Keeps the state and rules of an exportation: which option rows show, which period is meant and
 * which file is written. The destination is folder_ and fileName_ joined as they stand, so each
 * step that replaces the folder ends it with "/". Names come from the Id and period, from typing
 * or from the Save dialog, and the extension decides the file type. CompleteExtension supplies one
 * from the chosen filter where the name has none that is known. The period, option and message
 * functions are static and touch none of this state.
 */
#include "reports/ui/ExportationPanelModel.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/CoerceTexts.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "platform/ExportSheet.h"
#include "platform/SystemFolders.h"
#include "platform/modOffice.h"
#include "platform/moduleFileIO.h"
#include "reports/ui/ReportExportTarget.h"
#include "reports/ui/ReportPanelModel.h"
#include "ui/print/PrintPage.h"

namespace vexor {

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of accented letters in UTF-8 stay
// intact.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

}  // namespace

// Visible rows close up, 360 twips apart, and hidden ones take no space. With three declared bits
// the tops are 2760, 3120 and 3480, the rule stands at 3960 and the export top at 4200. The
// interval list sits 60 twips above its label's top.
ExportationPanelModel::Layout ExportationPanelModel::LayOut(std::int32_t declared) {
  Layout layout;
  std::int32_t n = 0;
  for (std::size_t row = 0; row < kRowBits.size(); ++row) {
    if ((declared & kRowBits[row]) == 0) continue;
    layout.Rows[row] = {true, 2760 + 360 * n};
    if (row == kIntervalRow) layout.IntervalListTop = 2700 + 360 * n;
    ++n;
  }
  // With no row at all this is -1, which moves the rule up to 2880 and the export top to 3120.
  const std::int32_t last = n - 1;
  layout.RuleY = 3240 + 360 * last;
  layout.ExportTop = 3480 + 360 * last;
  return layout;
}

// The leading blank belongs to the text; 90 minutes gives " 01:30:00".
std::string ExportationPanelModel::IntervalText(std::int32_t minutes) {
  char text[32];
  std::snprintf(text, sizeof text, " %02d:%02d:00", minutes / 60, minutes % 60);
  return text;
}

std::string ExportationPanelModel::PeriodText(double startDate, double endDate) {
  return ReportPeriodText(startDate, endDate);
}

// A blank box becomes the empty database entry, in the exact spelling ReadPeriod compares with. An
// empty rewrite leaves the typed text standing, so that the user can correct it.
std::optional<std::string> ExportationPanelModel::LeftPeriodText(const std::string& text) {
  if (TrimBlanksAndTabs(text).empty()) return std::string(kEmptyDatabasePeriod);
  const std::string rewritten = FormatPeriodText(text, "  " + print::LongDatePattern() + " - hh:mm", "    à  ");
  if (rewritten.empty() || rewritten == text) return std::nullopt;
  return rewritten;
}

// A period found in the text wins; only then is the text compared, leading blank included, with
// the empty database entry.
std::optional<ExportationPanelModel::Period> ExportationPanelModel::ReadPeriod(const std::string& text) {
  const vexor::PeriodText read = ParsePeriodText(text);
  if (read.found) return Period{read.earlier, read.later, false};
  if (text == kEmptyDatabasePeriod) return Period{DateSerial(2000, 1, 1), DateSerial(2000, 1, 2), true};
  return std::nullopt;
}

std::string ExportationPanelModel::UnreadablePeriodMessage(const std::string& text) {
  return "Não foi possível interpretar corretamente o período \"" + QuotedPeriodText(text) +
         "\".\r\nPor favor, forneça um período válido.";
}

// Box 0, opening the file, is not carried into the choice. Missing records cannot be inserted for
// an empty database, so box 4 is dropped there even when ticked.
ExportationOptions ExportationPanelModel::Options(std::int32_t declared, const std::array<bool, 5>& boxes,
                                                  std::int32_t intervalMinutes, bool emptyDatabase) {
  ExportationChoice choice;
  choice.MergeDateTime = boxes[1];
  choice.StartEnd = boxes[2];
  choice.Linearise = boxes[3];
  choice.InsertMissing = boxes[4] && !emptyDatabase;
  choice.Interval = intervalMinutes;
  return BuildExportationOptions(declared, choice);
}

std::string ExportationPanelModel::StatusMessage(std::int32_t status, const std::string& description) {
  switch (status) {
    case ExportationStatus::Written: return {};
    case ExportationStatus::NotReplaced: return std::string(kExportTargetFailed);
    case ExportationStatus::SpreadsheetProgram:
      return "Não foi possível executar o Microsoft® Excel. Por favor, certifique-se de que ele esteja instalado "
             "neste computador.";
    case ExportationStatus::DocumentProgram:
      return "Não foi possível executar o Microsoft® Word. Por favor, certifique-se de que ele esteja instalado "
             "neste computador.";
    // A code outside the contract is a failure too, never a success.
    default: return "Erro de exportação: \"" + description + "\".";
  }
}

ExportationPanelModel::ExportationPanelModel() : spreadsheetExtension_(GetSpreadsheetExtension()) {}

// Fills the folder only while it is empty, so a later call keeps one that was typed or browsed to.
void ExportationPanelModel::SetUp() {
  if (folder_.empty()) folder_ = ExportFolder();
}

// Only the old name's extension survives: "a.TXT" stays a text file, and any other name, an empty
// one included, gets the spreadsheet extension. Without a readable period the name is the Id
// alone.
void ExportationPanelModel::RebuildFileName(const std::string& periodText) {
  const std::string extension =
      Lower(GetFileExtension(fileName_, "")) == "txt" ? std::string("txt") : spreadsheetExtension_;
  // The Id names a file inside the folder: a "/" in it must not lead out.
  std::string id = id_;
  std::replace(id.begin(), id.end(), '/', '_');
  // A NUL would end the name early wherever the path is passed on as a C string.
  std::replace(id.begin(), id.end(), '\0', '_');
  const vexor::PeriodText read = ParsePeriodText(periodText);
  if (read.found) {
    const std::string pattern = print::LongDatePattern() + " hh.mm";
    fileName_ = id + " - " + FormatDatePattern(read.earlier, pattern) + " - " + FormatDatePattern(read.later, pattern) +
                "." + extension;
  } else {
    fileName_ = id + "." + extension;
  }
}

// With the folder "/data/out/", typing "../x.txt" gives the folder "/data/" and the name "x.txt".
// The ".." is resolved in the text alone, without looking at the disk.
bool ExportationPanelModel::TakeTypedPath(const std::string& periodText) {
  if (fileName_.find('/') == std::string::npos) return false;
  namespace fs = std::filesystem;
  const fs::path typed(fileName_);
  const fs::path full = (typed.is_absolute() ? typed : fs::path(folder_) / typed).lexically_normal();
  std::error_code ec;
  // A trailing slash marks a folder even if it does not exist yet; without one, only an existing
  // directory counts. The error_code overload gives false on failure instead of throwing, and the
  // last part is then taken as a file name.
  if (fileName_.back() == '/' || fs::is_directory(full, ec)) {
    folder_ = WithoutOneTrailingSlash(full.string()) + "/";
    // For the root the added slash can double the one already there.
    if (folder_ == "//") folder_ = "/";
    // Cleared first, so that RebuildFileName does not carry over an extension from the typed path.
    fileName_.clear();
    RebuildFileName(periodText);
  } else {
    folder_ = WithoutOneTrailingSlash(full.parent_path().string()) + "/";
    if (folder_ == "//") folder_ = "/";
    fileName_ = full.filename().string();
  }
  return true;
}

// The checks run from the outside in, so a missing folder is reported as such and not as a lack of
// permission.
std::string ExportationPanelModel::DestinationProblem() const {
  const std::string folder = WithoutOneTrailingSlash(folder_);
  const std::string destination = Destination();
  if (!FolderExists(folder))
    return "A pasta de destino \"" + folder + "\" não existe. Por favor, escolha uma pasta existente.";
  if (FolderExists(destination))
    return "O destino \"" + destination + "\" é uma pasta. Por favor, forneça o nome de um arquivo.";
  if (!CanReplaceFile(destination))
    return "Não é permitido gravar na pasta de destino \"" + folder +
           "\". Por favor, escolha outra pasta ou verifique as permissões dela.";
  return {};
}

// An unknown extension is kept and added to: under filter 2, "report.v2" becomes "report.v2.txt".
bool ExportationPanelModel::CompleteExtension() {
  if (FileType()) return false;
  fileName_ += "." + (filterIndex_ == 2 ? std::string("txt") : spreadsheetExtension_);
  return true;
}

std::optional<std::int32_t> ExportationPanelModel::FileType() const {
  const std::string extension = Lower(GetFileExtension(Destination(), ""));
  if (extension == "xls" || extension == "xlsx") return ExportationFileType::Spreadsheet;
  if (extension == "txt") return ExportationFileType::Text;
  return std::nullopt;
}

SaveDialogRequest ExportationPanelModel::SaveRequest() const {
  SaveDialogRequest request;
  request.InitialFolder = folder_;
  request.FileName = fileName_;
  // The order is fixed by the filter index, which counts from 1: CompleteExtension also takes 2 to
  // mean text.
  request.Filters = {"Arquivo do Microsoft Excel (*." + spreadsheetExtension_ + ")", "Arquivo texto (*.txt)"};
  // The type the name already has chooses the filter the dialog opens on: a
  // text file is not offered under the spreadsheet filter.
  const std::optional<std::int32_t> type = FileType();
  // The last chosen filter decides only while the name has no known type.
  const bool text = type ? *type == ExportationFileType::Text : filterIndex_ == 2;
  request.FilterIndex = text ? 2 : 1;
  request.DefaultExtension = text ? "txt" : spreadsheetExtension_;
  return request;
}

// An answer without a folder falls back to the export folder, not to the one held before.
void ExportationPanelModel::TakeBrowsed(const SaveDialogAnswer& answer) {
  filterIndex_ = answer.FilterIndex;
  std::string folder, baseName, extension;
  SplitPath(answer.FileName, folder, baseName, extension);
  if (folder.empty()) folder = WithoutOneTrailingSlash(ExportFolder());
  folder_ = folder + "/";
  // A name chosen without an extension keeps none, so that the filter's is
  // added after it and not after a lone point.
  fileName_ = extension.empty() ? baseName : baseName + "." + extension;
}

}  // namespace vexor
