// The Itron Q1000 CCEE files over records the test writes: periods, names,
// layouts, scaling, compositions, residuals, refused names, and every value
// recomputed by an independent reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "common/CodePage.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/CommandOutput.h"
#include "support/DataHome.h"
#include "support/FolderSwap.h"
#include "support/SourcePath.h"
#include "support/TempDir.h"
#include "units/framework/modUnit.h"
#include "units/itron/ItronQ1000Files.h"
#include "units/itron/itron_fixture.h"

namespace vexor::itron {
namespace {

namespace fs = std::filesystem;
// The leading zeros matter: the id is part of the database's name and is written to the XML as
// text.
constexpr const char* kId = "00012345";

using Counters = std::array<std::int32_t, 8>;  // Wh ±, varh ±, SLC Wh ±, SLC varh ±

// Gives each test its own data folder with one meter's database and two empty export folders, so
// no file or record passes from one test to another.
class ItronCcee : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    // The exports scale counts by K × Kv × Ki × 0.01, so these constants give a factor of 1: a
    // count of 7000 is 7.000 in the XML and 0.007 MWh in the text file.
    ASSERT_TRUE(test::CreateItronDatabase(kId, {{"K", 100.0}, {"Kv", 1.0}, {"Ki", 1.0}}).ok());
    fs::create_directories(xml);
    fs::create_directories(txt);
  }
  std::string Db() const { return DataFolder() + "Itron-Q1000-" + kId + ".mdb"; }
  // The closing slash is needed, since tests append file names directly to these paths.
  std::string Xml() const { return xml.string() + "/"; }
  std::string Txt() const { return txt.string() + "/"; }
  // Opened anew at each call, because several tests delete and recreate the folder between exports
  // and a handle from before would still mean the deleted one.
  OpenFolder XmlDir() const { return OpenFolder::Open(Xml()); }
  OpenFolder TxtDir() const { return OpenFolder::Open(Txt()); }
  // Records stamped from `first` every `step` minutes up to `last`, counters of each from `value`.
  void Records(double first, double last, int step, const std::function<Counters(int)>& value) {
    auto db = DaoDatabase::Open(Db());
    ASSERT_TRUE(db);
    // One transaction takes the whole series, which can run to thousands of records. A failed
    // ASSERT leaves only this helper, not the test that called it.
    DaoTransaction tx(*db);
    ASSERT_TRUE(tx.Begin().ok());
    auto rs = db->OpenRecordset("Medições");
    ASSERT_TRUE(rs);
    // The order must match that of Counters, since the loop below pairs the two by index.
    static const char* kFields[8] = {"Wh +",     "Wh -",     "varh +",     "varh -",
                                     "SLC Wh +", "SLC Wh -", "SLC varh +", "SLC varh -"};
    int i = 0;
    // Each stamp is computed from the first one and not from its predecessor, so rounding does not
    // add up over a long series: with a step of 35 the offsets are 0, 2100, 4200 seconds. A record
    // that falls exactly on `last` is written too.
    for (double t = first; CompareSeconds(t, last) <= 0; t = AddSeconds(first, std::int64_t{60} * step * ++i)) {
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Data", DaoValue(t)).ok());
      const Counters c = value(i);
      for (int k = 0; k < 8; ++k) ASSERT_TRUE(rs->SetField(kFields[k], DaoValue(c[k])).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
    ASSERT_TRUE(tx.Commit().ok());
  }
  // Edits the settings row in place. The exports are given only the database's path, so the next
  // one works with the new constants.
  void Constants(double k, double kv, double ki) {
    auto db = DaoDatabase::Open(Db());
    auto rs = db->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs->Edit().ok());
    ASSERT_TRUE(rs->SetField("K", k).ok());
    ASSERT_TRUE(rs->SetField("Kv", kv).ok());
    ASSERT_TRUE(rs->SetField("Ki", ki).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  // Converts the file from Windows-1252 so that it can be compared with the UTF-8 literals here.
  // Only CR LF ends a line, and a remainder without it is marked: a file holding just "kept" gives
  // "kept<no CR LF>". Comparing the last line therefore also checks how the file ends. A file that
  // cannot be opened gives no lines.
  static std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = Win1252ToUtf8(ss.str());
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        out.push_back(text.substr(at) + "<no CR LF>");
        break;
      }
      out.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return out;
  }
  // Appends a result other than 0 to the name, as in "x.xml -1", so comparing the names also
  // checks that the files succeeded.
  static std::vector<std::string> Names(const std::vector<ExportedFile>& files) {
    std::vector<std::string> out;
    for (const ExportedFile& f : files) out.push_back(GetFileNameOf(f) + (f.Result == 0 ? "" : " " + std::to_string(f.Result)));
    return out;
  }
  static std::string GetFileNameOf(const ExportedFile& f) { return fs::path(f.FileName).filename().string(); }
  // Has a separate Python script recompute the values from the database and compare them with both
  // folders, so that an error in the exporter's own arithmetic is not repeated in the check. Its
  // error output is joined to the text, which the tests print on failure.
  test::CommandOutput Reader(const std::string& xmlComp, const std::string& txtComp, bool propagate,
                             const std::string& codes = "'' '' ''") {
    return test::RunCommand("/usr/bin/python3 '" + (test::TestSourceDir(__FILE__) / "ccee_reader.py").string() +
                            "' '" + Db() + "' '" + xml.string() + "' '" + txt.string() + "' '" + xmlComp + "' '" +
                            txtComp + "' " + (propagate ? "1 " : "0 ") + codes + " 2>&1");
  }

  // Must stay the first member: home and the two paths are built from it, and it is destroyed
  // after them.
  test::TempDir dir;
  test::DataHome home{dir.path()};
  fs::path xml = dir / "export" / "CCEE-XML";
  fs::path txt = dir / "export" / "CCEE-TXT";
};

// Gives each counter its own multiplier and modulus, so that a mixed-up field or a shifted record
// changes the totals. Record 0 is zero in all eight counters; record 1 is 37, 53, 71, 13, 29, 17,
// 41, 7.
Counters Varied(int i) {
  return {(i * 37) % 5000, (i * 53) % 3000, (i * 71) % 4000, (i * 13) % 2000,
          (i * 29) % 6000, (i * 17) % 1000, (i * 41) % 3500, (i * 7) % 900};
}

TEST_F(ItronCcee, WholePeriodFilesInDateOrderEveryValueReadBack) {
  // A record every 35 minutes lands on changing hours and reading counts.
  Records(DateTimeSerial(2020, 3, 10, 12, 0, 0), DateTimeSerial(2020, 5, 2, 8, 0, 0), 35, Varied);
  // Factor 120 × 1.5 × 2 × 0.01 = 3.6, which leaves fractions for the rounding and the carried
  // residuals to work on.
  Constants(120, 1.5, 2);
  for (const bool propagate : {false, true}) {
    // The folders are emptied for each round because files already there are skipped; the second
    // round would otherwise export nothing.
    fs::remove_all(xml), fs::remove_all(txt), fs::create_directories(xml), fs::create_directories(txt);
    // Two zeros as the period mean the whole span of the records, cut to days that are complete.
    const CceeWriteResult x = ExportCCEEXml_Itron_Q1000(Db(), XmlDir(), 0, 0, "", "1", propagate);
    const CceeWriteResult t = ExportCCEETxt_Itron_Q1000(Db(), TxtDir(), 0, 0, "", "", "", "2", propagate);
    EXPECT_EQ(x.Error + t.Error, "");
    // 22 days of March, 30 of April and 1 of May. The records end on 2 May at 08:00, so that day
    // is not complete and gets no file.
    ASSERT_EQ(x.Files.size(), 53u);  // 10 March to 1 May, named after the next midnight
    EXPECT_EQ(GetFileNameOf(x.Files.front()), "SCDE_Identificação_ME_20200311000000.xml");
    EXPECT_EQ(GetFileNameOf(x.Files.back()), "SCDE_Identificação_ME_20200502000000.xml");
    EXPECT_TRUE(std::is_sorted(x.Files.begin(), x.Files.end(),
                               [](const ExportedFile& a, const ExportedFile& b) { return a.FileName < b.FileName; }));
    for (const ExportedFile& f : x.Files) EXPECT_EQ(f.Result, 0) << f.FileName;
    // With the codes empty the name falls back to "Agente-Ativo". May gets no file because its
    // month is not over in the records.
    EXPECT_EQ(Names(t.Files), (std::vector<std::string>{"Agente-Ativo (2020.03).txt", "Agente-Ativo (2020.04).txt"}));
    const test::CommandOutput r = Reader("1", "2", propagate);
    ASSERT_TRUE(r.Ok()) << r.Text;
    EXPECT_NE(r.Text.find("bad 0\n"), std::string::npos) << r.Text;
    EXPECT_EQ(r.Text.find("mismatch"), std::string::npos) << r.Text;
    // 21 is the number of readings in the first file: from 12:00 every 35 minutes, the last before
    // midnight is 20 × 35 = 700 minutes later, at 23:40.
    EXPECT_NE(r.Text.find("SCDE_Identificação_ME_20200311000000.xml 21 00012345 Identificação"), std::string::npos)
        << r.Text;
    // 31 × 24 = 744 hours: the file covers the whole of March although the records begin on the
    // 10th.
    EXPECT_NE(r.Text.find("txt Agente-Ativo (2020.03).txt 744"), std::string::npos) << r.Text;
    // Again: every file is there, nothing is listed or rewritten.
    EXPECT_TRUE(ExportCCEEXml_Itron_Q1000(Db(), XmlDir(), 0, 0, "", "1", propagate).Files.empty());
    EXPECT_TRUE(ExportCCEETxt_Itron_Q1000(Db(), TxtDir(), 0, 0, "", "", "", "2", propagate).Files.empty());
  }
}

TEST_F(ItronCcee, MonthLayoutsAndTheMidnightRecord) {
  struct Case {
    int year, month, days;
  };
  // One month each of 31, 28 and 29 days. The three share one database, so each export must keep
  // to the period it is given.
  for (const Case c : {Case{2021, 1, 31}, Case{2021, 2, 28}, Case{2020, 2, 29}}) {
    SCOPED_TRACE(c.month);
    const double S = DateSerial(c.year, c.month, 1);
    Records(AddSeconds(S, 300), AddSeconds(S, 300), 5, Varied);
    Records(S + 1, S + 1, 5, [](int) { return Counters{7000, 0, 0, 0, 0, 0, 0, 0}; });  // midnight of the 2nd
    const CceeWriteResult t = ExportCCEETxt_Itron_Q1000(Db(), TxtDir(), S, S + c.days, "AG", "AT", "TP", "0", false);
    ASSERT_EQ(t.Files.size(), 1u);
    const std::vector<std::string> lines = Lines(t.Files[0].FileName);
    // Two lines at the top, then for each day a "***", a heading and 24 hours, and one closing
    // "***": for January 2 + 31 × 26 + 1 = 809.
    ASSERT_EQ(lines.size(), 2u + c.days * 26u + 1u);
    EXPECT_EQ(lines[2], "***");
    EXPECT_EQ(lines[3], "AG;AT;TP;01/" + std::string(c.month < 10 ? "0" : "") + std::to_string(c.month) + "/" +
                            std::to_string(c.year));
    // The record at 00:05 has zero counts and gives 0,000, while hour 2 has no record and stays
    // blank after the semicolon. The two cases must remain distinguishable.
    EXPECT_EQ(lines[4], "1;0,000");
    EXPECT_EQ(lines[5], "2;");
    EXPECT_EQ(lines[27], "24;0,007");  // the record at midnight ends the 1st
    EXPECT_EQ(lines[28], "***");
    EXPECT_EQ(lines.back(), "***");
  }
  // January's two records are still in the database. The one stamped at midnight of the 2nd
  // belongs to the day it ends, so it is in the first file and the second has none.
  const CceeWriteResult x = ExportCCEEXml_Itron_Q1000(Db(), XmlDir(), DateSerial(2021, 1, 1), DateSerial(2021, 1, 3),
                                                      "MED", "0", false);
  ASSERT_EQ(Names(x.Files),
            (std::vector<std::string>{"SCDE_MED_ME_20210102000000.xml", "SCDE_MED_ME_20210103000000.xml"}));
  const std::vector<std::string> first = Lines(x.Files[0].FileName);
  EXPECT_EQ(first[0], "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  EXPECT_EQ(first[3], "<nmro_serie>00012345</nmro_serie>");
  EXPECT_EQ(first[4], "<nmro_mae>MED</nmro_mae>");
  const auto at = std::find(first.begin(), first.end(), "<leitura_energ data=\"2021-01-02\" hora=\"00:00:00\">");
  ASSERT_NE(at, first.end());
  EXPECT_EQ(*(at + 1), "<e_atv_in>7.000</e_atv_in>");
  // Two closing lines follow the end of the energy element, as they do in the ten-line file
  // without readings below.
  EXPECT_EQ(first[first.size() - 3], "</energia>");
  // A day without records: head and tail only.
  const std::vector<std::string> second = Lines(x.Files[1].FileName);
  // Seven lines of head and three of tail; in a file with readings the first of them begins at
  // index 7.
  EXPECT_EQ(second.size(), 10u);
  EXPECT_EQ(second[7], "</energia>");
}

TEST_F(ItronCcee, ResidualsCarriedOverHours) {
  // Factor 1: 400 a hour is 0.0004 MWh.
  const double S = DateSerial(2020, 3, 1);
  // The record at 01:00 ends hour 1, so the three records fill the hours 1, 2 and 3 with 400 each.
  Records(AddSeconds(S, 3600), AddSeconds(S, 3 * 3600), 60, [](int) { return Counters{400, 0, 0, 0, 0, 0, 0, 0}; });
  // With carrying, 0.0004 is written as 0.000 and kept; hour 2 has 0.0008, written as 0.001, which
  // leaves −0.0002; hour 3 has 0.0002 and is written as 0.000. Without carrying, each 0.0004 is
  // rounded by itself and lost.
  for (const auto& [propagate, expected] :
       {std::pair{true, std::vector<std::string>{"1;0,000", "2;0,001", "3;0,000"}},
        std::pair{false, std::vector<std::string>{"1;0,000", "2;0,000", "3;0,000"}}}) {
    fs::remove_all(txt), fs::create_directories(txt);
    const CceeWriteResult t = ExportCCEETxt_Itron_Q1000(Db(), TxtDir(), S, S + 31, "", "", "", "0", propagate);
    ASSERT_EQ(t.Files.size(), 1u);
    const std::vector<std::string> lines = Lines(t.Files[0].FileName);
    // Index 4 is hour 1 of the first day, after the two top lines, the "***" and the day's
    // heading.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 7), expected);
  }
}

TEST_F(ItronCcee, CompositionsPickTheirFields) {
  const double S = DateSerial(2020, 3, 1);
  // 100 × 10 × 100 × 0.01 = 1000, so a count of 5000 is 5,000 MWh in the text file and 5000.000 in
  // the XML.
  Constants(100, 10, 100);  // factor 1000
  Records(AddSeconds(S, 300), AddSeconds(S, 300), 5,
          [](int) { return Counters{5000, 3000, 7000, 2000, 11000, 13000, 17000, 19000}; });
  // 0 and 1 take Wh + and Wh −, 2 and 3 their differences 5 − 3 and 3 − 5. 4 to 7 do the same with
  // the SLC counters: 11, 13, 11 − 13 and 13 − 11. A negative difference keeps its sign, and an
  // unknown or empty code counts as 0.
  const std::vector<std::pair<std::string, std::string>> txtCases{
      {"0", "5,000"},  {"1", "3,000"},   {"2", "2,000"},  {"3", "-2,000"}, {"4", "11,000"},
      {"5", "13,000"}, {"6", "-2,000"},  {"7", "2,000"},  {"9", "5,000"},  {"", "5,000"}};
  for (const auto& [composition, value] : txtCases) {
    fs::remove_all(txt), fs::create_directories(txt);
    const CceeWriteResult t = ExportCCEETxt_Itron_Q1000(Db(), TxtDir(), S, S + 31, "", "", "", composition, false);
    ASSERT_EQ(t.Files.size(), 1u);
    EXPECT_EQ(Lines(t.Files[0].FileName)[4], "1;" + value) << composition;
  }
  // 0 writes the four plain counters in order and 2 the SLC ones; 1 and 3 swap the + and − of each
  // pair, so that in becomes out. An unknown code counts as 0.
  const std::vector<std::pair<std::string, std::array<const char*, 4>>> xmlCases{
      {"0", {"5000.000", "3000.000", "7000.000", "2000.000"}},
      {"1", {"3000.000", "5000.000", "2000.000", "7000.000"}},
      {"2", {"11000.000", "13000.000", "17000.000", "19000.000"}},
      {"3", {"13000.000", "11000.000", "19000.000", "17000.000"}},
      {"x", {"5000.000", "3000.000", "7000.000", "2000.000"}}};
  static constexpr const char* kTags[4] = {"e_atv_in", "e_atv_out", "e_rtv_in", "e_rtv_out"};
  for (const auto& [composition, values] : xmlCases) {
    fs::remove_all(xml), fs::create_directories(xml);
    const CceeWriteResult x = ExportCCEEXml_Itron_Q1000(Db(), XmlDir(), S, S + 1, "M", composition, false);
    ASSERT_EQ(x.Files.size(), 1u);
    const std::vector<std::string> lines = Lines(x.Files[0].FileName);
    // The first reading opens at index 7, so its four values are at 8 to 11.
    for (std::size_t e = 0; e < 4; ++e)
      EXPECT_EQ(lines[8 + e], std::string("<") + kTags[e] + ">" + values[e] + "</" + kTags[e] + ">") << composition;
  }
}

TEST_F(ItronCcee, NoSettingsRowWritesZeros) {
  {
    // The inner block closes the database before the helper and the exports open it again.
    auto db = DaoDatabase::Open(Db());
    auto rs = db->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs->Delete().ok());
  }
  const double S = DateSerial(2020, 3, 1);
  Records(AddSeconds(S, 300), AddSeconds(S, 300), 5, Varied);
  const CceeWriteResult t = ExportCCEETxt_Itron_Q1000(Db(), TxtDir(), S, S + 31, "", "", "", "0", false);
  const CceeWriteResult x = ExportCCEEXml_Itron_Q1000(Db(), XmlDir(), S, S + 1, "", "0", false);
  ASSERT_EQ(t.Files.size(), 1u);
  ASSERT_EQ(x.Files.size(), 1u);
  EXPECT_EQ(Lines(t.Files[0].FileName)[4], "1;0,000");
  EXPECT_EQ(Lines(x.Files[0].FileName)[8], "<e_atv_in>0.000</e_atv_in>");
}

TEST_F(ItronCcee, RefusedNamesFailTheirFilesAndWriteNothingElsewhere) {
  const double S = DateSerial(2020, 3, 1);
  Records(AddSeconds(S, 300), DateSerial(2020, 4, 2), 60, Varied);
  // Both names contain a slash, so a path built from them would lead out of the export folder or
  // into a folder below it.
  for (const std::string bad : {"../x", "a/b"}) {
    SCOPED_TRACE(bad);
    const CceeWriteResult x = ExportCCEEXml_Itron_Q1000(Db(), XmlDir(), S, S + 2, bad, "0", false);
    // Each file of the period is still listed, with −1, so the caller can report which ones were
    // not written.
    ASSERT_EQ(x.Files.size(), 2u);
    for (const ExportedFile& f : x.Files) EXPECT_EQ(f.Result, -1);
    EXPECT_NE(x.Error, "");
    const CceeWriteResult t = ExportCCEETxt_Itron_Q1000(Db(), TxtDir(), 0, 0, bad, "A", "", "0", false);
    ASSERT_EQ(t.Files.size(), 1u);
    EXPECT_EQ(t.Files[0].Result, -1);
  }
  // Counts files at any depth below the export folder, so a half-written or temporary file left
  // behind would also fail the test.
  std::size_t entries = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir.path() / "export")) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 0u);
  EXPECT_FALSE(fs::exists(dir / "x_ME_20200302000000.xml"));
  // Accepted, and written as text in the file.
  const CceeWriteResult x = ExportCCEEXml_Itron_Q1000(Db(), XmlDir(), S, S + 1, "a<b>&\"", "0", false);
  // Characters that are special only in XML are allowed and stay as they are in the file's name;
  // only the text inside the file is escaped.
  ASSERT_EQ(Names(x.Files), (std::vector<std::string>{"SCDE_a<b>&\"_ME_20200302000000.xml"}));
  EXPECT_EQ(Lines(x.Files[0].FileName)[4], "<nmro_mae>a&lt;b&gt;&amp;&quot;</nmro_mae>");
}

