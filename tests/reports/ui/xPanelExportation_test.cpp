/*
 * Checks the panel that exports one period of a source's data to a spreadsheet or text file. A
 * test binds a fake source, works the panel's widgets or calls it directly, and then compares what
 * reached the source with what the user would see: message boxes, save dialog requests and opened
 * files, which the fixture records. The date format, the save dialog presenter and the "file" URL
 * handler are global to the process, so SetUp installs them and TearDown takes them away again.
 * While an export runs, the source calls back into the fixture, which is when the disabled window
 * and the wait cursor are observed.
 */
#include "reports/ui/xPanelExportation.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include "../FakeExportationSource.h"
#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "platform/SystemFolders.h"
#include "platform/WindowHelpers.h"
#include "reports/ui/PanelPeriods.h"
#include "reports/ui/RecordingDialogs.h"
#include "support/CommandOutput.h"
#include "support/DataHome.h"
#include "support/FileBytes.h"
#include "support/PeerSkip.h"
#include "support/SourcePath.h"
#include "support/TempDir.h"
#include "ui/SaveFileDialog.h"

namespace fs = std::filesystem;

namespace vexor {
namespace {

// Dates count in days, so 1.0 / 96 is a quarter of an hour and the period ends at 00:15 on 2
// November, as the text below shows.
const ReportPeriod kNovember{DateSerial(2020, 11, 1), DateSerial(2020, 11, 2) + 1.0 / 96};
const std::string kNovemberText = "  01.11.2020 - 00:00    à    02.11.2020 - 00:15";
// The name is the source's id followed by both ends of the period, with a dot between hours and
// minutes where the period box has a colon.
const std::string kOctoberFile = "ABB-M1M30-000001 - 01.10.2020 00.00 - 01.11.2020 00.00.xlsx";

// Answers as scripted and notes, for each box, whether the main window and
// the cursor had come back before it.
class Boxes : public IMessagePresenter_ {
 public:
  // Entry i of the three lists describes the same box, so a test that compares windowEnabled or
  // waitCursor by position has to clear them together with shown.
  std::vector<MsgBoxEntry> shown;
  std::vector<bool> windowEnabled;
  std::vector<bool> waitCursor;
  // Yes by default, so a question about replacing a file does not stop an export unless a test
  // asks for it.
  std::int32_t answer = kAnswerYes;
  QWidget* main = nullptr;
  std::int32_t Show(const MsgBoxEntry& box) override {
    shown.push_back(box);
    // Without a main window this notes false, so main has to be set before a test relies on the
    // list.
    windowEnabled.push_back(main != nullptr && main->isEnabled());
    // A handle that is not null means the wait cursor is still held, so the wanted value is false.
    waitCursor.push_back(WaitCursorHandle() != nullptr);
    return answer;
  }
};

// Catches the files the panel opens.
class Opened : public QObject {
  Q_OBJECT
 public:
  std::vector<std::string> files;
 public Q_SLOTS:
  // QDesktopServices calls this slot by its name through the meta-object system. That is why the
  // class needs Q_OBJECT and why the generated .moc file is included at the end, after the class
  // is defined.
  void Open(const QUrl& url) { files.push_back(url.toLocalFile().toStdString()); }
};

// The panel in a plain window, bound to a source of two periods.
class ExportationPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    // When this fails, GoogleTest skips the test body but still runs TearDown, so TearDown has to
    // cope with a panel that was never created.
    ASSERT_TRUE(home_.ready);
    DateFormatLong = "dd.mm.yyyy";
    source_.periods = {test::kSeptember, test::kOctober};
    boxes_.main = &main_;
    panel_ = new xPanelExportation(&main_);
    panel_->SetMessagePresenter(&boxes_);
    // Stands in for the real dialog: notes the request and returns answer_, where an empty
    // optional means the user cancelled.
    SetSaveDialogPresenter([this](QWidget*, const SaveDialogRequest& r) {
      requests_.push_back(r);
      return answer_;
    });
    QDesktopServices::setUrlHandler("file", &opened_, "Open");
    // During Export: the main window disabled, the wait cursor held.
    source_.whileExporting = [this] {
      // One entry per export, true only if the window was disabled and the cursor held at the same
      // time. It is noted before throwing_ runs, so an export that fails by exception is recorded
      // as well.
      duringExport_.push_back(!main_.isEnabled() && WaitCursorHandle() != nullptr);
      if (throwing_) throwing_();
    };
  }
  void TearDown() override {
    QDesktopServices::unsetUrlHandler("file");
    SetSaveDialogPresenter({});
    // main_ is the panel's parent and would delete it too, but deleting a child first takes it off
    // the parent's list. Doing it here ends the panel while the source and the presenters it
    // points to still exist. After a failed SetUp the pointer is null and nothing happens.
    delete panel_;
    DateFormatLong.clear();
  }
  void ShowAndBind(bool bind = true) {
    main_.show();
    main_.activateWindow();
    // Qt delivers keyboard focus only within the active window, and several tests depend on a box
    // gaining or losing it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main_));
    // Binding comes after showing, so the source is asked for its periods at once; a test that
    // needs the other order calls SetDataSource itself.
    if (bind) panel_->SetDataSource(&source_);
  }
  // Turns pixels into twips, 15 to the pixel, so that positions can be compared with the design's
  // own numbers.
  int Top(QWidget* w) const { return w->y() * 15; }
  std::string Period() const { return panel_->cboGeneral(0)->currentText().toStdString(); }
  std::string FileName() const { return panel_->txtGeneral()->text().toStdString(); }
  // Only puts the text in the box. The tests follow it with a change of focus, the Return key or a
  // call to Export to make the panel act on it.
  void SetFileName(const std::string& name) { panel_->txtGeneral()->setText(QString::fromStdString(name)); }
  // The panel's state is right after the call, whatever happened.
  void ExpectRestored() const {
    EXPECT_TRUE(main_.isEnabled());
    EXPECT_EQ(WaitCursorHandle(), nullptr);
  }

