/*
 * Drives the export dialog with simulated clicks and keys and checks the file name, format and
 * open option it gives back. A scripted presenter answers the message boxes, and a hook takes the
 * place of the Save dialog and records each request. The dialog only settles the choice: it asks
 * before an existing file is replaced but neither writes nor deletes, and it reports its end
 * through Unload, whose argument is true for a cancel. The last test goes through the modal call
 * that wraps the dialog.
 */
#include "reports/ui/frmPanelReportsExport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Timing.h"
#include "platform/SystemFolders.h"
#include "platform/TextMeasure.h"
#include "reports/ui/QtReportDialogs.h"
#include "reports/ui/RecordingDialogs.h"
#include "support/DataHome.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "ui/IconAnimation.h"
#include "ui/MessagePresenter.h"
#include "ui/SaveFileDialog.h"

namespace fs = std::filesystem;

namespace vexor {
namespace {

// On the indicator: a click past a short caption misses the button.
void ClickButton(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }

// Members are built in order: home_ needs the folder dir_ made, and dialog_ needs boxes_. Each
// test starts with a fresh dialog, an empty request list and a Save dialog that counts as
// cancelled until answer_ is set.
class ExportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.ready);
    // The hook is global and holds this fixture's address, so TearDown has to take it out again.
    SetSaveDialogPresenter([this](QWidget*, const SaveDialogRequest& r) {
      requests_.push_back(r);
      return answer_;
    });
    dialog_.emplace(boxes_);
    QObject::connect(&*dialog_, &frmPanelReportsExport::Unload, &*dialog_, [this](bool cancel) {
      unloads_.push_back(cancel);
      // The window must already be hidden when Unload is sent.
      EXPECT_FALSE(dialog_->isVisible());
    });
  }
  void TearDown() override { SetSaveDialogPresenter({}); }

  // The dots in the dates matter: the extension has to be added after 2020.11.01, not put in place
  // of its last ".01".
  std::string Base() const { return (dir_ / "Instalação 000001 - faturamento 2020.10.01 - 2020.11.01").string(); }
  std::string Target(const std::string& ext) const { return Base() + "." + ext; }
  void Load(std::int32_t code = ReportExportFormat::Spreadsheet, bool open = true) {
    dialog_->LoadForm(Base(), {code, open});
    dialog_->show();
  }
  int Selected() const {
    for (int i = 0; i < 5; ++i)
      if (dialog_->optGeneral(i)->isChecked()) return i;
    return -1;
  }

  test::TempDir dir_;
  test::DataHome home_{dir_.path()};
  test::ScriptedBoxes boxes_{kAnswerNo};
  std::vector<SaveDialogRequest> requests_;
  std::optional<SaveDialogAnswer> answer_;
  std::optional<frmPanelReportsExport> dialog_;
  std::vector<bool> unloads_;
};