TEST_F(ItronCcee, AFileThatCannotBeWrittenLeavesNothing) {
  const double S = DateSerial(2020, 3, 1);
  Records(AddSeconds(S, 300), DateSerial(2020, 4, 2), 60, Varied);
  // This folder is not created beforehand, and the export must not create it either: it lists the
  // month's file with −1.
  const std::string missing = (dir / "absent").string() + "/";
  const CceeWriteResult t = ExportCCEETxt_Itron_Q1000(Db(), OpenFolder::Open(missing), 0, 0, "", "", "", "0", false);
  ASSERT_EQ(t.Files.size(), 1u);
  EXPECT_EQ(t.Files[0].Result, -1);
  EXPECT_FALSE(fs::exists(dir / "absent"));
  // An existing file is kept as it is and not listed.
  std::ofstream(Txt() + "Agente-Ativo (2020.03).txt") << "kept";
  // A file already there is no failure: it is passed over by its name, whatever it contains.
  EXPECT_TRUE(ExportCCEETxt_Itron_Q1000(Db(), TxtDir(), 0, 0, "", "", "", "0", false).Files.empty());
  EXPECT_EQ(Lines(Txt() + "Agente-Ativo (2020.03).txt"), (std::vector<std::string>{"kept<no CR LF>"}));
  // An unreadable database: the reason, no file.
  const CceeWriteResult gone = ExportCCEEXml_Itron_Q1000(Db() + ".none", XmlDir(), 0, 0, "", "0", false);
  // Without a readable database the days are unknown, so nothing can be listed and only the error
  // tells of the failure.
  EXPECT_TRUE(gone.Files.empty());
  EXPECT_NE(gone.Error, "");
}


