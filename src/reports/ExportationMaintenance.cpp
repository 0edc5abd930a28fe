/*
 * Empties, remakes and refills the export folders of one unit. MaintenanceRows gives the list
 * everything else is indexed by: row 0 is the root, and each later row pairs one format with its
 * folder. CleanExportationFolders empties the checked folders, while ExportDatabase reads the
 * unit's stored strings and runs a writer or plug-in for each checked format row. Paths are first
 * tested by MaintenanceFolderSafe, then emptying and the writers work on an opened folder.
 * ExportationMaintenanceModel keeps the rows and check marks and turns results into user messages.
 */
#include "reports/ExportationMaintenance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>

#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modUnit.h"

namespace vexor {

namespace {

namespace fs = std::filesystem;

// Names a table in the unit's database, not a caption: it must match the stored name, accents
// included.
constexpr const char* kSettingsTable = "Configurações gerais";

std::string RowCaption(ExportFormat f) {
  switch (f) {
    case ExportFormat::XLS: return "Pasta de exportação do formato XLS";
    case ExportFormat::TXT: return "Pasta de exportação do formato TXT";
    case ExportFormat::PlugIn: return "Pasta de exportação do plug-in";
    case ExportFormat::NBR14522Publico: return "Pasta de exportação do formato NBR 14522 - Público";
    case ExportFormat::NBR14522FK7: return "Pasta de exportação do formato NBR 14522 - FK7";
    case ExportFormat::CCEEXml: return "Pasta de exportação do formato CCEE - XML";
    case ExportFormat::CCEETxt: return "Pasta de exportação do formato CCEE - TXT";
  }
  return {};
}

// The maintenance re-exports the maker's current registrars and the meters
// with settings; the legacy registrars and the flow and quantities
// registrars get their root folder alone.
std::vector<ExportFormat> MaintenanceFormats(std::int32_t unitType) {
  // An empty list leaves the unit with its root row alone, and ExportDatabase then finds nothing
  // to do. The null test must come first, as family is read from the descriptor.
  const UnitTypeDescriptor* t = FindUnitType(unitType);
  if (!t || t->family == UnitFamily::Channels || unitType == kUnitTypeVexorLegacy) return {};
  return ExportFormats(unitType);
}

void Log(const ExportationEnvironment& env, std::string_view unitId, const std::string& text) {
  // Logging is optional: without a callback the text is dropped and the work goes on.
  if (env.Log) env.Log("Manutenção de pastas de exportação, unidade " + std::string(unitId) + ": " + text);
}

bool IsLink(const std::string& folder) {
  // With a trailing "/" lstat would follow the link and report its target, so the slashes are cut
  // first; "/" itself stays. A path that cannot be examined counts as no link, which lets missing
  // folders through.
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Made when missing, part by part beneath the export folder.
bool MadeAgain(const std::string& exportFolder, const std::string& folder) {
  // Also true when the folder already stood there; its contents are left alone.
  return static_cast<bool>(ReachExportationFolder(exportFolder, folder, true).Folder);
}

// Emptied beneath the folder reached, so that a folder put in its path's
// place meanwhile is never emptied; a missing one is empty already.
bool Emptied(const std::string& exportFolder, const std::string& folder) {
  const ExportationFolderReach reach = ReachExportationFolder(exportFolder, folder);
  if (reach.Folder) return EmptyFolder(reach.Folder);
  std::error_code ec;
  // The path's own entry is examined, so a dangling link is not taken for a missing folder. A
  // folder that exists but could not be opened gives false.
  return !reach.Refused && fs::symlink_status(folder, ec).type() == fs::file_type::not_found;
}

// The unit's own strings, one per format of the rows: its row, found by its
// Id (a registrar's meters share one database); no row gives empty strings.
std::optional<std::vector<std::string>> ReadStrings(const std::string& path, std::string_view unitId,
                                                    const std::vector<ExportFormat>& formats, std::string& error) {
  std::error_code ec;
  // Tested before opening so that a missing database gets its own message.
  if (!fs::is_regular_file(path, ec)) {
    error = "banco de dados \"" + path + "\" não encontrado.";
    return std::nullopt;
  }
  // Opened read-only: the export takes its settings from the database and changes nothing in it.
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
  if (!db) {
    error = "banco de dados \"" + path + "\" ilegível: " + db.status().description();
    return std::nullopt;
  }
  DaoResult<DaoRecordset> rs = db->OpenRecordset(kSettingsTable);
  std::vector<std::string> strings(formats.size());
  // From here s holds the first failure of opening, seeking or reading, and one test at the end
  // reports it. A seek without a match is no failure and leaves the strings empty.
  DaoStatus s = rs ? rs->Seek(DaoSeek::Equal, {DaoValue(std::string(unitId))}) : rs.status();
  if (s && !rs->NoMatch()) {
    for (std::size_t i = 0; i < formats.size() && s; ++i) {
      DaoResult<DaoValue> v = rs->Field(ExportationColumn(formats[i]));
      if (!v) {
        // One unreadable column discards the whole set, even for formats the user did not check,
        // because the strings are returned together or not at all.
        s = v.status();
        break;
      }
      strings[i] = v->IsNull() ? std::string() : v->AsText();
    }
  }
  if (!s) {
    error = "configurações de exportação ilegíveis em \"" + path + "\": " + s.description();
    return std::nullopt;
  }
  return strings;
}

// The plug-in of field 5, started with one argument: the unit's Id, "," and
// its plug-in folder. Only a plain ".vxp" name of an executable regular file
// of the plug-in folder is started, never through a shell.
std::optional<std::string> StartPlugIn(const std::vector<std::string>& fields, std::string_view unitId,
                                       const std::string& folder, const ExportationEnvironment& env) {
  // The fields must number at least six. An empty name counts as success here; ExportRow has
  // already marked the row as writing nothing.
  const std::string& name = fields[5];
  if (name.empty()) return std::nullopt;
  if (!PlainPlugInName(name)) return "plug-in \"" + name + "\" recusado: não é um nome de arquivo \".vxp\".";
  // Joined without a separator, so PluginFolder must end in "/".
  const std::string program = env.PluginFolder + name;
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link is refused even when it leads to a regular
  // file.
  const fs::file_status st = fs::symlink_status(program, ec);
  if (ec || !fs::is_regular_file(st) || !MaintenanceFolderSafe(env.PluginFolder, program))
    return "plug-in \"" + name + "\" não encontrado na pasta de plug-ins.";
  if (::access(program.c_str(), X_OK) != 0) return "plug-in \"" + name + "\" não é executável.";
  // Success means the plug-in was started, not that it finished or wrote anything. An environment
  // without StartDetached fails here.
  if (!env.StartDetached || !env.StartDetached(program, {std::string(unitId) + "," + folder}))
    return "plug-in \"" + name + "\" não pôde ser iniciado.";
  return std::nullopt;
}

// One format row of the re-export; the error when it fails. A row that can
// write nothing (the type writes nothing in the format, or no plug-in is
// named) is marked, so that a no-op is never told as an export. A writer
// that returns no file has still exported: its files stood there already, or
// the database holds no record to write.
std::optional<std::string> ExportRow(const UnitTypeDescriptor& type, ExportFormat format, const std::string& value,
                                     const std::string& database, const std::string& folder, std::string_view unitId,
                                     const ExportationEnvironment& env, MaintenanceRowResult& row) {
  // Codes become file names and the plug-in a program: checked before use.
  if (!CheckExportationString(value, format).Ok())
    return "configuração \"" + ExportationColumn(format) + "\" recusada.";
  // A plug-in is handed the path and not an opened folder, so this is the folder check that
  // applies to it.
  if (!MaintenanceFolderSafe(env.ExportFolder, folder))
    return "pasta \"" + folder + "\" fora da pasta de exportação ou ligação simbólica.";
  const std::vector<std::string> f = ReadExportationFields(value, format);
  // Formats without a writer and plug-in rows leave here, before the folder is opened, so a
  // missing folder is no error for them at this point.
  switch (WriterOfFormat(format)) {
    case ExportFormatWriter::Nothing: row.NothingWritten = true; return std::nullopt;
    case ExportFormatWriter::PlugIn: row.NothingWritten = f[5].empty(); return StartPlugIn(f, unitId, folder, env);
    case ExportFormatWriter::Type: break;
  }
  // A format row of the type whose writer this build lacks.
  if (!ExportFormatWritten(type, format))
    return "formato " + std::string(ExportFormatName(format)) + " sem exportador nesta versão.";
  // Reached once: the writer writes beneath the folder checked, never by its
  // path again. A missing one fails the writer's files, as they tell.
  const ExportationFolderReach reach = ReachExportationFolder(env.ExportFolder, folder);
  // Refused is set for a link or a non-folder. A folder that is merely missing passes with an
  // empty handle, and the writers then report their files as failed.
  if (reach.Refused) return "pasta \"" + folder + "\" fora da pasta de exportação ou ligação simbólica.";
  // A reference into reach, which must stay alive until the writer returns because it holds the
  // folder open.
  const OpenFolder& dir = reach.Folder;
  const ExportWriters& w = type.exportWriters;
  std::vector<ExportedFile>& files = row.Files;
  // Field positions depend on the format: the flag is field 8 for CCEEXml, but field 9 for
  // CCEETxt, which has one more text before it.
  switch (format) {
    case ExportFormat::NBR14522Publico: files = w.NBR14522Publico(database, dir, 0, 0, f[5]); break;
    case ExportFormat::NBR14522FK7: files = w.NBR14522FK7(database, dir, 0, 0, f[5]); break;
    case ExportFormat::CCEEXml: files = w.CCEEXml(database, dir, 0, 0, f[6], f[7], ExportationFlag(f[8])); break;
    case ExportFormat::CCEETxt:
      files = w.CCEETxt(database, dir, 0, 0, f[5], f[6], f[7], f[8], ExportationFlag(f[9]));
      break;
    default: break;
  }
  // The first failed file names the error, while row.Files keeps the full list. An empty list
  // passes.
  for (const ExportedFile& file : files)
    if (file.Result != 0) return "arquivo \"" + file.FileName + "\" não gravado.";
  return std::nullopt;
}

}  // namespace

ExportationEnvironment ExportationEnvironment::Program() {
  ExportationEnvironment env;
  // The vexor:: prefix is needed: inside this member function the plain name would find the field
  // and not the function.
  env.DataFolder = vexor::DataFolder();
  env.ExportFolder = vexor::ExportFolder();
  env.PluginFolder = vexor::PluginFolder();
  // Arguments travel as a list, so spaces or quotes in a folder name do not split them.
  env.StartDetached = [](const std::string& program, const std::vector<std::string>& arguments) {
    QStringList args;
    for (const std::string& a : arguments) args << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), args);
  };
  // A failed log write is ignored so that it cannot turn a finished clean or export into a
  // failure.
  env.Log = [](std::string_view text) { (void)WriteLog(text); };
  return env;
}

