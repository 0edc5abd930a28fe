/*
 * Exercises the reports panel from binding to printed paper, with a scripted report source,
 * scripted dialogs and recorded message boxes standing around it. Binding a source to a shown
 * panel lists its titles and periods. Processing a period assembles the reports again with
 * options, and copying, exporting and printing work on that result. The fakes log their calls and
 * arguments, so tests check both what the panel shows and what it asked for; print tests read the
 * written PDF back with command-line tools. Date format, company name, current printer and print
 * dialog presenter are shared by the whole process, so the fixture sets what it needs and resets
 * them when destroyed.
 */
#include "reports/ui/xPanelReports.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <stdexcept>

#include "../FakeReportSource.h"
#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "platform/SystemFolders.h"
#include "reports/moduleReport.h"
#include "reports/ui/IReportDialogs_.h"
#include "reports/ui/PanelPeriods.h"
#include "reports/ui/RecordingDialogs.h"
#include "reports/ui/ReportAssemblyScope.h"
#include "reports/ui/SurfaceReportTextMeter.h"
#include "support/PdfReader.h"
#include "support/TempDir.h"
#include "ui/print/PrintPage.h"
#include "views/graph/PainterSurface.h"

namespace vexor {
namespace {

using test::PdfInfo;
using test::PdfPixel;
using test::PdfText;
using test::TempDir;

// Three reports 3000, 3600 and 7500 twips high on the screen and of 2, 0
// and 1 pages on paper.
class PanelSource : public testing::FakeReportSource {
 public:
  // Against a report area 3000 twips high, the first report just fits, the second is 600 too high
  // and the third 4500. The scrolling tests rest on these differences.
  std::vector<std::int32_t> heights{3000, 3600, 7500};
  // Read while assembling for a printer, so a test may change it after the period was processed
  // and still affect the next print.
  std::vector<int> pages{2, 0, 1};
  std::size_t reportCount = 3;
  bool withPrintOptions = true;
  // Periods assembled with options, which is how processing and printing differ from the plain
  // call that lists titles.
  std::vector<ReportPeriod> assembled;
  // Runs inside AssemblyReports, so a test can click, resize or throw in the middle of the panel's
  // work.
  std::function<void()> whileAssembling;
  // Zero is success; another value makes the panel show exportError in a box.
  std::int32_t exportStatus = 0;
  std::string exportError;
  std::string refusal;  // set on the first report when not empty

  // Serves both listing and processing. A report whose option is 0 gets its title and nothing
  // more; the others get screen or paper content, depending on the meter passed in.
  std::vector<classReport> AssemblyReports(double start, double end, const ReportTextMeter& device,
                                           const ReportAssemblyOptions& options) override {
    calls.push_back(options ? "AssemblyReports options" : "AssemblyReports");
    // Recorded before the hook runs, so an assembly that throws from the hook is still counted.
    if (options) assembled.push_back({start, end});
    if (options && whileAssembling) whileAssembling();
    std::vector<classReport> reports(reportCount);
    for (std::size_t k = 0; k < reportCount; ++k) {
      classReport& r = reports[k];
      // The remainder lets reportCount exceed the number of titles by starting again at the first.
      // The titles must not be empty, as the remainder by zero is undefined.
      r.SetTitle(titles[k % titles.size()]);
      if (ReportAssemblyOption(options, k) == 0) continue;
      if (k == 0 && !refusal.empty()) r.SetRefusal(refusal);
      if (withPrintOptions) r.SetPrintOptions(ReportPrintOptions{{0, r.Title(), 1}});
      // Paper content is made of page breaks and marks the PDF tests look for; screen content is a
      // column of numbered lines with an explicit height.
      if (device.IsPrinter()) {
        for (int p = 0; p < pages[k]; ++p) {
          // Breaks go between pages: two pages take one break, and a report with 0 pages stays
          // without content.
          if (p > 0) r.AddPageBreak();
          // Colours hold red in the low byte, so 0x0000FF is red and 0x00FF00 below is green. The
          // colour test looks for this red text at the page origin.
          r.AddText("MMMM", 0, 0, "Arial", 20, 0x0000FF, true);
          // A filled green bar from (0, 1500) to (3000, 3000). The colour test samples its centre,
          // (1500, 2250), so moving the bar means moving that point too.
          r.AddLine(0, 1500, 3000, 3000, 0x00FF00, true, true);
          r.AddText(r.Title() + " página " + std::to_string(p + 1), 0, 4000, "Arial", 9, 0);
        }
      } else {
        // One line each 300 twips: a height of 3000 gives ten, at 0 to 2700. Each line shows its
        // own offset, so pictures taken at different scroll positions differ.
        for (std::int32_t y = 0; y < heights[k]; y += 300) r.AddText(std::to_string(y), 0, y, "Arial", 9, 0);
        r.SetHeight(heights[k]);
      }
    }
    return reports;
  }
  std::int32_t ExportReports(double start, double end, const std::string& fileName, const ReportExportationOptions& o,
                             std::string& error) override {
    // The base call logs the export with its file name; its own error text is then replaced by the
    // scripted one.
    FakeReportSource::ExportReports(start, end, fileName, o, error);
    error = exportError;
    return exportStatus;
  }
};

// Answers with what the test prepared and keeps what the panel offered. An answer left empty
// stands for a cancelled dialog.
class FakeDialogs : public IReportDialogs_ {
 public:
  std::optional<ReportPrintChoice> print;
  std::optional<ReportExportChoice> exportChoice;
  ReportPrintOptions offered;
  // Starts at -2 because -1 is what the panel gives when it has no current report, so an unasked
  // dialog can be told from one asked without a report.
  std::int32_t offeredCurrent = -2;
  std::string destination;
  ReportExportationOptions initial;
  // Counts both kinds of dialog together.
  int asked = 0;

