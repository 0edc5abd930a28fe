// The CCEE-TXT and CCEE-XML files of an NBR 14522 meter: names, number texts,
// residuals, line counts, golden files, xmllint, and what a failure leaves.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/CodePage.h"
#include "common/DaySerial.h"
#include "support/CommandOutput.h"
#include "support/GoldenText.h"
#include "support/SourcePath.h"
#include "units/exports/CceeFiles.h"
#include "units/nbr14522/exports/Nbr14522Files.h"
#include "units/nbr14522/exports/exports_fixture.h"

namespace vexor::nbr14522 {
namespace {

namespace fs = std::filesystem;
using exports::FiveMinuteSeries;

// A series of `rows` intervals from `start` with the same Wh in each.
FiveMinuteSeries Flat(double start, std::size_t rows, std::vector<double> values) {
  // The number of values passed sets the column count, and each interval then appends one full
  // row, so Values holds rows × columns numbers, row after row.
  FiveMinuteSeries s{start, values.size(), {}};
  for (std::size_t i = 0; i < rows; ++i) s.Values.insert(s.Values.end(), values.begin(), values.end());
  return s;
}

// Decodes the file from Windows-1252 and splits it at CR LF, so the tests can compare accented
// text and address lines by index. Each line must end in CR LF, the last one included; that final
// break adds no empty entry.
std::vector<std::string> Lines(const std::string& bytes) {
  const std::string text = Win1252ToUtf8(bytes);
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

TEST(CceeNumbers, SeparatorsRoundingAndResiduals) {
  EXPECT_EQ(exports::CceeTxtNumber(0.1234, PtBrLocale()), "0,123");
  // No thousands separator is written, and the tie in the third decimal goes up.
  EXPECT_EQ(exports::CceeTxtNumber(1234.5675, PtBrLocale()), "1234,568");
  EXPECT_EQ(exports::CceeTxtNumber(-0.012, PtBrLocale()), "-0,012");
  EXPECT_EQ(exports::CceeXmlNumber(0.1234), "0.123");
  EXPECT_EQ(exports::CceeXmlNumber(0.0005), "0.001");
  // The same tie as the XML text above, but here it goes to the even digit: 0.0005 gives 0 while
  // the text says 0.001. For 0.0015 the even digit is the upper one, 0.002.
  EXPECT_EQ(exports::RoundHalfEven3(0.0005), 0);
  EXPECT_EQ(exports::RoundHalfEven3(0.0015), 0.002);
}

TEST(CceeNames, VectorsDefaultsAndRefusedCodes) {
  // The TXT name keeps only year and month of the date; the XML name carries the full day with a
  // midnight time.
  EXPECT_EQ(exports::CceeTxtFileName("/x/", "AG01", "AT02", DateSerial(2020, 3, 20)), "/x/AG01-AT02 (2020.03).txt");
  EXPECT_EQ(exports::CceeXmlFileName("/x/", "00000000000000", DateSerial(2020, 3, 16)),
            "/x/SCDE_00000000000000_ME_20200316000000.xml");
  std::string reason;
  // Empty codes are accepted and replaced by default words. Joining the three fields checks them
  // all in one comparison.
  const auto names = exports::CceeTxtNamesOf("", "", "", reason);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->AgentCode + names->AssetCode + names->AssetType, "AgenteAtivoIdentificação");
  // Refused codes: one with a path in it, one of seven characters, one with a control character.
  EXPECT_FALSE(exports::CceeTxtNamesOf("../x", "A", "", reason));
  EXPECT_FALSE(exports::CceeTxtNamesOf("A", "1234567", "", reason));
  EXPECT_FALSE(exports::CceeTxtNamesOf("A\x01", "B", "", reason));
  EXPECT_EQ(exports::CceeXmlIdentificationOf("", reason).value_or(""), "Identificação");
  EXPECT_FALSE(exports::CceeXmlIdentificationOf("123456789012345", reason));
}

class CceeFolder : public ::testing::Test {
 protected:
  // The folder has to exist before it is opened, since the tests write through the handle kept in
  // open.
  void SetUp() override {
    fs::create_directories(folder);
    open = OpenFolder::Open(Folder());
  }
  // Ends in a slash because the name functions put the file name straight after it.
  std::string Folder() const { return folder.string() + "/"; }
  const OpenFolder& Dir() const { return open; }
  test::TempDir dir;
  fs::path folder = dir / "CCEE";
  fs::path golden = test::TestSourceDir(__FILE__) / "golden";
  // Declared after dir, so it is destroyed before the temporary directory object.
  OpenFolder open;
};

TEST_F(CceeFolder, TxtMonthsLinesAndResiduals) {
  struct Case {
    int month, days;
    bool propagate;
    std::size_t lines;
    std::vector<std::string> firstHours;
  };
  // The line counts are 3 + 26 per day: 3 + 30 × 26 = 783 and 3 + 31 × 26 = 809. With propagation,
  // hour 1 rounds 0.0004 to 0.000 and carries 0.0004; hour 2 has 0.0008, writes 0.001 and carries
  // -0.0002; hour 3 is left with 0.0002 and writes 0.000. Without it each hour rounds to 0.000 by
  // itself.
  for (const Case& c : {Case{4, 30, false, 783, {"1;0,000", "2;0,000", "3;0,000"}},
                        Case{3, 31, true, 809, {"1;0,000", "2;0,001", "3;0,000"}}}) {
    const double start = DateSerial(2020, c.month, 1), end = DateSerial(2020, c.month + 1, 1);
    // 0.0004 MWh in each of the first three hours, nothing after.
    FiveMinuteSeries s = Flat(start, 36, {400.0 / 12});
    // Fills the rest of the month with -1, the mark of a missing value, at 288 intervals a day.
    s.Values.resize(static_cast<std::size_t>(c.days) * 288, -1);
    const auto files =
        exports::WriteCceeTxt({Dir(), start, end, {"AG01", "AT02", "Identificação"}, c.propagate, nullptr}, s);
    ASSERT_EQ(files.size(), 1u);
    const std::vector<std::string> l = Lines(test::ReadFile(files[0].FileName));
    EXPECT_EQ(l.size(), c.lines);
    EXPECT_EQ(l[3], "AG01;AT02;Identificação;01/0" + std::to_string(c.month) + "/2020");
    EXPECT_EQ(std::vector<std::string>(l.begin() + 4, l.begin() + 7), c.firstHours);
    // An hour without values keeps its line but has nothing after the separator, which sets it
    // apart from a measured 0,000.
    EXPECT_EQ(l[7], "4;");
  }
  // Not complete by EndDate: nothing.
  EXPECT_TRUE(
      exports::WriteCceeTxt(
          {Dir(), DateSerial(2020, 5, 1), DateTimeSerial(2020, 5, 31, 23, 55, 0), {"A", "B", "C"}, false, nullptr},
          Flat(DateSerial(2020, 5, 1), 10, {1}))
          .empty());
}

TEST_F(CceeFolder, FailedWriteLeavesNothingAndExistingFileStays) {
  const double start = DateSerial(2020, 3, 1);
  const FiveMinuteSeries s = Flat(start, 31 * 288, {1000});
  const exports::CceeTxtRequest r{Dir(), start, DateSerial(2020, 4, 1), {"AG01", "AT02", "X"}, false, nullptr};
  // A folder in the file's place: the write fails and leaves no temporary file.
  const std::string name = exports::CceeTxtFileName(Folder(), "AG01", "AT02", start);
  fs::create_directories(folder / "sub");
  // sub exists but missing is never created, so the write has no folder to go to. An empty sub
  // afterwards shows that neither the folder nor a partial file appeared.
  const OpenFolder missing = OpenFolder::Open(Folder() + "sub/missing/");
  const exports::CceeTxtRequest inside{missing, start, DateSerial(2020, 4, 1), r.Names, false, nullptr};
  const auto failed = exports::WriteCceeTxt(inside, s);
  // A failed write is still listed, with Result -1, whereas a file that already exists gives an
  // empty list and keeps its content.
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].Result, -1);
  EXPECT_TRUE(fs::is_empty(folder / "sub"));
  test::WriteText(name, "kept");
  EXPECT_TRUE(exports::WriteCceeTxt(r, s).empty());
  EXPECT_EQ(test::ReadFile(name), "kept");
}