std::vector<MaintenanceRow> MaintenanceRows(std::int32_t unitType, std::string_view unitId,
                                            std::string_view exportFolder) {
  const std::vector<std::string> folders = GetExportationFolders(exportFolder, unitType, unitId);
  if (folders.empty()) return {};
  // The root row has no format; code that reads Format must start at row 1.
  std::vector<MaintenanceRow> rows{{"Pasta de exportação raiz", folders[0], std::nullopt}};
  const std::vector<ExportFormat> formats = MaintenanceFormats(unitType);
  // Format i belongs to folder i + 1, as folder 0 is the root. With two formats and four folders,
  // rows 1 and 2 take folders 1 and 2, and folder 3 gets no row.
  for (std::size_t i = 0; i < formats.size() && i + 1 < folders.size(); ++i)
    rows.push_back({RowCaption(formats[i]), folders[i + 1], formats[i]});
  return rows;
}

bool MaintenanceFolderSafe(std::string_view exportFolder, std::string_view folder) {
  // A folder that is itself a link is refused even when it leads back inside the export folder.
  if (exportFolder.empty() || folder.empty() || IsLink(std::string(folder))) return false;
  std::error_code ec1, ec2;
  // weakly_canonical resolves the part of the path that exists, so a folder not made yet can still
  // be tested.
  const fs::path base = fs::weakly_canonical(fs::path(exportFolder), ec1);
  const fs::path path = fs::weakly_canonical(fs::path(folder), ec2);
  if (ec1 || ec2) return false;
  // Both the path as written and the resolved one must lie inside. If "/e/a" links to "/tmp", then
  // "/e/a/b" is inside as written but resolves to "/tmp/b" and is refused. The answer holds only
  // for this moment, so the folder is reached again part by part before it is emptied or written.
  return PathInsideFolder(exportFolder, folder) && PathInsideFolder(base.string(), path.string());
}

