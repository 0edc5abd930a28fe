/*
 * Checks the facility window from its layout arithmetic to the printed page. The layout is tested
 * alone, with pixels in and twips out, 15 twips to the pixel. The window tests share a fixture
 * whose hooks lend the window a loaded facility and a recorder for its message boxes. They process
 * a period in the report panel, reload the facility under the open window and compare what is
 * drawn with what reaches a PDF. The last test drives the report panel without the window, on a
 * hand-made source of two bills.
 */
#include "facility/ui/frmFacility.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPrinter>
#include <QTest>
#include <filesystem>
#include <set>
#include <sstream>

#include "common/LocaleInfo.h"
#include "facility/UnitBillsReport.h"
#include "facility/facility_fixture.h"
#include "facility/ui/FacilityWindowLayout.h"
#include "reports/FakeReportSource.h"
#include "reports/ui/IReportDialogs_.h"
#include "reports/ui/RecordingDialogs.h"
#include "reports/ui/xPanelReports.h"
#include "support/PdfReader.h"
#include "support/TempDir.h"
#include "ui/MessagePresenter.h"
#include "ui/print/PrintPage.h"
#include "views/panels/xPanelSelector.h"

namespace vexor::test {
namespace {

TEST(FacilityWindowLayout, TheReportPanelFillsTheClientAreaDownToItsFloor) {
  struct Case {
    int w, h;
    FacilityReportsSize size;
  };
  // A size is 15 twips a pixel, less 705 across and 90 down. The floor of 8130 by 2265 twips is
  // exactly 542 by 151 pixels, so 100 x 100 is raised to it, and 543 x 152 is one pixel, or 15
  // twips, past it each way.
  for (const Case& c : {Case{1000, 600, {15000 - 705, 9000 - 90}}, Case{100, 100, {8130 - 705, 2265 - 90}},
                        Case{542, 151, {8130 - 705, 2265 - 90}}, Case{543, 152, {8145 - 705, 2280 - 90}}}) {
    // A fresh layout for each case: Arrange gives a size only when the layout changes.
    FacilityWindowLayout layout;
    EXPECT_EQ(layout.Arrange(c.w, c.h), c.size) << c.w << " x " << c.h;
    EXPECT_EQ(layout.ReportsSize(), c.size);
  }
  FacilityWindowLayout layout;
  ASSERT_TRUE(layout.Arrange(800, 500));
  EXPECT_FALSE(layout.Arrange(800, 500)) << "an unchanged client size lays nothing out";
  EXPECT_TRUE(layout.Arrange(801, 500));
  // Two sizes below the floor are the same layout.
  ASSERT_TRUE(layout.Arrange(10, 10));
  // 10 x 10 and 20 x 5 are both raised to the floor, so the change is judged on the size after the
  // floor, not on the client size.
  EXPECT_FALSE(layout.Arrange(20, 5));
}

class FacilityWindowTest : public FacilityFixture {
 protected:
  void SetUp() override {
    FacilityFixture::SetUp();
    SetCurrentLocale(PtBrLocale());
    WorkedExample();
    facility_ = Load();
    // facility_ is read at each call, so after a reload the same hook hands out the new object. An
    // index other than 0 gives null.
    hooks_.FacilityAt = [this](std::int32_t i) { return i == 0 ? facility_.get() : nullptr; };
    hooks_.Messages = &boxes_;
  }

  // The facility read again from its database, as a reload of the settings
  // makes it: the old one ends first.
  void ReloadFacility(const std::string& name, std::vector<SetupFacilityBillingRow> billings) {
    SetupFacilityRow f;
    f.Id = "000001";
    f.Name = name;
    f.Members = {Member(".0000", "M0", 0, 0), Member(".0001", "M1", 0, 1), Member(".0002", "M2", 0.6, 2),
                 Member(".0003", "M3", 0.4, 2)};
    f.Billings = std::move(billings);
    Save(f);
    // The order matters. The rows are saved before Load reads them, and the old facility announces
    // its end while it still exists, so that the window can let go of it. The assignment then
    // destroys the old object, after the new one is loaded. The window takes the new one only when
    // the test calls its Reload.
    facility_->Terminate();
    facility_ = Load();
  }

  // The window shown and its period processed, as Processar does.
  static xPanelReports& ShowProcessed(frmFacility& w) {
    w.show();
    // The window lays itself out when events are handled, so they run before the period is
    // processed.
    QApplication::processEvents();
    xPanelReports& panel = *w.ReportsPanel();
    panel.ProcessPeriod();
    return panel;
  }
  // Arquivo › Imprimir of the window, into `pdf`.
  static void PrintToPdf(frmFacility& w, const std::filesystem::path& pdf) {
    // The printer is one shared instance: the path is cleared after printing, or a later print
    // would go to this file too.
    print::CurrentPrinter::Instance().SetPdfFile(QString::fromStdString(pdf.string()));
    w.PrintContent();
    print::CurrentPrinter::Instance().SetPdfFile({});
  }

