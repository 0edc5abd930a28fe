/*
 * Checks the upkeep of a unit's export folders: which rows a unit type offers, how their check
 * boxes depend on each other, and what cleaning and re-exporting do on disk. A re-export reads the
 * unit's settings row from its database, splits each format's comma-separated string and hands the
 * fields to a writer or a plug-in, then gathers one result per row into a message. The Maintenance
 * fixture builds the folders and records log lines and plug-in starts; MaintenanceExport adds
 * writers that record their arguments and create small files. Format folders have to exist before
 * a re-export, so the tests create them first, whereas cleaning creates them itself.
 */
#include "reports/ExportationMaintenance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/AtomicFile.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/moduleFileIO.h"
#include "support/FileBytes.h"
#include "support/FolderSwap.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modUnit.h"

namespace vexor {
namespace {

namespace fs = std::filesystem;
using F = ExportFormat;

// Replaces the content of an existing file. The parent folder must exist, since a stream that
// fails to open is not reported here.
void Touch(const fs::path& path, const std::string& content = "x") { std::ofstream(path, std::ios::binary) << content; }

// Goes through subfolders but does not enter linked ones. A folder that does not exist counts as
// 0, because the error code ends the loop before its first step.
std::size_t FileCount(const fs::path& folder) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
    n += it->is_regular_file() ? 1 : 0;
  return n;
}

// Writers that behave as the landed ones must: every name already present as
// a file is skipped and not reported; each attempt gives one entry, -1 when it
// cannot be written; the next name is still tried.
std::vector<ExportedFile> WriteFiles(const OpenFolder& folder, const std::vector<std::string>& names) {
  std::vector<ExportedFile> out;
  for (const std::string& name : names) {
    // A folder bearing the name is not a file, so it gets past this check and the write then fails
    // with -1; one of the tests relies on that.
    if (FileExists(folder, name)) continue;
    // The reported path is built from Path(), while the write goes through the opened folder. The
    // two part ways when the path is swapped for a link in between.
    out.push_back({folder.Path() + name, WriteFileAtomically(folder, name, name, 0644) ? 0 : -1});
  }
  return out;
}

// Every call appends, so the length of a list tells how often a writer ran as well as what it was
// given. Both NBR 14522 writers share masks, with nothing to tell them apart but the order.
struct WriterCalls {
  std::vector<std::string> masks, identifications, xmlCompositions, agents, assets, assetTypes, txtCompositions;
  std::vector<bool> xmlResiduals, txtResiduals;
};

// The writers keep a reference to calls, so it has to outlive them.
ExportWriters DoubleWriters(WriterCalls& calls) {
  ExportWriters w;
  const auto nbr = [&calls](const std::string&, const OpenFolder& folder, double start, double end,
                            const std::string& mask) {
    // A re-export passes zero for both bounds on every call, and the double fails the test if it
    // ever does not.
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    calls.masks.push_back(mask);
    std::vector<std::string> names;
    // Position k of the mask stands for group 7 - k, so the rightmost character is group 1.
    // "0000101" has ones at positions 4 and 6 and gives groups 3 and 1; an empty mask gives no
    // file.
    for (std::size_t k = 0; k < mask.size(); ++k)
      if (mask[k] == '1') names.push_back("leitura grupo " + std::to_string(7 - k) + ".txt");
    return WriteFiles(folder, names);
  };
  w.NBR14522Publico = w.NBR14522FK7 = nbr;
  w.CCEEXml = [&calls](const std::string&, const OpenFolder& folder, double, double, const std::string& id,
                       const std::string& composition, bool residuals) {
    calls.identifications.push_back(id);
    calls.xmlCompositions.push_back(composition);
    calls.xmlResiduals.push_back(residuals);
    // An empty identification is valid and falls back to a fixed name, which lets a test tell an
    // empty setting from a writer that never ran.
    const std::string name = id.empty() ? "Identificação" : id;
    return WriteFiles(folder, {"SCDE_" + name + "_ME_20200102000000.xml", "SCDE_" + name + "_ME_20200103000000.xml"});
  };
  w.CCEETxt = [&calls](const std::string&, const OpenFolder& folder, double, double, const std::string& agent,
                       const std::string& asset, const std::string& type, const std::string& composition,
                       bool residuals) {
    calls.agents.push_back(agent);
    calls.assets.push_back(asset);
    calls.assetTypes.push_back(type);
    calls.txtCompositions.push_back(composition);
    calls.txtResiduals.push_back(residuals);
    // One file per call, named from agent and asset with a default for each when empty: two empty
    // fields give "Agente-Ativo (2020.01).txt".
    return WriteFiles(
        folder, {(agent.empty() ? "Agente" : agent) + "-" + (asset.empty() ? "Ativo" : asset) + " (2020.01).txt"});
  };
  return w;
}

// One plug-in start as the environment was asked to make it; nothing is actually run.
struct Started {
  std::string program;
  std::vector<std::string> arguments;
};

// Gives each test its own data, export and plug-in folders inside a temporary folder. Accented
// folder names are used on purpose of the paths tested, so they pass through non-ASCII text too.
class Maintenance : public ::testing::Test {
 protected:
  void SetUp() override {
    env.DataFolder = (tmp / "Memórias").string() + "/";
    env.ExportFolder = (tmp / "Exportados").string() + "/";
    env.PluginFolder = (tmp / "Plug-ins").string() + "/";
    for (const std::string& f : {env.DataFolder, env.ExportFolder, env.PluginFolder}) fs::create_directories(f);
    // Returning true makes every start count as a success; a test for a failing start replaces
    // this function.
    env.StartDetached = [this](const std::string& program, const std::vector<std::string>& arguments) {
      started.push_back({program, arguments});
      return true;
    };
    // The line arrives as a view, so it is copied into a string that can be searched after the
    // call has returned.
    env.Log = [this](std::string_view line) { log.emplace_back(line); };
  }