MaintenanceResult CleanExportationFolders(std::int32_t unitType, std::string_view unitId,
                                          const std::vector<bool>& checked, const ExportationEnvironment& env) {
  MaintenanceResult result;
  // Kept beside the rows because a type can have folders without a row, and cleaning the root
  // removes those too.
  const std::vector<std::string> folders = GetExportationFolders(env.ExportFolder, unitType, unitId);
  const std::vector<MaintenanceRow> rows = MaintenanceRows(unitType, unitId, env.ExportFolder);
  if (rows.empty()) {
    result.Ok = false;
    result.Error = "pastas de exportação recusadas para a identificação \"" + std::string(unitId) + "\".";
    Log(env, unitId, result.Error);
    return result;
  }
  // Handles one folder: makes it when recreate is set, else empties it. A failure marks the whole
  // result and is logged, but the remaining folders are still handled.
  const auto run = [&](std::size_t row, const std::string& folder, bool recreate) {
    MaintenanceRowResult r{.Row = row};
    if (!MaintenanceFolderSafe(env.ExportFolder, folder)) {
      r.Ok = false;
      r.Error = "pasta \"" + folder + "\" fora da pasta de exportação ou ligação simbólica.";
    } else if (!(recreate ? MadeAgain(env.ExportFolder, folder) : Emptied(env.ExportFolder, folder))) {
      r.Ok = false;
      r.Error = "pasta \"" + folder + (recreate ? "\" não criada." : "\" não esvaziada completamente.");
    }
    if (!r.Ok) {
      result.Ok = false;
      Log(env, unitId, r.Error);
    }
    return r;
  };
  // A checked root covers everything, so the other marks are not looked at. The root must be
  // emptied before the folders are made, or the new ones would be deleted with the rest.
  if (!checked.empty() && checked[0]) {
    // The root stays and every folder of the type is made again, empty.
    result.Rows.push_back(run(0, folders[0], false));
    for (std::size_t i = 1; i < folders.size(); ++i) {
      MaintenanceRowResult r = run(i, folders[i], true);
      if (i < rows.size()) {
        result.Rows.push_back(std::move(r));
      } else if (!r.Ok) {
        // The root's row was pushed first, so front() exists. The failure's text goes to the log
        // alone.
        result.Rows.front().Ok = false;  // a folder without a row belongs to the root's
      }
    }
    return result;
  }
  // Here folders are emptied and not remade, and one already missing counts as emptied. A mark
  // list shorter than the rows leaves the rest unchecked.
  for (std::size_t i = 1; i < rows.size() && i < checked.size(); ++i)
    if (checked[i]) result.Rows.push_back(run(i, rows[i].Folder, false));
  return result;
}