  std::optional<ReportPrintChoice> AskPrint(QWidget*, const ReportPrintOptions& reports,
                                            std::int32_t currentReport) override {
    ++asked;
    offered = reports;
    offeredCurrent = currentReport;
    return print;
  }
  std::optional<ReportExportChoice> AskExport(QWidget*, const std::string& path,
                                              const ReportExportationOptions& options) override {
    ++asked;
    destination = path;
    initial = options;
    return exportChoice;
  }
};

// Holds the panel with its collaborators. The panel is declared last, so it is built after the
// dialogs it takes and destroyed before them.
struct PanelFixture {
  PanelSource source;
  FakeDialogs dialogs;
  test::RecordedBoxes boxes;
  xPanelReports panel{dialogs};

  // Passing false leaves the source unbound, so a test can change its periods or its restriction
  // before the panel first reads them.
  explicit PanelFixture(bool bind = true) {
    DateFormatLong = "dd.mm.yyyy";
    OwnerCompany = "Empresa Exemplo";
    source.periods.Periods = {test::kSeptember, test::kOctober};
    panel.SetMessagePresenter(&boxes);
    // A fixed day keeps the date printed on the pages the same at each run: 05.11.2020.
    panel.SetClock([] { return DateSerial(2020, 11, 5); });
    // The report area 3000 twips high.
    panel.Resize(9000, 3780);
    // Shown before binding because a hidden panel puts off listing until it is shown.
    panel.show();
    if (bind) panel.SetDataSource(&source);
  }
  // Unbinds first, while source and panel both still exist. Dropping the presenter matters as
  // well: the one set by PdfPrint captures its fixture and would outlive it into the next test.
  ~PanelFixture() {
    panel.SetDataSource(nullptr);
    DateFormatLong.clear();
    OwnerCompany.clear();
    print::CurrentPrinter::Instance().SetPdfFile({});
    print::SetPrintDialogPresenter({});
  }
  std::string Shown() const { return panel.PeriodBox().currentText().toStdString(); }
  // Puts text in the box and accepts it, as when the user types a period and leaves the box.
  void Type(const std::string& text) {
    panel.PeriodBox().setEditText(QString::fromStdString(text));
    panel.AcceptTypedPeriod();
  }
};

TEST(xPanelReports, BindingListsTitlesThenPeriodsTheLastChosen) {
  PanelFixture f;
  EXPECT_EQ(f.source.calls, (std::vector<std::string>{"AssemblyReports", "GetPeriodDates"}));
  EXPECT_EQ(f.panel.Reports().size(), 3u);
  EXPECT_EQ(f.panel.RowStates(), (std::vector<std::int32_t>{0, 0, 0}));
  // Three rows of 300 twips and 90 more make 990 twips, which is 66 pixels at 15 twips a pixel.
  EXPECT_EQ(f.panel.List().height(), (3 * 300 + 90) / 15);
  EXPECT_EQ(f.panel.PeriodBox().count(), 2);
  EXPECT_EQ(f.Shown(), test::kOctoberText);
  EXPECT_TRUE(f.panel.PeriodBox().isEnabled());
  EXPECT_TRUE(f.panel.ProcessButton().isEnabled());
  EXPECT_FALSE(f.panel.ReadyToPrint());
  EXPECT_EQ(f.panel.AreaHeight(), 3000);
}

// Binding a hidden panel must not call the source at all; the same two calls follow, in the same
// order, once it is shown.
TEST(xPanelReports, AHiddenPanelListsWhenShown) {
  PanelFixture f(false);
  f.panel.hide();
  f.panel.SetDataSource(&f.source);
  EXPECT_TRUE(f.source.calls.empty());
  f.panel.show();
  EXPECT_EQ(f.source.calls, (std::vector<std::string>{"AssemblyReports", "GetPeriodDates"}));
}

TEST(xPanelReports, SourceEventsRebuildPeriodsAndMinusOneDropsTheSource) {
  PanelFixture f(false);
  f.source.periods.Periods.clear();
  f.panel.SetDataSource(&f.source);
  EXPECT_FALSE(f.panel.PeriodBox().isEnabled());
  EXPECT_FALSE(f.panel.ProcessButton().isEnabled());
  // Rereads are seen as a growing number of GetPeriodDates calls, since the contents of the box
  // alone would not show a needless read.
  const auto periodCalls = [&] { return std::count(f.source.calls.begin(), f.source.calls.end(), "GetPeriodDates"); };
  f.source.periods.Periods = {test::kSeptember};
  // Disabled box: each code rebuilds at once.
  for (std::int32_t code :
       {ObjectEventCode::BillingStored, ObjectEventCode::RecordsStored, ObjectEventCode::BillingSettingsChanged}) {
    f.source.periods.Periods.clear();
    f.panel.AcceptTypedPeriod();
    // Counted after the accept above, so a reread that was still pending is not put down to the
    // event that follows.
    const auto before = periodCalls();
    f.source.DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated, 0.0);  // not a period event
    EXPECT_EQ(periodCalls(), before);
    f.source.periods.Periods = {test::kSeptember};
    f.source.DispatchListenerEvent(code, DatePair{});
    EXPECT_EQ(periodCalls(), before + 1) << code;
    EXPECT_TRUE(f.panel.PeriodBox().isEnabled()) << code;
    // Enabled box: marked stale, rebuilt as the box is left.
    f.source.periods.Periods = {test::kSeptember, test::kOctober};
    f.source.DispatchListenerEvent(code, DatePair{});
    // An event reaching an enabled box must not replace the list under the user, so the count
    // stays until the box is left.
    EXPECT_EQ(periodCalls(), before + 1) << code;
    f.panel.AcceptTypedPeriod();
    EXPECT_EQ(periodCalls(), before + 2) << code;
    EXPECT_EQ(f.panel.PeriodBox().count(), 2) << code;
    // The next round starts from a disabled box.
    f.source.periods.Periods.clear();
    f.source.DispatchListenerEvent(code, DatePair{});
    f.panel.AcceptTypedPeriod();
    EXPECT_FALSE(f.panel.PeriodBox().isEnabled()) << code;
  }
  // After this event the panel has let go of the source and no longer listens: the later
  // BillingStored causes no read.
  f.source.DispatchListenerEvent(ObjectEventCode::Terminate);
  EXPECT_EQ(f.panel.DataSource(), nullptr);
  const auto before = periodCalls();
  f.source.DispatchListenerEvent(ObjectEventCode::BillingStored, DatePair{});
  EXPECT_EQ(periodCalls(), before);
}

TEST(xPanelReports, RecordsStoredAroundAReloadAreListed) {
  // A day divided by 96 is 15 minutes, so this period ends at 00:15 and the next one at 00:30.
  const ReportPeriod november{DateSerial(2020, 11, 1), DateSerial(2020, 11, 2) + 1.0 / 96};
  const ReportPeriod later{november.StartDate, november.EndDate + 1.0 / 96};
  PanelFixture f;
  f.panel.hide();
  // A reload unbinds the page; the new unit's source, of the same Id, is
  // bound when the page is next shown and a record came meanwhile.
  f.panel.SetDataSource(nullptr);
  PanelSource reloaded;
  reloaded.periods.Periods = {test::kSeptember, test::kOctober, november};
  f.panel.SetDataSource(&reloaded);
  f.panel.show();
  EXPECT_EQ(f.panel.PeriodBox().count(), 3);
  EXPECT_EQ(f.panel.PeriodBox().itemText(2).toStdString(), "  01.11.2020 - 00:00    à    02.11.2020 - 00:15");
  EXPECT_EQ(f.Shown(), test::kOctoberText);  // the period chosen stays chosen
  // The next record, in a box in use, is there as its list opens.
  reloaded.periods.Periods.back() = later;
  reloaded.DispatchListenerEvent(ObjectEventCode::RecordsStored, DatePair{});
  f.panel.PeriodBox().showPopup();
  f.panel.PeriodBox().hidePopup();
  EXPECT_EQ(f.panel.PeriodBox().itemText(2).toStdString(), "  01.11.2020 - 00:00    à    02.11.2020 - 00:30");
  // The local source is destroyed before the fixture, having been declared after it, so it must be
  // unbound here.
  f.panel.SetDataSource(nullptr);
}

// Processes October, then leaves the source with one other period. A source that accepts free
// periods keeps October in the box and printable, though it is not listed; a restricting one falls
// back to the listed period and has nothing ready to print.
TEST(xPanelReports, AfterTheSourcesPeriodsChangeTheBoxNamesWhatIsOnScreen) {
  const ReportPeriod calendarOctober{DateSerial(2020, 10, 1), DateSerial(2020, 11, 1)};
  const ReportPeriod wholeRange{DateSerial(2020, 9, 1), DateSerial(2020, 11, 5)};
  const std::string wholeRangeText = "  01.09.2020 - 00:00    à    05.11.2020 - 00:00";
  struct Case {
    bool restricted;
    std::string shown;
    bool stillPrints;
  };
  for (const Case& c : {Case{false, test::kOctoberText, true}, Case{true, wholeRangeText, false}}) {
    PanelFixture f(false);
    // October, listed or typed, processed; then the settings give one period.
    f.source.periods = {c.restricted ? std::vector<ReportPeriod>{test::kSeptember, calendarOctober}
                                     : std::vector<ReportPeriod>{test::kSeptember},
                        c.restricted};
    f.panel.SetDataSource(&f.source);
    // Here the list holds September alone, so October has to be typed. In the restricted case it
    // is the last listed period and is chosen on binding.
    if (!c.restricted) f.Type("01/10/2020 a 01/11/2020");
    f.panel.ProcessButton().click();
    ASSERT_EQ(f.panel.ProcessedPeriod(), calendarOctober) << c.restricted;
    ASSERT_TRUE(f.panel.ReadyToPrint());
    f.source.periods.Periods = {wholeRange};
    f.source.DispatchListenerEvent(ObjectEventCode::BillingSettingsChanged, DatePair{});
    // Opening the list is what makes a box marked stale read its periods again; it is closed at
    // once, as the list itself is not needed.
    f.panel.PeriodBox().showPopup();
    f.panel.PeriodBox().hidePopup();
    EXPECT_EQ(f.Shown(), c.shown) << c.restricted;
    EXPECT_EQ(f.panel.ReadyToPrint(), c.stillPrints) << c.restricted;
    EXPECT_EQ(f.panel.CurrentReport(), c.stillPrints ? 0 : -1) << c.restricted;
  }
}

// A restricting source's period on screen vanishes (its bill deleted): what
// is drawn goes and the tools grey at once, also while the box is in use and
// when no period is left.
TEST(xPanelReports, AVanishedPeriodOfARestrictingSourceIsNoLongerDrawnNorPrintable) {
  for (const bool noneLeft : {false, true}) {
    SCOPED_TRACE(noneLeft ? "none left" : "another left");
    PanelFixture f(false);
    f.source.periods = {{test::kSeptember, test::kOctober}, true};
    f.panel.SetDataSource(&f.source);
    f.panel.ProcessButton().click();
    ASSERT_TRUE(f.panel.ReadyToPrint());
    ASSERT_TRUE(f.panel.PeriodBox().isEnabled());
    f.source.periods.Periods = noneLeft ? std::vector<ReportPeriod>{} : std::vector<ReportPeriod>{test::kSeptember};
    // The box is enabled here, yet a restricting source is checked as the event arrives: the
    // expectations on the drawing come before the box is left.
    f.source.DispatchListenerEvent(ObjectEventCode::BillingStored, DatePair{});
    EXPECT_FALSE(f.panel.ReadyToPrint());
    EXPECT_EQ(f.panel.CurrentReport(), -1);
    f.panel.AcceptTypedPeriod();
    EXPECT_EQ(f.panel.PeriodBox().isEnabled(), !noneLeft);
  }
  // A period that stays keeps what is drawn.
  PanelFixture f(false);
  f.source.periods = {{test::kSeptember, test::kOctober}, true};
  f.panel.SetDataSource(&f.source);
  f.panel.ProcessButton().click();
  // Adds a period of 30 days after October. The list changes but October is still in it, so the
  // processed reports must survive the event.
  f.source.periods.Periods.push_back({test::kOctober.EndDate, test::kOctober.EndDate + 30});
  f.source.DispatchListenerEvent(ObjectEventCode::BillingStored, DatePair{});
  EXPECT_TRUE(f.panel.ReadyToPrint());
  EXPECT_EQ(f.panel.CurrentReport(), 0);
}

// A period a restricting source no longer has leaves a box in use at once,
// the period chosen staying chosen while it is there; another source's box
// keeps its list until it is next opened, as reading it may take long.
TEST(xPanelReports, APeriodThatWentLeavesARestrictingSourcesBoxAtOnce) {
  const std::string septemberText = ReportPeriodText(test::kSeptember.StartDate, test::kSeptember.EndDate);
  struct Case {
    bool restricted;
    std::vector<ReportPeriod> left;
    int listed;
    bool processable;
  };
  // Of two periods, a restricting source that keeps September lists 1, and one that keeps none
  // lists 0 and greys box and button. The unrestricted source still lists 2, as its box was not
  // opened again.
  for (const Case& c :
       {Case{true, {test::kSeptember}, 1, true}, Case{true, {}, 0, false}, Case{false, {test::kSeptember}, 2, true}}) {
    SCOPED_TRACE(::testing::Message() << c.restricted << " " << c.left.size());
    PanelFixture f(false);
    f.source.periods = {{test::kSeptember, test::kOctober}, c.restricted};
    f.panel.SetDataSource(&f.source);
    // September is chosen by hand because binding picks the last period, and the test needs a
    // choice other than the default to see it kept.
    f.panel.PeriodBox().setCurrentIndex(0);
    f.panel.AcceptTypedPeriod();
    ASSERT_EQ(f.Shown(), septemberText);
    f.source.periods.Periods = c.left;
    f.source.DispatchListenerEvent(ObjectEventCode::BillingStored, DatePair{});
    EXPECT_EQ(f.panel.PeriodBox().count(), c.listed);
    EXPECT_EQ(f.panel.PeriodBox().isEnabled(), c.processable);
    EXPECT_EQ(f.panel.ProcessButton().isEnabled(), c.processable);
    if (c.processable) {
      EXPECT_EQ(f.Shown(), septemberText);
    }
  }
}

// Data removed with no event to say so: the print says it before any dialog.
TEST(xPanelReports, PrintingAPeriodWhoseDataHasGoneSaysSoBeforeAnyDialog) {
  PanelFixture f(false);
  f.source.periods = {{test::kSeptember, test::kOctober}, true};
  f.panel.SetDataSource(&f.source);
  f.dialogs.print = ReportPrintChoice{{-1, -1, -1}, 1};
  f.panel.ProcessButton().click();
  ASSERT_TRUE(f.panel.ReadyToPrint());
  int printerAsked = 0;
  // Counts how often the system print dialog is reached; returning false would cancel it.
  print::SetPrintDialogPresenter([&printerAsked](QPrinter&) {
    ++printerAsked;
    return false;
  });
  // No event is sent, so the panel still holds the period as printable, and the print itself has
  // to find out that October is gone.
  f.source.periods.Periods = {test::kSeptember};
  f.panel.PrintReports();
  EXPECT_EQ(f.dialogs.asked, 0);
  EXPECT_EQ(printerAsked, 0);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].Prompt, "Os dados do período processado não existem mais; nada foi impresso.");
  EXPECT_FALSE(f.panel.ReadyToPrint());
}