  // A unit database made by the type's own schema, with one settings row per
  // Id holding the given strings (by column); an Id without strings gets none.
  std::string MakeDatabase(std::int32_t type, const std::map<std::string, std::map<std::string, std::string>>& rows) {
    // The map must not be empty, and its first Id names the file for all of them. Ids passed
    // together must therefore share a database, as 005678-1 and 005678-3 share 005678.mdb.
    const UnitTypeDescriptor* t = FindUnitType(type);
    const std::string path = *GetUnitDatabaseName(env.DataFolder, type, rows.begin()->first);
    // An existing database is kept and gains further rows, so a test may call this again for
    // another meter of the same unit.
    if (!fs::exists(path)) {
      EXPECT_TRUE(DatabaseCreate(path, t->schema()).ok());
    }
    auto db = DaoDatabase::Open(path);
    auto rs = db->OpenRecordset("Configurações gerais");
    for (const auto& [id, strings] : rows) {
      EXPECT_TRUE(rs->AddNew().ok());
      EXPECT_TRUE(rs->SetField("Id", id).ok());
      for (const auto& [column, value] : strings) EXPECT_TRUE(rs->SetField(column, value).ok()) << column;
      EXPECT_TRUE(rs->Update().ok());
    }
    return path;
  }

  // The path ends with a slash, so callers cut the last character when they need the name of the
  // folder itself. at() throws when the type has no such entry.
  std::string Folder(std::int32_t type, const std::string& id, std::size_t entry) const {
    return GetExportationFolders(env.ExportFolder, type, id).at(entry);
  }