// Adds what the scheduled export needs: the settings stored in the meter's database, the unit's
// export folders and the run's own log.
class ItronAutomatic : public ItronCcee {
 protected:
  // Each format's settings are one string of comma-separated fields. In both the first field
  // switches the format on and the second and third are the copying and its folder. The
  // identification or the codes come later, so a folder left empty must keep its comma.
  void Settings(const std::string& xmlSettings, const std::string& txtSettings) {
    auto db = DaoDatabase::Open(Db());
    auto rs = db->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs->Edit().ok());
    ASSERT_TRUE(rs->SetField("Exportação - CCEE-XML", xmlSettings).ok());
    ASSERT_TRUE(rs->SetField("Exportação - CCEE-TXT", txtSettings).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  std::string Root() const { return ExportFolder() + "Itron-Q1000 " + kId + "/"; }
  // The time is passed in, so the stamps in the log are fixed. Which files are due depends on the
  // records and the files present.
  bool Run(double now) { return RunAutomaticExportation(ExportFolder(), kId, Db(), now); }
  std::vector<std::string> Log() const { return Lines(Root() + "~ log de exportação.txt"); }
  // Counts direct entries of any kind, folders included, and throws if the folder does not exist.
  static std::size_t Files(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
  // The base goes first, since it sets up the data home and the database this step builds on.
  void SetUp() override {
    ItronCcee::SetUp();
    ASSERT_TRUE(CreateExportationFolders(ExportFolder(), 70, kId));
  }
};

TEST_F(ItronAutomatic, ResumesAfterTheNewestFilesAndLogsEachFile) {
  Records(DateTimeSerial(2020, 3, 10, 12, 0, 0), DateTimeSerial(2020, 5, 2, 8, 0, 0), 60, Varied);
  Settings("True,False,,False,,False,MED,0,False", "True,False,,False,,AG,AT,TP,0,False");
  // The run is made in November, yet it exports only up to the last complete day and month of the
  // records, 1 May and April.
  ASSERT_TRUE(Run(DateTimeSerial(2020, 11, 1, 6, 15, 2)));
  EXPECT_EQ(Files(Root() + "CCEE-XML"), 53u);
  EXPECT_EQ(Files(Root() + "CCEE-TXT"), 2u);
  std::vector<std::string> log = Log();
  // One line for each of the 53 + 2 files, the XML ones before the text ones.
  ASSERT_EQ(log.size(), 55u);
  EXPECT_EQ(log[0], "2020.11.01 06:15:02 - Arquivo \"SCDE_MED_ME_20200311000000.xml\" exportado em \"" + Root() +
                        "CCEE-XML/\".");
  EXPECT_EQ(log[54], "2020.11.01 06:15:02 - Arquivo \"AG-AT (2020.04).txt\" exportado em \"" + Root() + "CCEE-TXT/\".");
  // Up to date: nothing and no line.
  ASSERT_TRUE(Run(DateTimeSerial(2020, 11, 1, 7, 0, 0)));
  // A run with nothing to do succeeds and leaves the log as it was; later runs add to it.
  EXPECT_EQ(Log().size(), 55u);
  // A later reading adds the day of 2 May and no month.
  Records(DateTimeSerial(2020, 5, 2, 9, 0, 0), DateTimeSerial(2020, 5, 3, 8, 0, 0), 60, Varied);
  ASSERT_TRUE(Run(DateTimeSerial(2020, 11, 2, 6, 0, 0)));
  log = Log();
  // The records now reach 3 May at 08:00, which completes 2 May, so exactly one line is added.
  ASSERT_EQ(log.size(), 56u);
  EXPECT_EQ(log[55], "2020.11.02 06:00:00 - Arquivo \"SCDE_MED_ME_20200503000000.xml\" exportado em \"" + Root() +
                         "CCEE-XML/\".");
  // The newest file is the mark: a removed older one stays a gap.
  fs::remove(Root() + "CCEE-XML/SCDE_MED_ME_20200401000000.xml");
  ASSERT_TRUE(Run(DateTimeSerial(2020, 11, 2, 7, 0, 0)));
  EXPECT_EQ(Log().size(), 56u);
}

TEST_F(ItronAutomatic, CopiesWhereAskedAndLogsFailures) {
  Records(DateTimeSerial(2020, 3, 30, 12, 0, 0), DateTimeSerial(2020, 4, 1, 8, 0, 0), 60, Varied);
  const fs::path copies = dir / "copies";
  fs::create_directories(copies);
  // The XML format copies into a folder that exists, the text format into one that does not.
  Settings("True,True," + copies.string() + ",False,,False,MED,0,False",
           "True,True," + (dir / "none").string() + ",False,,AG,AT,TP,0,False");
  ASSERT_TRUE(Run(DateTimeSerial(2020, 4, 1, 9, 0, 0)));
  const std::string stamp = "2020.04.01 09:00:00 - ";
  // Each file is copied right after it is exported, so the two lines stand together. The text file
  // has only its export line: the absent copy folder neither stops the export nor fails the run.
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       stamp + "Arquivo \"SCDE_MED_ME_20200331000000.xml\" exportado em \"" + Root() + "CCEE-XML/\".",
                       stamp + "Arquivo \"SCDE_MED_ME_20200331000000.xml\" copiado para \"" + copies.string() + "/\".",
                       stamp + "Arquivo \"SCDE_MED_ME_20200401000000.xml\" exportado em \"" + Root() + "CCEE-XML/\".",
                       stamp + "Arquivo \"SCDE_MED_ME_20200401000000.xml\" copiado para \"" + copies.string() + "/\".",
                       stamp + "Arquivo \"AG-AT (2020.03).txt\" exportado em \"" + Root() + "CCEE-TXT/\"."}));
  EXPECT_EQ(Files(copies), 2u);
  // An absent copy folder is not created.
  EXPECT_FALSE(fs::exists(dir / "none"));
}