TEST(xPanelReports, TypedPeriodTakesTheListsForm) {
  PanelFixture f;
  f.Type("01/10/2020 00:00 a 01/11/2020 24:00");
  EXPECT_EQ(f.Shown(), "  01.10.2020 - 00:00    à    02.11.2020 - 00:00");
  f.Type("não é um período");
  EXPECT_EQ(f.Shown(), "  01.10.2020 - 00:00    à    02.11.2020 - 00:00");
}

TEST(xPanelReports, RestrictedSourceBlocksOtherPeriods) {
  PanelFixture f(false);
  f.source.periods.Restricted = true;
  f.panel.SetDataSource(&f.source);
  QSignalSpy blocked(&f.panel, &xPanelReports::EditionAttemptBlocked);
  std::string shownInHandler;
  // Reads the box inside the signal: a handler still sees the refused text, because the panel
  // restores the old one after emitting.
  QObject::connect(&f.panel, &xPanelReports::EditionAttemptBlocked, [&] { shownInHandler = f.Shown(); });
  f.Type("01/10/2020 00:00 a 01/11/2020 24:00");
  EXPECT_EQ(blocked.count(), 1);
  EXPECT_EQ(f.Shown(), test::kOctoberText);  // the old text back after the handler
  EXPECT_NE(shownInHandler, test::kOctoberText);
  // A listed period typed in another form is taken.
  f.Type("1/9/2020 a 1/10/2020");
  EXPECT_EQ(blocked.count(), 1);
  EXPECT_EQ(f.Shown(), "  01.09.2020 - 00:00    à    01.10.2020 - 00:00");
}