  // Searches for a part of a line, so the tests depend on the names a message mentions and not on
  // its full wording.
  bool Logged(const std::string& part) const {
    for (const std::string& line : log)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  test::TempDir tmp;
  ExportationEnvironment env;
  std::vector<Started> started;
  std::vector<std::string> log;
};

TEST_F(Maintenance, RowsFollowTheType) {
  struct Case {
    std::int32_t type;
    const char* id;
    std::vector<std::string> captions;
  } cases[] = {
      {0,
       "005678-1",
       {"Pasta de exportação raiz", "Pasta de exportação do formato XLS", "Pasta de exportação do formato TXT",
        "Pasta de exportação do plug-in"}},
      {62,
       "00001234",
       {"Pasta de exportação raiz", "Pasta de exportação do formato XLS", "Pasta de exportação do formato TXT"}},
      {50,
       "00001234",
       {"Pasta de exportação raiz", "Pasta de exportação do formato NBR 14522 - Público",
        "Pasta de exportação do formato NBR 14522 - FK7", "Pasta de exportação do formato CCEE - XML",
        "Pasta de exportação do formato CCEE - TXT", "Pasta de exportação do formato XLS",
        "Pasta de exportação do formato TXT"}},
      {200,
       "00001234",
       {"Pasta de exportação raiz", "Pasta de exportação do formato CCEE - XML",
        "Pasta de exportação do formato CCEE - TXT", "Pasta de exportação do formato XLS",
        "Pasta de exportação do formato TXT"}},
      {4, "005678", {"Pasta de exportação raiz"}},
      {5, "005678", {"Pasta de exportação raiz"}},
      {-1, "005678-1", {"Pasta de exportação raiz"}},
      {90, "00001234", {"Pasta de exportação raiz"}},
      {100, "005678", {"Pasta de exportação raiz"}},
  };
  for (const Case& c : cases) {
    const std::vector<MaintenanceRow> rows = MaintenanceRows(c.type, c.id, env.ExportFolder);
    std::vector<std::string> captions;
    for (const MaintenanceRow& r : rows) captions.push_back(r.Caption);
    EXPECT_EQ(captions, c.captions) << c.type;
    const std::vector<std::string> folders = GetExportationFolders(env.ExportFolder, c.type, c.id);
    // Rows match the start of the folder list, not its whole length: type 4 shows the root row
    // alone although its list has an entry 3.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].Folder, folders[i]) << c.type;
  }
  EXPECT_EQ(MaintenanceRows(50, "00001234", env.ExportFolder)[3].Format, F::CCEEXml);
  EXPECT_EQ(MaintenanceRows(0, "005678-1", env.ExportFolder)[3].Folder, env.ExportFolder + "Vexor 005678-1/Plug-in/");
}

// Row 0 stands for the whole export folder. Checking it checks every row and unchecking it clears
// every row; unchecking a single row also takes the mark off row 0 but leaves the others. The
// actions are enabled as soon as one row is checked.
TEST_F(Maintenance, CheckBoxRules) {
  ExportationMaintenanceModel m(50, "00001234", env);
  ASSERT_EQ(m.RowCount(), 7u);
  EXPECT_TRUE(m.RefusalMessage().empty());
  EXPECT_FALSE(m.ActionsEnabled());
  m.SetChecked(0, true);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_TRUE(m.Checked(i));
  EXPECT_TRUE(m.ActionsEnabled());
  EXPECT_EQ(m.CleanQuestion(), "Você está prestes a excluir o conteúdo da pasta de exportação raiz.");
  m.SetChecked(3, false);
  EXPECT_FALSE(m.Checked(0));
  EXPECT_FALSE(m.Checked(3));
  EXPECT_TRUE(m.Checked(2));
  EXPECT_EQ(m.CleanQuestion(), "Você está prestes a excluir o conteúdo das pastas selecionadas.");
  m.SetChecked(0, false);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_FALSE(m.Checked(i));
  EXPECT_FALSE(m.ActionsEnabled());
  // One format row is enough to enable the actions and does not pull the root row along.
  m.SetChecked(5, true);
  EXPECT_TRUE(m.ActionsEnabled());
  EXPECT_FALSE(m.Checked(0));
}

// The row stays visible but cannot be checked or opened, and the model has a refusal message to
// show. The three Ids climb out of the folder, end in a parent step or are empty.
TEST_F(Maintenance, AnIdThatWouldLeaveItsFolderDisablesRowZero) {
  for (const char* id : {"../../etc", "005678-1/..", ""}) {
    ExportationMaintenanceModel m(0, id, env);
    ASSERT_EQ(m.RowCount(), 1u) << id;
    EXPECT_FALSE(m.RowEnabled(0));
    EXPECT_FALSE(m.RefusalMessage().empty());
    m.SetChecked(0, true);
    EXPECT_FALSE(m.Checked(0));
    EXPECT_FALSE(m.ActionsEnabled());
    EXPECT_FALSE(m.FolderToOpen(0));
  }
  // The free function refuses by itself as well, so a caller that does not go through the model is
  // held to the same rule.
  EXPECT_FALSE(CleanExportationFolders(0, "../x", {true}, env).Ok);
}

// Nothing exists yet, and cleaning still succeeds: a missing folder counts as an empty one and is
// created.
TEST_F(Maintenance, CleaningAMissingRootCreatesEveryFolder) {
  ExportationMaintenanceModel m(50, "00001234", env);
  m.SetChecked(0, true);
  const ExportationMaintenanceModel::Outcome o = m.Clean();
  EXPECT_TRUE(o.Ok);
  EXPECT_EQ(o.Message, "As pastas selecionadas foram limpas com sucesso.");
  for (const std::string& f : GetExportationFolders(env.ExportFolder, 50, "00001234")) EXPECT_TRUE(fs::is_directory(f));
  // Types with the root alone make their folders again as well.
  EXPECT_TRUE(CleanExportationFolders(4, "005678", {true}, env).Ok);
  // Entry 3 has no row of its own for this type, yet cleaning the root makes it too.
  EXPECT_TRUE(fs::is_directory(Folder(4, "005678", 3)));
}

TEST_F(Maintenance, CleaningEmptiesOnlyTheCheckedFoldersAndNeverFollowsALink) {
  const std::string xls = Folder(62, "00001234", 1), txt = Folder(62, "00001234", 2);
  fs::create_directories(xls + "sub");
  fs::create_directories(txt);
  Touch(xls + "a.xls");
  Touch(xls + "sub/b.xls");
  Touch(txt + "c.txt");
  // Only the XLS row is checked: its files and subfolders go, the folder itself stays, and the TXT
  // folder beside it is untouched.
  EXPECT_TRUE(CleanExportationFolders(62, "00001234", {false, true, false}, env).Ok);
  EXPECT_EQ(FileCount(xls), 0u);
  EXPECT_TRUE(fs::is_directory(xls));
  EXPECT_TRUE(fs::exists(txt + "c.txt"));

  // A format folder linked outside the export folder: its target stays.
  const fs::path outside = tmp / "outside";
  fs::create_directories(outside);
  Touch(outside / "precioso.txt");
  fs::remove_all(txt);
  // The trailing slash is cut because a link has to be created under the plain name, not under a
  // path that demands a folder.
  fs::create_directory_symlink(outside, txt.substr(0, txt.size() - 1));
  MaintenanceResult r = CleanExportationFolders(62, "00001234", {false, true, true}, env);
  EXPECT_FALSE(r.Ok);
  // Results exist only for checked rows, so index 0 is XLS and index 1 is TXT here. The linked TXT
  // folder fails alone while XLS is still cleaned.
  ASSERT_EQ(r.Rows.size(), 2u);
  EXPECT_TRUE(r.Rows[0].Ok);
  EXPECT_FALSE(r.Rows[1].Ok);
  EXPECT_TRUE(fs::exists(outside / "precioso.txt"));
  EXPECT_TRUE(Logged("TXT"));
  // Opening from the window is refused for the linked folder as well, not just cleaning.
  EXPECT_FALSE(ExportationMaintenanceModel(62, "00001234", env).FolderToOpen(2));
  // The root emptied: the link goes, never what it points to, and the folder is made again.
  r = CleanExportationFolders(62, "00001234", {true, true, true}, env);
  EXPECT_TRUE(r.Ok);
  EXPECT_TRUE(fs::exists(outside / "precioso.txt"));
  // symlink_status does not follow links, so this holds only if a real folder has taken the link's
  // place.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(txt.substr(0, txt.size() - 1))));

  // A root that is itself a link is not emptied.
  const std::string root = Folder(32, "00001234", 0);
  fs::create_directory_symlink(outside, root.substr(0, root.size() - 1));
  EXPECT_FALSE(CleanExportationFolders(32, "00001234", {true, true, true}, env).Ok);
  EXPECT_TRUE(fs::exists(outside / "precioso.txt"));
  // Besides sparing the content, cleaning must not create the format folders on the other side of
  // the link.
  EXPECT_FALSE(fs::exists(outside / "XLS"));
}

// Opening a folder creates it on the way, which is what the message about a missing format folder
// tells the user to do.
TEST_F(Maintenance, LinkClickMakesTheFolder) {
  ExportationMaintenanceModel m(0, "005678-1", env);
  const std::optional<std::string> folder = m.FolderToOpen(2);
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, Folder(0, "005678-1", 2));
  EXPECT_TRUE(fs::is_directory(*folder));
}

// Works on a copy of the type 50 descriptor, so replacing its writers does not alter the
// registered type. Only Export() uses the doubles; ExportDatabase with a type number and the
// model's Export() use the registered writers.
class MaintenanceExport : public Maintenance {
 protected:
  void SetUp() override {
    Maintenance::SetUp();
    type = *FindUnitType(50);
    type.exportWriters = DoubleWriters(calls);
  }
  MaintenanceResult Export(const std::vector<bool>& checked) { return ExportDatabase(type, "00001234", checked, env); }
  UnitTypeDescriptor type;
  WriterCalls calls;
  // Includes the root row, which adds no result of its own in a re-export.
  const std::vector<bool> all = std::vector<bool>(7, true);
};

TEST_F(MaintenanceExport, EmptyStringsUseTheWritersDefaultsAndNoChannel) {
  MakeDatabase(50, {{"00001234", {}}});
  for (std::size_t i = 1; i <= 6; ++i) fs::create_directories(Folder(50, "00001234", i));
  const MaintenanceResult r = Export(all);
  EXPECT_TRUE(r.Ok) << (log.empty() ? "" : log.front());
  // Two empty masks, one from each NBR 14522 row: the writers are called even when the setting is
  // empty, and the empty mask then yields no file.
  EXPECT_EQ(calls.masks, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(calls.identifications, std::vector<std::string>{""});
  EXPECT_EQ(calls.xmlCompositions, std::vector<std::string>{""});
  EXPECT_EQ(calls.xmlResiduals, std::vector<bool>{false});
  EXPECT_EQ(calls.agents, std::vector<std::string>{""});
  EXPECT_EQ(FileCount(Folder(50, "00001234", 1)) + FileCount(Folder(50, "00001234", 2)), 0u);
  EXPECT_TRUE(fs::exists(Folder(50, "00001234", 3) + "SCDE_Identificação_ME_20200102000000.xml"));
  EXPECT_TRUE(fs::exists(Folder(50, "00001234", 4) + "Agente-Ativo (2020.01).txt"));
  // The XLS and TXT rows are checked too but write nothing for this type.
  EXPECT_EQ(FileCount(Folder(50, "00001234", 5)) + FileCount(Folder(50, "00001234", 6)), 0u);
}

// The first five fields are shared by all formats and the rest belong to the format: a mask for
// NBR 14522, and for CCEE - XML an identification, a composition and the residuals flag after one
// more field. The rows run although three of the strings begin with "False".
TEST_F(MaintenanceExport, FieldsReachTheWritersAndASecondExportWritesNothing) {
  MakeDatabase(50, {{"00001234",
                     {{"Exportação - NBR14522-Público", "False,False,,False,,0000101"},
                      {"Exportação - NBR14522-FK7", "True,False,,False,,1000000"},
                      {"Exportação - CCEE-XML", "False,False,,False,,True,MEDIDOR01,1,True"},
                      {"Exportação - CCEE-TXT", "False,False,,False,,AG01,AT01,tipo,3,true"}}}});
  for (std::size_t i = 1; i <= 6; ++i) fs::create_directories(Folder(50, "00001234", i));
  // Only the checked rows run.
  MaintenanceResult r = Export({false, true, false, true, true, false, false});
  EXPECT_TRUE(r.Ok);
  // FK7 has the mask "1000000" in the database, but its row is unchecked, so that mask must not
  // turn up here.
  EXPECT_EQ(calls.masks, std::vector<std::string>{"0000101"});
  EXPECT_EQ(calls.identifications, std::vector<std::string>{"MEDIDOR01"});
  EXPECT_EQ(calls.xmlCompositions, std::vector<std::string>{"1"});
  EXPECT_EQ(calls.xmlResiduals, std::vector<bool>{true});
  EXPECT_EQ(calls.assetTypes, std::vector<std::string>{"tipo"});
  EXPECT_EQ(calls.txtCompositions, std::vector<std::string>{"3"});
  EXPECT_EQ(calls.txtResiduals, std::vector<bool>{false});  // "true" is not "True"
  // The ones in "0000101" select groups 3 and 1, hence two files.
  EXPECT_EQ(FileCount(Folder(50, "00001234", 1)), 2u);
  ASSERT_EQ(r.Rows.size(), 3u);
  // Rows 1, 3 and 4 were checked, so index 1 is CCEE - XML with its two dates.
  EXPECT_EQ(r.Rows[1].Files.size(), 2u);
  const std::size_t before = FileCount(tmp / "Exportados");
  r = Export(all);
  EXPECT_TRUE(r.Ok);
  // With all rows checked the root is left out of the results, so indexes 0, 2 and 3 are rows 1, 3
  // and 4, the ones exported before.
  for (std::size_t i : {0u, 2u, 3u}) EXPECT_TRUE(r.Rows[i].Files.empty()) << i;  // the files stood there already
  EXPECT_EQ(FileCount(tmp / "Exportados"), before + 1);                          // FK7's one group, new this time
  r = Export(all);
  std::size_t files = 0;
  for (const MaintenanceRowResult& row : r.Rows) files += row.Files.size();
  EXPECT_EQ(files, 0u);
}

TEST_F(MaintenanceExport, AFolderInAFilesPlaceFailsTheRunAndTheRestIsWritten) {
  MakeDatabase(50, {{"00001234", {{"Exportação - CCEE-XML", "False,False,,False,,True,M1,0,True"}}}});
  for (std::size_t i = 1; i <= 6; ++i) fs::create_directories(Folder(50, "00001234", i));
  const std::string xml = Folder(50, "00001234", 3);
  // A folder takes the first file's name: it cannot be skipped as an existing file nor replaced by
  // one. The writer has to report that entry as failed and go on to the second date.
  fs::create_directories(xml + "SCDE_M1_ME_20200102000000.xml");
  const MaintenanceResult r = Export(all);
  EXPECT_FALSE(r.Ok);
  EXPECT_TRUE(fs::is_regular_file(xml + "SCDE_M1_ME_20200103000000.xml"));
  EXPECT_TRUE(fs::exists(Folder(50, "00001234", 4) + "Agente-Ativo (2020.01).txt"));
  EXPECT_TRUE(Logged("SCDE_M1_ME_20200102000000.xml"));
  const std::vector<MaintenanceRow> rows = MaintenanceRows(50, "00001234", env.ExportFolder);
  EXPECT_EQ(MaintenanceExportMessage(r, rows),
            "Não foi possível exportar completamente o banco de dados para as pastas selecionadas. Por favor, "
            "certifique-se de que nenhum arquivo das pastas de destino esteja sendo utilizado por outro aplicativo ou "
            "usuário");
  // A missing format folder fails its files alike; the re-export makes none,
  // and the message names it rather than blaming a file in use.
  fs::remove_all(Folder(50, "00001234", 4));
  const MaintenanceResult missing = Export({false, false, false, false, true, false, false});
  EXPECT_FALSE(missing.Ok);
  // Re-exporting does not create the folder, unlike cleaning or opening it.
  EXPECT_FALSE(fs::exists(Folder(50, "00001234", 4)));
  EXPECT_EQ(MaintenanceExportMessage(missing, rows),
            "Não foi possível exportar completamente o banco de dados para as pastas selecionadas. A pasta \"" +
                Folder(50, "00001234", 4) +
                "\" não existe. Por favor, crie-a clicando no ícone ao lado do seu nome e exporte novamente.");
}

// Each format folder swapped for a link to an outside folder after the
// re-export or the cleaning checked it and before they write or remove
// there: the folder checked is the one written or emptied, nothing outside
// is touched, and the files are named where they are.
TEST_F(MaintenanceExport, AFolderSwappedAfterItsCheckIsNeverWrittenThrough) {
  MakeDatabase(50, {{"00001234", {{"Exportação - NBR14522-Público", "False,False,,False,,0000101"}}}});
  const fs::path outside = tmp / "fora";
  fs::create_directories(outside);
  Touch((outside / "precioso.txt").string());
  for (std::size_t row = 1; row <= 6; ++row) {
    // The swap needs the folder's name without the slash, while reported file names are compared
    // with the slash.
    const std::string folder = Folder(50, "00001234", row), path = folder.substr(0, folder.size() - 1);
    SCOPED_TRACE(folder);
    // Recreated in each round so that every row starts from the same set of real folders.
    for (std::size_t i = 1; i <= 6; ++i) fs::create_directories(Folder(50, "00001234", i));
    Touch(folder + "antigo.txt");
    std::vector<bool> checked(7, false);
    checked[row] = true;
    {
      test::FolderSwap swap({path}, outside);
      MaintenanceResult r = Export(checked);
      EXPECT_TRUE(r.Ok);
      for (const MaintenanceRowResult& written : r.Rows)
        for (const ExportedFile& f : written.Files) EXPECT_EQ(f.FileName.rfind(folder, 0), 0u) << f.FileName;
      // The XLS and TXT rows write nothing and reach nothing.
      EXPECT_EQ(swap.Swaps(), row <= 4 ? 1 : 0);
      swap.Restore();
      // The old file and the doubles' files: Público's two groups, FK7's none.
      const std::size_t made[] = {0, 3, 1, 3, 2, 1, 1};
      // For row 1 that is the old file plus groups 3 and 1, so 3; for CCEE - XML the old file plus
      // two dates, again 3; for CCEE - TXT it is 2. The entry for row 0 is never read.
      EXPECT_EQ(FileCount(folder), made[row]);
      r = CleanExportationFolders(50, "00001234", checked, env);
      EXPECT_TRUE(r.Ok);
      // Cleaning adds one swap for every row, also for XLS and TXT, which brings the count to 2 or
      // 1.
      EXPECT_EQ(swap.Swaps(), row <= 4 ? 2 : 1);
      swap.Restore();
    }
    EXPECT_EQ(FileCount(folder), 0u);
    // One file in total means that nothing was added beside the original and nothing removed.
    EXPECT_EQ(FileCount(outside), 1u);
    EXPECT_TRUE(fs::exists(outside / "precioso.txt"));
  }
}

TEST_F(MaintenanceExport, RefusedStringsAndMissingWritersFailTheirRowOnly) {
  MakeDatabase(50, {{"00001234",
                     {{"Exportação - CCEE-XML", "False,False,,False,,True,../../../x,0,True"},
                      {"Exportação - CCEE-TXT", "False,False,,False,,AGENTE7,A,t,0,True"}}}});
  for (std::size_t i = 1; i <= 6; ++i) fs::create_directories(Folder(50, "00001234", i));
  MaintenanceResult r = Export(all);
  EXPECT_FALSE(r.Ok);
  // Both strings are turned down before their writers are called, so the doubles record nothing
  // for them, while the two NBR 14522 rows still run.
  EXPECT_TRUE(calls.identifications.empty());
  EXPECT_TRUE(calls.agents.empty());
  EXPECT_EQ(calls.masks.size(), 2u);
  EXPECT_TRUE(Logged("Exportação - CCEE-XML"));
  EXPECT_FALSE(fs::exists(tmp / "x"));

  // The real descriptor re-exports through the NBR 14522 writers: an empty
  // billing table and the XLS option have nothing to write, and no failure.
  log.clear();
  // Passing the type number instead of the descriptor selects the registered writers. Rows 1 and 5
  // are checked, so the results are Público and XLS.
  r = ExportDatabase(50, "00001234", {false, true, false, false, false, true, false}, env);
  EXPECT_TRUE(r.Ok);
  ASSERT_EQ(r.Rows.size(), 2u);
  EXPECT_TRUE(r.Rows[0].Ok);
  EXPECT_TRUE(r.Rows[1].Ok);
  EXPECT_FALSE(Logged("sem exportador"));
}

// The meters of one registrar share a database, so the settings have to be picked by Id and not
// taken from the first row.
TEST_F(MaintenanceExport, ARegistrarsMeterReadsItsOwnRow) {
  MakeDatabase(0, {{"005678-1", {{"Exportação - Plug-in", "True,False,,False,,um.vxp,,0"}}},
                   {"005678-3", {{"Exportação - Plug-in", "True,False,,False,,tres.vxp,,0"}}}});
  for (const char* name : {"um.vxp", "tres.vxp"}) {
    Touch(env.PluginFolder + name);
    // The execute permission is required: a plug-in without it is refused, as the next test shows.
    fs::permissions(env.PluginFolder + name, fs::perms::owner_all);
  }
  fs::create_directories(Folder(0, "005678-3", 3));
  const MaintenanceResult r = ExportDatabase(0, "005678-3", {false, false, false, true}, env);
  EXPECT_TRUE(r.Ok);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].program, env.PluginFolder + "tres.vxp");
  // The plug-in gets a single argument, the Id and the folder joined by a comma.
  EXPECT_EQ(started[0].arguments, std::vector<std::string>{"005678-3," + Folder(0, "005678-3", 3)});
  // A meter without a row of its own: empty strings, so no plug-in and success.
  started.clear();
  EXPECT_TRUE(ExportDatabase(0, "005678-2", {true, true, true, true}, env).Ok);
  EXPECT_TRUE(started.empty());
}