  // dir_ comes before home_ because home_ is built on its path, and members are destroyed in
  // reverse order, so the folder outlives what uses it.
  test::TempDir dir_;
  test::DataHome home_{dir_.path()};
  testing::FakeExportationSource source_;
  Boxes boxes_;
  Opened opened_;
  QWidget main_;
  xPanelExportation* panel_ = nullptr;
  std::vector<SaveDialogRequest> requests_;
  std::optional<SaveDialogAnswer> answer_;
  std::vector<bool> duringExport_;
  std::function<void()> throwing_;
};

TEST_F(ExportationPanel, DesignPlacesAndTexts) {
  ShowAndBind();
  EXPECT_EQ(panel_->size(), QSize(800, 600));
  // Positions are in twips and divided by 15 in the check: 885 becomes y 59.
  const std::tuple<int, const char*, int, int> labels[] = {{0, "Exportação de Dados", 120, 150},
                                                           {1, "Destino", 240, 885},
                                                           {2, "Período", 240, 1725},
                                                           {3, "Opções", 240, 2550}};
  for (const auto& [index, text, x, y] : labels) {
    EXPECT_EQ(panel_->lblGeneral(index)->text().toStdString(), text);
    EXPECT_EQ(panel_->lblGeneral(index)->pos(), QPoint(x / 15, y / 15)) << text;
  }
  EXPECT_TRUE(panel_->lblGeneral(0)->font().bold());
  EXPECT_EQ(panel_->lblGeneral(7)->text().toStdString(), "Intervalo de integração [hh:mm:ss]");
  const int rules[] = {480, 1440, 2280};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Top(panel_->linGeneral(i)), rules[i]);
  EXPECT_EQ(panel_->txtGeneral()->geometry(), QRect(64, 56, 312, 21));
  // The browse button starts at x 376, exactly where the file name box ends (64 + 312).
  EXPECT_EQ(panel_->cmdGeneral(0)->geometry(), QRect(376, 55, 26, 21));
  EXPECT_EQ(panel_->cmdGeneral(0)->text().toStdString(), "...");
  EXPECT_EQ(panel_->cboGeneral(0)->geometry(), QRect(64, 112, 253, 21));
  EXPECT_EQ(panel_->cmdGeneral(1)->text().toStdString(), "&Exportar");
  const char* captions[] = {"Abrir arquivo", "Mesclar campos \"Data\" e \"Hora\"",
                            "Exibir campos \"Início\" e \"Término\"", "Linearizar intervalos de integração",
                            "Inserir intervalos de integração não registrados"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(panel_->chkGeneral(i)->text().toStdString(), captions[i]);
  // Whatever the host asks, the panel keeps its size.
  panel_->resize(300, 200);
  EXPECT_EQ(panel_->size(), QSize(800, 600));
}