TEST(xPanelReports, AnEmptyBoxProcessesTheLastAcceptedPeriod) {
  PanelFixture f;
  f.panel.PeriodBox().setEditText("");
  f.panel.ProcessButton().click();
  ASSERT_EQ(f.source.assembled.size(), 1u);
  EXPECT_EQ(f.source.assembled[0], test::kOctober);
  EXPECT_EQ(f.Shown(), test::kOctoberText);
  EXPECT_EQ(f.panel.CurrentReport(), 0);
  EXPECT_EQ(f.panel.RowStates()[0], 1);
  EXPECT_TRUE(f.panel.ReadyToPrint());
  EXPECT_TRUE(f.boxes.shown.empty());
}

// Assembling may let events run, so a second click can arrive before the first has finished. The
// panel ignores it, and must free itself again even when the source throws.
TEST(xPanelReports, AClickWhileAssemblingIsIgnoredAndTheLockEndsOnEveryPath) {
  PanelFixture f;
  f.source.whileAssembling = [&] { f.panel.ProcessButton().click(); };
  f.panel.ProcessButton().click();
  EXPECT_EQ(f.source.assembled.size(), 1u);
  f.source.whileAssembling = [] { throw std::runtime_error("source failed"); };
  // Called directly and not by a click, because Qt does not support exceptions passing through its
  // signal delivery.
  EXPECT_THROW(f.panel.ProcessPeriod(), std::runtime_error);
  EXPECT_EQ(ReportAssemblyScope::ReportPictureBox(), nullptr);
  f.source.whileAssembling = {};
  f.panel.ProcessButton().click();
  // The first click, the run that threw and this last click make three; the nested click added
  // none. A lock left behind by the exception would keep the count at two.
  EXPECT_EQ(f.source.assembled.size(), 3u);
}

