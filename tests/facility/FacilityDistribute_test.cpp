// The worked example end to end: meter databases written by Python's sqlite3,
// the facility processed and its shares stored by the meters, each stored
// text checked against one that an independent script builds.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include <QPrinter>

#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/LocaleInfo.h"
#include "database_meter_fixture.h"
#include "facility_fixture.h"
#include "platform/modClipboard.h"
#include "reports/ReportTextMeter.h"
#include "reports/ui/RecordingDialogs.h"
#include "reports/ui/xPanelReports.h"
#include "support/CommandOutput.h"
#include "ui/print/PrintPage.h"
#include "units/framework/ServerRestore.h"
#include "unreplaceable_fixture.h"

namespace vexor::test {
namespace {

// The row's position in kMeters is its identity throughout: meters_, paths_, the facility's
// members and the script's lines share that index. A new row must go at the end, or the fixed
// indices in the tests shift.
struct MeterRow {
  std::int32_t unitType;
  std::string id;
  std::string name;
  std::int32_t billingType;
  double k;
  // An empty list also makes Check() send the script an empty database path for this member.
  std::vector<double> readings;  // at S, S + 15 min, S + 30 min; none: no records
};

// Receivers of every kind, a registrar (type 0) that takes no share, and
// a member of type 3 that adds nothing to the example's figures.
const std::vector<MeterRow> kMeters = {
    {32, "00000010", "Entrada", 0, 0, {0, 3000, 4000}},
    {81, "00000011", "Solar", 1, 0, {0, 1000, 1000}},
    {61, "00000012", "Loja 2", 2, 0.6, {100000, 102000, 102500}},
    {90, "00000013", "Loja 3", 2, 0.4, {50000, 51000, 51300}},
    {0, "123456-1", "Registrador", 3, 0, {}},
    {201, "00000015", "Sala técnica", 3, 0, {7000, 7000, 7000}},
};

// SetUp() lays down one database per meter and the facility that joins them. A test then loads the
// facility, processes the period and lets a script read the files back. The fixture owns the
// meters, and each loaded Facility only points at them, so several can be loaded over the same
// databases.
class FacilityDistributeTest : public FacilityFixture {
 protected:
  // The base fixture goes first because the paths below need env_. The facility is saved last,
  // once the databases exist.
  void SetUp() override {
    FacilityFixture::SetUp();
    SetCurrentLocale(PtBrLocale());
    for (const MeterRow& m : kMeters) {
      // The registrar's type 0 borrows the file name and schema of type 32, while its
      // DatabaseMeter below keeps type 0. So there is a real file in which a wrongly stored share
      // would show up.
      const std::string path = env_.DataFolder + UnitDatabaseFileName(m.unitType == 0 ? 32 : m.unitType, m.id);
      ASSERT_TRUE(DatabaseCreate(path, FindUnitType(m.unitType == 0 ? 32 : m.unitType)->schema()).ok());
      std::string pairs = "[";
      for (std::size_t k = 0; k < m.readings.size(); ++k) {
        char pair[64];
        // A day has 96 quarter hours, so k = 1 lies 15 minutes after kStart and k = 2 lies 30.
        // Seventeen significant digits bring a double back unchanged, so the script stores the
        // same instant that was computed here.
        std::snprintf(pair, sizeof pair, "%s[%.17g, %.17g]", k ? ", " : "", kStart + k / 96.0, m.readings[k]);
        pairs += pair;
      }
      pairs += "]";
      // Single quotes keep the shell from touching the list, so neither path nor pairs may hold an
      // apostrophe. Standard error is merged into the output so that a Python traceback appears in
      // the failure text.
      const CommandOutput w = RunCommand("/usr/bin/python3 '" + (kDir / "write_readings.py").string() + "' '" + path +
                                         "' '" + pairs + "' 2>&1");
      ASSERT_TRUE(w.Ok()) << w.Text;
      meters_.push_back(std::make_unique<DatabaseMeter>(m.unitType, m.id, m.name, path));
      paths_.push_back(path);
    }
    SaveFacility("B3 residencial");
  }

