// The exportation folder maintenance window offscreen, on temporary folders.
#include "reports/ui/frmSetupUnits_Exportation_Maintenance.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reports/ui/RecordingDialogs.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "ui/Controls.h"
#include "ui/MessagePresenter.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modDatabase.h"

namespace fs = std::filesystem;

namespace vexor {
namespace {

// GoogleTest builds a new fixture for each test, so the temporary folder and the recorded lists
// start fresh. Within one test they are shared by the windows it opens, which is why loops either
// clear them or expect them to stay empty.
class MaintenanceWindowTest : public ::testing::Test {
 protected:
  // Environment, folder opener, id, type and warning flag are all set before ShowForm, and the
  // tests read the rows as soon as this returns. The window keeps a pointer to boxes_ and
  // callbacks that capture this, so it must not outlive the fixture; holding it in a local of the
  // test body ensures that.
  std::unique_ptr<frmSetupUnits_Exportation_Maintenance> Open(std::int32_t type, const std::string& id,
                                                              bool warning = false) {
    auto d = std::make_unique<frmSetupUnits_Exportation_Maintenance>(&boxes_);
    ExportationEnvironment env;
    env.DataFolder = data_;
    env.ExportFolder = export_;
    env.PluginFolder = (dir_.path() / "Plug-ins").string() + "/";
    // Notes the program and reports a successful start, so a test launches nothing.
    env.StartDetached = [this](const std::string& program, const std::vector<std::string>&) {
      started_.push_back(program);
      return true;
    };
    // The text arrives as a view, so a copy of its characters is stored.
    env.Log = [this](std::string_view text) { log_.emplace_back(text); };
    d->Environment(std::move(env));
    // The answer is read from desktopOpens_ at the moment of the call, so changing the flag also
    // affects a window that is already open.
    d->FolderOpener([this](const std::string& f) {
      opened_.push_back(f);
      return desktopOpens_;
    });
    d->UnitId(id);
    d->UnitType(type);
    d->WarningMessageEnabled(warning);
    d->ShowForm(nullptr);
    return d;
  }