TEST(xPanelReports, ToolsAndTheirPlaces) {
  PanelFixture f;
  f.panel.SetTools(0);
  EXPECT_TRUE(f.panel.Toolbar().isHidden());
  f.panel.SetTools(ReportTool::Copy | ReportTool::Print);
  EXPECT_FALSE(f.panel.Toolbar().isHidden());
  EXPECT_EQ(f.panel.ToolbarHeight(), 690);
  // 690 twips at 15 to a pixel.
  EXPECT_EQ(f.panel.Toolbar().height(), 46);
  EXPECT_EQ(f.panel.Toolbar().y(), (3780 - 690 - 750) / 15);  // its foot 750 twips above the panel's
  // Greyed tools do nothing before a period is processed.
  QTest::mouseClick(&f.panel.Toolbar(), Qt::LeftButton, {}, QPoint(30, 6));
  QTest::mouseClick(&f.panel.Toolbar(), Qt::LeftButton, {}, QPoint(30, 34));
  EXPECT_EQ(f.dialogs.asked, 0);
  EXPECT_EQ(std::count(f.source.calls.begin(), f.source.calls.end(), "CopyReports"), 0);
  f.panel.ProcessPeriod();
  // "Copiar" in the first row, "Imprimir" 420 twips (28 pixels) lower.
  QTest::mouseClick(&f.panel.Toolbar(), Qt::LeftButton, {}, QPoint(30, 6));
  EXPECT_EQ(std::count(f.source.calls.begin(), f.source.calls.end(), "CopyReports"), 1);
  EXPECT_EQ(f.dialogs.asked, 0);
  // No print answer is prepared, so the dialog is asked and counts as cancelled: the counter moves
  // and nothing is printed.
  QTest::mouseClick(&f.panel.Toolbar(), Qt::LeftButton, {}, QPoint(30, 34));
  EXPECT_EQ(f.dialogs.asked, 1);
  // Beyond the caption nothing runs.
  QTest::mouseClick(&f.panel.Toolbar(), Qt::LeftButton, {}, QPoint(78, 34));
  EXPECT_EQ(f.dialogs.asked, 1);
}

