// The exports a stored billing runs by itself: the formats in order, one
// stamp a run, copies, failures, what a second run and a deleted file do,
// and the billing periods.
#include "units/nbr14522/exports/Nbr14522BillingExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/CodePage.h"
#include "common/DaySerial.h"
#include "support/FolderSwap.h"
#include "units/framework/modUnit.h"
#include "units/nbr14522/exports/Nbr14522Files.h"
#include "units/nbr14522/exports/exports_fixture.h"

namespace vexor::nbr14522 {
namespace {

namespace fs = std::filesystem;
using test::Hex;

const double kStart = DateSerial(2020, 3, 30), kEnd = DateSerial(2020, 4, 1);
const double kRun = DateTimeSerial(2020, 4, 1, 10, 0, 0);
const std::string kStamp = "2020.04.01 10:00:00 - ";
const std::string kPast = "Faturamento histórico", kCurrent = "Faturamento atual";

class Nbr14522BillingRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::ReaderSerialFixed());
    const std::string a22 = Hex(test::Parameters(0x22, {1, 16, 17}, 6));
    for (const std::string& table : {kPast, kCurrent})
      cache.Put(table, {{"Início", kStart},
                        {"Término", kEnd},
                        {table == kPast ? "Comando 22 (01-02-03)" : "Comando 21 (01-02-03)", a22},
                        {"Comando 27 (01-02-03)", Hex(test::MassMemory(0x27, 1))}});
    cache.Counters(0, kStart, 576, [](int i) { return std::array<std::int32_t, 3>{100 + i % 7, 2, 1}; });
    ASSERT_TRUE(CreateExportationFolders(exportFolder, 50, cache.id));
    folders = GetExportationFolders(exportFolder, 50, cache.id);
    fs::create_directories(copy);
  }
  void Set(const std::map<std::string, DaoValue>& settings) { cache.Settings(settings); }
  void AllOn(const std::string& publicoCopy) {
    Set({{"Exportação - NBR14522-Público", "True,True," + publicoCopy + ",False,,0000001"},
         {"Exportação - NBR14522-FK7", "True,False,,False,,0000001"},
         {"Exportação - CCEE-XML", "True,False,,False,,False,00000000000000,0,False"},
         {"Exportação - CCEE-TXT", "True,False,,False,,AG01,AT02,,0,False"}});
  }
  bool Run(const std::string& table) { return ExportBilling(exportFolder, cache.id, cache.Path(), table, kRun); }
  std::vector<std::string> Log() const {
    std::vector<std::string> out;
    const std::string text = Win1252ToUtf8(test::ReadFile(folders[0] + "~ log de exportação.txt"));
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find("\r\n", at);
      out.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return out;
  }
  std::string Written(const std::string& name, int folder) const {
    return kStamp + "Arquivo \"" + name + "\" exportado em \"" + folders[static_cast<std::size_t>(folder)] + "\".";
  }

  // The lines of a run with every format on and its copy: in order, each file once.
  std::vector<std::string> EveryFormatWritten() const {
    return {
        Written("45678&SD.GQT", 1),
        kStamp + "Arquivo \"45678&SD.GQT\" copiado para \"" + copy + "/\".",
        Written("45678_SD.GQT", 2),
        Written("SCDE_00000000000000_ME_20200331000000.xml", 3),
        Written("SCDE_00000000000000_ME_20200401000000.xml", 3),
        Written("AG01-AT02 (2020.03).txt", 4),
    };
  }

  test::ExportCache cache{1, 1, 1};
  std::string exportFolder = (cache.dir / "Exportados").string() + "/";
  std::string copy = (cache.dir / "Cópias").string();
  std::vector<std::string> folders;
};