TEST_F(ExportDialogTest, OpensOnTheFormatAndOptionGiven) {
  struct Case {
    std::int32_t code;
    bool open;
    int option;
    const char* ext;
  } const cases[] = {
      {ReportExportFormat::Spreadsheet, true, 0, "xlsx"}, {ReportExportFormat::Document, false, 1, "docx"},
      {ReportExportFormat::Html, true, 2, "htm"},         {ReportExportFormat::Csv, false, 3, "csv"},
      {ReportExportFormat::Text, true, 4, "txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    // The dialog is loaded but not shown: LoadForm alone must set the option, the extension and
    // the tick.
    frmPanelReportsExport d(boxes_);
    d.LoadForm(Base(), {c.code, c.open});
    EXPECT_TRUE(d.optGeneral(c.option)->isChecked());
    EXPECT_EQ(d.GetExportationFileName(), Target(c.ext));
    EXPECT_EQ(d.chkGeneral()->isChecked(), c.open);
    const ReportExportationOptions o = d.GetExportationOptions();
    EXPECT_EQ(o.FormatCode, c.code);
    EXPECT_EQ(o.OpenFile, c.open);
  }
  frmPanelReportsExport d(boxes_);
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Exportação de relatórios"));
  EXPECT_EQ(d.optGeneral(0)->text(), QStringLiteral("Planilha do Microsoft® Excel  (.xlsx)"));
  EXPECT_EQ(d.optGeneral(1)->text(), QStringLiteral("Documento do Microsoft® Word  (.docx)"));
  EXPECT_EQ(d.optGeneral(3)->text(), QStringLiteral("Arquivo texto separado por vírgulas  (.csv)"));
  EXPECT_FALSE(d.cmdGeneral(3)->isEnabled()) << "&Avançado has no action";
  // The design is in twips, 15 to a pixel, so the button sits at 292, 248 and measures 61 by 25
  // pixels.
  EXPECT_EQ(d.cmdGeneral(1)->geometry(), QRect(4380 / 15, 3720 / 15, 915 / 15, 375 / 15));
}

TEST_F(ExportDialogTest, AFormatOptionChangesOnlyTheExtension) {
  Load();
  ClickButton(dialog_->optGeneral(2));
  EXPECT_EQ(dialog_->GetExportationFileName(), Target("htm"));
  // Coming back from htm must replace that extension, not add a second one.
  ClickButton(dialog_->optGeneral(0));
  EXPECT_EQ(dialog_->GetExportationFileName(), Target("xlsx"));
  ClickButton(dialog_->optGeneral(4));
  EXPECT_EQ(dialog_->GetExportationFileName(), Target("txt"));
  EXPECT_EQ(dialog_->GetExportationOptions().FormatCode, ReportExportFormat::Text);
}

TEST_F(ExportDialogTest, BrowsingTakesTheFormatOfTheEntryChosen) {
  const std::string other = (dir_ / "outra").string();
  // ExportFolder ends with a separator, which is cut here because the expected path adds its own.
  const std::string exportFolder = ExportFolder().substr(0, ExportFolder().size() - 1);
  struct Case {
    const char* name;
    // The answer pairs a file name with a one-based filter entry, and the entry wins over the
    // typed extension: x.csv with entry 5 becomes x.txt and selects option 4.
    std::optional<SaveDialogAnswer> answer;
    std::string destination;
    int option;
    std::string nextFolder;
  } const cases[] = {
      {"text entry over a .csv name", SaveDialogAnswer{other + "/x.csv", 5}, other + "/x.txt", 4, other + "/"},
      {"spreadsheet entry over a .txt name", SaveDialogAnswer{other + "/x.txt", 1}, other + "/x.xlsx", 0, other + "/"},
      {"web page entry, no extension", SaveDialogAnswer{other + "/relatório", 3}, other + "/relatório.htm", 2,
       other + "/"},
      {"no folder: the export folder", SaveDialogAnswer{"x.csv", 4}, exportFolder + "/x.csv", 3, ExportFolder()},
      {"cancelled", std::nullopt, "", 0, ExportFolder()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new dialog starts from the export folder again, so the folder one case browsed to does not
    // reach the next.
    dialog_.emplace(boxes_);
    requests_.clear();
    Load();
    answer_ = c.answer;
    QTest::mouseClick(dialog_->cmdGeneral(0), Qt::LeftButton);
    ASSERT_EQ(requests_.size(), 1u);
    const SaveDialogRequest& r = requests_[0];
    EXPECT_EQ(r.InitialFolder, ExportFolder());
    // The suggested name keeps its full path, though the request asks to open in the export
    // folder.
    EXPECT_EQ(r.FileName, Target("xlsx"));
    EXPECT_EQ(r.FilterIndex, 1);
    EXPECT_EQ(r.DefaultExtension, "xlsx");
    EXPECT_EQ(r.Filters,
              (std::vector<std::string>{"Planilha do Microsoft Excel (*.xlsx)", "Documento do Microsoft Word (*.docx)",
                                        "Página web (*.htm)", "Arquivo texto separado por vírgulas (*.csv)",
                                        "Arquivo texto (*.txt)"}));
    // A cancelled Save dialog leaves the name and the format as they were.
    EXPECT_EQ(dialog_->GetExportationFileName(), c.answer ? c.destination : Target("xlsx"));
    EXPECT_EQ(Selected(), c.option);
    // The next Save dialog starts where this one ended, on the format's entry.
    answer_.reset();
    QTest::mouseClick(dialog_->cmdGeneral(0), Qt::LeftButton);
    ASSERT_EQ(requests_.size(), 2u);
    EXPECT_EQ(requests_[1].InitialFolder, c.nextFolder);
    EXPECT_EQ(requests_[1].FilterIndex, c.option + 1);
  }
}

TEST_F(ExportDialogTest, ExportKeepsTheOldFileUntilTheWriterReplacesIt) {
  enum What { Nothing, File, ReadOnlyFile, Folder };
  struct Case {
    const char* name;
    What there;
    std::int32_t answer;
    std::vector<MsgBoxEntry> boxes;
    bool closed;
  } const cases[] = {
      {"a new file", Nothing, kAnswerYes, {}, true},
      {"an existing file, Sim", File, kAnswerYes, {{test::kReplaceQuestion, 52, "Mondrel"}}, true},
      {"an existing file, Não", File, kAnswerNo, {{test::kReplaceQuestion, 52, "Mondrel"}}, false},
      {"a read-only file, Sim", ReadOnlyFile, kAnswerYes, {{test::kReplaceQuestion, 52, "Mondrel"}}, true},
      {"a folder in its place", Folder, kAnswerYes, {{test::kNotReplaced, 16, "Mondrel"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, so whatever the last one left there, file or folder, goes first.
    fs::remove_all(Target("xlsx"));
    if (c.there == File || c.there == ReadOnlyFile) std::ofstream(Target("xlsx")) << "old";
    if (c.there == ReadOnlyFile) fs::permissions(Target("xlsx"), fs::perms::owner_read);
    // The inner folder makes the target non-empty and is what the check at the end looks for.
    if (c.there == Folder) fs::create_directories(fs::path(Target("xlsx")) / "inside");
    dialog_.emplace(boxes_);
    // Cleared after the old dialog is gone, so nothing sent during its destruction could be
    // counted. The connection made in SetUp went with the first dialog, so each new one needs its
    // own.
    unloads_.clear();
    QObject::connect(&*dialog_, &frmPanelReportsExport::Unload, &*dialog_,
                     [this](bool cancel) { unloads_.push_back(cancel); });
    boxes_.shown.clear();
    boxes_.answer = c.answer;
    Load();
    QTest::mouseClick(dialog_->cmdGeneral(1), Qt::LeftButton);
    EXPECT_EQ(boxes_.shown, c.boxes);
    // One Unload with false marks a confirmed export; a refusal or a folder in the way sends none
    // and leaves the dialog open.
    EXPECT_EQ(unloads_, c.closed ? std::vector<bool>{false} : std::vector<bool>{});
    EXPECT_EQ(dialog_->isVisible(), !c.closed) << "the dialog stays for another choice";
    EXPECT_EQ(dialog_->Cancel(), !c.closed);
    // Nothing is deleted here: a failed export must not lose the old file.
    const fs::path target = Target("xlsx");
    // The folder is tested first, since it exists too but has no bytes to read.
    const std::string left = fs::is_directory(target / "inside") ? "folder"
                             : fs::exists(target)                ? test::FileBytes(target)
                                                                 : "nothing";
    EXPECT_EQ(left, c.there == Folder ? "folder" : c.there == Nothing ? "nothing" : "old");
  }
}

TEST_F(ExportDialogTest, CancellingEveryWayReportsCancel) {
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    dialog_.emplace(boxes_);
    unloads_.clear();
    QObject::connect(&*dialog_, &frmPanelReportsExport::Unload, &*dialog_,
                     [this](bool cancel) { unloads_.push_back(cancel); });
    Load();
    if (way == 0) QTest::keyClick(&*dialog_, Qt::Key_Escape);
    if (way == 1) QTest::mouseClick(dialog_->cmdGeneral(2), Qt::LeftButton);
    if (way == 2) dialog_->close();
    // Closing a dialog that is already closed must not send Unload again: exactly one true is
    // expected, whichever way came first.
    dialog_->close();
    EXPECT_EQ(unloads_, std::vector<bool>{true});
    EXPECT_TRUE(boxes_.shown.empty());
  }
}

TEST_F(ExportDialogTest, TheLabelKeepsTheEndOfALongPath) {
  Load();
  const QString shown = dialog_->lblDestination()->text();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("... "))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("2020.11.01.xlsx"))) << shown.toStdString();
  // The width is measured in pixels and turned into twips; the 5400 allowed is 360 pixels.
  EXPECT_LE(QFontMetricsF(DesignFont("Tahoma", 9)).horizontalAdvance(shown) * 15, 5400);

  dialog_.emplace(boxes_);
  // A path that fits is shown whole, without the dots in front.
  dialog_->LoadForm("/x/a", {ReportExportFormat::Html, false});
  EXPECT_EQ(dialog_->lblDestination()->text(), QStringLiteral("/x/a.htm"));
}

TEST_F(ExportDialogTest, TheIconTurnsWhereTheSystemClassAllowsIt) {
  GetOSVersion();
  // SetUp built its dialog before GetOSVersion was called here, so the test makes another one
  // after it.
  dialog_.emplace(boxes_);
  ASSERT_NE(dialog_->Animation(), nullptr);
  EXPECT_EQ(dialog_->Animation()->Running(), OSVersionIndex() > 0);
}

TEST_F(ExportDialogTest, AskExportReturnsTheChoiceOnlyWhenConfirmed) {
  QtReportDialogs dialogs(boxes_);
  for (const bool confirm : {true, false}) {
    // AskExport blocks in its own event loop, so the clicks are queued beforehand and run once the
    // modal dialog is up.
    QTimer::singleShot(0, [confirm] {
      auto* d = qobject_cast<frmPanelReportsExport*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      ClickButton(d->optGeneral(3));
      // The box starts ticked, so one click turns it off.
      ClickButton(d->chkGeneral());
      QTest::keyClick(d, confirm ? Qt::Key_Return : Qt::Key_Escape);
    });
    // No csv file exists at this path, so no replace question comes up to be answered with the
    // scripted No.
    const auto choice = dialogs.AskExport(nullptr, Base(), {ReportExportFormat::Spreadsheet, true});
    ASSERT_EQ(choice.has_value(), confirm);
    if (confirm) {
      EXPECT_EQ(choice->FileName, Target("csv"));
      EXPECT_EQ(choice->Options.FormatCode, ReportExportFormat::Csv);
      EXPECT_FALSE(choice->Options.OpenFile);
    }
  }
}

}  // namespace
}  // namespace vexor