// The setting holds a bare file name of the plug-in folder. A path, a command with arguments, a
// file without execute permission, a missing file and a link to a file elsewhere all fail the row;
// an empty name means no plug-in and succeeds.
TEST_F(MaintenanceExport, OnlyAPlainExecutablePlugInOfThePlugInFolderStarts) {
  Touch(env.PluginFolder + "parado.vxp");
  fs::permissions(env.PluginFolder + "parado.vxp", fs::perms::owner_read | fs::perms::owner_write);
  Touch(tmp / "x.vxp");
  // The target is executable, so the link to it is refused for being a link and not for its
  // permissions.
  fs::permissions(tmp / "x.vxp", fs::perms::owner_all);
  fs::create_symlink(tmp / "x.vxp", tmp / "Plug-ins" / "fora.vxp");
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"", true},          {"../x.vxp", false}, {"sh -c x", false}, {"parado.vxp", false},
               {"nada.vxp", false}, {"fora.vxp", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's position goes into the Id, 005670-1 up to 005675-1, so each case has a database
    // of its own.
    const std::string id = "00567" + std::to_string(&c - cases) + "-1";
    MakeDatabase(0, {{id, {{"Exportação - Plug-in", std::string("True,False,,False,,") + c.name + ",,0"}}}});
    fs::create_directories(Folder(0, id, 3));
    log.clear();
    const MaintenanceResult r = ExportDatabase(0, id, {false, false, false, true}, env);
    EXPECT_EQ(r.Ok, c.ok);
    EXPECT_TRUE(started.empty());
    // Each refusal leaves exactly one log line, and the empty name leaves none.
    EXPECT_EQ(log.size(), c.ok ? 0u : 1u);
  }
  // One that cannot start fails as well.
  Touch(env.PluginFolder + "envio.vxp");
  fs::permissions(env.PluginFolder + "envio.vxp", fs::perms::owner_all);
  // This Id shares database 005670 with the first case, so its row is added to the existing file.
  MakeDatabase(0, {{"005670-2", {{"Exportação - Plug-in", "True,False,,False,,envio.vxp,,0"}}}});
  fs::create_directories(Folder(0, "005670-2", 3));
  // The plug-in is valid here and only its start fails, which must fail the row just as a refused
  // name does.
  env.StartDetached = [](const std::string&, const std::vector<std::string>&) { return false; };
  EXPECT_FALSE(ExportDatabase(0, "005670-2", {false, false, false, true}, env).Ok);
  EXPECT_TRUE(Logged("envio.vxp"));
}