MaintenanceResult ExportDatabase(std::int32_t unitType, std::string_view unitId, const std::vector<bool>& checked,
                                 const ExportationEnvironment& env) {
  const UnitTypeDescriptor* type = FindUnitType(unitType);
  // An unknown type gives the same default result as a run with nothing to export.
  if (!type) return {};
  return ExportDatabase(*type, unitId, checked, env);
}

MaintenanceResult ExportDatabase(const UnitTypeDescriptor& type, std::string_view unitId,
                                 const std::vector<bool>& checked, const ExportationEnvironment& env) {
  MaintenanceResult result;
  const std::vector<MaintenanceRow> rows = MaintenanceRows(type.code, unitId, env.ExportFolder);
  std::vector<ExportFormat> formats;
  // Rows from 1 on carry a format, so the dereference holds. The list is shifted by one against
  // the rows: row 3 uses formats[2] and its string (*strings)[2].
  for (std::size_t i = 1; i < rows.size(); ++i) formats.push_back(*rows[i].Format);
  bool any = false;
  // The root's mark alone does not count, and the database is not opened unless a format row is
  // checked.
  for (std::size_t i = 1; i < rows.size() && i < checked.size(); ++i) any = any || checked[i];
  if (formats.empty() || !any) return result;  // nothing to export: success
  const std::optional<std::string> database = GetUnitDatabaseName(env.DataFolder, type.code, unitId);
  // Stays empty both when the Id gives no database name and when reading fails; either way
  // result.Error is filled for the shared exit below.
  std::optional<std::vector<std::string>> strings;
  if (database)
    strings = ReadStrings(*database, unitId, formats, result.Error);
  else
    result.Error = "banco de dados recusado para a identificação \"" + std::string(unitId) + "\".";
  if (!strings) {
    result.Ok = false;
    Log(env, unitId, result.Error);
    return result;
  }
  // A failed row does not stop the next one. It is stored like the others, so that the message can
  // look up its folder afterwards.
  for (std::size_t i = 1; i < rows.size() && i < checked.size(); ++i) {
    if (!checked[i]) continue;
    MaintenanceRowResult r{.Row = i};
    if (std::optional<std::string> error =
            ExportRow(type, formats[i - 1], (*strings)[i - 1], *database, rows[i].Folder, unitId, env, r)) {
      r.Ok = false;
      r.Error = *error;
      result.Ok = false;
      Log(env, unitId, *error);
    }
    result.Rows.push_back(std::move(r));
  }
  return result;
}