TEST(xPanelReports, ScrollFiguresOfTheThreeReportsAndKeptPositions) {
  PanelFixture f;
  f.panel.ProcessPeriod();
  QScrollBar& bar = f.panel.ScrollBar();
  // The bar disappears for a report lower than the area, not for one of equal height, which keeps
  // it with a range of 0.
  EXPECT_FALSE(bar.isHidden());  // exactly as high as the area
  EXPECT_EQ(bar.maximum(), 0);
  // Rows are 300 twips high, so 450 twips is the middle of the second row, at pixel 30.
  QTest::mouseClick(&f.panel.List(), Qt::LeftButton, {}, QPoint(20, (300 + 150) / 15));
  EXPECT_EQ(f.panel.CurrentReport(), 1);
  EXPECT_EQ(f.panel.RowStates(), (std::vector<std::int32_t>{0, 7, 0}));
  // The second report is 600 twips higher than the area and gets a range of 6553; the third, 4500
  // higher, gets 32767.
  EXPECT_EQ(bar.maximum(), 6553);
  EXPECT_EQ(bar.pageStep(), 32722);
  f.panel.SelectReport(2);
  EXPECT_EQ(bar.maximum(), 32767);
  EXPECT_EQ(bar.pageStep(), 21800);
  QTest::keyClick(&f.panel.Area(), Qt::Key_End);
  EXPECT_EQ(bar.value(), 32767);
  // At the bottom the report's last line lies inside the area.
  const QImage bottom = f.panel.AreaPicture();
  // Processing again keeps the place; another report starts at its top.
  f.panel.ProcessPeriod();
  EXPECT_EQ(bar.value(), 32767);
  EXPECT_EQ(f.panel.AreaPicture(), bottom);
  // Control and Up goes to the report before, and the position kept for the third report must not
  // carry over to it.
  QTest::keyClick(&f.panel.Area(), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(f.panel.CurrentReport(), 1);
  EXPECT_EQ(bar.value(), 0);
  // The page step of 32722 is larger than this report's range, so one press lands at the end,
  // 6553.
  QTest::keyClick(&f.panel.Area(), Qt::Key_PageDown);
  EXPECT_EQ(bar.value(), 6553);
  // A short report: no bar.
  f.source.heights[1] = 1000;
  f.panel.ProcessPeriod();
  EXPECT_TRUE(bar.isHidden());
}

// The wheel over the report's text scrolls it as over the bar; a report
// that fits has nothing to scroll.
TEST(xPanelReports, TheWheelOverTheTextScrolls) {
  PanelFixture f;
  f.panel.ProcessPeriod();
  f.panel.SelectReport(2);
  QScrollBar& bar = f.panel.ScrollBar();
  ASSERT_EQ(bar.value(), 0);
  const QImage top = f.panel.AreaPicture();
  // Sends the event straight to the report area, as the bar would handle its own wheel anyway. A
  // delta of 120 is one notch, negative towards the end of the report.
  const auto wheel = [&](int delta) {
    const QPointF at(40, 40);
    QWheelEvent e(at, f.panel.Area().mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&f.panel.Area(), &e);
  };
  wheel(-120);
  EXPECT_GT(bar.value(), 0);
  EXPECT_NE(f.panel.AreaPicture(), top);
  wheel(120);
  EXPECT_EQ(bar.value(), 0);
  EXPECT_EQ(f.panel.AreaPicture(), top);
  f.source.heights[2] = 1000;
  f.panel.ProcessPeriod();
  ASSERT_TRUE(bar.isHidden());
  wheel(-120);
  // With the bar hidden the wheel must not leave an offset behind that a later, higher report
  // would start from.
  EXPECT_EQ(bar.value(), 0);
}

// The source may return a different number of reports each time, so the current report and the
// rows must follow the new array and not index beyond it.
TEST(xPanelReports, ReportArraysOfOtherSizes) {
  PanelFixture f;
  f.panel.ProcessPeriod();
  f.panel.SelectReport(2);
  // The current report beyond a shorter array is the last one.
  f.source.reportCount = 2;
  f.panel.ProcessPeriod();
  EXPECT_EQ(f.panel.CurrentReport(), 1);
  EXPECT_EQ(f.panel.RowStates().size(), 2u);
  // An empty array lists and draws nothing.
  f.source.reportCount = 0;
  f.panel.ProcessPeriod();
  EXPECT_EQ(f.panel.CurrentReport(), -1);
  EXPECT_TRUE(f.panel.RowStates().empty());
  EXPECT_TRUE(f.panel.ScrollBar().isHidden());
  f.panel.PrintReports();
  // Holds whether the dialog was not asked or was asked with nothing to offer.
  EXPECT_TRUE(f.dialogs.offered.empty());
}

// A report that brings no print options is offered as one entry under its title. Consumo is
// offered too, although it has no pages on paper.
TEST(xPanelReports, PrintOptionsJoinedAReportWithoutThemOfferedWhole) {
  PanelFixture f;
  f.source.withPrintOptions = false;
  f.panel.ProcessPeriod();
  f.panel.SelectReport(1);
  f.panel.PrintReports();
  EXPECT_EQ(f.dialogs.offered, (ReportPrintOptions{{0, "Faturamento", 1}, {0, "Consumo", 1}, {0, "Demanda", 1}}));
  EXPECT_EQ(f.dialogs.offeredCurrent, 1);
}

// Measures ten noughts at each assembly.
class MeasuringSource : public PanelSource {
 public:
  std::vector<std::int32_t> widths;
  std::vector<classReport> AssemblyReports(double start, double end, const ReportTextMeter& device,
                                           const ReportAssemblyOptions& options) override {
    // Measured before the base assembles, and also in the listing call without options, so binding
    // and two runs give three widths.
    widths.push_back(MeasureText(device, "Arial", "0000000000", 9, false).Width);
    return PanelSource::AssemblyReports(start, end, device, options);
  }
};

TEST(xPanelReports, ReportsMeasureInTwipsAlsoAfterTheAreaWasDrawn) {
  QImage image(400, 200, QImage::Format_RGB32);
  // The reference meter: 400 by 200 pixels scaled to 6000 by 3000 twips, the same 15 twips a pixel
  // as the panel.
  graph::PainterSurface twips(image, false);
  twips.SetScale(0, 0, 400 * 15, 200 * 15);
  const std::int32_t want =
      MeasureText(SurfaceReportTextMeter(twips, print::kTwipsPerMm), "Arial", "0000000000", 9, false).Width;
  MeasuringSource source;
  source.periods.Periods = {test::kOctober};
  FakeDialogs dialogs;
  xPanelReports panel(dialogs);
  panel.Resize(9000, 3780);
  panel.show();
  panel.SetDataSource(&source);
  panel.ProcessPeriod();
  // Another report is selected between the runs, so the last measurement follows drawing; a scale
  // left over from it would give another width.
  panel.SelectReport(2);
  panel.ProcessPeriod();
  // Compares with a list of equal length filled with the expected width, so one width that differs
  // fails; the count is checked separately.
  EXPECT_EQ(source.widths, std::vector<std::int32_t>(source.widths.size(), want));
  EXPECT_EQ(source.widths.size(), 3u);
  panel.SetDataSource(nullptr);
}

// A source that lets events run while it assembles (a progress window) may
// see the panel resized: it measures on to the end on the same meter, and
// the panel takes the new size after.
TEST(xPanelReports, ResizedWhileAssemblingMeasuresOnAndTakesTheSizeAfter) {
  class LateMeasuringSource : public PanelSource {
   public:
    std::vector<std::int32_t> widths;
    std::vector<classReport> AssemblyReports(double start, double end, const ReportTextMeter& device,
                                             const ReportAssemblyOptions& options) override {
      // The base runs first, so the hook has already resized the panel when the width is measured
      // on the same meter. Listing calls are left out, which makes one width for each run.
      std::vector<classReport> reports = PanelSource::AssemblyReports(start, end, device, options);
      if (options) widths.push_back(MeasureText(device, "Arial", "0000000000", 9, false).Width);
      return reports;
    }
  };
  LateMeasuringSource source;
  source.periods.Periods = {test::kOctober};
  FakeDialogs dialogs;
  xPanelReports panel(dialogs);
  panel.Resize(9000, 3780);
  panel.show();
  panel.SetDataSource(&source);
  panel.ProcessPeriod();
  const QSize before = panel.size();
  source.whileAssembling = [&panel] { panel.Resize(12000, 6000); };
  panel.ProcessPeriod();
  ASSERT_EQ(source.widths.size(), 2u);
  EXPECT_EQ(source.widths[1], source.widths[0]);
  EXPECT_NE(panel.size(), before);
  // 800 by 400 pixels: the size asked for during assembly is applied, not lost.
  EXPECT_EQ(panel.size(), QSize(12000 / 15, 6000 / 15));
  EXPECT_TRUE(panel.ReadyToPrint());
  panel.SetDataSource(nullptr);
}

// Destroying a widget that has the focus can send it focus events while its owner is being torn
// down. The test passes when the reset ends normally; nothing is checked after it.
TEST(xPanelReports, DestroyedWhileAPictureHasTheFocus) {
  for (int part = 0; part < 2; ++part) {
    auto f = std::make_unique<PanelFixture>();
    f->panel.ProcessPeriod();
    f->panel.activateWindow();
    // A widget gets the focus only in an active window, so without this wait the hasFocus check
    // below could fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f->panel));
    QWidget& picture = part == 0 ? f->panel.List() : f->panel.Area();
    picture.setFocus();
    ASSERT_TRUE(picture.hasFocus()) << part;
    f.reset();
  }
}

// The id becomes part of a file name. It is left out when it holds a slash or a null character or
// is exactly one or two dots; "..x" is an ordinary name and stays.
TEST(DefaultReportExportPath, AnIdThatWouldLeaveTheFolderIsLeftOut) {
  const std::string tail = " - faturamento 2020.10.01 - 2020.11.01";
  const struct {
    std::string id;
    std::string name;
  } cases[] = {
      {"000001", "Instalação 000001"}, {"../../etc", "Instalação "},
      {"a/b", "Instalação "},          {".", "Instalação "},
      {"..", "Instalação "},           {std::string("a\0b", 3), "Instalação "},
      {"..x", "Instalação ..x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DefaultReportExportPath("/exp/", c.id, test::kOctober.StartDate, test::kOctober.EndDate),
              "/exp/" + c.name + tail)
        << c.id;
}

// With a refusal on the first report, each of the three actions shows the refusal text and stops
// before any dialog or source call.
TEST(xPanelReports, APageThatShowsARefusalCopiesExportsAndPrintsNothingButTheRefusal) {
  PanelFixture f;
  f.panel.SetTools(ReportTool::Copy | ReportTool::Export | ReportTool::Print);
  f.dialogs.exportChoice = ReportExportChoice{"/tmp/x.xlsx", {ReportExportFormat::Spreadsheet, false}};
  f.dialogs.print = ReportPrintChoice{{-1, -1, -1}, 1};
  f.panel.ProcessPeriod();
  f.source.refusal = "O faturamento do período não foi processado.";
  f.panel.ProcessPeriod();
  // Emptied after processing, so a call found below can come only from the three actions.
  f.source.calls.clear();
  f.panel.CopyReports();
  f.panel.ExportReports();
  f.panel.PrintReports();
  // The streamed text is evaluated only when the check fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(f.source.calls.empty()) << f.source.calls.front();
  EXPECT_EQ(f.dialogs.asked, 0);
  const MsgBoxEntry box{f.source.refusal, MsgBoxStyle::Critical, "Mondrel"};
  EXPECT_EQ(f.boxes.shown, (std::vector<MsgBoxEntry>{box, box, box}));
  // A period processed whole again is handed out again.
  f.source.refusal.clear();
  f.panel.ProcessPeriod();
  f.panel.CopyReports();
  EXPECT_EQ(f.source.calls.back(), "CopyReports");
}

TEST(xPanelReports, ExportOffersTheDefaultNameAndReportsAFailure) {
  PanelFixture f;
  f.panel.ExportReports();
  EXPECT_EQ(f.dialogs.asked, 0);  // not processed yet
  f.panel.ProcessPeriod();
  f.panel.ExportReports();
  EXPECT_EQ(f.dialogs.destination, ExportFolder() + "Instalação 000001 - faturamento 2020.10.01 - 2020.11.01");
  EXPECT_EQ(f.dialogs.initial.FormatCode, ReportExportFormat::Spreadsheet);
  EXPECT_TRUE(f.dialogs.initial.OpenFile);
  // The dialog had no answer, so the last call logged is still the assembly from processing.
  EXPECT_EQ(f.source.calls.back(), "AssemblyReports options");  // cancelled: no export
  f.dialogs.exportChoice = ReportExportChoice{"/tmp/x.xlsx", {ReportExportFormat::Spreadsheet, false}};
  f.panel.ExportReports();
  EXPECT_EQ(f.source.calls.back(), "ExportReports /tmp/x.xlsx");
  EXPECT_TRUE(f.boxes.shown.empty());
  f.source.exportStatus = 5;
  f.source.exportError = "Disco cheio.";
  f.panel.ExportReports();
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0], (MsgBoxEntry{"Disco cheio.", MsgBoxStyle::Critical, "Mondrel"}));
}