// Runs a real shell script to show that the argument arrives in one piece. The script writes the
// count and the first argument to a temporary name and then renames it, so the waiting test never
// reads a half-written record.
TEST_F(MaintenanceExport, AScriptPlugInGetsOneArgument) {
  const fs::path record = tmp / "argumentos.txt";
  Touch(env.PluginFolder + "envio.vxp", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + record.string() +
                                            ".tmp\"\nmv \"" + record.string() + ".tmp\" \"" + record.string() + "\"\n");
  fs::permissions(env.PluginFolder + "envio.vxp", fs::perms::owner_all);
  MakeDatabase(0, {{"005678-1", {{"Exportação - Plug-in", "True,False,,False,,envio.vxp,a b;c,1"}}}});
  fs::create_directories(Folder(0, "005678-1", 3));
  // Keeps the program's own way of starting a process and redirects only the folders and the log
  // to the test's.
  ExportationEnvironment program = ExportationEnvironment::Program();
  program.DataFolder = env.DataFolder;
  program.ExportFolder = env.ExportFolder;
  program.PluginFolder = env.PluginFolder;
  program.Log = env.Log;
  EXPECT_TRUE(ExportDatabase(0, "005678-1", {false, false, false, true}, program).Ok);
  // The plug-in runs on its own; its record appears whole once it has run.
  for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The count is 1 although the folder name contains a space, and the setting's further fields, "a
  // b;c" and "1", are not passed on.
  EXPECT_EQ(test::FileBytes(record), "1\n005678-1," + Folder(0, "005678-1", 3) + "\n");
  EXPECT_EQ(Folder(0, "005678-1", 3).substr(env.ExportFolder.size()), "Vexor 005678-1/Plug-in/");
}