TEST_F(ExportationPanel, SourceOf43ShowsOpenMergeInsertAndTheIntervalRow) {
  ShowAndBind();
  for (int i : {0, 1, 4}) {
    EXPECT_TRUE(panel_->chkGeneral(i)->isVisible()) << i;
    EXPECT_TRUE(panel_->chkGeneral(i)->isChecked()) << i;
    EXPECT_EQ(panel_->chkGeneral(i)->x() * 15, 960);
  }
  EXPECT_FALSE(panel_->chkGeneral(2)->isVisible());
  EXPECT_FALSE(panel_->chkGeneral(3)->isVisible());
  // Visible rows are stacked 360 twips apart in order of appearance, not by index: with boxes 2
  // and 3 hidden, box 4 takes the third row, 2760 + 2 * 360 = 3480, and the interval row the
  // fourth.
  EXPECT_EQ(Top(panel_->chkGeneral(0)), 2760);
  EXPECT_EQ(Top(panel_->chkGeneral(1)), 3120);
  EXPECT_EQ(Top(panel_->chkGeneral(4)), 3480);
  EXPECT_TRUE(panel_->lblGeneral(7)->isVisible());
  EXPECT_EQ(Top(panel_->lblGeneral(7)), 3840);
  EXPECT_EQ(panel_->lblGeneral(7)->x() * 15, 1230);
  // The combo box stands 60 twips, or 4 pixels, above its label.
  EXPECT_EQ(Top(panel_->cboGeneral(1)), 3780);
  EXPECT_EQ(panel_->cboGeneral(1)->x() * 15, 3780);
  EXPECT_EQ(Top(panel_->linGeneral(3)), 4320);
  EXPECT_EQ(Top(panel_->cmdGeneral(1)), 4560);
  EXPECT_EQ(panel_->cmdGeneral(1)->x() * 15, 4950);

  QComboBox* intervals = panel_->cboGeneral(1);
  ASSERT_EQ(intervals->count(), 9);
  EXPECT_EQ(intervals->currentIndex(), 0);
  // The texts begin with a space, which a search by text has to include.
  EXPECT_EQ(intervals->itemText(0).toStdString(), " 00:05:00");
  EXPECT_EQ(intervals->itemText(8).toStdString(), " 24:00:00");
  // The item data is the interval in minutes: " 24:00:00" carries 1440, a whole day.
  EXPECT_EQ(intervals->itemData(4).toInt(), 60);
  EXPECT_EQ(intervals->itemData(8).toInt(), 1440);
}

TEST_F(ExportationPanel, SourceOf15ShowsFourBoxesAndNoIntervalRow) {
  source_.options = 15;
  // Having intervals to offer does not bring up the interval row; the combo box and its label stay
  // hidden below.
  source_.intervals = {15, 30, 60, 180, 360, 720, 1440};
  ShowAndBind();
  const std::pair<int, int> rows[] = {{0, 2760}, {1, 3120}, {2, 3480}, {4, 3840}};
  for (const auto& [box, top] : rows) {
    EXPECT_TRUE(panel_->chkGeneral(box)->isVisible()) << box;
    EXPECT_EQ(Top(panel_->chkGeneral(box)), top) << box;
  }
  EXPECT_FALSE(panel_->chkGeneral(3)->isVisible());
  EXPECT_FALSE(panel_->cboGeneral(1)->isVisible());
  EXPECT_FALSE(panel_->lblGeneral(7)->isVisible());
  // Four rows are in use here as in the test before, three boxes and the interval row there and
  // four boxes here, so the button stands at the same height.
  EXPECT_EQ(Top(panel_->cmdGeneral(1)), 4560);
}

TEST_F(ExportationPanel, AnotherSourceHidesTheRowsItDoesNotDeclare) {
  ShowAndBind();
  testing::FakeExportationSource meter;
  meter.id = "Kron-MultK-000002";
  meter.options = 15;
  meter.periods = {test::kOctober};
  // The older period is chosen first, so that a choice carried over from the last source would not
  // look like the new source's own.
  panel_->cboGeneral(0)->setCurrentIndex(0);
  panel_->SetDataSource(&meter);
  // Its own periods at once, not the last source's.
  EXPECT_EQ(meter.periodCalls, 1);
  EXPECT_EQ(panel_->cboGeneral(0)->count(), 1);
  EXPECT_TRUE(panel_->chkGeneral(2)->isVisible());
  EXPECT_FALSE(panel_->cboGeneral(1)->isVisible());
  EXPECT_FALSE(panel_->lblGeneral(7)->isVisible());
  EXPECT_EQ(FileName(), "Kron-MultK-000002 - 01.10.2020 00.00 - 01.11.2020 00.00.xlsx");
  panel_->Export();
  ASSERT_EQ(meter.exports.size(), 1u);
  // Three flags and no minutes, because this source has no interval row.
  EXPECT_EQ(meter.exports[0].Options, (ExportationOptions{true, true, true}));
  // meter is a local and is destroyed before TearDown deletes the panel, so it is unbound first.
  panel_->SetDataSource(nullptr);
}