TEST_F(CceeFolder, XmlDayEscapedAndWellFormed) {
  const double day = DateSerial(2020, 3, 15);
  // Ep+ 123.4 Wh, Eq+ ind 10, Eq+ cap missing, Ep- missing, Eq- ind missing, Eq- cap 2.
  const FiveMinuteSeries s = Flat(day, 288, {123.4, 10, -1, -1, -1, 2});
  const auto files = exports::WriteCceeXml({Dir(), day, day + 1, "A&B<C>", "12345678", false}, s);
  ASSERT_EQ(files.size(), 1u);
  // The identification goes into the name as it is and is escaped only inside the XML. The stamp
  // is the end of the day covered, so 15 March is named 20200316.
  EXPECT_EQ(files[0].FileName, Folder() + "SCDE_A&B<C>_ME_20200316000000.xml");
  const std::vector<std::string> l = Lines(test::ReadFile(files[0].FileName));
  EXPECT_EQ(l[3], "<nmro_serie>12345678</nmro_serie>");
  EXPECT_EQ(l[4], "<nmro_mae>A&amp;B&lt;C&gt;</nmro_mae>");
  EXPECT_EQ(l[6], "<energia const_integ=\"300\">");
  EXPECT_EQ(l[7], "<leitura_energ data=\"2020-03-15\" hora=\"00:05:00\">");
  EXPECT_EQ(l[8], "<e_atv_in>0.123</e_atv_in>");
  // Inductive Eq+ and capacitive Eq- are added: 10 + 2 = 12, written as 0.012 after division by
  // 1000.
  EXPECT_EQ(l[9], "<e_rtv_in>0.012</e_rtv_in>");
  EXPECT_EQ(l[10], "</leitura_energ>");  // e_atv_out and e_rtv_out have no value
  // Readings are stamped with the end of their interval, so the last one falls on the next date.
  // It starts 7 lines from the end: its own 4 and the 3 closing ones.
  EXPECT_EQ(l[l.size() - 7], "<leitura_energ data=\"2020-03-16\" hora=\"00:00:00\">");
  // 7 lines before the readings, 4 for each of the 288 readings, 3 after them.
  EXPECT_EQ(l.size(), 7 + 288 * 4 + 3u);
  // The single quotes keep the shell from acting on the & and < in the file name.
  const test::CommandOutput lint = test::RunCommand("xmllint --noout '" + files[0].FileName + "' 2>&1");
  EXPECT_TRUE(lint.Ok()) << lint.Text;
}