bool MaintenanceExportWroteNothing(const MaintenanceResult& result) {
  // A failed result is never reported as having written nothing. A successful one without rows is,
  // as the loop then finds no exception.
  if (!result.Ok) return false;
  for (const MaintenanceRowResult& r : result.Rows)
    if (!r.NothingWritten) return false;
  return true;
}

std::string MaintenanceExportMessage(const MaintenanceResult& result, const std::vector<MaintenanceRow>& rows) {
  // Must precede the test of Ok, since a run that wrote nothing is also a successful one and would
  // be told as an export.
  if (MaintenanceExportWroteNothing(result))
    return "Nada foi exportado: este tipo de unidade não tem exportação do banco de dados para as pastas "
           "selecionadas.";
  if (result.Ok) {
    std::string skipped;
    for (const MaintenanceRowResult& r : result.Rows) {
      if (!r.NothingWritten || r.Row >= rows.size()) continue;
      // The first folder opens with a quote and later ones with a comma before it: "a/" and "b/"
      // become "a/", "b/".
      skipped += (skipped.empty() ? "\"" : ", \"") + rows[r.Row].Folder + "\"";
    }
    if (!skipped.empty())
      return "O banco de dados foi exportado para as pastas selecionadas, exceto para " + skipped +
             ": este tipo de unidade não tem exportação para elas.";
    return "O banco de dados foi exportado para as pastas selecionadas com sucesso.";
  }
  // Error is set when the strings could not be had at all. Failures of single formats are in the
  // rows and are explained below.
  if (!result.Error.empty()) return "Não foi possível ler as configurações de exportação do banco de dados da unidade.";
  const std::string incomplete =
      "Não foi possível exportar completamente o banco de dados para as pastas selecionadas.";
  // A folder that is not there fails every file of its format: blaming a
  // file in use would send the user looking for the wrong thing.
  for (const MaintenanceRowResult& r : result.Rows) {
    // The first failed row whose folder is missing or not writable decides the message; rows that
    // failed for another reason are passed over and may end in the general text.
    if (r.Ok || r.Row >= rows.size()) continue;
    const std::string& folder = rows[r.Row].Folder;
    if (!FolderExists(folder))
      return incomplete + " A pasta \"" + folder +
             "\" não existe. Por favor, crie-a clicando no ícone ao lado do seu nome e exporte novamente.";
    // Creating a file in a folder takes both write and search permission.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
      return incomplete + " Não é permitido gravar na pasta \"" + folder + "\".";
  }
  return incomplete +
         " Por favor, certifique-se de que nenhum arquivo das pastas de destino esteja sendo utilizado por outro "
         "aplicativo ou usuário";
}