  // Saves the same facility 000001 each time with only the tariff text varying, which lets a test
  // change that one input after a first run.
  void SaveFacility(const std::string& tariffText) {
    SetupFacilityRow f;
    f.Id = "000001";
    f.Name = "Edifício";
    for (std::size_t i = 0; i < kMeters.size(); ++i) {
      const MeterRow& m = kMeters[i];
      // Members are added in kMeters order, which is why Billing().Members can later be indexed
      // with the same numbers as the table.
      f.Members.push_back(Member(".000" + std::to_string(i), UnitKey(m.unitType, m.id), m.k, m.billingType));
    }
    SetupFacilityBillingRow start = Bill(kStart);
    SetupFacilityBillingRow end = Bill(kEnd, 4.2, 0.80, 0.50, 2.60, true);
    end.Description = "Maio";
    end.TariffDescription = tariffText;
    end.AdditionalChargeDescription = "Taxa de condomínio";
    f.Billings = {start, end};
    Save(f);
  }

  // Gives a fresh Facility that has processed nothing yet. Services are set before LoadSettings()
  // so that a message raised while loading is recorded too. The meters go in as plain pointers
  // into meters_, so the result must not outlive the fixture.
  std::unique_ptr<Facility> LoadWithMeters() {
    auto f = std::make_unique<Facility>();
    FacilityServices services;
    services.Message = [this](const std::string& prompt, std::int32_t) { messages_.push_back(prompt); };
    f->SetServices(std::move(services));
    std::vector<Unit_*> list;
    for (auto& m : meters_) list.push_back(m.get());
    EXPECT_TRUE(f->LoadSettings(1, env_.DataFolder, list)) << f->LoadError();
    return f;
  }

  // The returned pages are dropped: these tests care about what processing leaves in the meter
  // databases.
  static void Process(Facility& f) {
    (void)f.AssemblyReports(kStart, kEnd, FixedReportTextMeter(), std::vector<std::int32_t>{-1, -1});
  }

  // One member's result: the text and sync value the script works out itself, beside the row
  // count, text and sync value it finds in the database.
  struct Line {
    std::string expected;
    int expectedSync;
    int rows;
    std::string stored;
    int storedSync;
  };
  // What the independent script expects and finds, member by member.
  std::vector<Line> Check() {
    std::ostringstream json;
    // With fixed notation, precision counts the digits after the point, so the period's fractions
    // of a day reach the script without a rounding that matters. The text is joined by hand and
    // nothing is escaped: ids, names and paths must hold no quote or backslash.
    json.precision(17);
    json << std::fixed;
    json << "{\"facility\": \"" << FacilityDatabaseName(env_.DataFolder, 1) << "\", \"start\": " << kStart
         << ", \"end\": " << kEnd << ", \"members\": [";
    for (std::size_t i = 0; i < kMeters.size(); ++i) {
      const MeterRow& m = kMeters[i];
      json << (i ? ", " : "") << "{\"id\": \"" << m.id << "\", \"name\": \"" << m.name << "\", \"k\": " << m.k
           << ", \"type\": " << m.billingType << ", \"db\": \"" << (m.readings.empty() ? "" : paths_[i]) << "\"}";
    }
    json << "]}";
    const std::string file = env_.DataFolder + "example.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the script opens it.
    std::ofstream(file) << json.str();
    const CommandOutput run =
        RunCommand("/usr/bin/python3 '" + (kDir / "billing_texts.py").string() + "' '" + file + "' 2>&1");
    EXPECT_TRUE(run.Ok()) << run.Text;
    std::vector<Line> lines;
    std::istringstream in(run.Text);
    int index = 0;
    std::string expectedHex, storedHex;
    Line l;
    // A line holds index, expected hex, expected sync and row count, then the stored hex and
    // stored sync. The first four are read by position, so the expected hex must not be blank.
    // Python error text fails the first number, ends the loop and surfaces in the size check
    // below.
    while (in >> index >> expectedHex >> l.expectedSync >> l.rows) {
      // An empty stored text prints nothing between its neighbours.
      std::string rest;
      std::getline(in, rest);
      std::istringstream tail(rest);
      std::vector<std::string> words;
      for (std::string w; tail >> w;) words.push_back(w);
      // Two words left mean stored text and sync value; one word means that the text was empty and
      // only the sync value remains. Either way the sync value is the last word.
      storedHex = words.size() == 2 ? words[0] : "";
      l.storedSync = std::stoi(words.back());
      l.expected = FromHex(expectedHex);
      l.stored = FromHex(storedHex);
      lines.push_back(l);
    }
    EXPECT_EQ(lines.size(), kMeters.size()) << run.Text;
    return lines;
  }