TEST_F(CceeFolder, XmlResidualsPerElement) {
  const double day = DateSerial(2020, 3, 15);
  const auto files =
      exports::WriteCceeXml({Dir(), day, day + 1, "X", "1", true}, Flat(day, 3, {0.4, -1, -1, 0.4, -1, -1}));
  const std::vector<std::string> l = Lines(test::ReadFile(files.at(0).FileName));
  // Each element carries its own residual. Were it shared, the second 0.0004 would make 0.0008 and
  // e_atv_out would already show 0.001 here.
  EXPECT_EQ(l[8] + l[9], "<e_atv_in>0.000</e_atv_in><e_atv_out>0.000</e_atv_out>");
  EXPECT_EQ(l[12] + l[13], "<e_atv_in>0.001</e_atv_in><e_atv_out>0.001</e_atv_out>");
  EXPECT_EQ(l[16], "<e_atv_in>0.000</e_atv_in>");
  EXPECT_EQ(l[19], "<leitura_energ data=\"2020-03-15\" hora=\"00:20:00\">");
  EXPECT_EQ(l[20], "</leitura_energ>");  // no value: the reading stays empty
}

// The writers over the meter's cache: one month and two days of counters.
class Nbr14522CceeCache : public CceeFolder {
 protected:
  void SetUp() override {
    // The base must run first, as it creates and opens the folder the exports write to.
    CceeFolder::SetUp();
    cache.Put("Faturamento atual", {{"Início", start},
                                    {"Término", start + 2},
                                    {"Comando 21 (01-02-03)", test::Hex(test::Parameters(0x21, {1, 16, 17}))},
                                    {"Comando 21 (04-05-06)", test::Hex(test::Parameters(0x21, {20, 21, 22}))}});
    // 576 records are two days of 288, from 30 March up to midnight of 1 April.
    cache.Counters(0, start, 576, [](int i) { return std::array<std::int32_t, 3>{100 + i % 7, 20 + i % 3, i % 2}; });
    cache.Counters(1, start, 576, [](int i) { return std::array<std::int32_t, 3>{i % 5, 0, 3}; });
  }
  test::ExportCache cache{1, 138, 40};
  const double start = DateSerial(2020, 3, 30);
};

