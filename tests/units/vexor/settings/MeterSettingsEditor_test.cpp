/*
 * Tests the settings editor against a real database file in a temporary folder, and its paste
 * command in memory. The storage tests load, edit and save through the editor, then read the file
 * back either with a second editor or with outside programs that do not use the editor's code.
 * Loading creates the database and its table, so it comes before any SQL a test runs on them.
 * Refused and failed saves are checked by the rows left behind as well as by the returned result.
 */
#include "units/vexor/settings/MeterSettingsEditor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/vexor/settings/record/MeterSettingsText.h"
#include "support/SourcePath.h"
#include "support/CommandOutput.h"

namespace vexor {
namespace {

std::string RunCommand(const std::string& command) { return test::RunCommand(command).Text; }

// Only text ended by a newline counts as a line, so an unfinished last line is dropped: "a\nb"
// gives just "a".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(text.substr(at, nl - at));
  return lines;
}

// Each test gets a new folder and an editor set to unit 42, channel 2. These two numbers reappear
// in the file name 000042.mdb, in the table "Medidor 2 - configurações" and in the key 000042-2,
// so they must be changed together.
class MeterSettingsStorage : public ::testing::Test {
 protected:
  // Must stay declared before `folder`, which is initialised from its path.
  test::TempDir dir;
  std::string folder = dir.path().string() + "/";
  MeterSettingsEditor editor;
  // Collects the messages of the fatal handler, so a test can count them and go on.
  std::vector<std::string> fatal;

  void SetUp() override {
    editor.UnitId = 42;
    editor.Channel = 2;
  }
  std::string Db() const { return folder + "000042.mdb"; }
  bool Load(MeterSettingsEditor& e) {
    return e.LoadAllSettings(folder, [this](const std::string& m) { fatal.push_back(m); });
  }
  // The statement passes through the shell inside double quotes, so callers write \\\" for each
  // quote that SQL should see. A failed ASSERT here leaves only this function; the test goes on
  // after it.
  void Sql(const std::string& sql) {
    ASSERT_EQ(std::system(("sqlite3 '" + Db() + "' \"" + sql + "\"").c_str()), 0) << sql;
  }
  // The independent reading: the sqlite3 program and the server's checksum in Python.
  std::string RowCount() const {
    const std::vector<std::string> lines = Check();
    return lines.empty() ? "no output" : lines[0];
  }
  // The output is a "rows N" line, one line for each row, and a "sync" line when the general row
  // exists. Two rows and the general row thus make four lines.
  std::vector<std::string> Check() const {
    const std::string script = (vexor::test::TestSourceDir(__FILE__) / "settings_rows_check.py").string();
    return Lines(RunCommand("/usr/bin/python3 '" + script + "' '" + Db() + "' 'Medidor 2 - configurações' 000042-2"));
  }
  // Both dates start away from zero, so that a save which resets them can be seen in the "sync"
  // line.
  void AddGeneralRow() {
    Sql("INSERT INTO \\\"Configurações gerais\\\" (\\\"Id\\\", "
        "\\\"Sincronismo - configurações de medição e faturamento\\\", "
        "\\\"Início de sincronização - configurações de medição e faturamento\\\") VALUES ('000042-2', 45000.5, 44000)");
  }
};

TEST_F(MeterSettingsStorage, NewMeterInsertSaveAndServerChecksum) {
  ASSERT_TRUE(Load(editor));
  EXPECT_TRUE(std::ifstream(Db()).good()) << "a missing database is created";
  EXPECT_TRUE(editor.SettingsRecords.empty());
  EXPECT_EQ(editor.CurrentRecordIndex, -1);
  AddGeneralRow();

  editor.AddSettingsRecord(DateTimeSerial(2021, 3, 5, 14, 20, 0));
  ASSERT_EQ(editor.CurrentRecordIndex, 0);
  // The time 14:20 is dropped: a new record starts at 00:00 of the given day.
  EXPECT_TRUE(editor.SettingsRecords[0] == NewMeterSettingsRecord(DateSerial(2021, 3, 5)));
  editor.SettingsRecords[0].Description = "à substituição dos TCs";  // bytes differ from UTF-8
  editor.AddSettingsRecord(DateSerial(2021, 6, 1));
  editor.SettingsRecords[1].Utility = "Companhia Energética";
  ASSERT_TRUE(editor.SaveAllSettings(folder).Saved);

  const std::vector<std::string> lines = Check();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "rows 2");
  EXPECT_NE(lines[1].find(" ok"), std::string::npos) << lines[1];
  // 44260 is 2021-03-05 as a day serial, with no fraction because the time was dropped.
  EXPECT_NE(lines[1].find("44260.0 "), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(" ok"), std::string::npos) << lines[2];
  // The save has set both dates of the general row to zero, from 45000.5 and 44000.
  EXPECT_EQ(lines[3], "sync 0.0 0.0");