TEST_F(Nbr14522BillingRun, PastBillingEveryFormatInOrderWithCopies) {
  // The copy folder with and without its final "/": the line shows it with one.
  for (const std::string& copyField : {copy, copy + "/"}) {
    fs::remove_all(cache.dir / "Exportados");
    fs::remove_all(copy);
    fs::create_directories(copy);
    ASSERT_TRUE(CreateExportationFolders(exportFolder, 50, cache.id));
    AllOn(copyField);
    EXPECT_TRUE(Run(kPast));
    EXPECT_EQ(Log(), EveryFormatWritten()) << copyField;
    EXPECT_TRUE(fs::exists(copy + "/45678&SD.GQT"));
    // A second run finds every file there: nothing written, no line.
    EXPECT_TRUE(Run(kPast));
    EXPECT_EQ(Log().size(), 6u);
  }
}

// Each folder the run writes (every format's, the copies', the unit's that
// holds its log) swapped for a link to an outside folder after the run
// checked it and before it writes: the run writes into the folder it
// checked, nothing lands outside, and the log names where each file is.
TEST_F(Nbr14522BillingRun, AFolderSwappedAfterItsCheckIsNeverWrittenThrough) {
  AllOn(copy);
  const std::string unit = folders[0].substr(0, folders[0].size() - 1);
  const std::vector<std::string> written = EveryFormatWritten();
  // The unit's folder swapped: its format folders, reached through it again, are refused.
  std::vector<std::string> unitRefused;
  const char* names[] = {"NBR14522-Público", "NBR14522-FK7", "CCEE-XML", "CCEE-TXT"};
  for (std::size_t k = 1; k <= 4; ++k)
    unitRefused.push_back(kStamp + "Erro ao exportar o formato \"" + names[k - 1] + "\" em \"" + folders[k] +
                          "\": pasta \"" + unit + "\" recusada: é um link ou não é uma pasta.");
  struct Case {
    std::string swapped;
    bool ok;
    std::vector<std::string> log;
    std::vector<std::size_t> files;  // in folders 1 to 4 and the copies'
  } const cases[] = {
      {folders[1].substr(0, folders[1].size() - 1), true, written, {1, 1, 2, 1, 1}},
      {folders[2].substr(0, folders[2].size() - 1), true, written, {1, 1, 2, 1, 1}},
      {folders[3].substr(0, folders[3].size() - 1), true, written, {1, 1, 2, 1, 1}},
      {folders[4].substr(0, folders[4].size() - 1), true, written, {1, 1, 2, 1, 1}},
      {copy, true, written, {1, 1, 2, 1, 1}},
      {unit, false, unitRefused, {0, 0, 0, 0, 0}},
  };
  const auto count = [](const std::string& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.swapped);
    fs::remove_all(cache.dir / "Exportados");
    fs::remove_all(copy);
    fs::create_directories(copy);
    ASSERT_TRUE(CreateExportationFolders(exportFolder, 50, cache.id));
    {
      test::FolderSwap swap({c.swapped}, cache.dir / "fora");
      EXPECT_EQ(Run(kPast), c.ok);
      EXPECT_EQ(swap.Swaps(), 1);
      EXPECT_EQ(swap.OutsideEntries(), 0u);
      swap.Restore();
    }
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ((std::vector<std::size_t>{count(folders[1]), count(folders[2]), count(folders[3]), count(folders[4]),
                                        count(copy)}),
              c.files);
  }
}

TEST_F(Nbr14522BillingRun, CurrentBillingNeverWritesPublicoOrFk7) {
  AllOn("");
  EXPECT_TRUE(Run(kCurrent));
  EXPECT_EQ(Log(), (std::vector<std::string>{Written("SCDE_00000000000000_ME_20200331000000.xml", 3),
                                             Written("SCDE_00000000000000_ME_20200401000000.xml", 3),
                                             Written("AG01-AT02 (2020.03).txt", 4)}));
  EXPECT_TRUE(fs::is_empty(folders[1]));
  EXPECT_TRUE(fs::is_empty(folders[2]));
}