  std::unique_ptr<Facility> facility_;
  RecordedBoxes boxes_;
  PrintChoiceDialogs dialogs_{std::vector<std::int32_t>{-1}};
  // Built from dialogs_, which must therefore be declared before it: members are initialised in
  // order of declaration.
  FacilityWindowHooks hooks_{dialogs_};
};

TEST_F(FacilityWindowTest, ShowsTheFacilityInTheReportPanel) {
  frmFacility w(0, hooks_);
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Edifício"));
  EXPECT_EQ(w.Name(), "frmFacility");
  EXPECT_EQ(w.CurrentFacility(), facility_.get());
  EXPECT_EQ(w.PanelSelector()->Model().PanelCount(), 1);
  EXPECT_EQ(w.PanelSelector()->SelectedPanel(), 2);
  xPanelReports& panel = *w.ReportsPanel();
  EXPECT_EQ(panel.DataSource(), facility_.get());
  EXPECT_TRUE(panel.isVisible());
  // The panel is 705 twips (47 pixels) narrower and 90 twips (6 pixels) lower than the client
  // area, so above the floor this position leaves 3 pixels free at the right and at the bottom.
  EXPECT_EQ(panel.pos(), QPoint(44, 3));
  ASSERT_EQ(panel.PeriodBox().count(), 1);
  EXPECT_EQ(panel.PeriodBox().itemText(0).toStdString(), ReportPeriodText(kStart, kEnd));
  EXPECT_TRUE(w.MenuGraphsCreate(1).empty());
  EXPECT_FALSE(w.ReadyToPrint()) << "nothing processed yet";
}

TEST_F(FacilityWindowTest, ResizesAreLaidOutOnceTheEventsAreHandled) {
  frmFacility w(0, hooks_);
  w.show();
  QApplication::processEvents();
  w.resize(900, 500);
  w.resize(700, 400);
  // 700 x 400 should give a panel of 653 x 394 pixels. It does not have that width yet, because
  // the resizes wait for the event loop, and the last one then decides.
  EXPECT_NE(w.ReportsPanel()->width(), (10500 - 705) / 15) << "not before the burst is over";
  QApplication::processEvents();
  EXPECT_EQ(w.ReportsPanel()->width(), (10500 - 705) / 15);
  EXPECT_EQ(w.ReportsPanel()->height(), (6000 - 90) / 15);
  // Below the floor the panel keeps the floor's size.
  w.resize(200, 100);
  QApplication::processEvents();
  EXPECT_EQ(w.ReportsPanel()->height(), (2265 - 90) / 15);
}

TEST_F(FacilityWindowTest, APeriodNotConfiguredIsRefusedWithTheMessage) {
  frmFacility w(0, hooks_);
  w.show();
  QApplication::processEvents();
  QComboBox& box = w.ReportsPanel()->PeriodBox();
  const QString before = box.currentText();
  // One day past the configured end is enough to make the typed period unknown to the facility.
  box.setEditText(QString::fromStdString(ReportPeriodText(kStart, kEnd + 1)));
  w.ReportsPanel()->AcceptTypedPeriod();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0], (MsgBoxEntry{"Por segurança, apenas os períodos de faturamento configurados na instalação "
                                          "podem ser processados.",
                                          MsgBoxStyle::Critical, "Mondrel"}));
  EXPECT_EQ(box.currentText(), before);
}

TEST_F(FacilityWindowTest, AReloadTakesTheNewNameAndTheNewPeriods) {
  frmFacility w(0, hooks_);
  w.show();
  QApplication::processEvents();
  // Neighbouring billing rows bound a period, so three rows give two: kStart to kEnd, and kEnd to
  // kEnd + 30.
  ReloadFacility("Edifício Norte", {Bill(kStart), Bill(kEnd, 4.2, 0.8), Bill(kEnd + 30, 5, 0.8)});
  EXPECT_EQ(w.CurrentFacility(), nullptr) << "the old facility ended";
  w.Reload();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Edifício Norte"));
  EXPECT_EQ(w.CurrentFacility(), facility_.get());
  EXPECT_EQ(w.ReportsPanel()->DataSource(), facility_.get());
  // Same Id, but the periods are read again.
  ASSERT_EQ(w.ReportsPanel()->PeriodBox().count(), 2);
  EXPECT_EQ(w.ReportsPanel()->PeriodBox().itemText(1).toStdString(), ReportPeriodText(kEnd, kEnd + 30));
  // The window listens to the new facility once: its end reaches it.
  facility_->Terminate();
  EXPECT_EQ(w.CurrentFacility(), nullptr);
}