// Point coordinates (72 per inch) of a place in page units.
std::pair<int, int> PagePoint(double x, double y) {
  // Uses the scale of the printer last set up, so call it after printing. The factors are the
  // width and height of an A4 page in points: the left edge gives 0 and the middle of the width
  // 297, with the fraction cut off.
  const print::PrinterScale& s = print::CurrentPrinter::Instance().Scale();
  return {static_cast<int>((x - s.Left) * 595.276 / s.Width), static_cast<int>((y - s.Top) * 841.89 / s.Height)};
}

// The pixels of a box of the first page at 72 dots per inch.
std::vector<std::array<int, 3>> PdfBox(const std::filesystem::path& pdf, int x, int y, int w, int h) {
  const auto out = test::RunTool(
      "pdftoppm", {"-r", "72", "-f", "1", "-l", "1", "-x", QString::number(x), "-y", QString::number(y), "-W",
                   QString::number(w), "-H", QString::number(h), QString::fromStdString(pdf.string())});
  std::vector<std::array<int, 3>> pixels;
  // A failed tool run or short output gives no pixels. The colour test then fails too, as it
  // requires either red or dark to be found.
  if (!out || out->size() < 3 * w * h) return pixels;
  // The image has a text header before its pixels, so they are taken from the end: a box of 60 by
  // 16 is the last 2880 bytes.
  const auto* b = reinterpret_cast<const unsigned char*>(out->constData() + out->size() - 3 * w * h);
  for (int i = 0; i < w * h; ++i) pixels.push_back({b[3 * i], b[3 * i + 1], b[3 * i + 2]});
  return pixels;
}