TEST_F(ExportationPanel, PeriodsListedTheLastChosenAndTheNameFollows) {
  ShowAndBind();
  EXPECT_EQ(source_.periodCalls, 1);
  ASSERT_EQ(panel_->cboGeneral(0)->count(), 2);
  EXPECT_TRUE(panel_->cboGeneral(0)->isEnabled());
  EXPECT_TRUE(panel_->cmdGeneral(1)->isEnabled());
  EXPECT_EQ(Period(), test::kOctoberText);
  EXPECT_EQ(FileName(), kOctoberFile);
  // The box shows the bare file name, while the model joins it to the folder in use.
  EXPECT_EQ(panel_->Model().Destination(), ExportFolder() + kOctoberFile);
  // A text file stays one when the period changes.
  SetFileName("dados.txt");
  // Choosing a period rebuilds the whole name and keeps only the extension: "dados" is gone,
  // ".txt" remains.
  panel_->cboGeneral(0)->setCurrentIndex(0);
  EXPECT_EQ(FileName(), "ABB-M1M30-000001 - 01.09.2020 00.00 - 01.10.2020 00.00.txt");
  // A text that is no period leaves nothing to name the file after but the source's id.
  panel_->cboGeneral(0)->setEditText(QStringLiteral("qualquer"));
  EXPECT_EQ(FileName(), "ABB-M1M30-000001.txt");
}

TEST_F(ExportationPanel, AHiddenPanelAsksNothingUntilShown) {
  panel_->SetDataSource(&source_);
  EXPECT_EQ(source_.periodCalls, 0);
  EXPECT_FALSE(panel_->cmdGeneral(1)->isEnabled());
  // Showing the parent shows the panel with it, and that is when the bound source is first asked
  // for its periods.
  main_.show();
  EXPECT_EQ(source_.periodCalls, 1);
  EXPECT_TRUE(panel_->chkGeneral(0)->isVisible());
  EXPECT_EQ(Period(), test::kOctoberText);
}

TEST_F(ExportationPanel, SourceWithoutDataLeavesBoxAndButtonDisabledUntilRecordsCome) {
  source_.periods.clear();
  ShowAndBind();
  EXPECT_FALSE(panel_->cboGeneral(0)->isEnabled());
  EXPECT_FALSE(panel_->cmdGeneral(1)->isEnabled());
  // A direct call bypasses the disabled button, so Export itself has to stop when there is no
  // period to export.
  panel_->Export();
  EXPECT_TRUE(source_.exports.empty());
  // Disabled box: records stored fill it at once.
  source_.periods = {test::kSeptember};
  // The count goes from 1 to 2 within the event, since a disabled box could not be opened by the
  // user to refresh it.
  source_.DispatchListenerEvent(ObjectEventCode::RecordsStored, DatePair{});
  EXPECT_EQ(source_.periodCalls, 2);
  EXPECT_TRUE(panel_->cmdGeneral(1)->isEnabled());
  // Enabled box: marked stale; opening the list refills it, the newest chosen.
  source_.periods = {test::kSeptember, test::kOctober};
  for (std::int32_t code :
       {ObjectEventCode::BillingStored, ObjectEventCode::BillingSettingsChanged, ObjectEventCode::RecordsStored}) {
    // An enabled box may be in use, so the event does not reload it and the count stays at 2.
    source_.DispatchListenerEvent(code, DatePair{});
    EXPECT_EQ(source_.periodCalls, 2) << code;
  }
  // Three events cost one reload: opening the list raises the count from 2 to 3.
  panel_->cboGeneral(0)->showPopup();
  panel_->cboGeneral(0)->hidePopup();
  EXPECT_EQ(source_.periodCalls, 3);
  EXPECT_EQ(Period(), test::kOctoberText);
  // The source going away unbinds it.
  source_.DispatchListenerEvent(ObjectEventCode::Terminate, 0);
  EXPECT_EQ(panel_->DataSource(), nullptr);
}

TEST_F(ExportationPanel, RecordsStoredWhileAReloadHadItUnboundAreListedWhenShown) {
  ShowAndBind();
  panel_->hide();
  // A reload unbinds the page; the new unit's source, of the same Id, is
  // bound when the page is next shown and a record came meanwhile.
  panel_->SetDataSource(nullptr);
  testing::FakeExportationSource reloaded;
  reloaded.periods = {test::kSeptember, test::kOctober, kNovember};
  // Bound while hidden, so the source is asked only at the show below. Three periods instead of
  // two prove that the old list was not kept just because the Id is the same.
  panel_->SetDataSource(&reloaded);
  panel_->show();
  EXPECT_EQ(panel_->cboGeneral(0)->count(), 3);
  EXPECT_EQ(Period(), kNovemberText);
  panel_->SetDataSource(nullptr);
}

