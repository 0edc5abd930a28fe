// Page 2 of the registrar window over a real unit database: the report
// panel bound to the unit, a processed period, printing from the window to
// a PDF that independent readers check, and the window held still while the
// assembly runs.
//   VEXOR_SHOTS=dir keeps a picture of the page.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <cstdlib>
#include <numeric>

#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "common/LocaleInfo.h"
#include "common/SimulationProgress.h"
#include "reports/ui/IReportDialogs_.h"
#include "reports/ui/RecordingDialogs.h"
#include "simulation_fixture.h"
#include "support/PdfReader.h"
#include "support/TempDir.h"
#include "ui/print/PrintPage.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/VexorExportation.h"
#include "units/vexor/VexorReportSource.h"
#include "units/vexor/ui/VexorExportationPage.h"
#include "units/vexor/ui/VexorReportsPage.h"
#include "units/vexor/ui/frmUnit_Vexor.h"
#include "views/graph/xGraph.h"
#include "views/panels/xPanelSelector.h"

namespace vexor {
namespace {

const double kStart = DateSerial(2023, 9, 1);
const double kEnd = DateSerial(2023, 10, 1);

class FakeProgress : public SimulationProgress {
 public:
  std::vector<int> values;
  std::function<void(int)> onProgress;
  void Show(const std::string&) override { values.push_back(0); }
  void Progress(int percent) override {
    values.push_back(percent);
    if (onProgress) onProgress(percent);
  }
  void Hide() override {}
};

class ReportsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentLocale(PtBrLocale());
    DateFormatLong = "dd.mm.yyyy";
    DateFormatDayMonth = "dd.mm";
    // A contract every hour's demand exceeds.
    db.AddSettings(1, DateSerial(2023, 1, 1),
                   test::SettingsText({{"K", " 1"}, {"Tarifa", " 1"}, {"Demanda FP", " 1"}}));
    // A month of intervals, their demand by the hour of the day.
    std::vector<test::IntervalRow> rows;
    for (int h = 0; h < 24 * 30; ++h)
      for (const test::IntervalRow& r : test::QuarterHourRows(kStart + (h * 4 + 1) / 96.0, kStart + (h * 4 + 4) / 96.0,
                                                              test::PulseOctets(60 + 4 * (h % 24), 20 + (h % 24))))
        rows.push_back(r);
    db.AddIntervals(1, rows);
    ASSERT_TRUE(unit.LoadSettingsFrom("000001-1", VexorSettingsRow{}, {}, {}, dir.path().string() + "/"));
    hooks.UnitAt = [this](std::int32_t i) -> Unit_* { return i == 0 ? &unit : nullptr; };
    hooks.ShowIdEnabled = [] { return true; };
    hooks.CreatePage = [this](std::int32_t page, QWidget* parent) -> QWidget* {
      if (page == 4) return new VexorExportationPage(parent);
      if (page != 2) return nullptr;
      auto* p = new VexorReportsPage(dialogs, nullptr, parent);
      p->UseProgress(&progress);
      p->UseMessages(&boxes);
      return p;
    };
  }
  void TearDown() override { print::SetPrintDialogPresenter({}); }

  VexorReportsPage& Open(frmUnit_Vexor& w) {
    w.resize(1200, 700);
    w.show();
    w.ArrangePanels(true);
    w.PanelSelector()->Click(2);
    w.ShowPage(2);
    auto* page = dynamic_cast<VexorReportsPage*>(w.Page(2));
    EXPECT_NE(page, nullptr);
    return *page;
  }
  static void Process(VexorReportsPage& page) {
    page.PeriodBox().setEditText(QString::fromStdString(ReportPeriodText(kStart, kEnd)));
    page.ProcessPeriod();
  }

  test::TempDir dir;
  test::SimulationDb db{(dir / "000001.mdb").string()};
  Unit_Vexor unit;
  FakeProgress progress;
  test::RecordedBoxes boxes;
  test::PrintChoiceDialogs dialogs;
  UnitWindowHooks hooks;
};