  test::TempDir dir_;
  // Both folders end in a slash because the tests build expected paths by plain concatenation, as
  // in export_ + "Vexor 005678-1/". They are only named here, not created, and dir_ must be
  // declared before them because their paths come from it.
  std::string data_ = (dir_.path() / "Memórias").string() + "/";
  std::string export_ = (dir_.path() / "Exportados").string() + "/";
  test::ScriptedBoxes boxes_;
  std::vector<std::string> started_, log_, opened_;
  // Whether the desktop has a program that opens a folder.
  bool desktopOpens_ = true;
};

// Takes as many captions as the window has rows, so a surplus or missing row shows up as a
// difference in the comparison.
std::vector<std::string> Captions(const frmSetupUnits_Exportation_Maintenance& d) {
  std::vector<std::string> out;
  for (int i = 0; i < d.RowCount(); ++i) out.push_back(d.chkGeneral(i)->text().toStdString());
  return out;
}

TEST_F(MaintenanceWindowTest, RowsByUnitType) {
  struct Case {
    std::int32_t type;
    std::string id;
    std::vector<std::string> rows;
  } const cases[] = {
      {0,
       "005678-1",
       {"Pasta de exportação raiz", "Pasta de exportação do formato XLS", "Pasta de exportação do formato TXT",
        "Pasta de exportação do plug-in"}},
      {62, "00001234", {"Pasta de exportação raiz", "Pasta de exportação do formato XLS",
                        "Pasta de exportação do formato TXT"}},
      {50,
       "00001234",
       {"Pasta de exportação raiz", "Pasta de exportação do formato NBR 14522 - Público",
        "Pasta de exportação do formato NBR 14522 - FK7", "Pasta de exportação do formato CCEE - XML",
        "Pasta de exportação do formato CCEE - TXT", "Pasta de exportação do formato XLS",
        "Pasta de exportação do formato TXT"}},
      {200,
       "00001234",
       {"Pasta de exportação raiz", "Pasta de exportação do formato CCEE - XML",
        "Pasta de exportação do formato CCEE - TXT", "Pasta de exportação do formato XLS",
        "Pasta de exportação do formato TXT"}},
  };
  // The window of one case is destroyed before the next opens, but boxes_ is shared, so the check
  // for no messages covers the earlier cases too.
  for (const Case& c : cases) {
    auto d = Open(c.type, c.id);
    EXPECT_EQ(Captions(*d), c.rows) << c.type;
    // Each row 300 twips below the one before; its link 15 twips past its box.
    for (int i = 1; i < d->RowCount(); ++i) {
      // 300 twips are 20 pixels at 15 twips each: row 1 stands at y 59 and row 3 at y 99. The link
      // check is the same arithmetic, 27 + width + 1 = width + 28.
      EXPECT_EQ(d->chkGeneral(i)->geometry().topLeft(), QPoint(27, 39 + 20 * i));
      EXPECT_EQ(d->Link(i)->x(), d->chkGeneral(i)->width() + 28);
      EXPECT_EQ(d->Link(i)->y(), d->chkGeneral(i)->y());
    }
    EXPECT_FALSE(d->cmdGeneral(0)->isEnabled());
    EXPECT_FALSE(d->cmdGeneral(1)->isEnabled());
    EXPECT_TRUE(boxes_.shown.empty());
  }
}

// Row 0 acts as "all": ticking it ticks the others, and unticking another row takes its tick away
// without touching the rest. The action buttons follow whether something is ticked.
TEST_F(MaintenanceWindowTest, CheckBoxRules) {
  auto d = Open(0, "005678-1");
  d->chkGeneral(0)->click();
  for (int i = 0; i < d->RowCount(); ++i) EXPECT_TRUE(d->chkGeneral(i)->isChecked()) << i;
  EXPECT_TRUE(d->cmdGeneral(0)->isEnabled());
  d->chkGeneral(2)->click();
  EXPECT_FALSE(d->chkGeneral(0)->isChecked());
  EXPECT_TRUE(d->chkGeneral(1)->isChecked());
  EXPECT_FALSE(d->chkGeneral(2)->isChecked());
  // Row 0 lost its tick with row 2, so the first click ticks all rows again and the second clears
  // them all.
  d->chkGeneral(0)->click();
  d->chkGeneral(0)->click();
  for (int i = 0; i < d->RowCount(); ++i) EXPECT_FALSE(d->chkGeneral(i)->isChecked()) << i;
  EXPECT_FALSE(d->cmdGeneral(0)->isEnabled());
  EXPECT_FALSE(d->cmdGeneral(1)->isEnabled());
}

TEST_F(MaintenanceWindowTest, CleanOfAMissingRootCreatesItAndItsFolders) {
  auto d = Open(0, "005678-1");
  const std::string root = export_ + "Vexor 005678-1/";
  ASSERT_FALSE(fs::exists(root));
  d->chkGeneral(0)->click();
  // Cancel changes nothing.
  boxes_.answer = 2;
  d->cmdGeneral(0)->click();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  // With the root row ticked the question speaks of the root folder alone; with only a format row
  // ticked it speaks of the selected folders, as shown[3] does below.
  EXPECT_EQ(boxes_.shown[0].Prompt, "Você está prestes a excluir o conteúdo da pasta de exportação raiz.");
  EXPECT_EQ(boxes_.shown[0].Buttons, MsgBoxStyle::OkCancel | MsgBoxStyle::Exclamation);
  EXPECT_FALSE(fs::exists(root));
  boxes_.answer = kAnswerOk;
  d->cmdGeneral(0)->click();
  // One question from the cancelled run, then a question and a success message from the confirmed
  // one.
  ASSERT_EQ(boxes_.shown.size(), 3u);
  EXPECT_EQ(boxes_.shown[2].Prompt, "As pastas selecionadas foram limpas com sucesso.");
  EXPECT_EQ(boxes_.shown[2].Buttons, MsgBoxStyle::Information);
  // The empty entry checks the root folder itself.
  for (const char* sub : {"", "XLS/", "TXT/", "Plug-in/"}) EXPECT_TRUE(fs::is_directory(root + sub)) << sub;
  EXPECT_TRUE(d->isEnabled());
  // A file in a format folder goes with "&Limpar" of that row alone.
  std::ofstream(root + "TXT/a.txt") << "x";
  std::ofstream(root + "XLS/b.txt") << "x";
  // The four ticks survive the run, so this click clears them all and the next one ticks TXT
  // alone. Had the run dropped the ticks, the two clicks would select everything except TXT and
  // the wrong file would go.
  d->chkGeneral(0)->click();
  d->chkGeneral(2)->click();
  d->cmdGeneral(0)->click();
  EXPECT_EQ(boxes_.shown[3].Prompt, "Você está prestes a excluir o conteúdo das pastas selecionadas.");
  EXPECT_FALSE(fs::exists(root + "TXT/a.txt"));
  EXPECT_TRUE(fs::exists(root + "XLS/b.txt"));
}

// With no program to open it, the user is told where the folder is.
TEST_F(MaintenanceWindowTest, LinkCreatesAndOpensItsFolderOrSaysWhereItIs) {
  // Both passes use the same temporary folder, so the first proves that the link creates the
  // folder and the second runs with it already there.
  for (const bool opens : {true, false}) {
    SCOPED_TRACE(opens);
    desktopOpens_ = opens;
    opened_.clear();
    boxes_.shown.clear();
    auto d = Open(50, "00001234");
    // For type 50, row 3 is "CCEE - XML", after the root and the two NBR 14522 rows.
    d->Link(3)->Click();
    const std::string xml = export_ + "Medidor 00001234/CCEE-XML/";
    EXPECT_TRUE(fs::is_directory(xml));
    // The opener is asked in both passes; only its answer decides whether a message follows.
    EXPECT_EQ(opened_, std::vector<std::string>{xml});
    if (opens) {
      EXPECT_TRUE(boxes_.shown.empty());
    } else {
      ASSERT_EQ(boxes_.shown.size(), 1u);
      EXPECT_EQ(boxes_.shown[0].Prompt, "Nenhum programa deste computador abriu a pasta. Ela está em \"" + xml + "\".");
    }
  }
}

// An id holding folder separators cannot serve as one folder name. The window still opens, with
// the root row alone and disabled, and shows the model's own refusal text.
TEST_F(MaintenanceWindowTest, ARefusedIdLeavesRowZeroDisabledWithAMessage) {
  auto d = Open(0, "../../x");
  ASSERT_EQ(d->RowCount(), 1);
  EXPECT_FALSE(d->chkGeneral(0)->isEnabled());
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].Prompt, d->Model()->RefusalMessage());
  EXPECT_EQ(boxes_.shown[0].Buttons, MsgBoxStyle::Critical);
  // The link can still be clicked on a disabled row, and must then neither call the opener nor
  // create the export folder.
  d->Link(0)->Click();
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(fs::exists(export_));
}