TEST_F(ExportationPanel, MergeOffInsertOnOneHourReachesTheSourceAsFalseTrue60) {
  ShowAndBind();
  panel_->chkGeneral(1)->setChecked(false);
  // findText gives -1 when nothing matches, which would clear the selection, so the text has to be
  // exact, leading space included.
  panel_->cboGeneral(1)->setCurrentIndex(panel_->cboGeneral(1)->findText(QStringLiteral(" 01:00:00")));
  panel_->chkGeneral(0)->setChecked(false);
  panel_->Export();
  ASSERT_EQ(source_.exports.size(), 1u);
  const auto& call = source_.exports[0];
  // The values are the merge flag, the insert flag and the interval in minutes. The tick for
  // opening the file is the panel's own concern and is not handed to the source.
  EXPECT_EQ(call.Options, (ExportationOptions{false, true, 60}));
  EXPECT_EQ(call.FileName, ExportFolder() + kOctoberFile);
  EXPECT_EQ(call.FileType, ExportationFileType::Spreadsheet);
  EXPECT_EQ(call.StartDate, test::kOctober.StartDate);
  EXPECT_EQ(call.EndDate, test::kOctober.EndDate);
  // A single entry shows that the source was called once, with the window disabled and the wait
  // cursor up.
  EXPECT_EQ(duringExport_, std::vector<bool>{true});
  ExpectRestored();
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_TRUE(fs::exists(ExportFolder() + kOctoberFile));
  EXPECT_TRUE(opened_.files.empty());
}

TEST_F(ExportationPanel, EmptyPeriodExportsTheEmptyDatabaseDayWithoutInserting) {
  ShowAndBind();
  // Spaces alone count as an empty period.
  panel_->cboGeneral(0)->setEditText(QStringLiteral("   "));
  // Called directly here, where the test of a typed period gets the same step by moving the focus.
  panel_->LeavePeriodBox();
  EXPECT_EQ(Period(), " Banco de dados vazio");
  EXPECT_EQ(FileName(), "ABB-M1M30-000001.xlsx");
  ASSERT_TRUE(panel_->chkGeneral(4)->isChecked());
  panel_->Export();
  ASSERT_EQ(source_.exports.size(), 1u);
  // The empty period is exported as one day, from 1 to 2 January 2000.
  EXPECT_EQ(source_.exports[0].StartDate, DateSerial(2000, 1, 1));
  EXPECT_EQ(source_.exports[0].EndDate, DateSerial(2000, 1, 2));
  // The insert box is still ticked, yet the flag goes out as false: the panel drops it for an
  // empty period instead of filling the day with intervals. The 5 is the first interval, "
  // 00:05:00".
  EXPECT_EQ(source_.exports[0].Options, (ExportationOptions{true, false, 5}));
}

TEST_F(ExportationPanel, TypedPeriodIsRewrittenAsTheBoxIsLeft) {
  ShowAndBind();
  panel_->cboGeneral(0)->setFocus();
  // The ends are typed in reverse and without padding. Leaving the box puts the earlier one first
  // and writes both in the list's format, and the file name follows.
  panel_->cboGeneral(0)->setEditText(QStringLiteral("1/11/2020 0:00 a 1/10/2020 6:30"));
  panel_->txtGeneral()->setFocus();
  EXPECT_EQ(Period(), "  01.10.2020 - 06:30    à    01.11.2020 - 00:00");
  EXPECT_EQ(FileName(), "ABB-M1M30-000001 - 01.10.2020 06.30 - 01.11.2020 00.00.xlsx");
}

TEST_F(ExportationPanel, UnreadablePeriodIsQuotedAndTheSourceNotCalled) {
  ShowAndBind();
  // Export is called without leaving the box, so it has to read the typed text itself. The message
  // quotes it with the outer spaces removed and each run of four spaces cut to two.
  panel_->cboGeneral(0)->setEditText(QStringLiteral("  31.10    à    amanhã "));
  panel_->Export();
  EXPECT_TRUE(source_.exports.empty());
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0], (MsgBoxEntry{"Não foi possível interpretar corretamente o período \"31.10  à  amanhã\"."
                                          "\r\nPor favor, forneça um período válido.",
                                          MsgBoxStyle::Critical, "Mondrel"}));
}