TEST_F(ReportsWindow, ProcessesAndPrintsItsReports) {
  frmUnit_Vexor w(0, hooks);
  VexorReportsPage& page = Open(w);
  EXPECT_EQ(page.DataSource(), &unit.ReportSource());
  ASSERT_EQ(page.Reports().size(), 10u);
  EXPECT_FALSE(w.ReadyToPrint());

  Process(page);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(progress.values.back(), 100);
  for (const classReport& r : page.Reports()) EXPECT_GT(r.Height(), 0) << r.Title();
  EXPECT_TRUE(w.ReadyToPrint());
  const std::int64_t loads = unit.ParsLoads;

  if (const char* shots = std::getenv("VEXOR_SHOTS")) {
    QTest::qWait(100);
    w.grab().save(QString::fromUtf8(shots) + "/analysis-reports-page.png");
  }

  const std::filesystem::path pdf = dir / "analise.pdf";
  print::SetPrintDialogPresenter([&](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(pdf.string()));
    return true;
  });
  // As the main window's print command: the printer first, then the window.
  ASSERT_TRUE(print::ShowPrinterDialog());
  w.PrintContent();
  EXPECT_TRUE(boxes.shown.empty());
  // Printing never simulates again.
  EXPECT_EQ(unit.ParsLoads, loads);
  const std::string info = test::PdfInfo(pdf);
  const std::size_t at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  const int pages = std::stoi(info.substr(at + 6));
  // Every page's footer reads "k/total", total the sum of the reports' pages:
  // the document holds exactly those pages.
  const std::vector<test::PdfWord> pdfWords = test::PdfWords(pdf);
  static const QRegularExpression footer(QStringLiteral(R"(^(\d+)/(\d+)$)"));
  std::vector<int> footers;
  for (const test::PdfWord& word : pdfWords)
    if (const auto m = footer.match(QString::fromStdString(word.Text)); m.hasMatch()) {
      EXPECT_EQ(m.captured(1).toInt(), word.Page) << word.Text;
      footers.push_back(m.captured(2).toInt());
    }
  EXPECT_EQ(footers, std::vector<int>(static_cast<std::size_t>(pages), pages)) << info;
  EXPECT_GE(pages, 11) << info;
  std::string words;
  for (const test::PdfWord& word : pdfWords) words += word.Text + " ";
  for (const char* title :
       {"Extrato dos relatórios", "Análise de demanda", "Análise de consumo", "Análise de energia reativa",
        "Análise de fator de potência", "Análise de correção capacitiva", "Análise de carregamento",
        "Análise de interrupções", "Análise de meta de consumo"})
    EXPECT_NE(words.find(title), std::string::npos) << title;

  // An exceeded demand, the figure just before its share of the contract,
  // is printed red where the text reader places it; the share is not.
  const auto red = [&](const test::PdfWord& w) {
    const int x = static_cast<int>(w.XMin), y = static_cast<int>(w.YMin);
    int n = 0;
    for (const auto& [r, g, b] : test::PdfPixels(pdf, w.Page, x, y, static_cast<int>(w.XMax) - x + 1,
                                                 static_cast<int>(w.YMax) - y + 1))
      n += r > 150 && g < 100 && b < 100;
    return n;
  };
  static const QRegularExpression figure(QStringLiteral(R"(^[\d.]+$)"));
  bool checked = false;
  for (std::size_t i = 1; i < pdfWords.size() && !checked; ++i) {
    QString share = QString::fromStdString(pdfWords[i].Text);
    if (!share.endsWith('%') || pdfWords[i - 1].Page != pdfWords[i].Page ||
        !figure.match(QString::fromStdString(pdfWords[i - 1].Text)).hasMatch())
      continue;
    bool number = false;
    // Far over the contract and its tolerance.
    if (share.chopped(1).remove('.').replace(',', '.').toDouble(&number) < 200 || !number) continue;
    checked = true;
    EXPECT_GT(red(pdfWords[i - 1]), 5) << pdfWords[i - 1].Text;
    EXPECT_EQ(red(pdfWords[i]), 0) << pdfWords[i].Text;
  }
  EXPECT_TRUE(checked);

  // Back on the graph page the window prints its graph, not the reports.
  w.ShowPage(1);
  EXPECT_EQ(w.ReadyToPrint(), w.Graph()->ReadyToPrint());
}

TEST_F(ReportsWindow, StaysBoundWhileTheAssemblyRunsAndReloadsAfter) {
  frmUnit_Vexor w(0, hooks);
  VexorReportsPage& page = Open(w);
  bool boundMidCall = false;
  progress.onProgress = [&](int percent) {
    if (percent != 40) return;
    unit.DispatchListenerEvent(ObjectEventCode::SettingsLoaded);
    boundMidCall = page.DataSource() == &unit.ReportSource();
  };
  Process(page);
  EXPECT_TRUE(boundMidCall);
  // The reload came after the call: the window shows its selected page
  // again, prepared anew when next shown.
  EXPECT_EQ(page.DataSource() != nullptr, w.PanelSelector()->SelectedPanel() == 2);
  w.ShowPage(2);
  EXPECT_EQ(page.DataSource(), &unit.ReportSource());
}

TEST_F(ReportsWindow, ExportationPageIsBoundToTheUnit) {
  frmUnit_Vexor w(0, hooks);
  w.resize(1200, 700);
  w.show();
  w.ShowPage(4);
  auto* page = dynamic_cast<VexorExportationPage*>(w.Page(4));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->DataSource(), &unit.ExportationSource());
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->cboGeneral(1)->count(), 7);
  if (const char* shots = std::getenv("VEXOR_SHOTS")) {
    QTest::qWait(100);
    w.grab().save(QString::fromUtf8(shots) + "/analysis-exportation-page.png");
  }
  w.ShowPage(1);
  EXPECT_FALSE(page->isVisible());
}

}  // namespace
}  // namespace vexor