  // Hex keeps a text with blanks, accents or line breaks in one word of the script's output. Two
  // digits make one byte, so "4C6F" gives "Lo", and an odd last digit is ignored.
  static std::string FromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
  }

  // Binary mode keeps the bytes as they are on disk. A file that can't be opened reads as an empty
  // string.
  static std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Compares what the meters stored with what the script built. A receiver must have exactly one
  // row for the period, so a rewrite that added a second row would fail here as well. The
  // registrar must have none, and its texts are not compared.
  void ExpectStoredAsTheScriptBuildsThem() {
    const std::vector<Line> lines = Check();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(kMeters[i].name);
      const bool receives = kMeters[i].unitType != 0;
      EXPECT_EQ(lines[i].rows, receives ? 1 : 0);
      if (!receives) continue;
      EXPECT_EQ(lines[i].stored, lines[i].expected);
      EXPECT_EQ(lines[i].storedSync, lines[i].expectedSync);
      EXPECT_EQ(lines[i].stored.find("> "), std::string::npos) << "no leading blank in a value";
    }
  }

  // Owns the meters that loaded facilities point at. Their write counters run on between loads
  // until a test resets them.
  std::vector<std::unique_ptr<DatabaseMeter>> meters_;
  std::vector<std::string> paths_;
};

TEST_F(FacilityDistributeTest, EachReceiverStoresTheTextTheScriptBuilds) {
  auto f = LoadWithMeters();
  Process(*f);
  // The streamed part is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  ExpectStoredAsTheScriptBuildsThem();
  // The example's figures reached the texts.
  const std::vector<Line> lines = Check();
  EXPECT_NE(lines[2].stored.find("<Valor total>4.147</Valor total>"), std::string::npos);
  // The shop's own readings rise by 51300 - 50000 = 1300, which is 1.3 kWh. The stored total of
  // 1.86 therefore holds more than its own use.
  EXPECT_NE(lines[3].stored.find("<Consumo total>1.86</Consumo total>"), std::string::npos);
}

// Storing must be idempotent. The period is processed again by the same Facility and then by a
// newly loaded one. The write counters and the file bytes are both checked, since the bytes would
// also reveal a change made without passing the counter.
TEST_F(FacilityDistributeTest, ARerunWritesNothing) {
  auto f = LoadWithMeters();
  Process(*f);
  std::vector<std::string> before;
  for (const std::string& p : paths_) before.push_back(FileBytes(p));
  // The first run's writes are discarded here, so the counts below belong to the two reruns alone.
  for (auto& m : meters_) m->writes = 0;
  Process(*f);
  // And again after a reload, with new objects reading the period anew.
  auto g = LoadWithMeters();
  Process(*g);
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    EXPECT_EQ(meters_[i]->writes, 0) << i;
    EXPECT_EQ(FileBytes(paths_[i]), before[i]) << i;
  }
}

