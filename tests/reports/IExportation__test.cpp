/*
 * Checks the positional option array of an exportation and the writer that puts a sheet on disk. A
 * declared bit mask decides which elements the array has, so building and reading must use the
 * same mask; the first tests run both ways and then feed the reader arrays that do not fit. The
 * writer tests run in a temporary folder and look at the status, the error text and the bytes left
 * behind. The last test joins both halves through a source used by its interface.
 */
#include "reports/IExportation_.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "FakeExportationSource.h"
#include "common/DaySerial.h"
#include "platform/ExportSheet.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace vexor {
namespace {

void Write(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

// One round trip: the mask a source declares, the choice made by the user, and the array expected
// from the two. Elements carry no names, so their place alone tells which option they mean.
struct PositionCase {
  std::int32_t declared;
  ExportationChoice choice;
  ExportationOptions expected;
};

TEST(ExportationOptions, ElementsFollowTheDeclaredBitsInTheirFixedOrder) {
  ExportationChoice all;
  all.MergeDateTime = true;
  all.StartEnd = false;
  all.Linearise = true;
  all.InsertMissing = false;
  all.Interval = 180;
  ExportationChoice panel;
  panel.MergeDateTime = false;
  panel.InsertMissing = true;
  panel.Interval = 60;
  // The masks add up 2 for merge, 4 for start and end, 8 for insert, 16 for linearise and 32 for
  // the interval. So 43 is 32 + 8 + 2 + 1 and gives three elements, as bit 1 adds none. Linearise
  // comes before insert although its bit is the higher one.
  const PositionCase cases[] = {
      // Open file, merge, insert and interval: (merge, insert, interval).
      {43, panel, {false, true, 60}},
      // Open file, merge, start and end, insert.
      {15, all, {true, false, false}},
      // Linearise stands before insert.
      {63, all, {true, false, true, false, 180}},
      {16 + 8, all, {true, false}},
      {32, all, {180}},
      // Bit 1 alone gives no element.
      {1, all, {}},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(c.declared);
    const ExportationOptions built = BuildExportationOptions(c.declared, c.choice);
    EXPECT_EQ(built, c.expected);
    const std::optional<ExportationChoice> read = ReadExportationOptions(c.declared, built);
    ASSERT_TRUE(read.has_value());
    // Only what is declared comes back; the rest keeps its default.
    ExportationChoice only;
    // Comparing with c.choice itself would fail for a partial mask. With 32 declared, the array
    // holds just 180, so the merge choice is lost on the way and must read as its default.
    if (c.declared & ExportationOption::MergeDateTime) only.MergeDateTime = c.choice.MergeDateTime;
    if (c.declared & ExportationOption::StartEnd) only.StartEnd = c.choice.StartEnd;
    if (c.declared & ExportationOption::Linearise) only.Linearise = c.choice.Linearise;
    if (c.declared & ExportationOption::InsertMissing) only.InsertMissing = c.choice.InsertMissing;
    if (c.declared & ExportationOption::Interval) only.Interval = c.choice.Interval;
    EXPECT_EQ(*read, only);
  }
}

TEST(ExportationOptions, ReaderTakesPositionsAsTheSourceDeclaresThem) {
  // The same three elements mean other options to a source declaring 15.
  const ExportationOptions array{false, true, true};
  const std::optional<ExportationChoice> read = ReadExportationOptions(15, array);
  ASSERT_TRUE(read.has_value());
  EXPECT_FALSE(read->MergeDateTime);
  EXPECT_TRUE(read->StartEnd);
  EXPECT_TRUE(read->InsertMissing);
  // Mask 15 lacks the interval bit, so no minutes are read and the field stays 0. Under 43 the
  // third true would be refused, since minutes are expected there.
  EXPECT_EQ(read->Interval, 0);
}

TEST(ExportationOptions, ReaderRefusesAnArrayThatDoesNotMatch) {
  const std::pair<std::int32_t, ExportationOptions> refused[] = {
      {43, {false, true}},            // one short
      {43, {false, true, 60, true}},  // one over
      {43, {false, true, true}},      // a Boolean for the minutes
      {43, {false, 60, 60}},          // minutes for a box
      {43, {false, true, 0}},         // no interval
      {43, {false, true, -15}},       // nor a negative one
      {1, {true}},                    // bit 1 has no element
  };
  for (const auto& [declared, options] : refused) {
    SCOPED_TRACE(::testing::Message() << declared << " with " << options.size() << " elements");
    EXPECT_FALSE(ReadExportationOptions(declared, options).has_value());
  }
}

// Gives a small valid sheet and a fresh folder. error_ starts with a text so that a successful
// write has to clear it to pass.
class ExportationWriter : public ::testing::Test {
 protected:
  ExportSheet Sheet() const {
    ExportSheet sheet;
    sheet.Title = "Medições";
    sheet.Rows = {{ExportCell::Text("Consumo"), ExportCell::Number(12.5)}};
    return sheet;
  }
  test::TempDir dir_;
  std::string error_ = "old text";
};

TEST_F(ExportationWriter, WritesTextAndWorkbookOverAnOldFile) {
  const fs::path txt = dir_ / "dados.txt";
  Write(txt, "old");
  EXPECT_EQ(WriteExportationSheet(Sheet(), txt.string(), ExportationFileType::Text, error_), 0);
  EXPECT_EQ(error_, "");
  EXPECT_NE(test::FileBytes(txt).find("Consumo"), std::string::npos);
  const fs::path xlsx = dir_ / "dados.xlsx";
  EXPECT_EQ(WriteExportationSheet(Sheet(), xlsx.string(), ExportationFileType::Spreadsheet, error_), 0);
  // An xlsx workbook is a ZIP archive, whose first two bytes are PK. That proves the kind of file
  // without unpacking it.
  EXPECT_EQ(test::FileBytes(xlsx).substr(0, 2), "PK");
}

TEST_F(ExportationWriter, TargetThatCannotBeReplacedIsMinusOneAndUntouched) {
  const fs::path target = dir_ / "dados.xlsx";
  // A folder with a file in it takes the target's name, so no file can be moved over it. The inner
  // file shows afterwards whether anything was removed in the attempt.
  fs::create_directory(target);
  Write(target / "inside.txt", "kept");
  EXPECT_EQ(WriteExportationSheet(Sheet(), target.string(), ExportationFileType::Spreadsheet, error_),
            ExportationStatus::NotReplaced);
  EXPECT_EQ(test::FileBytes(target / "inside.txt"), "kept");
  // A folder that does not exist takes no file either.
  EXPECT_EQ(WriteExportationSheet(Sheet(), (dir_ / "none" / "dados.txt").string(), ExportationFileType::Text, error_),
            ExportationStatus::NotReplaced);
}

TEST_F(ExportationWriter, FailedWriteIsMinusFourWithItsTextAndKeepsTheOldFile) {
  const fs::path target = dir_ / "dados.xlsx";
  Write(target, "old workbook");
  // Wider than a workbook can hold.
  ExportSheet wide = Sheet();
  // A worksheet ends at 16384 columns, so this row is one cell too wide. The old workbook must
  // survive a failure that happens while the new one is being made.
  wide.Rows.push_back(std::vector<ExportCell>(16385, ExportCell::Number(1)));
  EXPECT_EQ(WriteExportationSheet(wide, target.string(), ExportationFileType::Spreadsheet, error_),
            ExportationStatus::Failed);
  EXPECT_EQ(error_, kExportTargetFailed);
  EXPECT_EQ(test::FileBytes(target), "old workbook");
  EXPECT_EQ(WriteExportationSheet(Sheet(), target.string(), 2, error_), ExportationStatus::Failed);
  EXPECT_EQ(error_, "Tipo de arquivo desconhecido.");
  EXPECT_EQ(test::FileBytes(target), "old workbook");
}

TEST(FakeExportationSource, ReadsItsOptionsAndWritesThroughTheSharedWriter) {
  test::TempDir dir;
  testing::FakeExportationSource source;
  IExportation_& exportation = source;
  std::string error;
  const fs::path file = dir / "dados.txt";
  ExportationChoice choice;
  choice.MergeDateTime = true;
  choice.Interval = 60;
  const double start = DateSerial(2020, 10, 1);
  // Dates are day numbers, so 0.25 is six hours; at 60 minutes that makes six rows.
  EXPECT_EQ(exportation.Export(file.string(), 1, start, start + 0.25, BuildExportationOptions(43, choice), error), 0);
  const std::string text = test::FileBytes(file);
  EXPECT_NE(text.find("Data e hora"), std::string::npos);
  // Six hours of hourly rows and the header.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
  // Options built for another source are refused, nothing written.
  EXPECT_EQ(
      exportation.Export((dir / "b.txt").string(), 1, start, start + 1, BuildExportationOptions(15, choice), error),
      ExportationStatus::Failed);
  EXPECT_FALSE(fs::exists(dir / "b.txt"));
}

}  // namespace
}  // namespace vexor