TEST_F(MaintenanceExport, AnUnreadableDatabaseFailsLogged) {
  // The file has the right name but is not a database, so opening it fails and the log has to name
  // it.
  Touch(env.DataFolder + "005678.mdb", std::string(4096, 'z'));
  ExportationMaintenanceModel m(0, "005678-1", env);
  m.SetChecked(0, true);
  const ExportationMaintenanceModel::Outcome o = m.Export();
  EXPECT_FALSE(o.Ok);
  EXPECT_EQ(o.Message, "Não foi possível ler as configurações de exportação do banco de dados da unidade.");
  EXPECT_TRUE(Logged("005678.mdb"));
  fs::remove(env.DataFolder + "005678.mdb");
  log.clear();
  // With the file gone the export fails as well, under a log text of its own.
  EXPECT_FALSE(m.Export().Ok);
  EXPECT_TRUE(Logged("não encontrado"));
  // Nothing checked but row 0, or a type without format rows: nothing to
  // do, and nothing told as done.
  ExportationMaintenanceModel hx(4, "005678", env);
  hx.SetChecked(0, true);
  const ExportationMaintenanceModel::Outcome none = hx.Export();
  // Doing nothing is not a success, but NothingWritten lets a caller tell it from an error.
  EXPECT_FALSE(none.Ok);
  EXPECT_TRUE(none.NothingWritten);
  EXPECT_EQ(none.Message,
            "Nada foi exportado: este tipo de unidade não tem exportação do banco de dados para as pastas "
            "selecionadas.");
}