// The settings change underneath a Facility that is already loaded, and it is not reloaded.
// Processing again must still pick up the new tariff text, store it once per receiver and leave
// the registrar alone.
TEST_F(FacilityDistributeTest, ATariffTextChangeRewritesEveryRow) {
  auto f = LoadWithMeters();
  Process(*f);
  // Taken before the rewrite, because the new row takes the place of the old one and its sync
  // value could not be read afterwards.
  const std::vector<Line> first = Check();
  for (auto& m : meters_) m->writes = 0;
  SaveFacility("B3 residencial, bandeira vermelha");
  Process(*f);
  for (std::size_t i = 0; i < kMeters.size(); ++i) EXPECT_EQ(meters_[i]->writes, kMeters[i].unitType != 0 ? 1 : 0);
  ExpectStoredAsTheScriptBuildsThem();
  const std::vector<Line> second = Check();
  for (std::size_t i = 0; i < kMeters.size(); ++i) {
    if (kMeters[i].unitType == 0) continue;
    EXPECT_NE(second[i].storedSync, first[i].storedSync) << i;
    EXPECT_NE(second[i].stored.find("<Tarifa>B3 residencial, bandeira vermelha</Tarifa>"), std::string::npos);
  }
}

// One database that refuses the write must cost only its own member. Loja 2 at index 2 fails,
// while the receivers after it, 3 and 5, are still written. Index 4 is the registrar, which stores
// nothing anyway.
TEST_F(FacilityDistributeTest, AReadOnlyUnitDatabaseDoesNotStopTheNext) {
  auto f = LoadWithMeters();
  // Locked after loading, so the settings are read normally and only the write meets the obstacle.
  // The guard lives to the end of the test.
  const Unreplaceable locked(paths_[2], false);
  if (!locked.Held()) GTEST_SKIP() << "the file system cannot make a file read-only for this user";
  Process(*f);
  EXPECT_EQ(meters_[2]->writes, 0);
  EXPECT_EQ(meters_[3]->writes, 1);
  EXPECT_EQ(meters_[5]->writes, 1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Unidade 00000012: o faturamento não pôde ser gravado"), std::string::npos);
}

// A member whose last interval has no record: a device's gap in a new file,
// and then the same gap taken by a repair. Decided from the file alone, the
// same for every new set of objects that reads it (a reload, a restart).
class FacilityLossTest : public FacilityDistributeTest {
 protected:
  // Removes only the shop's third reading. The limit of 1.5 quarter hours lies midway between the
  // second record at 1/96 and the third at 2/96, so the six decimals of to_string cannot change
  // which rows go.
  void SetUp() override {
    FacilityDistributeTest::SetUp();
    const CommandOutput cut = RunCommand(
        "/usr/bin/python3 -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
        "c.execute('DELETE FROM \\\"Medições\\\" WHERE \\\"Data\\\" > ?', (sys.argv[2],)); c.commit()\" '" +
        paths_[kShop] + "' " + std::to_string(kStart + 1.5 / 96) + " 2>&1");
    ASSERT_TRUE(cut.Ok()) << cut.Text;
  }
  static constexpr std::size_t kShop = 2;  // "Loja 2"

  // The shop's own consumption in the bill made now, after a reload; none when refused.
  std::optional<double> ShopBilled(bool serverEnabled) {
    // Each call starts with no messages and builds a new Facility, so a result comes from the
    // files and the server flag and not from an earlier call.
    messages_.clear();
    meters_[kShop]->run.ServerEnabled = serverEnabled;
    auto f = LoadWithMeters();
    FixedReportTextMeter screen;
    // The page is kept even when the bill is refused, since the refusal is drawn on it and
    // PageSays() looks for it there.
    page_ = f->AssemblyReports(kStart, kEnd, screen, std::vector<std::int32_t>{-1, -1});
    // A refused period is not held, so Billing() is not consulted. lost_ then keeps the value from
    // the last bill that was made.
    if (!f->HoldsPeriod(kStart, kEnd)) return std::nullopt;
    lost_ = f->Billing().Lost;
    return f->Billing().Members[kShop].Consumption[BillingKind::Total][MemberScope::Unit];
  }
  // Count() is the index of the last item, -1 for an empty page, so the loop runs to Count()
  // inclusive. Items without text are passed over. ShopBilled() must have filled page_ first.
  bool PageSays(const std::string& text) const {
    for (std::int32_t i = 0; i < page_[0].Count() + 1; ++i) {
      const ReportItem item = page_[0].ItemAt(i);
      if (item.Text() != nullptr && item.Text()->Text.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<classReport> page_;
  std::vector<std::string> lost_;
};

TEST_F(FacilityLossTest, ANewFileBillsItsDevicesGapAsNothingConsumedWithOrWithoutAServer) {
  for (const bool server : {true, false}) {
    SCOPED_TRACE(server);
    const std::optional<double> billed = ShopBilled(server);
    ASSERT_TRUE(billed) << (messages_.empty() ? "" : messages_.front());
    // Without the third reading the shop's use is 102000 - 100000 = 2000, billed as 2.0 kWh. The
    // complete file would give 2.5.
    EXPECT_DOUBLE_EQ(*billed, 2.0) << "the gap bills as nothing consumed";
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_TRUE(lost_.empty());
  }
}

// The same gap is now marked as owed by a restore. With the server on, the bill is refused. With
// it off, the bill is made and names the lost day. Once the restore has ended, the bill is made
// even with the server on.
TEST_F(FacilityLossTest, ALossOwedWaitsOnlyWhileTheServerCanBringItBackAndIsNamedOtherwise) {
  ASSERT_TRUE(MarkServerRestore(paths_[kShop], RestoreCause::Repair, {"Medições"}).ok());
  // Rounding down drops the time of day, so only the date is formatted, as it stands in the note.
  const std::string today = FormatGeneralDate(std::floor(Now()));
  // Every reload asks the file again: the same refusal each time.
  for (int reload = 0; reload < 3; ++reload) {
    SCOPED_TRACE(reload);
    // An optional converts to whether it holds a value, so this checks for a refusal and would not
    // accept a bill of 0.
    EXPECT_FALSE(ShopBilled(true));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("\"Loja 2\": faltam as medições de 01/05/2026, que a restauração em andamento traz "
                                "de volta do servidor."),
              std::string::npos)
        << messages_[0];
    EXPECT_TRUE(PageSays("restauração em andamento"));
  }
  // The server switched off: nothing brings the day back; billed from the
  // file, the loss named on the page and before an export, never a bare 0.
  const std::string note = "\"Loja 2\": sem medições de 01/05/2026 (perdidas no reparo de " + today + ").";
  for (int reload = 0; reload < 3; ++reload) {
    const std::optional<double> billed = ShopBilled(false);
    ASSERT_TRUE(billed) << (messages_.empty() ? "" : messages_.front());
    EXPECT_DOUBLE_EQ(*billed, 2.0);
    EXPECT_EQ(lost_, std::vector<std::string>{note});
    EXPECT_TRUE(PageSays(note));
  }
  {
    auto f = LoadWithMeters();
    // Cleared after loading so that the single message counted below comes from the export. The
    // server flag is still off from the last ShopBilled() call, so the export succeeds and only
    // warns.
    messages_.clear();
    std::string error;
    const std::string file = env_.DataFolder + "bill.txt";
    EXPECT_EQ(f->ExportReports(kStart, kEnd, file, {ReportExportFormat::Text, false}, error), 0) << error;
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], note);
  }
  // The restore ended without the day: it stays named, and nothing waits.
  {
    // The block closes the database again before ShopBilled() loads and reads it.
    DaoResult<DaoDatabase> db = DaoDatabase::Open(paths_[kShop]);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(EndServerRestore(*db, kMeters[kShop].id, {}, Now()).ok());
  }
  const std::optional<double> billed = ShopBilled(true);
  ASSERT_TRUE(billed) << (messages_.empty() ? "" : messages_.front());
  EXPECT_EQ(lost_, std::vector<std::string>{note});
}

// Prints and exports to the given files, each asked once.
class FileChoiceDialogs : public IReportDialogs_ {
 public:
  // Must be set before an export is asked for, as AskExport() hands it out unchanged.
  std::string exportFile;
  // Answers for as many reports as are offered, so the choice matches whatever the panel holds.
  std::optional<ReportPrintChoice> AskPrint(QWidget*, const ReportPrintOptions& offered, std::int32_t) override {
    return ReportPrintChoice{std::vector<std::int32_t>(offered.size(), -1), 1};
  }
  std::optional<ReportExportChoice> AskExport(QWidget*, const std::string&, const ReportExportationOptions&) override {
    return ReportExportChoice{exportFile, {ReportExportFormat::Text, false}};
  }
};

// A good bill is processed first and the same period is then refused. Copy, export and print must
// each show the refusal instead of falling back on the earlier bill, which the panel had been
// ready to print.
TEST_F(FacilityLossTest, ARefusedPageCopiesExportsAndPrintsNothingOfTheBillProcessedBeforeIt) {
  ASSERT_TRUE(MarkServerRestore(paths_[kShop], RestoreCause::Repair, {"Medições"}).ok());
  meters_[kShop]->run.ServerEnabled = false;
  auto f = LoadWithMeters();
  FileChoiceDialogs dialogs;
  dialogs.exportFile = env_.DataFolder + "fatura.txt";
  test::RecordedBoxes boxes;
  xPanelReports panel(dialogs);
  panel.SetMessagePresenter(&boxes);
  panel.SetTools(ReportTool::Copy | ReportTool::Export | ReportTool::Print);
  panel.Resize(12000, 6000);
  panel.show();
  panel.SetDataSource(f.get());
  panel.ProcessPeriod();
  ASSERT_TRUE(f->HoldsPeriod(kStart, kEnd)) << (messages_.empty() ? "" : messages_.front());
  // Proves that the panel had something to output, without which the empty results further down
  // would mean nothing.
  ASSERT_TRUE(panel.ReadyToPrint());

  // The server on again: the same period now waits for the restore.
  meters_[kShop]->run.ServerEnabled = true;
  messages_.clear();
  panel.ProcessPeriod();
  ASSERT_EQ(messages_.size(), 1u);
  const std::string refusal = messages_[0];
  EXPECT_NE(refusal.find(kMembersUnread), std::string::npos) << refusal;

  const std::filesystem::path pdf = dir_ / "faturamento.pdf";
  // Sends a print job to a PDF file, whose absence can be checked, and to no real printer. The
  // presenter is shared state outside the test and captures a local path by reference, so it is
  // reset below.
  print::SetPrintDialogPresenter([&](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(pdf.string()));
    return true;
  });
  // A known text on the clipboard shows afterwards whether the copy touched it.
  ASSERT_TRUE(WriteClipboardData("antes", 1));
  // Emptied so that the three boxes expected below are one each for copy, export and print.
  boxes.shown.clear();
  panel.CopyReports();
  panel.ExportReports();
  panel.PrintReports();
  // The facility is detached and the presenter reset before the next ASSERT, which could leave the
  // test early.
  panel.SetDataSource(nullptr);
  print::SetPrintDialogPresenter({});

  ByteString clip;
  ASSERT_GT(ReadClipboardData(1, clip), 0);
  EXPECT_EQ(clip, "antes");
  EXPECT_FALSE(std::filesystem::exists(dialogs.exportFile));
  EXPECT_FALSE(std::filesystem::exists(pdf));
  ASSERT_EQ(boxes.shown.size(), 3u);
  for (const MsgBoxEntry& b : boxes.shown) EXPECT_EQ(b.Prompt, refusal);
}

}  // namespace
}  // namespace vexor::test