TEST_F(ItronAutomatic, FormatsOffOrEmptyTableWriteNothing) {
  // The XML format is switched off by its first field, the text format by having no settings at
  // all.
  Settings("False,False,,False,,False,MED,0,False", "");
  Records(DateTimeSerial(2020, 3, 30, 12, 0, 0), DateTimeSerial(2020, 4, 1, 8, 0, 0), 60, Varied);
  ASSERT_TRUE(Run(DateTimeSerial(2020, 4, 1, 9, 0, 0)));
  // The log is made only when there is something to write in it, and a run with nothing to do
  // still counts as a success.
  EXPECT_FALSE(fs::exists(Root() + "~ log de exportação.txt"));
  EXPECT_EQ(Files(Root() + "CCEE-XML") + Files(Root() + "CCEE-TXT"), 0u);
}

TEST_F(ItronAutomatic, ARefusedIdentificationIsLoggedAndWritesNothing) {
  Records(DateTimeSerial(2020, 3, 30, 12, 0, 0), DateTimeSerial(2020, 4, 1, 8, 0, 0), 60, Varied);
  Settings("True,False,,False,,False,../x,0,False", "");
  EXPECT_FALSE(Run(DateTimeSerial(2020, 4, 1, 9, 0, 0)));
  const std::vector<std::string> log = Log();
  // One line for each of the two complete days, 30 and 31 March, and a last one for the format as
  // a whole.
  ASSERT_EQ(log.size(), 3u);
  // The name built is "SCDE_../x_ME_20200331000000.xml"; the log shows only the part after the
  // last slash. Searching backwards from position 0 tests whether the line begins with this text.
  EXPECT_EQ(log[0].rfind("2020.04.01 09:00:00 - Erro ao exportar o arquivo \"x_ME_20200331000000.xml\" em \"", 0), 0u)
      << log[0];
  EXPECT_NE(log[2].find("Erro ao exportar o formato \"CCEE-XML\""), std::string::npos) << log[2];
  EXPECT_EQ(Files(Root() + "CCEE-XML"), 0u);
  EXPECT_FALSE(fs::exists(Root() + "x_ME_20200331000000.xml"));
}