// A fixture with a processed period whose print dialog is accepted at once and directed to a PDF
// file.
struct PdfPrint : PanelFixture {
  TempDir dir;
  // Declared after dir because its initial value is built from it.
  std::filesystem::path pdf = dir / "relatorios.pdf";
  explicit PdfPrint(std::filesystem::path target = {}) {
    if (!target.empty()) pdf = target;
    // The path is read when the dialog would open, not when the presenter is set.
    print::SetPrintDialogPresenter([this](QPrinter& p) {
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(QString::fromStdString(pdf.string()));
      return true;
    });
    // One entry for each report, -1 printing its pages whole, then the print option, where 1
    // prints in colour.
    dialogs.print = ReportPrintChoice{{-1, -1, -1}, 1};
    // Printing needs a processed period, so it is done here for the tests that use this fixture.
    panel.ProcessPeriod();
  }
};

TEST(xPanelReports, PrintsTwoNoneAndOnePagesAsThreeNumberedPages) {
  PdfPrint f;
  f.panel.PrintReports();
  EXPECT_TRUE(f.boxes.shown.empty());
  EXPECT_NE(PdfInfo(f.pdf).find("Pages:           3"), std::string::npos) << PdfInfo(f.pdf);
  const std::string text = PdfText(f.pdf);
  for (const char* want : {"1/3", "2/3", "3/3", "Empresa Exemplo - Instalação 000001", "05.11.2020",
                           "Faturamento página 1", "Faturamento página 2", "Demanda página 1", "Vexor - Mondrel"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // A report without pages must leave neither a sheet nor its title in the print.
  EXPECT_EQ(text.find("Consumo"), std::string::npos);
  EXPECT_EQ(text.find("4/"), std::string::npos);
}

TEST(xPanelReports, AnEmptyLastReportAddsNoSheet) {
  PdfPrint f;
  // Set after the fixture has processed the period, and still effective because printing assembles
  // the reports anew for the printer.
  f.source.pages = {1, 0, 0};
  f.panel.PrintReports();
  EXPECT_NE(PdfInfo(f.pdf).find("Pages:           1"), std::string::npos) << PdfInfo(f.pdf);
  EXPECT_NE(PdfText(f.pdf).find("1/1"), std::string::npos);
}

TEST(xPanelReports, PrintingWithoutColourKeepsOnlyFilledBarsColoured) {
  for (const bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "black");
    PdfPrint f;
    f.dialogs.print->PrintOptions = colour ? 1 : 0;
    f.panel.PrintReports();
    const auto [bx, by] = PagePoint(1500, 2250);
    EXPECT_EQ(PdfPixel(f.pdf, bx, by), (std::optional(std::array<int, 3>{0, 255, 0})));
    const auto [tx, ty] = PagePoint(0, 0);
    // Wide limits instead of exact colours, as smoothed letter edges blend with the paper. Exactly
    // one of the two must be found: red in a colour print, dark in a black one.
    bool red = false, dark = false;
    for (const auto& p : PdfBox(f.pdf, tx, ty, 60, 16)) {
      red = red || (p[0] > 150 && p[1] < 100 && p[2] < 100);
      dark = dark || (p[0] < 100 && p[1] < 100 && p[2] < 100);
    }
    EXPECT_EQ(red, colour);
    EXPECT_EQ(dark, !colour);
  }
}

TEST(xPanelReports, AFailedPrintIsToldAndACancelledOnePrintsNothing) {
  {
    PdfPrint f;
    f.dialogs.print.reset();
    f.panel.PrintReports();
    EXPECT_FALSE(std::filesystem::exists(f.pdf));
    EXPECT_TRUE(f.boxes.shown.empty());
  }
  {
    TempDir dir;
    // The folder "sem pasta" is not created, so the PDF cannot be opened and the print fails after
    // the dialog was accepted.
    PdfPrint f(dir / "sem pasta" / "relatorios.pdf");
    f.panel.PrintReports();
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.boxes.shown[0].Prompt, "Não foi possível concluir a impressão dos relatórios.");
    // The assembly scope must let go of the printer on the failing path too.
    EXPECT_EQ(ReportAssemblyScope::ReportPrinter(), nullptr);
  }
  // Run only where no printer is installed; elsewhere the same steps would send pages to a real
  // one.
  if (QPrinterInfo::availablePrinters().isEmpty()) {
    PanelFixture f;
    // The installed printer chosen, and there is none.
    print::SetPrintDialogPresenter([](QPrinter& p) {
      // An empty file name turns off printing to a file, so the print goes to the native printer.
      p.setOutputFileName({});
      p.setOutputFormat(QPrinter::NativeFormat);
      return true;
    });
    f.dialogs.print = ReportPrintChoice{{-1, -1, -1}, 1};
    f.panel.ProcessPeriod();
    f.panel.PrintReports();
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.boxes.shown[0].Prompt,
              "Não foi possível preparar a impressora. Verifique se há uma impressora instalada.");
  }
}

}  // namespace
}  // namespace vexor