TEST_F(MaintenanceWindowTest, ExportReportsAnUnreadableDatabaseAndStaysUsable) {
  auto d = Open(0, "005678-1");
  d->chkGeneral(1)->click();
  // The data folder does not exist yet, so the run passes its question and then fails on reading
  // the settings.
  d->cmdGeneral(1)->click();
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[0].Prompt, "Você está prestes a exportar o banco de dados para as pastas selecionadas.");
  EXPECT_EQ(boxes_.shown[1].Buttons, MsgBoxStyle::Critical);
  EXPECT_EQ(boxes_.shown[1].Prompt,
            "Não foi possível ler as configurações de exportação do banco de dados da unidade.");
  EXPECT_FALSE(log_.empty());
  EXPECT_TRUE(d->isEnabled());
  // The row keeps its tick and the button stays enabled, so the second run below needs no new
  // selection.
  EXPECT_TRUE(d->cmdGeneral(1)->isEnabled());
  // With the unit's database the same run fails no more; the registrar has
  // no writer for its XLS folder, which stays empty: said, not told as a
  // success.
  fs::create_directories(data_);
  const UnitTypeDescriptor* type = FindUnitType(0);
  ASSERT_TRUE(type && type->schema);
  // The database is named after the part of the id before the hyphen: unit "005678-1" reads
  // "005678.mdb".
  ASSERT_TRUE(DatabaseCreate(data_ + "005678.mdb", type->schema()).ok());
  d->cmdGeneral(1)->click();
  // The second run adds its question as shown[2] and its result as shown[3].
  ASSERT_EQ(boxes_.shown.size(), 4u);
  EXPECT_EQ(boxes_.shown[3].Prompt,
            "Nada foi exportado: este tipo de unidade não tem exportação do banco de dados para as pastas "
            "selecionadas.");
  EXPECT_EQ(boxes_.shown[3].Buttons, MsgBoxStyle::Exclamation);
}

TEST_F(MaintenanceWindowTest, WarningBlinks) {
  auto d = Open(0, "005678-1", true);
  EXPECT_TRUE(d->WarningMessageEnabled());
  EXPECT_TRUE(d->imgWarning()->isVisible());
  EXPECT_TRUE(d->lblWarning()->isVisible());
  // Calling the tick directly spares the test from waiting for a timer. The icon alternates with
  // each tick while the label stays visible.
  d->WarningTick();
  EXPECT_FALSE(d->imgWarning()->isVisible());
  EXPECT_TRUE(d->lblWarning()->isVisible());
  d->WarningTick();
  EXPECT_TRUE(d->imgWarning()->isVisible());
  d->WarningMessageEnabled(false);
  EXPECT_FALSE(d->WarningMessageEnabled());
  EXPECT_FALSE(d->lblWarning()->isVisible());
  // The spy counts only signals sent after it is attached, so it is set up before the click.
  QSignalSpy unload(d.get(), &frmSetupUnits_Exportation_Maintenance::Unload);
  d->cmdGeneral(2)->click();
  EXPECT_EQ(unload.count(), 1);
  EXPECT_FALSE(d->isVisible());
}

}  // namespace
}  // namespace vexor