TEST_F(Nbr14522BillingRun, DeletedNewestFilesComeBack) {
  AllOn("");
  ASSERT_TRUE(Run(kPast));
  fs::remove(folders[3] + "SCDE_00000000000000_ME_20200401000000.xml");
  fs::remove(folders[3] + "SCDE_00000000000000_ME_20200331000000.xml");
  fs::remove(folders[4] + "AG01-AT02 (2020.03).txt");
  // No XML day present: every day from the start is due again.
  EXPECT_TRUE(Run(kPast));
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 5u + 3u);
  EXPECT_EQ(log[5], Written("SCDE_00000000000000_ME_20200331000000.xml", 3));
  EXPECT_EQ(log[6], Written("SCDE_00000000000000_ME_20200401000000.xml", 3));
  EXPECT_EQ(log[7], Written("AG01-AT02 (2020.03).txt", 4));
}

TEST_F(Nbr14522BillingRun, EmptyCodesProbeTheNamesTheWritersMake) {
  // Without the defaults in the probe, every run asked the writer again.
  Set({{"Exportação - CCEE-XML", "True"}, {"Exportação - CCEE-TXT", "True"}});
  ASSERT_TRUE(Run(kPast));
  ASSERT_EQ(Log().size(), 3u);
  EXPECT_EQ(Log()[2], Written("Agente-Ativo (2020.03).txt", 4));
  fs::remove(folders[3] + "SCDE_Identificação_ME_20200331000000.xml");
  // The older day is before the newest present: not asked again.
  ASSERT_TRUE(Run(kPast));
  EXPECT_EQ(Log().size(), 3u);
}

TEST_F(Nbr14522BillingRun, FailuresAreLoggedAndLeaveNoFile) {
  Set({{"Exportação - NBR14522-Público", "True,True," + copy + ",False,,0000001"},
       {"Exportação - CCEE-TXT", "True,False,,False,,AG01,AT02,,0,False"},
       {"Exportação - CCEE-XML", "True,False,,False,,False,../../x,0,False"}});
  // The copy's place is taken by a folder; the TXT folder is not a folder,
  // and is refused as such.
  fs::create_directories(copy + "/45678&SD.GQT");
  fs::remove_all(folders[4]);
  test::WriteText(folders[4].substr(0, folders[4].size() - 1), "not a folder");
  EXPECT_FALSE(Run(kPast));
  const std::vector<std::string> log = Log();
  EXPECT_EQ(log, (std::vector<std::string>{
                     Written("45678&SD.GQT", 1),
                     kStamp + "Erro ao copiar o arquivo \"45678&SD.GQT\" para \"" + copy + "/\".",
                     kStamp + "Erro ao exportar o formato \"CCEE-XML\" em \"" + folders[3] +
                         "\": configuração \"Exportação - CCEE-XML\" recusada.",
                     kStamp + "Erro ao exportar o formato \"CCEE-TXT\" em \"" + folders[4] + "\": pasta \"" +
                         folders[4].substr(0, folders[4].size() - 1) + "\" recusada: é um link ou não é uma pasta.",
                 }));
  EXPECT_TRUE(fs::is_empty(folders[3]));
  // The next run, the folder back, writes the missing file.
  fs::remove(folders[4].substr(0, folders[4].size() - 1));
  fs::create_directories(folders[4]);
  EXPECT_FALSE(Run(kPast));  // the XML setting is still refused
  EXPECT_EQ(Log().back(), Written("AG01-AT02 (2020.03).txt", 4));
}

TEST_F(Nbr14522BillingRun, FormatsOffOrEmptyTableWriteNothing) {
  Set({{"Exportação - CCEE-TXT", "False,False,,False,,AG01,AT02,,0,False"}});
  EXPECT_TRUE(Run(kPast));
  EXPECT_FALSE(fs::exists(folders[0] + "~ log de exportação.txt"));
  test::ExportCache empty;
  ASSERT_TRUE(CreateExportationFolders(exportFolder, 50, empty.id));
  empty.Settings(
      {{"Exportação - CCEE-TXT", "True,False,,False,,AG01,AT02,,0,False"}, {"Exportação - CCEE-XML", "True"}});
  EXPECT_TRUE(ExportBilling(exportFolder, empty.id, empty.Path(), kPast, kRun));
  EXPECT_FALSE(fs::exists(folders[0] + "~ log de exportação.txt"));
}