  MeterSettingsEditor again;
  again.UnitId = 42;
  again.Channel = 2;
  // A separate editor does the loading, so the comparison rests on the file and not on records
  // still in memory.
  ASSERT_TRUE(Load(again));
  ASSERT_EQ(again.SettingsRecords.size(), 2u);
  EXPECT_TRUE(again.SettingsRecords[0] == editor.SettingsRecords[0]);
  EXPECT_TRUE(again.SettingsRecords[1] == editor.SettingsRecords[1]);
  EXPECT_TRUE(fatal.empty());
}

TEST_F(MeterSettingsStorage, RowsLoadInDateOrderAndDeletedRecordsAreNotWritten) {
  ASSERT_TRUE(Load(editor));
  // The months are added out of order, so the order after loading cannot come from the order of
  // insertion.
  for (int month : {9, 3, 6}) {
    editor.AddSettingsRecord(DateSerial(2020, month, 1));
    editor.SettingsRecords.back().Description = "mês " + std::to_string(month);
  }
  ASSERT_TRUE(editor.SaveAllSettings(folder).Saved);
  MeterSettingsEditor e;
  e.UnitId = 42;
  e.Channel = 2;
  ASSERT_TRUE(Load(e));
  ASSERT_EQ(e.SettingsRecords.size(), 3u);
  EXPECT_EQ(e.SettingsRecords[0].Description, "mês 3");
  EXPECT_EQ(e.SettingsRecords[2].Description, "mês 9");
  EXPECT_EQ(e.CurrentRecordIndex, 0);

  // Deleting the middle entry selects the one that moved into its place.
  e.SelectEntry(1);
  e.DeleteSettingsRecord();
  // A deleted record keeps its place with ValidFrom -1, so the indices of the others stay valid.
  // DateEntries holds the record indices still shown, here 0 and 2, and SelectEntry takes a
  // position in that list.
  EXPECT_EQ(e.SettingsRecords[1].ValidFrom, -1);
  EXPECT_EQ(e.DateEntries, (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(e.CurrentRecordIndex, 2);
  // A later insert copies the selected record, not the deleted one.
  e.AddSettingsRecord(DateSerial(2021, 1, 1));
  EXPECT_EQ(e.SettingsRecords.back().Description, "mês 9");
  // Deleting the last entry selects the new last one.
  e.DeleteSettingsRecord();
  EXPECT_EQ(e.CurrentRecordIndex, 2);
  ASSERT_TRUE(e.SaveAllSettings(folder).Saved);
  // The vector now has four records, two of them marked as deleted, and only the other two are
  // written.
  EXPECT_EQ(RowCount(), "rows 2");

  // Deleting every entry empties the list, and a save empties the table.
  e.DeleteSettingsRecord();
  e.DeleteSettingsRecord();
  EXPECT_TRUE(e.SettingsRecords.empty());
  EXPECT_EQ(e.CurrentRecordIndex, -1);
  // One more deletion on the empty list must do no harm to the save that follows.
  e.DeleteSettingsRecord();
  ASSERT_TRUE(e.SaveAllSettings(folder).Saved);
  EXPECT_EQ(RowCount(), "rows 0");
  // A missing "Configurações gerais" row is no failure.
  EXPECT_EQ(Check().size(), 1u);
}

TEST_F(MeterSettingsStorage, EqualDatesAndBadValuesAreRefusedBeforeWriting) {
  ASSERT_TRUE(Load(editor));
  editor.AddSettingsRecord(DateSerial(2020, 10, 1));
  ASSERT_TRUE(editor.SaveAllSettings(folder).Saved);

  // Both times fall back to 00:00 of the same day, so the two records collide although they were
  // added with different hours.
  editor.AddSettingsRecord(DateTimeSerial(2022, 5, 5, 9, 0, 0));
  editor.AddSettingsRecord(DateTimeSerial(2022, 5, 5, 17, 0, 0));  // the same day: both at 00:00
  editor.SettingsRecords[2].Description = "editado";
  MeterSettingsSaveResult r = editor.SaveAllSettings(folder);
  EXPECT_FALSE(r.Saved);
  EXPECT_EQ(r.RecordIndex, 2) << "the later of the two is selected";
  EXPECT_NE(r.Message.find("05.05.2022 - 00:00"), std::string::npos) << r.Message;
  // Still the one row of the first save: the check runs before any row is touched.
  EXPECT_EQ(RowCount(), "rows 1");

  editor.SettingsRecords[2].ValidFrom = DateTimeSerial(2022, 5, 5, 0, 0, 1);  // a second apart is another date
  // ICMS 90 with PIS 10 is refused and reported under the ICMS tag; with PIS at 1 the same 90
  // passes, and the next refusal is about the description.
  editor.SettingsRecords[1].IcmsPercent = 90;
  editor.SettingsRecords[1].PisPercent = 10;
  r = editor.SaveAllSettings(folder);
  EXPECT_FALSE(r.Saved);
  EXPECT_EQ(r.RecordIndex, 1);
  EXPECT_EQ(r.Tag, "ICMS %");
  editor.SettingsRecords[1].PisPercent = 1;
  // Tag characters in a text would break up the tagged format, so the field is refused by name.
  editor.SettingsRecords[1].Description = "<K>1</K>";
  r = editor.SaveAllSettings(folder);
  EXPECT_EQ(r.Tag, "Descrição");
  EXPECT_EQ(RowCount(), "rows 1");
  editor.SettingsRecords[1].Description = "ok";
  EXPECT_TRUE(editor.SaveAllSettings(folder).Saved);
  EXPECT_EQ(RowCount(), "rows 3");
}

TEST_F(MeterSettingsStorage, FailureMidSaveKeepsTheOldRows) {
  ASSERT_TRUE(Load(editor));
  AddGeneralRow();
  editor.AddSettingsRecord(DateSerial(2020, 1, 1));
  editor.AddSettingsRecord(DateSerial(2020, 2, 1));
  ASSERT_TRUE(editor.SaveAllSettings(folder).Saved);
  const std::vector<std::string> before = Check();
  // The first save set this date to zero. It is put back so that a rollback, which keeps 44000,
  // differs from a completed save, which leaves 0.
  Sql("UPDATE \\\"Configurações gerais\\\" SET \\\"Início de sincronização - configurações de medição e faturamento\\\" = 44000");

  // The engine refuses the third row, after the old ones were deleted and two rows written.
  Sql("CREATE TRIGGER injected BEFORE INSERT ON \\\"Medidor 2 - configurações\\\" "
      "WHEN NEW.\\\"Data\\\" >= 44000 BEGIN SELECT RAISE(ABORT, 'injected'); END");
  // The changed text would show in the first row's line if the rewritten row survived the failure.
  // The trigger lets the two 2020 dates through, 43831 and 43862, and stops the new one, 44197.
  editor.SettingsRecords[0].Description = "mudado";
  editor.AddSettingsRecord(DateSerial(2021, 1, 1));
  const MeterSettingsSaveResult r = editor.SaveAllSettings(folder);
  EXPECT_FALSE(r.Saved);
  EXPECT_FALSE(r.Message.empty());
  const std::vector<std::string> after = Check();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(after[2], before[2]);
  EXPECT_EQ(after[3], "sync 0.0 44000.0") << "the zeroed dates are rolled back too";
}

TEST_F(MeterSettingsStorage, MissingTableIsCreatedAtLoad) {
  ASSERT_TRUE(Load(editor));
  // The database file stays and only this table goes, so the second load has to recreate the table
  // alone.
  Sql("DROP TABLE \\\"Medidor 2 - configurações\\\"");
  MeterSettingsEditor e;
  e.UnitId = 42;
  e.Channel = 2;
  ASSERT_TRUE(Load(e));
  e.AddSettingsRecord(DateSerial(2020, 1, 1));
  EXPECT_TRUE(e.SaveAllSettings(folder).Saved);
  EXPECT_EQ(RowCount(), "rows 1");
}

// The file is written in a block of its own, which closes the stream before the editor opens it.
TEST_F(MeterSettingsStorage, UnreadableDatabaseOrBadTargetTakesTheFatalPath) {
  { std::ofstream(Db()) << "not a database at all, not a database at all, not a database"; }
  EXPECT_FALSE(Load(editor));
  ASSERT_EQ(fatal.size(), 1u);
  EXPECT_EQ(fatal[0], "Erro fatal em \"frmSetupUnits_Vexor_Meters.LoadAllSettings\".\r\nO Sistema será encerrado.");

  // The values lie just outside what is accepted: channels 0 and 5 around 1 to 4, a negative unit,
  // and a unit with seven digits where the file name has six.
  struct Target {
    std::int32_t unit, channel;
  } bad[] = {{42, 0}, {42, 5}, {-1, 1}, {1000000, 1}};
  for (const Target& t : bad) {
    MeterSettingsEditor e;
    e.UnitId = t.unit;
    e.Channel = t.channel;
    fatal.clear();
    EXPECT_FALSE(Load(e));
    // Each failed load reports exactly once; `fatal` is cleared before every case.
    EXPECT_EQ(fatal.size(), 1u);
    EXPECT_FALSE(e.SaveAllSettings(folder).Saved);
  }
}

TEST(MeterSettingsPaste, StepsOfThePasteCommand) {
  MeterSettingsEditor e;
  // Without a record there is nothing to paste into; the next check has a record but no settings
  // to paste.
  EXPECT_EQ(e.PasteSettings(false), MeterSettingsEditor::PasteStep::Nothing);
  e.AddSettingsRecord(DateSerial(2020, 1, 1));
  EXPECT_EQ(e.PasteSettings(false), MeterSettingsEditor::PasteStep::Nothing) << "no settings on the clipboard";
  e.PasteAvailable = true;
  e.PasteBuffer = NewMeterSettingsRecord(DateSerial(2019, 7, 7));
  e.PasteBuffer.Description = "colado";
  e.PasteBuffer.PulseConstant = 7;

  EXPECT_EQ(e.PasteSettings(true), MeterSettingsEditor::PasteStep::AskGroups) << "-1 asks even when applied at once";
  EXPECT_EQ(e.PasteOptions, 294450);
  // Choosing no groups applies nothing and keeps the stored options.
  e.PasteGroupsChosen(0);
  EXPECT_EQ(e.PasteOptions, 294450);
  EXPECT_EQ(e.SettingsRecords[0].Description, "ao início da medição");

  // Bits 1 and 8 carry the date and the pulse constant here. The description belongs to bit 2, so
  // it keeps its old text until the options are set to 2.
  e.PasteGroupsChosen(1 | 8);
  EXPECT_EQ(e.SettingsRecords[0].ValidFrom, DateSerial(2019, 7, 7));
  EXPECT_EQ(e.SettingsRecords[0].PulseConstant, 7);
  EXPECT_EQ(e.SettingsRecords[0].Description, "ao início da medição");

  e.PasteOptions = 2;
  EXPECT_EQ(e.PasteSettings(true), MeterSettingsEditor::PasteStep::Applied);
  EXPECT_EQ(e.SettingsRecords[0].Description, "colado");
  e.PasteOptions = 0;
  // With no group stored, even an immediate paste has to ask, and unlike the initial -1 the 0 is
  // not replaced by the default.
  EXPECT_EQ(e.PasteSettings(true), MeterSettingsEditor::PasteStep::AskGroups);
  EXPECT_EQ(e.PasteOptions, 0);
}

}  // namespace
}  // namespace vexor
