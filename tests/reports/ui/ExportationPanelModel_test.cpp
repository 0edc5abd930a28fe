/*
 * Checks the rules of the exportation panel without showing a window: where the option rows stand,
 * how the period text is read and rewritten, which options and messages result, and where the file
 * goes. The first groups call static functions that depend on their arguments and, for dates, on
 * the global DateFormatLong. The destination tests keep one model whose folder, name and filter
 * carry over from call to call, so the order of TakeBrowsed and SetFileName matters.
 */
#include "reports/ui/ExportationPanelModel.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "platform/ExportSheet.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/TempDir.h"

namespace vexor {
namespace {

using Row = ExportationPanelModel::RowPlace;

// rows runs in screen order: open file, merge, start and end, linearise, insert, interval. The
// other three are vertical positions that follow from the last visible row.
struct LayoutCase {
  std::int32_t declared;
  std::array<Row, 6> rows;
  std::int32_t listTop;
  std::int32_t rule;
  std::int32_t button;
};

TEST(ExportationPanelModel, RowsStandInTheirOrderOnlyForTheDeclaredBits) {
  const Row off{};
  // Visible rows start at 2760 and stand 360 apart, with no gap for an undeclared one. For 43 the
  // last row is at 3840: the rule is 480 below it at 4320, the button another 240 below at 4560,
  // and the list 60 above the row at 3780. With no rows the last one counts as 2400, which gives
  // 2880 and 3120.
  const LayoutCase cases[] = {
      // Open file, merge, insert, interval.
      {43, {Row{true, 2760}, Row{true, 3120}, off, off, Row{true, 3480}, Row{true, 3840}}, 3780, 4320, 4560},
      // Open file, merge, start and end, insert.
      {15, {Row{true, 2760}, Row{true, 3120}, Row{true, 3480}, off, Row{true, 3840}, off}, 0, 4320, 4560},
      // Linearise stands before insert.
      {63,
       {Row{true, 2760}, Row{true, 3120}, Row{true, 3480}, Row{true, 3840}, Row{true, 4200}, Row{true, 4560}},
       4500,
       5040,
       5280},
      {1, {Row{true, 2760}, off, off, off, off, off}, 0, 3240, 3480},
      // Nothing declared: the last row is -1.
      {0, {off, off, off, off, off, off}, 0, 2880, 3120},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.declared);
    const ExportationPanelModel::Layout layout = ExportationPanelModel::LayOut(c.declared);
    EXPECT_EQ(layout.Rows, c.rows);
    // Where the interval row is hidden, the table's 0 is a filler and is not compared.
    if (c.rows[5].Visible) {
      EXPECT_EQ(layout.IntervalListTop, c.listTop);
    }
    EXPECT_EQ(layout.RuleY, c.rule);
    EXPECT_EQ(layout.ExportTop, c.button);
  }
}

TEST(ExportationPanelModel, IntervalTextsRunFromFiveMinutesToADay) {
  // The texts begin with a space. A whole day reads 24:00:00 and does not wrap to zero.
  const std::pair<std::int32_t, const char*> texts[] = {{5, " 00:05:00"},   {10, " 00:10:00"},  {15, " 00:15:00"},
                                                        {30, " 00:30:00"},  {60, " 01:00:00"},  {180, " 03:00:00"},
                                                        {360, " 06:00:00"}, {720, " 12:00:00"}, {1440, " 24:00:00"}};
  for (const auto& [minutes, text] : texts) EXPECT_EQ(ExportationPanelModel::IntervalText(minutes), text);
}

// DateFormatLong is global, so it is cleared afterwards to keep this format out of other tests.
class ExportationPeriods : public ::testing::Test {
 protected:
  void SetUp() override { DateFormatLong = "dd.mm.yyyy"; }
  void TearDown() override { DateFormatLong.clear(); }
};

TEST_F(ExportationPeriods, LeavingTheBoxRewritesAReadablePeriodAndMarksAnEmptyOne) {
  const std::string october = "  01.10.2020 - 00:00    à    01.11.2020 - 00:00";
  EXPECT_EQ(ExportationPanelModel::PeriodText(DateSerial(2020, 10, 1), DateSerial(2020, 11, 1)), october);
  // No value means that the box keeps what was typed, either because it already has the final form
  // or because it cannot be read. The hour 24:00 of 1 November becomes 00:00 of the 2nd, and a
  // date without an hour starts at midnight.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", std::string(kEmptyDatabasePeriod)},
      {"   ", std::string(kEmptyDatabasePeriod)},
      {october, std::nullopt},
      // Typed in reverse, the earlier first.
      {"1/11/2020 a 1/10/2020", october},
      {"01/10/2020 00:00 - 1/11/2020 24:00", "  01.10.2020 - 00:00    à    02.11.2020 - 00:00"},
      {"sem período", std::nullopt},
      {kEmptyDatabasePeriod, std::nullopt},
  };
  for (const auto& [typed, shown] : cases) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(ExportationPanelModel::LeftPeriodText(typed), shown);
  }
}