TEST_F(ExportationPanel, NameWithoutExtensionTakesTheFiltersOnLeavingAndOnExport) {
  ShowAndBind();
  panel_->chkGeneral(0)->setChecked(false);
  // Filter 1, leaving the box.
  panel_->txtGeneral()->setFocus();
  SetFileName("dados");
  panel_->cboGeneral(0)->setFocus();
  EXPECT_EQ(FileName(), "dados.xlsx");
  // Filter 2 from the Save dialog, then the name confirmed with Enter
  // without leaving the box.
  answer_ = SaveDialogAnswer{(dir_ / "saída" / "dados").string(), 2};
  fs::create_directories(dir_ / "saída");
  panel_->Browse();
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].InitialFolder, ExportFolder());
  // The dialog is offered the folder and name in use at that moment, including the extension added
  // just before.
  EXPECT_EQ(requests_[0].FileName, "dados.xlsx");
  // The box shows the name as the dialog returned it; the extension is not added until the box is
  // left or the export starts.
  EXPECT_EQ(FileName(), "dados");
  panel_->txtGeneral()->setFocus();
  // Return starts the export while the box still has the focus, so the extension cannot depend on
  // the focus leaving it.
  QTest::keyClick(panel_->txtGeneral(), Qt::Key_Return);
  ASSERT_EQ(source_.exports.size(), 1u);
  EXPECT_EQ(source_.exports[0].FileName, (dir_ / "saída" / "dados.txt").string());
  EXPECT_EQ(source_.exports[0].FileType, ExportationFileType::Text);
  EXPECT_EQ(FileName(), "dados.txt");
  EXPECT_NE(test::FileBytes(dir_ / "saída" / "dados.txt").find("Consumo"), std::string::npos);
  // A cancelled dialog changes nothing.
  answer_.reset();
  panel_->Browse();
  EXPECT_EQ(panel_->Model().Destination(), (dir_ / "saída" / "dados.txt").string());
}

TEST_F(ExportationPanel, ExistingFileIsReplacedOnlyAfterYes) {
  ShowAndBind();
  panel_->chkGeneral(0)->setChecked(false);
  const fs::path target = ExportFolder() + kOctoberFile;
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // export looks for the file.
  std::ofstream(target) << "old";
  boxes_.answer = kAnswerNo;
  panel_->Export();
  EXPECT_TRUE(source_.exports.empty());
  // After No the source is not called and the old contents stay as they were.
  EXPECT_EQ(test::FileBytes(target), "old");
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0],
            (MsgBoxEntry{test::kReplaceQuestion, MsgBoxStyle::YesNo | MsgBoxStyle::Exclamation, "Mondrel"}));
  boxes_.answer = kAnswerYes;
  panel_->Export();
  EXPECT_EQ(source_.exports.size(), 1u);
  // An .xlsx workbook is a ZIP archive, whose first two bytes are "PK"; finding them shows the old
  // text was replaced by a real workbook.
  EXPECT_EQ(test::FileBytes(target).substr(0, 2), "PK");
  // Each of the two attempts asks its own question; the earlier No is not remembered.
  EXPECT_EQ(boxes_.shown.size(), 2u);
}

TEST_F(ExportationPanel, FailuresShowTheirMessageAfterWindowAndCursorCameBack) {
  ShowAndBind();
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string message;
  };
  // The cases share source_ and throwing_ and run in this order, each changing only what it needs.
  // The third resets the status so that the -4 of the second does not linger, and the last
  // replaces the exception of the third.
  const Case cases[] = {
      {"-1 from the source", [&] { source_.status = -1; }, test::kNotReplaced},
      {"-4 with its text",
       [&] {
         source_.status = -4;
         source_.error = "disco cheio";
       },
       "Erro de exportação: \"disco cheio\"."},
      {"a failure escaping Export",
       [&] {
         source_.status.reset();
         // Thrown from inside the source's export, so the panel has to catch it, give back the
         // window and the cursor, and quote its text.
         throwing_ = [] { throw std::runtime_error("falha de leitura"); };
       },
       "Erro de exportação: \"falha de leitura\"."},
      {"anything else escaping", [&] { throwing_ = [] { throw 42; }; }, "Erro de exportação: \"Falha desconhecida.\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.shown.clear();
    boxes_.windowEnabled.clear();
    boxes_.waitCursor.clear();
    duringExport_.clear();
    c.prepare();
    panel_->Export();
    EXPECT_EQ(duringExport_, std::vector<bool>{true});
    // Exactly one box means there was no question about replacing a file either, so no failed case
    // left one at the destination.
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0], (MsgBoxEntry{c.message, MsgBoxStyle::Critical, "Mondrel"}));
    EXPECT_EQ(boxes_.windowEnabled, std::vector<bool>{true});
    EXPECT_EQ(boxes_.waitCursor, std::vector<bool>{false});
    ExpectRestored();
    // The box for opening the file is still ticked, but a failed export opens nothing.
    EXPECT_TRUE(opened_.files.empty());
  }
}