TEST_F(FacilityWindowTest, ProcessesThePeriodAndBecomesReadyToPrint) {
  frmFacility w(0, hooks_);
  w.show();
  QApplication::processEvents();
  w.ReportsPanel()->ProcessPeriod();
  ASSERT_EQ(w.ReportsPanel()->Reports().size(), 2u);
  const classReport& bills = w.ReportsPanel()->Reports()[1];
  EXPECT_EQ(bills.Title(), "Faturas unidades");
  int frames = 0;
  // Count() is itself a valid index here, hence <= in the loop.
  for (std::int32_t i = 0; i <= bills.Count(); ++i) {
    const ReportItem item = bills.ItemAt(i);
    if (const ReportTextItem* t = item.Text(); t != nullptr && t->Text == "Unidade consumidora") ++frames;
  }
  EXPECT_EQ(frames, 2) << "the two apportioned shops";
  EXPECT_TRUE(w.ReportsPanel()->ReadyToPrint());
  EXPECT_TRUE(w.ReadyToPrint());
}

// A Processar the page refuses leaves nothing to print: the window's print
// (Arquivo › Imprimir) is greyed with it, never the bill processed before.
TEST_F(FacilityWindowTest, APageThatShowsARefusalIsNotReadyToPrint) {
  TempDir out;
  const std::filesystem::path pdf = out.path() / "faturamento.pdf";
  frmFacility w(0, hooks_);
  xPanelReports& panel = ShowProcessed(w);
  ASSERT_TRUE(w.ReadyToPrint());
  // MemberUnit still hands out its period record with this status, so the refusal comes from the
  // status alone.
  units_[2]->status = DaoStatus(kDaoErrUnrecognisedFormat, "Arquivo danificado.");
  panel.ProcessPeriod();
  EXPECT_FALSE(w.ReadyToPrint());
  PrintToPdf(w, pdf);
  EXPECT_FALSE(std::filesystem::exists(pdf)) << "nothing printed";
  // The page's own tools say the refusal instead.
  boxes_.shown.clear();
  panel.CopyReports();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_NE(boxes_.shown[0].Prompt.find("\"Loja 2\": as medições de"), std::string::npos) << boxes_.shown[0].Prompt;
  // Read again, the period is processed and printable once more.
  units_[2]->status = DaoStatus::Ok();
  // No reload is needed: processing asks the unit for its status again.
  panel.ProcessPeriod();
  EXPECT_TRUE(w.ReadyToPrint());
}

// The words of a text that hold a figure.
std::set<std::string> FigureWords(const std::string& text) {
  std::set<std::string> words;
  std::istringstream in(text);
  // Words are split at white space and kept whole, so "Total 4,2 kWh" gives just "4,2". Being a
  // set, the result loses order and repeats.
  for (std::string word; in >> word;)
    if (word.find_first_of("0123456789") != std::string::npos) words.insert(word);
  return words;
}

// The words with figures the report draws.
std::set<std::string> DrawnFigures(const classReport& report) {
  std::set<std::string> figures;
  for (std::int32_t i = 0; i <= report.Count(); ++i) {
    const ReportItem item = report.ItemAt(i);
    // Items that are not text give null and are skipped.
    if (const ReportTextItem* t = item.Text()) figures.merge(FigureWords(t->Text));
  }
  return figures;
}