TEST_F(ExportationPeriods, TheEmptyDatabaseIsOneDayOf2000AndOtherTextsNeedTwoDates) {
  const auto empty = ExportationPanelModel::ReadPeriod(kEmptyDatabasePeriod);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->StartDate, DateSerial(2000, 1, 1));
  EXPECT_EQ(empty->EndDate, DateSerial(2000, 1, 2));
  EXPECT_TRUE(empty->EmptyDatabase);
  const auto read = ExportationPanelModel::ReadPeriod("  01.10.2020 - 00:00    à    01.11.2020 - 06:30");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->StartDate, DateSerial(2020, 10, 1));
  // The hour is a fraction of a day: 06:30 is 6.5 / 24.
  EXPECT_EQ(read->EndDate, DateSerial(2020, 11, 1) + 6.5 / 24);
  EXPECT_FALSE(read->EmptyDatabase);
  EXPECT_FALSE(ExportationPanelModel::ReadPeriod("Banco de dados vazio").has_value());
  EXPECT_FALSE(ExportationPanelModel::ReadPeriod("01.10.2020").has_value());
  // The message quotes the text with its ends trimmed and its gaps of four spaces cut to two.
  EXPECT_EQ(ExportationPanelModel::UnreadablePeriodMessage("  31.10    à    amanhã  "),
            "Não foi possível interpretar corretamente o período \"31.10  à  amanhã\".\r\n"
            "Por favor, forneça um período válido.");
}

TEST(ExportationPanelModel, InsertCountsOnlyForARealPeriod) {
  // The boxes follow the row order without the interval: open file, merge, start and end,
  // linearise, insert. Mask 43 picks places 1 and 4, giving false and true; the open file box has
  // no element.
  const std::array<bool, 5> boxes{true, false, true, true, true};
  EXPECT_EQ(ExportationPanelModel::Options(43, boxes, 60, false), (ExportationOptions{false, true, 60}));
  // The last argument says that the database is empty. The insert box is ticked, yet its element
  // turns false, but it keeps its place so that the minutes stay third.
  EXPECT_EQ(ExportationPanelModel::Options(43, boxes, 60, true), (ExportationOptions{false, false, 60}));
  EXPECT_EQ(ExportationPanelModel::Options(15, boxes, 0, false), (ExportationOptions{false, true, true}));
}

TEST(ExportationPanelModel, StatusMessagesAreTheContractsAndAnUnknownCodeFails) {
  EXPECT_EQ(ExportationPanelModel::StatusMessage(0, "ignored"), "");
  EXPECT_EQ(ExportationPanelModel::StatusMessage(-1, ""),
            "O arquivo de destino não pôde ser atualizado. Por favor, certifique-se de que ele não esteja sendo "
            "utilizado por outro aplicativo.");
  EXPECT_EQ(ExportationPanelModel::StatusMessage(-2, ""),
            "Não foi possível executar o Microsoft® Excel. Por favor, certifique-se de que ele esteja instalado neste "
            "computador.");
  EXPECT_EQ(ExportationPanelModel::StatusMessage(-3, ""),
            "Não foi possível executar o Microsoft® Word. Por favor, certifique-se de que ele esteja instalado neste "
            "computador.");
  EXPECT_EQ(ExportationPanelModel::StatusMessage(-4, "disco cheio"), "Erro de exportação: \"disco cheio\".");
  // A code outside the known ones is reported like -4, with the given text in quotes, so a new
  // status does not pass as success.
  EXPECT_EQ(ExportationPanelModel::StatusMessage(7, "x"), "Erro de exportação: \"x\".");
}