// One session at the "Destino" box: a path is taken as the Save dialog's
// answer would be (the folder kept for what follows), a plain name goes into
// the folder in use, and a destination that cannot be written is refused
// with its cause before the source is asked.
TEST_F(ExportationPanel, TypedDestinationsLandWhereTypedOrSayWhy) {
  ShowAndBind();
  panel_->chkGeneral(0)->setChecked(false);
  const std::string out = (dir_ / "out").string();
  fs::create_directories(dir_ / "out" / "sub");
  fs::create_directories(ExportFolder() + "Sub");
  // A folder that bears a valid spreadsheet name, to show that the extension alone does not make a
  // destination acceptable.
  fs::create_directory(ExportFolder() + "pasta.xlsx");
  fs::create_directories(dir_ / "locked");
  // The folder can be read and entered but not written to.
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    std::string typed;
    std::string written;  // the file the source is given, or
    std::string message;  // the refusal
    std::string box;      // what the box shows afterwards
  };
  // The order matters, as each accepted path changes the folder in use. After out + "/dados.txt"
  // that folder is out, so "sub/a.txt" lands in out/sub. The next entry, out + "/sub/../b", is
  // resolved to out and gets the default extension, giving out/b.xlsx.
  std::vector<Case> cases = {
      {"dados.txt", ExportFolder() + "dados.txt", "", "dados.txt"},
      {"pasta.xlsx", "",
       "O destino \"" + ExportFolder() + "pasta.xlsx\" é uma pasta. Por favor, forneça o nome de um arquivo.",
       "pasta.xlsx"},
      {"Sub/dados.txt", ExportFolder() + "Sub/dados.txt", "", "dados.txt"},
      {out + "/dados.txt", out + "/dados.txt", "", "dados.txt"},
      // Now relative to the folder typed last.
      {"sub/a.txt", out + "/sub/a.txt", "", "a.txt"},
      {out + "/sub/../b", out + "/b.xlsx", "", "b.xlsx"},
      // A folder alone, with or without its slash: the period's name in it.
      {out + "/sub", out + "/sub/" + kOctoberFile, "", kOctoberFile},
      {out + "/", out + "/" + kOctoberFile, "", kOctoberFile},
      {(dir_ / "falta" / "dados.txt").string(), "",
       "A pasta de destino \"" + (dir_ / "falta").string() + "\" não existe. Por favor, escolha uma pasta existente.",
       "dados.txt"},
  };
  // The superuser writes anywhere.
  if (::geteuid() != 0)
    cases.push_back({(dir_ / "locked" / "c.txt").string(), "",
                     "Não é permitido gravar na pasta de destino \"" + (dir_ / "locked").string() +
                         "\". Por favor, escolha outra pasta ou verifique as permissões dela.",
                     "c.txt"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    source_.exports.clear();
    boxes_.shown.clear();
    panel_->txtGeneral()->setFocus();
    SetFileName(c.typed);
    // Return needs the focus set above, and exports without the box being left.
    QTest::keyClick(panel_->txtGeneral(), Qt::Key_Return);
    // Checked for refusals as well: whatever path was typed, the box is left with the last part of
    // it, or with the period's name when only a folder was given.
    EXPECT_EQ(FileName(), c.box);
    if (c.written.empty()) {
      EXPECT_TRUE(source_.exports.empty());
      ASSERT_EQ(boxes_.shown.size(), 1u);
      EXPECT_EQ(boxes_.shown[0], (MsgBoxEntry{c.message, MsgBoxStyle::Critical, "Mondrel"}));
      continue;
    }
    // No two accepted cases write the same file, so the question about replacing one does not come
    // up.
    EXPECT_TRUE(boxes_.shown.empty());
    ASSERT_EQ(source_.exports.size(), 1u);
    EXPECT_EQ(source_.exports[0].FileName, c.written);
    EXPECT_TRUE(fs::is_regular_file(c.written));
    // With the box cut down to the name, the tooltip is where the user can read the full path.
    EXPECT_EQ(panel_->txtGeneral()->toolTip().toStdString(), c.written);
  }
  // The owner gets write permission back before the temporary folder is removed.
  fs::permissions(dir_ / "locked", fs::perms::owner_all);
}

TEST_F(ExportationPanel, WrittenFileOpensWhenAsked) {
  ShowAndBind();
  panel_->Export();
  // The file is opened once per export, and the handler receives its full path.
  EXPECT_EQ(opened_.files, std::vector<std::string>{ExportFolder() + kOctoberFile});
  SetFileName("dados.txt");
  panel_->Export();
  ASSERT_EQ(opened_.files.size(), 2u);
  EXPECT_EQ(opened_.files[1], ExportFolder() + "dados.txt");
}