// The function reports success even though the type writes none of its formats and no folder
// exists. Only the model and the message turn such a run into "nothing exported", as the next test
// checks.
TEST_F(MaintenanceExport, ModbusMetersWriteNothingIntoTheirFolders) {
  MakeDatabase(62, {{"00001234", {{"Exportação - XLS", "True,False,,False,"}}}});
  EXPECT_TRUE(ExportDatabase(62, "00001234", {true, true, true}, env).Ok);
  EXPECT_EQ(FileCount(tmp / "Exportados"), 0u);
}

// A run that wrote nothing is never told as an export, whatever the type;
// a run that wrote some of its folders names those it could not.
TEST_F(MaintenanceExport, ANoOpIsNeverToldAsAnExport) {
  const std::string nothing =
      "Nada foi exportado: este tipo de unidade não tem exportação do banco de dados para as pastas selecionadas.";
  struct Case {
    std::int32_t type;
    const char* id;
    std::vector<bool> checked;
  };
  MakeDatabase(62, {{"00001234", {{"Exportação - XLS", "True,False,,False,"}}}});
  const Case cases[] = {{62, "00001234", {false, true, true}}, {62, "00001234", {false, false, true}}};
  for (const Case& c : cases) {
    ExportationMaintenanceModel m(c.type, c.id, env);
    // Set in row order with the root first, because unchecking the root clears the rows after it.
    for (std::size_t i = 0; i < c.checked.size(); ++i) m.SetChecked(i, c.checked[i]);
    const ExportationMaintenanceModel::Outcome o = m.Export();
    EXPECT_FALSE(o.Ok) << c.type;
    EXPECT_TRUE(o.NothingWritten) << c.type;
    EXPECT_EQ(o.Message, nothing);
  }
  MaintenanceResult some;
  // Built by hand: row 1 wrote nothing while row 2 keeps the defaults and counts as exported. Row
  // is an index into the rows below, so the message has to name "/e/XLS/".
  some.Rows = {{.Row = 1, .NothingWritten = true}, {.Row = 2}};
  const std::vector<MaintenanceRow> rows = {{"raiz", "/e/", std::nullopt},
                                            {"XLS", "/e/XLS/", ExportFormat::XLS},
                                            {"FK7", "/e/FK7/", ExportFormat::NBR14522FK7}};
  // One exported row is enough for the run not to count as empty.
  EXPECT_FALSE(MaintenanceExportWroteNothing(some));
  EXPECT_EQ(MaintenanceExportMessage(some, rows),
            "O banco de dados foi exportado para as pastas selecionadas, exceto para \"/e/XLS/\": este tipo de "
            "unidade não tem exportação para elas.");
}