class ExportationDestination : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.ready);
    DateFormatLong = "dd.mm.yyyy";
    model_.SetUp();
    model_.SetId("ABB-M1M30-000001");
  }
  void TearDown() override { DateFormatLong.clear(); }
  // home_ is built from the path of dir_, so dir_ has to be declared first.
  test::TempDir dir_;
  test::DataHome home_{dir_.path()};
  ExportationPanelModel model_;
};

TEST_F(ExportationDestination, NameFollowsThePeriodAndKeepsATextFileText) {
  EXPECT_EQ(model_.Folder(), ExportFolder());
  const std::string october = "  01.10.2020 - 00:00    à    01.11.2020 - 06:30";
  model_.RebuildFileName(october);
  // The colons of the hours become points in the file name.
  EXPECT_EQ(model_.FileName(), "ABB-M1M30-000001 - 01.10.2020 00.00 - 01.11.2020 06.30.xlsx");
  model_.SetFileName("dados.TXT");
  model_.RebuildFileName("nada");
  // The text "nada" holds no period, so the name is the Id alone. The kind of file is taken from
  // the old name and written in lower case: .TXT becomes .txt.
  EXPECT_EQ(model_.FileName(), "ABB-M1M30-000001.txt");
  EXPECT_EQ(model_.Destination(), ExportFolder() + "ABB-M1M30-000001.txt");
  // An Id cannot lead the file out of its folder.
  model_.SetId("../../etc/x");
  model_.RebuildFileName("nada");
  EXPECT_EQ(model_.FileName(), ".._.._etc_x.txt");
}

TEST_F(ExportationDestination, ExtensionComesFromTheFilterWhenTheNameHasNoneOfTheThree) {
  // Each entry has the typed name, the filter, the completed name and the file type, 0 for a
  // workbook and 1 for text. The endings .xls, .xlsx and .txt count in either case. As .csv is
  // none of them, filter 2 turns dados.csv into dados.csv.txt.
  const std::tuple<std::string, int, std::string, std::optional<std::int32_t>> cases[] = {
      {"dados", 1, "dados.xlsx", 0},    {"dados", 2, "dados.txt", 1},     {"dados.csv", 2, "dados.csv.txt", 1},
      {"dados.XLS", 2, "dados.XLS", 0}, {"dados.Txt", 1, "dados.Txt", 1},
  };
  for (const auto& [typed, filter, completed, type] : cases) {
    SCOPED_TRACE(typed + " " + std::to_string(filter));
    // A point in the folder's name is no extension.
    model_.TakeBrowsed({dir_.path().string() + "/v1.2/x", filter});
    model_.SetFileName(typed);
    EXPECT_EQ(model_.FilterIndex(), filter);
    // The result tells whether the name was changed, so a caller knows when to refresh its box.
    EXPECT_EQ(model_.CompleteExtension(), completed != typed);
    EXPECT_EQ(model_.FileName(), completed);
    EXPECT_EQ(model_.FileType(), type);
  }
}

TEST_F(ExportationDestination, SaveDialogStartsInTheFolderAndTakesTheChoice) {
  model_.SetFileName("dados.xlsx");
  const SaveDialogRequest request = model_.SaveRequest();
  EXPECT_EQ(request.InitialFolder, ExportFolder());
  EXPECT_EQ(request.FileName, "dados.xlsx");
  EXPECT_EQ(request.Filters,
            (std::vector<std::string>{"Arquivo do Microsoft Excel (*.xlsx)", "Arquivo texto (*.txt)"}));
  // Filters count from 1: the workbook is 1 and the text file 2.
  EXPECT_EQ(request.FilterIndex, 1);
  EXPECT_EQ(request.DefaultExtension, "xlsx");
  model_.TakeBrowsed({"/srv/saída/medições.txt", 2});
  EXPECT_EQ(model_.Folder(), "/srv/saída/");
  EXPECT_EQ(model_.FileName(), "medições.txt");
  EXPECT_EQ(model_.SaveRequest().FilterIndex, 2);
  // A bare name goes to the export folder.
  model_.TakeBrowsed({"outro.xls", 1});
  EXPECT_EQ(model_.Destination(), ExportFolder() + "outro.xls");
}