// A file written without days a loss took: the box that reports the export
// names them, and the file is written and opened all the same.
TEST_F(ExportationPanel, AWrittenFileWithoutLostDaysNamesThem) {
  ShowAndBind();
  // The source reports the loss as a text beside a successful status. The panel shows it unchanged
  // as an exclamation, not as the critical box of a failure.
  source_.written = "\"Loja\": sem medições de 12/10/2020 (perdidas no reparo de 05/11/2020).";
  panel_->Export();
  EXPECT_TRUE(fs::is_regular_file(ExportFolder() + kOctoberFile));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0], (MsgBoxEntry{source_.written, MsgBoxStyle::Exclamation, "Mondrel"}));
  EXPECT_EQ(opened_.files, std::vector<std::string>{ExportFolder() + kOctoberFile});
}

// No program opens the file (the desktop has none for it): the user is told
// that it was written, and where, instead of nothing.
TEST_F(ExportationPanel, AWrittenFileNoProgramOpensIsNamedToTheUser) {
  ShowAndBind();
  // Without the handler the request goes to the desktop itself. TearDown unsets the handler once
  // more, which then has no effect.
  QDesktopServices::unsetUrlHandler("file");
  panel_->Export();
  const std::string file = ExportFolder() + kOctoberFile;
  EXPECT_TRUE(fs::is_regular_file(file));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].Buttons, MsgBoxStyle::Exclamation);
  // Only the statement that the file was exported and its quoted path are required, so the rest of
  // the wording may change.
  EXPECT_NE(boxes_.shown[0].Prompt.find("foi exportado"), std::string::npos) << boxes_.shown[0].Prompt;
  EXPECT_NE(boxes_.shown[0].Prompt.find("\"" + file + "\""), std::string::npos) << boxes_.shown[0].Prompt;
  // Not asked to open it: nothing to say.
  boxes_.shown.clear();
  panel_->chkGeneral(0)->setChecked(false);
  SetFileName("outro.xlsx");
  panel_->Export();
  EXPECT_TRUE(fs::is_regular_file(ExportFolder() + "outro.xlsx"));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(ExportationPanel, WorkbookReadsBackInAnIndependentReader) {
  // The shell returns 0 only if Python starts and finds the module; otherwise the test is skipped
  // through the macro.
  if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0)
    VEXOR_SKIP_WITHOUT_PEER() << "python3-openpyxl is missing (scripts/deps.sh installs it)";
  // 3.0 / 24 of a day makes a period of three hours, which at the one-hour interval chosen below
  // gives three rows of data.
  source_.periods = {{DateSerial(2020, 10, 1), DateSerial(2020, 10, 1) + 3.0 / 24}};
  ShowAndBind();
  panel_->chkGeneral(0)->setChecked(false);
  // With merging off, date and time go into separate columns, which is why "Data" is in A, "Hora"
  // in B and the values start in C.
  panel_->chkGeneral(1)->setChecked(false);
  panel_->cboGeneral(1)->setCurrentIndex(panel_->cboGeneral(1)->findText(QStringLiteral(" 01:00:00")));
  panel_->Export();
  ASSERT_TRUE(boxes_.shown.empty());
  const fs::path script = test::TestSourceDir(__FILE__) / ".." / ".." / "platform" / "read_xlsx.py";
  // The script is found relative to this source file, so the working directory does not matter.
  // The quotes keep paths with spaces whole, and 2>&1 puts Python's errors into the text shown on
  // failure.
  const test::CommandOutput out =
      test::RunCommand("/usr/bin/python3 '" + script.string() + "' '" + panel_->Model().Destination() + "' 2>&1");
  ASSERT_TRUE(out.Ok()) << out.Text;
  // Row 1 is the header, so the record of hour n is in row n + 2: B3 is 01:00 and C4 belongs to
  // 02:00. The time cell holds the full date and time, and only its format limits what is seen.
  // The line break added in the search makes each line match to its end.
  for (const char* line : {
           "sheet Medições",
           "A1 str 'Data' 'General' Arial False 10.0 None",
           "B1 str 'Hora' 'General' Arial False 10.0 None",
           "C1 str 'Consumo' 'General' Arial False 10.0 None",
           "A2 datetime datetime.datetime(2020, 10, 1, 0, 0) 'dd/mm/yyyy' Arial False 10.0 None",
           "B3 datetime datetime.datetime(2020, 10, 1, 1, 0) 'hh:mm' Arial False 10.0 None",
           "C4 float 31.5 'General' Arial False 10.0 None",
       })
    EXPECT_NE(out.Text.find(std::string(line) + "\n"), std::string::npos) << line << "\n in:\n" << out.Text;
  // Three hours of hourly rows under the header.
  EXPECT_EQ(out.Text.find("\nA5 "), std::string::npos) << out.Text;
}

}  // namespace
}  // namespace vexor

#include "xPanelExportation_test.moc"
