/*
 * Brings unit files of older layouts to the current one and checks what the upgrades leave in
 * them: registrar columns, the general settings table, meter settings folded into tagged texts,
 * the tag pass and the hotel key. The older files are made by the fixture's Python helper or
 * through DatabaseCreate, upgraded, then read back through Python or the DAO layer. Several
 * upgrades run a second time with the file's bytes compared, because a current file must not be
 * written again. The tag pass works on the texts the meter conversion writes, so it comes after
 * it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/load/UnitDatabaseUpgrades.h"
#include "common/LocaleInfo.h"
#include "loader_fixture.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoFileMark.h"
#include "support/FileBytes.h"
#include "support/UnitFileCut.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"

namespace vexor::test {
namespace {

namespace fs = std::filesystem;

// The search resumes one character after each hit, so overlapping matches count as well. The tests
// mostly count line ends with it, one for each element of a settings text.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// One row of a meter's settings table. Sync is the check value stored beside the text, kept here
// so that it can be compared before and after the tag pass.
struct SettingsRow {
  double Date;
  std::string Text;
  std::int32_t Sync;
};

// Gives an empty list when the file or the table cannot be opened, just as for a table without
// rows, so a caller that expects rows must check the count before it indexes. Rows keep the order
// of the recordset, and the tests rely on that order.
std::vector<SettingsRow> MeterRows(const std::string& path, int meter) {
  std::vector<SettingsRow> rows;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db) return rows;
  DaoResult<DaoRecordset> rs = OpenTable(*db, "Medidor " + std::to_string(meter) + " - configurações");
  if (!rs) return rows;
  for (; !rs->Eof(); (void)rs->MoveNext()) {
    const RowReader r(*rs);
    rows.push_back({r.Date("Data"), r.Text("Configurações"), r.Long("Sincronismo")});
  }
  return rows;
}

class Upgrades : public LoaderTest {
 protected:
  // Brazilian Portuguese writes decimals with a comma, yet the texts expected below hold 1.5 and
  // 123.25. Setting the locale here shows that the stored numbers do not follow it, and frees the
  // results from the machine's own setting.
  void SetUp() override {
    LoaderTest::SetUp();
    SetCurrentLocale(PtBrLocale());
  }
  std::string File(const std::string& name) const { return Data() + name; }
};

// The older column names, the columns added since and the values older rows
// imply, checked by an independent reader.
TEST_F(Upgrades, RegistrarMeterSettingsColumns) {
  const std::string path = File("000017.mdb");
  Python("registrar '" + path + "'");
  const UpgradeOutcome out = UpgradeRegistrarDatabase(path);
  ASSERT_TRUE(out.Ok) << out.Message;
  const std::vector<std::string> dump = Python("dump '" + path + "' 'Medidor 1 - configurações'");
  // The dump gives the column names on its first line and one table row on each line after it, so
  // three lines mean two rows.
  ASSERT_EQ(dump.size(), 3u);
  EXPECT_EQ(dump[0],
            "Data|Descrição|Demanda P|Demanda FP|Demanda PS|Demanda FPS|Código da unidade consumidora|COSIP R$|Meta|"
            "Exibição de faturas|Meta segunda-feira|Meta terça-feira|Meta quarta-feira|Meta quinta-feira|"
            "Meta sexta-feira|Meta sábado|Meta domingo|Meta feriado");
  // April keeps the old peak demand, May takes the summer one.
  EXPECT_EQ(dump[1], "40634.0|'m4'|300.0|301.0|500.0|501.0|'C-9'|7.5|42.0|63|42.0|42.0|42.0|42.0|42.0|42.0|42.0|42.0");
  // 40634 and 40664 are the day serials of 1 April and 1 May 2011. In both rows the seven weekday
  // goals and the holiday goal take the 42 of Meta.
  EXPECT_EQ(dump[2], "40664.0|'m5'|500.0|501.0|500.0|501.0|'C-9'|7.5|42.0|63|42.0|42.0|42.0|42.0|42.0|42.0|42.0|42.0");
  // A current table is left as it is.
  const std::string before = test::FileBytes(path);
  ASSERT_TRUE(UpgradeRegistrarDatabase(path).Ok);
  EXPECT_EQ(test::FileBytes(path), before);
}

TEST_F(Upgrades, GeneralSettingsTableKeepsEveryRowInOneStep) {
  const std::string path = File("000017.mdb");
  Python("general '" + path + "'");
  ASSERT_TRUE(UpgradeGeneralSettingsTable(path).Ok);
  const std::vector<std::string> dump = Python("dump '" + path + "' 'Configurações gerais'");
  ASSERT_EQ(dump.size(), 3u);
  EXPECT_EQ(dump[0],
            "Id|Cota mínima - demandas|Cota máxima - demandas|Unidade - demandas|Casas decimais - demandas|"
            "Cota mínima - fatores de potência|Cota mínima - consumos|Cota máxima - fatores de potência|"
            "Cota máxima - consumos|Unidade - fatores de potência|Unidade - consumos|"
            "Casas decimais - fatores de potência|Casas decimais - consumos");
  // Each row's consumption maximum follows its own demand maximum, 500 in the first and 700 in the
  // second, while the power factor columns get the same limits, 0.5 to 1.0, in both. Two different
  // maxima show that the values are worked out row by row and not taken from the first.
  EXPECT_EQ(dump[1], "'000017-1'|1.0|500.0|1|1|0.5|0.0|1.0|500.0|0|1|3|0");
  EXPECT_EQ(dump[2], "'000017-2'|1.0|700.0|1|1|0.5|0.0|1.0|700.0|0|1|3|0");
  const std::string upToDate = test::FileBytes(path);
  ASSERT_TRUE(UpgradeGeneralSettingsTable(path).Ok);
  EXPECT_EQ(test::FileBytes(path), upToDate);
}

TEST_F(Upgrades, AGeneralSettingsTableWithoutARowStaysAsItIs) {
  const std::string path = File("000018.mdb");
  Python("general '" + path + "'");
  {
    // The inner block ends before the reference bytes are read, so this test's own handles on the
    // file are gone by then and the comparison sees only what the upgrade does.
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Configurações gerais");
    while (!rs->Eof()) {
      ASSERT_TRUE(rs->Delete().ok());
      (void)rs->MoveNext();
    }
  }
  const std::string before = test::FileBytes(path);
  ASSERT_TRUE(UpgradeGeneralSettingsTable(path).Ok);
  EXPECT_EQ(test::FileBytes(path), before);
}

// Old rows folded into tagged texts, each with the check value an independent
// CRC gives over its Windows-1252 bytes.
TEST_F(Upgrades, MeterSettingsFoldIntoTaggedTexts) {
  // Two files take part: the backup holds the older rows, and the rebuilt file starts with the
  // current tables and no settings. The conversion reads the first, writes into the second and
  // reports through the callback.
  const std::string backup = File("000017 bak (1).mdb");
  const std::string rebuilt = File("000017.mdb");
  Python("backup '" + backup + "'");
  ASSERT_TRUE(DatabaseCreate(rebuilt, GetUnitDatabaseSchema(0)).ok());
  std::vector<std::string> log;
  ConvertMeterSettings(rebuilt, backup, [&](const std::string& l) { log.push_back(l); });

  const std::vector<SettingsRow> rows = MeterRows(rebuilt, 1);
  ASSERT_EQ(rows.size(), 4u);
  // 14 Sep 2010 regulation 1, 10 Mar 2012 regulation 2, 1 Jan 2015 regulation 3, stored 5.
  const std::size_t elements[] = {97, 98, 98, 84};
  // Each element ends with a line break, so counting the breaks counts the elements. The set
  // depends on the regulation the row falls under: 97 elements under regulation 1, 98 under 2 and
  // 3, and 84 for the stored 5.
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(Count(rows[i].Text, "\r\n"), elements[i]) << i;
  const std::string& t = rows[1].Text;
  // This is the row of March 2012. An empty text still gets its element, numbers take a decimal
  // point, flags are spelled True or False, and Multa can hold a text that is no number, such as
  // abc.
  for (const char* expected :
       {"<Descrição></Descrição>\r\n<Código da unidade consumidora></Código da unidade consumidora>\r\n",
        "<K>1.5</K>\r\n<Perdas de transformação %>2</Perdas de transformação %>\r\n",
        "<Posto horário do medidor P>True</Posto horário do medidor P>",
        "<Feriado do medidor>False</Feriado do medidor>", "<Resolução normativa>0</Resolução normativa>",
        "<Azul R$/MWh TUSD - P>123.25</Azul R$/MWh TUSD - P>", "<Azul R$/MWh TE - P>0</Azul R$/MWh TE - P>",
        "<Bandeira></Bandeira>", "<Mesclar tarifas TUSD e TE>False</Mesclar tarifas TUSD e TE>", "<Multa>abc</Multa>",
        "<ACL Azul TUSD R$/kW P>9.5</ACL Azul TUSD R$/kW P>"})
    EXPECT_NE(t.find(expected), std::string::npos) << expected;
  // The peak price changes its element with the regulation: 123.25 stands under PU in the
  // regulation 1 row, but under TUSD - P in this one, with TE at 0. PU must be absent here, or the
  // same price would be told twice.
  EXPECT_EQ(t.find("Azul R$/MWh PU"), std::string::npos);
  EXPECT_NE(rows[0].Text.find("<Azul R$/MWh PU>123.25</Azul R$/MWh PU>"), std::string::npos);
  // The last row carries a stored regulation, 5, which is written as it is. The row of March 2012
  // holds 0 there, although its date puts it under regulation 2.
  EXPECT_NE(rows[3].Text.find("<Resolução normativa>5</Resolução normativa>"), std::string::npos);
  // The "<" and ">" of a user text never reach the text; each is reported.
  EXPECT_FALSE(log.empty());
  // Meter 3 has no table; meter 4 is still converted.
  EXPECT_EQ(MeterRows(rebuilt, 2).size(), 1u);
  EXPECT_EQ(MeterRows(rebuilt, 4).size(), 1u);
  for (int meter : {1, 2, 4}) {
    const std::vector<std::string> crc =
        Python("crc '" + rebuilt + "' 'Medidor " + std::to_string(meter) + " - configurações'");
    // Without this, a dump with no lines would skip the loop below and pass with nothing compared.
    ASSERT_FALSE(crc.empty());
    for (const std::string& line : crc) {
      // Each line holds two values parted by its first blank, the stored check value and the one
      // worked out independently, and they must be equal.
      const std::size_t blank = line.find(' ');
      EXPECT_EQ(line.substr(0, blank), line.substr(blank + 1)) << meter;
    }
  }

  // The tag pass of the same load adds the free-market demand copies to
  // every meter and leaves the check values as the conversion wrote them.
  ASSERT_TRUE(UpgradeSettingsTags(rebuilt).Ok);
  for (int meter : {1, 2, 4}) {
    const std::vector<SettingsRow> after = MeterRows(rebuilt, meter);
    ASSERT_FALSE(after.empty());
    // The copy goes right behind its source and before the line break, so source and copy share
    // one line and the number of lines stays the same.
    EXPECT_NE(after[0].Text.find("<Demanda P>300</Demanda P><ACL demanda P>300</ACL demanda P>\r\n"),
              std::string::npos);
    EXPECT_NE(after[0].Text.find("<Demanda FP>450</Demanda FP><ACL demanda FP>450</ACL demanda FP>\r\n"),
              std::string::npos);
  }
  EXPECT_EQ(MeterRows(rebuilt, 1)[1].Sync, rows[1].Sync);
  const std::string once = test::FileBytes(rebuilt);
  // Once upgraded, a file takes no write at all: not even an empty commit
  // moves its mark, so the reload's kept check of it still holds.
  const std::optional<DaoFileMark> mark = DaoMarkOf(rebuilt);
  // Two missing marks would compare equal at the end of the test, so the first one has to exist
  // for that check to mean anything.
  ASSERT_TRUE(mark);
  ASSERT_TRUE(UpgradeSettingsTags(rebuilt).Ok);
  EXPECT_EQ(test::FileBytes(rebuilt), once);
  EXPECT_EQ(DaoMarkOf(rebuilt), mark);
}

// A damaged file of the older layout, at an ordinary start and under a full
// check: repaired once (one backup, the cut file as it was), and every
// meter's older settings that survived the cut folded into whole texts, read
// from what the repair kept rather than from the damaged backup.
TEST_F(Upgrades, ADamagedOlderRegistrarFileKeepsEveryMetersSettings) {
  for (const bool fullCheck : {false, true}) {
    SCOPED_TRACE(fullCheck ? "full check" : "ordinary start");
    // Both passes use the same folder and file name. A backup left by the first pass would already
    // hold the name "bak (1)" in the second, and the checks on the two backup names would no
    // longer tell how many repairs that start made.
    fs::remove_all(Data());
    fs::create_directories(Data());
    log_.clear();
    SaveRegistrars({Registrar("000017-1", 0)});
    const std::string path = File("000017.mdb");
    Python("older '" + path + "'");
    ASSERT_NO_FATAL_FAILURE(CutUnitFileWithPadding(path));
    // Taken after the cut and before the load, because the backup must match the damaged file and
    // not the whole one.
    const auto cutSize = fs::file_size(path);
    {
      frmLoadSettings loader(objects_, RealShell());
      bool logged = false;
      ASSERT_TRUE(loader.LoadDatabases(fullCheck, {}, logged)) << LogText();
      EXPECT_EQ(loader.RepairedWithLoss().size(), 1u) << LogText();
    }
    // The loaded units live in the fixture and not in the loader, so they would still be there in
    // the next pass.
    objects_.Units.clear();

    EXPECT_EQ(fs::file_size(File("000017 bak (1).mdb")), cutSize) << "the cut file, as it was";
    EXPECT_FALSE(fs::exists(File("000017 bak (2).mdb"))) << LogText();
    EXPECT_EQ(LogText().find("Não foi possível converter"), std::string::npos) << LogText();
    // Meter 1's rows fall under regulations 1, 2, 3 and a stored 5.
    const std::map<int, std::vector<std::size_t>> elements = {{1, {97, 98, 98, 84}}, {2, {98}}, {4, {98}}};
    // These are the counts the undamaged conversion gives above, so a row that survives the repair
    // must not lose a single element.
    for (const auto& [meter, counts] : elements) {
      const std::vector<SettingsRow> rows = MeterRows(path, meter);
      ASSERT_EQ(rows.size(), counts.size())
          << "meter " << meter << " must survive the cut for the test to mean anything";
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Text.rfind("<Descrição></Descrição>\r\n", 0), 0u) << meter;
        EXPECT_EQ(Count(rows[i].Text, "\r\n"), counts[i]) << meter << " " << i;
        EXPECT_NE(rows[i].Text.find("<Demanda P>300</Demanda P>"), std::string::npos) << meter << " " << i;
      }
    }
    // MeterRows answers alike for a missing table and an empty one, so this accepts either.
    EXPECT_TRUE(MeterRows(path, 3).empty());
  }
}

// Works on texts alone, with no file. A demand element with no free-market copy gets one with the
// same value, 300 giving a second 300; where a copy is already there it stays, even when it
// differs, as 1 beside 2.
TEST(SettingsTagPass, Texts) {
  // The cases also rename older tariff elements: the 7 in "ACL TUSD R$/kW P" moves to "ACL Azul
  // TUSD R$/kW P", and a text that already has the newer name stays as it is. A closing tag that
  // comes before its opening tag makes no element, so nothing is copied from it.
  const std::pair<std::string, std::string> cases[] = {
      {"<Demanda P>300</Demanda P>\r\n", "<Demanda P>300</Demanda P><ACL demanda P>300</ACL demanda P>\r\n"},
      {"<Demanda P>1</Demanda P><ACL demanda P>2</ACL demanda P>",
       "<Demanda P>1</Demanda P><ACL demanda P>2</ACL demanda P>"},
      {"<ACL demanda P>1</ACL demanda P><ACL TUSD R$/kW P>7</ACL TUSD R$/kW P>",
       "<ACL demanda P>1</ACL demanda P><ACL Azul TUSD R$/kW P>7</ACL Azul TUSD R$/kW P>"},
      {"<ACL demanda P>1</ACL demanda P><ACL Azul TUSD R$/kW P>7</ACL Azul TUSD R$/kW P><ACL parcela adicional 1>x</ACL parcela adicional 1>",
       "<ACL demanda P>1</ACL demanda P><ACL Azul TUSD R$/kW P>7</ACL Azul TUSD R$/kW P><ACL parcela adicional 1>x</ACL parcela adicional 1>"},
      {"<ACL demanda P>1</ACL demanda P><ACL parcela adicional 1 R$>2</ACL parcela adicional 1 R$>",
       "<ACL demanda P>1</ACL demanda P><ACL Azul parcela adicional 1 R$>2</ACL Azul parcela adicional 1 R$>"},
      {"</Demanda P>3<Demanda P>", "</Demanda P>3<Demanda P>"},
      // Only the off-peak element: copied once, never again on later loads.
      {"<Demanda FP>4</Demanda FP><ACL demanda FP>4</ACL demanda FP>",
       "<Demanda FP>4</Demanda FP><ACL demanda FP>4</ACL demanda FP>"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(UpgradeSettingsTagsText(in), out) << in;
}

TEST_F(Upgrades, HotelKeyBecomesTheUnitIdAndMeterNumber) {
  const std::string path = File("Fidelio-000321.mdb");
  DatabaseSchema older = GetUnitDatabaseSchema(100);
  // The older layout is the current one with its key column renamed, so the rename has to come
  // before the file is created. Everything else in the table is already current, which leaves the
  // key as the one thing to convert.
  older[0].FieldNames[0] = "Medidor";
  ASSERT_TRUE(DatabaseCreate(path, older).ok());
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Configurações gerais");
    ASSERT_TRUE(rs->AddNew().ok());
    RowWriter w(*rs);
    w.Set("Medidor", "1");
    w.Set("Identificação", "Hotel Centro");
    ASSERT_TRUE(w.status().ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  const UpgradeOutcome out = ConvertHotelDatabaseKey(path, "000321", {}, {});
  ASSERT_TRUE(out.Ok) << out.Message;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  DaoResult<DaoRecordset> rs = OpenTable(*db, "Configurações gerais");
  ASSERT_TRUE(rs.ok());
  EXPECT_EQ(rs->Def().fields[0].name, "Id");
  // The new key joins the unit id given to the call and the old meter number with a hyphen: 000321
  // and 1 become 000321-1.
  EXPECT_EQ(RowReader(*rs).Text("Id"), "000321-1");
  EXPECT_EQ(RowReader(*rs).Text("Identificação"), "Hotel Centro");
  // Done once: a current key is left alone.
  db->Close();
  // The bytes are read only after the test's own handle is closed, so that neither they nor the
  // second conversion meet a file it still holds open.
  const std::string done = test::FileBytes(path);
  ASSERT_TRUE(ConvertHotelDatabaseKey(path, "000321", {}, {}).Ok);
  EXPECT_EQ(test::FileBytes(path), done);
}

}  // namespace
}  // namespace vexor::test