// "Salvar como" opens on the filter of the name's type, whichever filter was
// left chosen before; a name without a type keeps the last filter.
TEST_F(ExportationDestination, SaveDialogOpensOnTheFilterOfTheNamesType) {
  struct Case {
    int lastFilter;
    std::string name;
    int filter;
    std::string extension;
  };
  // The extension follows the filter and not the name, so dados.xls opens on filter 1 with xlsx.
  const Case cases[] = {
      {1, "dados.txt", 2, "txt"},  {1, "dados.TXT", 2, "txt"}, {2, "dados.xlsx", 1, "xlsx"},
      {2, "dados.xls", 1, "xlsx"}, {2, "dados", 2, "txt"},     {1, "dados", 1, "xlsx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.lastFilter));
    model_.TakeBrowsed({"x", c.lastFilter});
    model_.SetFileName(c.name);
    const SaveDialogRequest request = model_.SaveRequest();
    EXPECT_EQ(request.FilterIndex, c.filter);
    EXPECT_EQ(request.DefaultExtension, c.extension);
  }
}

TEST_F(ExportationDestination, ATypedPathIsTakenAsTheSaveDialogsAnswerAndItsProblemNamed) {
  const std::string root = dir_.path().string();
  std::filesystem::create_directories(root + "/out/sub");
  // A folder with the name of a text file: its ending alone must not make it pass as a file.
  std::filesystem::create_directories(root + "/out/pasta.txt");
  const std::string october = "  01.10.2020 - 00:00    à    01.11.2020 - 06:30";
  const std::string periodName = "ABB-M1M30-000001 - 01.10.2020 00.00 - 01.11.2020 06.30.xlsx";
  struct Case {
    std::string typed;
    bool moved;
    std::string folder;  // empty: the export folder
    std::string name;
    std::string problemStart;  // empty: none
  };
  // A bare name does not move the destination. A path to an existing folder, with or without the
  // final slash, takes the name built from the period, and "sub/.." is resolved before the folder
  // is stored. A missing folder is still taken and is reported afterwards by DestinationProblem.
  const Case cases[] = {
      {"dados.txt", false, "", "dados.txt", ""},
      {root + "/out/a.txt", true, root + "/out/", "a.txt", ""},
      {root + "/out/sub/../b.txt", true, root + "/out/", "b.txt", ""},
      {root + "/out", true, root + "/out/", periodName, ""},
      {root + "/out/sub/", true, root + "/out/sub/", periodName, ""},
      {root + "/nada/c.txt", true, root + "/nada/", "c.txt", "A pasta de destino \"" + root + "/nada\" não existe."},
      {root + "/out/pasta.txt/", true, root + "/out/pasta.txt/", periodName, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Puts folder and type back before each case. The folder would otherwise stay where the last
    // case left it, and a left-over .txt would change the ending of the period name.
    model_.TakeBrowsed({ExportFolder() + "x.xlsx", 1});
    model_.SetFileName(c.typed);
    EXPECT_EQ(model_.TakeTypedPath(october), c.moved);
    EXPECT_EQ(model_.Folder(), c.folder.empty() ? ExportFolder() : c.folder);
    EXPECT_EQ(model_.FileName(), c.name);
    const std::string problem = model_.DestinationProblem();
    EXPECT_EQ(problem.substr(0, c.problemStart.size()), c.problemStart);
    // An empty problemStart matches any text in the comparison above, so the absence of a problem
    // needs its own check.
    EXPECT_EQ(problem.empty(), c.problemStart.empty());
  }
  // A name standing for a folder is refused as one.
  model_.TakeBrowsed({root + "/out/pasta.txt", 2});
  EXPECT_EQ(model_.DestinationProblem(),
            "O destino \"" + root + "/out/pasta.txt\" é uma pasta. Por favor, forneça o nome de um arquivo.");
}

}  // namespace
}  // namespace vexor