// A type that writes its formats has exported even when its writers added no
// file: a second export finds them there, and a database without records
// has none to write. Only formats the type never writes count as nothing.
TEST_F(MaintenanceExport, AnExportThatAddsNoFileIsStillAnExport) {
  const std::string done = "O banco de dados foi exportado para as pastas selecionadas com sucesso.";
  MakeDatabase(50, {{"00001234", {}}});
  const std::vector<MaintenanceRow> rows = MaintenanceRows(50, "00001234", env.ExportFolder);
  // The folders of the formats the type writes (not its XLS and TXT).
  std::vector<bool> written(rows.size(), false);
  // Starts at 1 because the root row has no format to dereference.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    written[i] = WriterOfFormat(*rows[i].Format) == ExportFormatWriter::Type;
    fs::create_directories(rows[i].Folder);
  }
  // Público, FK7, CCEE - XML and CCEE - TXT; a wrong count here would make the checks below
  // meaningless.
  ASSERT_EQ(std::count(written.begin(), written.end(), true), 4);
  // The double writers: the second run finds every file in place.
  ASSERT_TRUE(Export(written).Ok);
  const MaintenanceResult again = Export(written);
  std::size_t files = 0;
  for (const MaintenanceRowResult& row : again.Rows) files += row.Files.size();
  // Confirms the premise first: the second run really added no file, and must still be told as a
  // complete export.
  ASSERT_EQ(files, 0u);
  EXPECT_FALSE(MaintenanceExportWroteNothing(again));
  EXPECT_EQ(MaintenanceExportMessage(again, rows), done);
  // The type's own writers over a database that holds no record.
  for (int run = 0; run < 2; ++run) {
    // The model looks the type up by number, so this part runs the registered writers and not the
    // doubles. The second round repeats it over the same folders and must give the same message.
    ExportationMaintenanceModel m(50, "00001234", env);
    for (std::size_t i = 1; i < rows.size(); ++i) m.SetChecked(i, written[i]);
    const ExportationMaintenanceModel::Outcome o = m.Export();
    EXPECT_TRUE(o.Ok) << run << ": " << o.Message;
    EXPECT_FALSE(o.NothingWritten) << run;
    EXPECT_EQ(o.Message, done) << run;
  }
}

}  // namespace
}  // namespace vexor