// A reload after a Salvar: the reports drawn stay while the facility's row
// of their period is the same, and go until processed again when it changed.
// Either way the window prints what it shows.
TEST_F(FacilityWindowTest, AfterAReloadTheWindowPrintsWhatItShows) {
  struct Case {
    const char* change;
    double kwh;
    bool drawnStays;
    const char* consumption;
  };
  // Both passes use the same facility_, so the second starts from what the first reloaded: its
  // name goes back to "Edifício" while the consumption goes from 4,2 to 5,0. The first pass has
  // shown that a new name alone keeps the reports, so it is the consumption that drops them.
  for (const Case& c : {Case{"the name", 4.2, true, "4,2"}, Case{"the consumption", 5.0, false, "5,0"}}) {
    SCOPED_TRACE(c.change);
    const std::string name = c.drawnStays ? "Edifício Norte" : "Edifício";
    TempDir out;
    const std::filesystem::path pdf = out.path() / "faturamento.pdf";
    frmFacility w(0, hooks_);
    xPanelReports& panel = ShowProcessed(w);
    ASSERT_TRUE(w.ReadyToPrint());
    ReloadFacility(name, {Bill(kStart), Bill(kEnd, c.kwh, 0.80, 0.50, 2.60, true)});
    w.Reload();
    EXPECT_EQ(w.ReadyToPrint(), c.drawnStays);
    EXPECT_EQ(panel.CurrentReport(), c.drawnStays ? 0 : -1);
    // facility_ is the new object by now. When the drawn reports stay, it must hold their period
    // as well, although the panel was not told to process again.
    EXPECT_EQ(facility_->HoldsPeriod(kStart, kEnd), c.drawnStays) << "the bill drawn is the one printed";
    if (!c.drawnStays) {
      panel.ProcessPeriod();
      ASSERT_TRUE(w.ReadyToPrint());
    }
    const std::set<std::string> shown = DrawnFigures(panel.Reports()[0]);
    EXPECT_TRUE(shown.contains(c.consumption));
    PrintToPdf(w, pdf);
    const std::set<std::string> printed = FigureWords(PdfText(pdf));
    // Checked one way only: the PDF may hold further figures, but a drawn one that is not printed
    // fails.
    for (const std::string& figure : shown) EXPECT_TRUE(printed.contains(figure)) << figure;
    EXPECT_TRUE(boxes_.shown.empty());
  }
}

// Two apportioned units printed through the report panel and read back.
class TwoBills : public vexor::testing::FakeReportSource {
 public:
  FacilityBilling billing;
  TwoBills() {
    titles = {"Faturas unidades"};
    periods.Periods = {{kStart, kEnd}};
    // Two members alike but for their ids, which later tell the pages apart.
    for (const char* id : {"00000012", "00000013"}) {
      MemberBilling m;
      m.Id = id;
      m.Identification = std::string("Loja ") + id;
      m.BillingType = 2;
      m.IdealFraction = 0.0125;
      m.Consumption[BillingKind::Total][MemberScope::CommonArea] = 2;
      m.Consumption[BillingKind::Distributor][MemberScope::Unit] = 10;
      billing.Members.push_back(m);
    }
  }
  std::vector<classReport> AssemblyReports(double, double, const ReportTextMeter& device,
                                           const ReportAssemblyOptions& options) override {
    std::vector<classReport> reports(1);
    reports[0].SetTitle("Faturas unidades");
    // The bills are drawn only when option 0 is set; otherwise the report has its title and
    // nothing else. The period asked for is ignored, as the billing is fixed.
    if (ReportAssemblyOption(options, 0) != 0) UnitBillsReport(device, billing, reports[0], 1);
    return reports;
  }
};

TEST(UnitBillsPrint, TwoFramesOnTwoPages) {
  SetCurrentLocale(PtBrLocale());
  TwoBills source;
  PrintChoiceDialogs dialogs{std::vector<std::int32_t>{-1}};
  RecordedBoxes boxes;
  TempDir dir;
  const std::filesystem::path pdf = dir.path() / "faturas.pdf";
  {
    xPanelReports panel(dialogs);
    panel.SetMessagePresenter(&boxes);
    panel.SetTools(7);
    panel.Resize(12000, 6000);
    panel.show();
    panel.SetDataSource(&source);
    panel.ProcessPeriod();
    // Stands in for the print dialog: it points the printer at the PDF and answers true, as if
    // accepted. It holds pdf by reference and is installed globally, so it is removed right after
    // printing.
    print::SetPrintDialogPresenter([&](QPrinter& p) {
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(QString::fromStdString(pdf.string()));
      return true;
    });
    panel.PrintReports();
    print::SetPrintDialogPresenter({});
    panel.SetDataSource(nullptr);
  }
  EXPECT_TRUE(boxes.shown.empty());
  const std::string info = PdfInfo(pdf);
  // The run of spaces is part of the text looked for, so a different padding would fail here too.
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("Unidade consumidora"), std::string::npos) << text;
  // The ideal fraction 0.0125 printed as a percentage with four decimals and a decimal comma.
  EXPECT_NE(text.find("1,2500"), std::string::npos) << text;
  const std::vector<PdfWord> words = PdfWords(pdf);
  // Gives the page of the first word equal to w, or 0 when there is none, which matches no
  // expected page.
  const auto page = [&](const std::string& w) {
    for (const PdfWord& word : words)
      if (word.Text == w) return word.Page;
    return 0;
  };
  EXPECT_EQ(page("00000012"), 1);
  EXPECT_EQ(page("00000013"), 2);
}

}  // namespace
}  // namespace vexor::test