// The unit's folder or a format folder planted as a link to an outside
// folder, or as a pipe, is refused by its name before anything is looked
// for, made or written through it: the unit's folder in the program's log,
// its run refused; a format's folder in the run's log, the other format
// written.
TEST_F(ItronAutomatic, APlantedFolderIsRefusedByNameAndNothingGoesOutside) {
  Records(DateTimeSerial(2020, 3, 30, 12, 0, 0), DateTimeSerial(2020, 4, 1, 8, 0, 0), 60, Varied);
  const fs::path outside = dir / "fora";
  fs::create_directories(outside);
  Settings("True,False,,False,,False,MED,0,False", "True,False,,False,,AG,AT,TP,0,False");
  // A file that does not exist reads as an empty string, which the check for an untouched program
  // log relies on.
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  for (const bool unitFolder : {true, false}) {
    for (const bool pipe : {false, true}) {
      // The path must have no closing slash: with one it would mean the folder behind the link
      // instead of the link itself.
      const std::string at = unitFolder ? Root().substr(0, Root().size() - 1) : Root() + "CCEE-XML";
      SCOPED_TRACE(at + (pipe ? ", pipe" : ", link"));
      fs::remove_all(Root());
      ASSERT_TRUE(CreateExportationFolders(ExportFolder(), 70, kId));
      // Removes the real folder just made, so that the link or the pipe can take its name.
      fs::remove_all(at);
      if (pipe)
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
      else
        fs::create_directory_symlink(outside, at);
      // Starts the program's log afresh, so the count below covers this run alone.
      fs::remove(DataFolder() + "Log.txt");
      // One refused format is enough to make the run return false, even when the other was
      // written.
      EXPECT_FALSE(Run(DateTimeSerial(2020, 4, 1, 9, 0, 0)));
      const std::string programLog = read(DataFolder() + "Log.txt");
      if (unitFolder) {
        EXPECT_EQ(std::count(programLog.begin(), programLog.end(), '\n'), 1) << programLog;
        EXPECT_NE(programLog.find("A pasta de exportação '" + at + "' foi recusada"), std::string::npos) << programLog;
      } else {
        EXPECT_EQ(programLog, "");
        EXPECT_EQ(Log(), (std::vector<std::string>{
                             "2020.04.01 09:00:00 - Erro ao exportar o formato \"CCEE-XML\" em \"" + at + "/\": pasta \"" +
                                 at + "\" recusada: é um link ou não é uma pasta.",
                             "2020.04.01 09:00:00 - Arquivo \"AG-AT (2020.03).txt\" exportado em \"" + Root() +
                                 "CCEE-TXT/\"."}));
      }
      EXPECT_TRUE(fs::is_empty(outside));
      // Deletes the link or pipe itself and not the folder it points to, so the next round can
      // clear and rebuild the real folders.
      fs::remove(at);
    }
  }
}