TEST_F(Nbr14522CceeCache, TxtGoldenReadBack) {
  const CceeWriteResult r =
      ExportCCEETxt(cache.Path(), Dir(), DateSerial(2020, 3, 1), 0, "AG01", "AT02", "", "2", true);
  ASSERT_TRUE(r.Error.empty()) << r.Error;
  ASSERT_EQ(r.Files.size(), 1u);
  EXPECT_EQ(fs::path(r.Files[0].FileName).filename(), "AG01-AT02 (2020.03).txt");
  const test::Run read = test::Python("txt_reader.py", "'" + r.Files[0].FileName + "'");
  ASSERT_EQ(read.Status, 0) << read.Out;
  // 48 valued hours are the two days of counters. The sum is Ep+ less Ep-: counts of 59323 - 1150
  // = 58173, times 1 × 138 × 40 = 5520 Wh, give 321.11496 MWh.
  EXPECT_EQ(read.Out, "lines 809 days 31 agent AG01 asset AT02 type Identificação valued 48 sum 321.115\n");
  test::ExpectGoldenFile(golden / "AG01-AT02 (2020.03).txt", test::ReadFile(r.Files[0].FileName));
  // A code that would leave the folder: no file, the reason.
  const CceeWriteResult refused = ExportCCEETxt(cache.Path(), Dir(), 0, 0, "../x", "AT02", "", "0", false);
  EXPECT_TRUE(refused.Files.empty());
  EXPECT_FALSE(refused.Error.empty());
}

TEST_F(Nbr14522CceeCache, XmlGoldenWellFormed) {
  const CceeWriteResult r = ExportCCEEXml(cache.Path(), Dir(), 0, 0, "00000000000000", "0", false);
  ASSERT_TRUE(r.Error.empty()) << r.Error;
  ASSERT_EQ(r.Files.size(), 2u);  // 30 and 31 March; 1 April is not complete
  EXPECT_EQ(fs::path(r.Files[1].FileName).filename(), "SCDE_00000000000000_ME_20200401000000.xml");
  for (const ExportedFile& f : r.Files) {
    const test::CommandOutput lint = test::RunCommand("xmllint --noout '" + f.FileName + "' 2>&1");
    EXPECT_TRUE(lint.Ok()) << lint.Text;
  }
  const std::string text = test::ReadFile(r.Files[1].FileName);
  // The serial number is not an argument of the export, so it has to come from the cache.
  EXPECT_NE(text.find("<nmro_serie>12345678</nmro_serie>"), std::string::npos);
  test::ExpectGoldenFile(golden / "SCDE_00000000000000_ME_20200401000000.xml", text);
}

}  // namespace
}  // namespace vexor::nbr14522