ExportationMaintenanceModel::ExportationMaintenanceModel(std::int32_t unitType, std::string unitId,
                                                         ExportationEnvironment env)
    : unitType_(unitType), unitId_(std::move(unitId)), env_(std::move(env)) {
  // Uses the members, since the parameters have been moved from by now.
  rows_ = MaintenanceRows(unitType_, unitId_, env_.ExportFolder);
  if (rows_.empty()) {
    // The Id would name folders outside the unit's own: nothing is offered.
    rows_.push_back({"Pasta de exportação raiz", {}, std::nullopt});
    refusal_ = "A identificação da unidade \"" + unitId_ +
               "\" não é válida. Suas pastas de exportação não podem ser limpas nem exportadas.";
  }
  checked_.assign(rows_.size(), false);
}

bool ExportationMaintenanceModel::RowEnabled(std::size_t i) const { return i < rows_.size() && refusal_.empty(); }

void ExportationMaintenanceModel::SetChecked(std::size_t i, bool checked) {
  if (!RowEnabled(i)) return;
  // The root's mark sets or clears all rows. Changing another row clears the root's, since the
  // root stands for everything: with three rows marked, clearing row 2 leaves only row 1. Marking
  // every format row by hand does not mark the root, so Clean then empties those folders and
  // leaves the root's other contents.
  if (i == 0) {
    checked_.assign(rows_.size(), checked);
  } else {
    checked_[i] = checked;
    checked_[0] = false;
  }
}

bool ExportationMaintenanceModel::ActionsEnabled() const {
  // A refused Id disables both actions whatever the marks say.
  if (!refusal_.empty()) return false;
  for (bool c : checked_)
    if (c) return true;
  return false;
}

std::string ExportationMaintenanceModel::CleanQuestion() const {
  return checked_[0] ? "Você está prestes a excluir o conteúdo da pasta de exportação raiz."
                     : "Você está prestes a excluir o conteúdo das pastas selecionadas.";
}

std::string_view ExportationMaintenanceModel::ExportQuestion() {
  return "Você está prestes a exportar o banco de dados para as pastas selecionadas.";
}

ExportationMaintenanceModel::Outcome ExportationMaintenanceModel::Clean() {
  Outcome o;
  // Acts at once; asking the user with CleanQuestion is up to the caller. The rows are built again
  // from the same type, Id and folder as in the constructor, so the marks keep their positions.
  o.Result = CleanExportationFolders(unitType_, unitId_, checked_, env_);
  o.Ok = o.Result.Ok;
  o.Message = o.Ok ? "As pastas selecionadas foram limpas com sucesso."
                   : "Não foi possível limpar completamente as pastas selecionadas.";
  return o;
}

ExportationMaintenanceModel::Outcome ExportationMaintenanceModel::Export() {
  Outcome o;
  o.Result = ExportDatabase(unitType_, unitId_, checked_, env_);
  o.NothingWritten = MaintenanceExportWroteNothing(o.Result);
  // Ok is narrower than Result.Ok: an export that wrote nothing gives false here with
  // NothingWritten set, which tells it apart from a failure.
  o.Ok = o.Result.Ok && !o.NothingWritten;
  o.Message = MaintenanceExportMessage(o.Result, rows_);
  return o;
}

std::optional<std::string> ExportationMaintenanceModel::FolderToOpen(std::size_t i) const {
  if (!RowEnabled(i)) return std::nullopt;
  const std::string& folder = rows_[i].Folder;
  // Checked before anything is made, so a path leading outside creates no folder. A missing folder
  // is then made, and no path is returned if that fails.
  if (!MaintenanceFolderSafe(env_.ExportFolder, folder)) return std::nullopt;
  if (!FolderExists(folder) && !MadeAgain(env_.ExportFolder, folder)) return std::nullopt;
  return folder;
}

}  // namespace vexor