// Each folder the run writes (a format's, the copies', the unit's that holds
// its log) swapped for a link to an outside folder after the run checked it
// and before it writes: the run writes into the folder it checked, nothing
// lands outside, and the log names where each file is.
TEST_F(ItronAutomatic, AFolderSwappedAfterItsCheckIsNeverWrittenThrough) {
  Records(DateTimeSerial(2020, 3, 30, 12, 0, 0), DateTimeSerial(2020, 4, 1, 8, 0, 0), 60, Varied);
  const fs::path copies = dir / "copias";
  Settings("True,True," + copies.string() + ",False,,False,MED,0,False", "True,False,,False,,AG,AT,TP,0,False");
  const std::string unit = Root().substr(0, Root().size() - 1), stamp = "2020.04.01 09:00:00 - ";
  // The same log is expected whichever of the first three folders is swapped: the files go to the
  // folder that was checked, and the log gives the paths it had.
  const std::vector<std::string> written{
      stamp + "Arquivo \"SCDE_MED_ME_20200331000000.xml\" exportado em \"" + Root() + "CCEE-XML/\".",
      stamp + "Arquivo \"SCDE_MED_ME_20200331000000.xml\" copiado para \"" + copies.string() + "/\".",
      stamp + "Arquivo \"SCDE_MED_ME_20200401000000.xml\" exportado em \"" + Root() + "CCEE-XML/\".",
      stamp + "Arquivo \"SCDE_MED_ME_20200401000000.xml\" copiado para \"" + copies.string() + "/\".",
      stamp + "Arquivo \"AG-AT (2020.03).txt\" exportado em \"" + Root() + "CCEE-TXT/\"."};
  // The unit's folder swapped: its format folders, reached through it again, are refused.
  const std::string refused = "\": pasta \"" + unit + "\" recusada: é um link ou não é uma pasta.";
  // Both formats are refused, and the folder named as the reason is the unit's. The lines still
  // reach the log in the unit's real folder, which is read once the swap is undone.
  const std::vector<std::string> unitRefused{
      stamp + "Erro ao exportar o formato \"CCEE-XML\" em \"" + Root() + "CCEE-XML/" + refused,
      stamp + "Erro ao exportar o formato \"CCEE-TXT\" em \"" + Root() + "CCEE-TXT/" + refused};
  struct Case {
    std::string swapped;
    bool ok;
    std::vector<std::string> log;
    std::size_t xml, txt, copied;
  } const cases[] = {
      {Root() + "CCEE-XML", true, written, 2, 1, 2},
      {Root() + "CCEE-TXT", true, written, 2, 1, 2},
      {copies.string(), true, written, 2, 1, 2},
      {unit, false, unitRefused, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.swapped);
    // Each case needs empty folders, or files left by the one before would be skipped as already
    // exported.
    fs::remove_all(Root());
    fs::remove_all(copies);
    fs::create_directories(copies);
    ASSERT_TRUE(CreateExportationFolders(ExportFolder(), 70, kId));
    {
      test::FolderSwap swap({c.swapped}, dir / "fora");
      EXPECT_EQ(Run(DateTimeSerial(2020, 4, 1, 9, 0, 0)), c.ok);
      // Proves that the swap really took place during the run; without it the checks that follow
      // would pass with nothing tested.
      EXPECT_EQ(swap.Swaps(), 1);
      EXPECT_EQ(swap.OutsideEntries(), 0u);
      // Log and Files go by path, so the real folder must be back under its name before they are
      // read.
      swap.Restore();
    }
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(Files(Root() + "CCEE-XML"), c.xml);
    EXPECT_EQ(Files(Root() + "CCEE-TXT"), c.txt);
    EXPECT_EQ(Files(copies), c.copied);
  }
}

}  // namespace
}  // namespace vexor::itron