// A run reads the constants and the newest row of each billing table once
// for all its formats: the current table's channels first, then the past
// one's newest, scaled by K, Kv and Ki; its CCEE files are those the writers
// make alone from the database.
TEST(Nbr14522BillingRunCounters, SameFilesAsTheWritersAlone) {
  ASSERT_TRUE(test::ReaderSerialFixed());
  test::ExportCache cache{2, 3, 5};
  cache.Put(kCurrent, {{"Início", kStart},
                       {"Término", kEnd},
                       {"Comando 21 (01-02-03)", Hex(test::Parameters(0x21, {1, 16, 17}))}});
  cache.Put(kPast, {{"Início", kStart - 30},
                    {"Término", kStart},
                    {"Comando 22 (04-05-06)", Hex(test::Parameters(0x22, {1, 1, 1}))}});
  cache.Put(kPast, {{"Início", kStart},
                    {"Término", kEnd},
                    {"Comando 22 (04-05-06)", Hex(test::Parameters(0x22, {20, 21, 22}))}});
  cache.Counters(0, kStart, 576, [](int i) { return std::array<std::int32_t, 3>{100 + i % 7, 2 + i % 3, 1}; });
  cache.Counters(1, kStart, 576, [](int i) { return std::array<std::int32_t, 3>{40 + i % 5, 7, 3 + i % 2}; });
  cache.Settings({{"Exportação - CCEE-XML", "True,False,,False,,False,ID01,0,True"},
                  {"Exportação - CCEE-TXT", "True,False,,False,,AG01,AT02,,2,True"}});
  const std::string exportFolder = (cache.dir / "Exportados").string() + "/";
  ASSERT_TRUE(CreateExportationFolders(exportFolder, 50, cache.id));
  const std::vector<std::string> folders = GetExportationFolders(exportFolder, 50, cache.id);
  ASSERT_TRUE(ExportBilling(exportFolder, cache.id, cache.Path(), kPast, kRun));

  const std::string alone = (cache.dir / "Sozinho").string() + "/";
  fs::create_directories(alone + "XML");
  fs::create_directories(alone + "TXT");
  ASSERT_TRUE(ExportCCEEXml(cache.Path(), OpenFolder::Open(alone + "XML/"), kStart, kEnd, "ID01", "0", true).Error.empty());
  // The run resumes the TXT files at the month's first day.
  ASSERT_TRUE(
      ExportCCEETxt(cache.Path(), OpenFolder::Open(alone + "TXT/"), DateSerial(2020, 3, 1), kEnd, "AG01", "AT02", "", "2", true)
          .Error.empty());
  auto files = [](const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
      out[e.path().filename().string()] = test::ReadFile(e.path().string());
    return out;
  };
  const auto xml = files(folders[3]), txt = files(folders[4]);
  EXPECT_EQ(xml.size(), 2u);
  EXPECT_EQ(txt.size(), 1u);
  EXPECT_EQ(xml, files(alone + "XML/"));
  EXPECT_EQ(txt, files(alone + "TXT/"));
}

TEST(Nbr14522BillingPeriods, PastInOrderThenCurrent) {
  test::ExportCache cache;
  EXPECT_TRUE(GetBillingPeriods(cache.Path())->empty());
  EXPECT_EQ(*SimulationGetDates(cache.Path()), std::vector<double>{0});
  cache.Put("Faturamento histórico", {{"Início", 10.0}, {"Término", 20.0}});
  cache.Put("Faturamento histórico", {{"Início", 20.0}, {"Término", 30.0}});
  cache.Put("Faturamento atual", {{"Início", 30.0}, {"Término", 35.0}});
  EXPECT_EQ(*GetBillingPeriods(cache.Path()), (std::vector<ReportPeriod>{{10, 20}, {20, 30}, {30, 35}}));
  EXPECT_EQ(*SimulationGetDates(cache.Path()), (std::vector<double>{30, 35, 20, 30, 10, 20}));
}

}  // namespace
}  // namespace vexor::nbr14522
