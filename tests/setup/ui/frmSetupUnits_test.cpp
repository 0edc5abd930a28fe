#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <tuple>

#include "common/Tick.h"
#include "platform/SystemFolders.h"
#include "reports/ui/frmSetupUnits_Exportation.h"
#include "reports/ui/frmSetupUnits_Exportation_Maintenance.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"
#include "setup/ui/frmSetupUnits.h"
#include "setup/ui/setup_units_controls.h"
#include "setup/ui/setup_window_fixture.h"
#include "support/CommandOutput.h"
#include "support/DataHome.h"
#include "support/EventLoopWait.h"
#include "support/HeldFile.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "ui/Controls.h"
#include "ui/IconAnimation.h"
#include "ui/ScreenFit.h"
#include "units/framework/ServerRestore.h"
#include "units/framework/UnitLoadFailures.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/Unit_.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"

namespace vexor {
namespace {

namespace fs = std::filesystem;
using test::Controls;
using test::SetupWindowTest;

std::string Run(const std::string& command) { return test::RunCommand(command).Text; }

std::map<std::string, std::string> Dumps(const std::string& folder) {
  std::map<std::string, std::string> dumps;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    dumps[e.path().filename().string()] = Run("/usr/bin/sqlite3 '" + e.path().string() + "' .dump 2>&1");
  }
  return dumps;
}

// A row of a table read by Debian's Python sqlite3 module, fields joined by "|".
std::string PythonRow(const std::string& db, const std::string& sql) {
  const std::string script =
      "import sqlite3,sys\n"
      "c=sqlite3.connect(sys.argv[1])\n"
      "print('\\n'.join('|'.join(str(v) for v in r) for r in c.execute(sys.argv[2])))\n";
  return Run("/usr/bin/python3 -c \"" + script + "\" '" + db + "' \"" + sql + "\"");
}

TEST_F(SetupWindowTest, InsertARegistrarAndSaveWithTheCursorInThePort) {
  auto w = Open();
  QSignalSpy unload(w.get(), &frmSetupUnits::Unload);
  Controls(*w).Command(0)->click();  // "&Inserir"
  EXPECT_EQ(Controls(*w).UnitPanels()->currentIndex(), 1);
  Controls(*w).NewUnitType()->setCurrentIndex(Controls(*w).NewUnitType()->findData(0));
  EXPECT_FALSE(Controls(*w).NewUnitConfirm()->isEnabled());
  QTest::keyClicks(Controls(*w).NewUnitEntry(), "4321-1");
  ASSERT_TRUE(Controls(*w).NewUnitConfirm()->isEnabled());
  Controls(*w).NewUnitConfirm()->click();
  ASSERT_EQ(UnitKeys(*w).size(), 1u);
  EXPECT_EQ(Controls(*w).Tree()->currentItem()->text(0), QStringLiteral("Unidade 004321-1"));
  EXPECT_EQ(Controls(*w).UnitPanels()->currentIndex(), 2);
  const auto V = PageFamily::Vexor;
  Controls(*w).FamilyTabs(V)->setCurrentIndex(1);
  Controls(*w).Option(V, 1)->click();  // "Porta TCP cliente"
  EXPECT_TRUE(Controls(*w).Text(V, 5)->isVisibleTo(w.get()));
  Controls(*w).List(V, 1)->setCurrentIndex(5);
  Type(Controls(*w).Text(V, 6), "502");
  Controls(*w).Command(2)->click();  // "&Salvar" with the cursor in the port box
  ASSERT_EQ(unload.count(), 1);
  EXPECT_TRUE(unload.at(0).at(0).toBool());
  EXPECT_TRUE(fatal_.empty());
  const std::string settings = env_.DataFolder + kSettingsDatabaseFileName;
  EXPECT_EQ(PythonRow(settings, "SELECT Id, Tipo FROM [Unidades remotas Vexor]"), "004321-1|0\n");
  EXPECT_EQ(PythonRow(env_.DataFolder + "004321.mdb",
                      "SELECT Id, Porta, [Conexão], [Endereço Modbus] FROM [Configurações gerais]"),
            "004321-1|502|1|5\n");
}

// A registrar named and then, without another unit shown, the Instalações
// tab opened: the unit list of a facility and its member's name read the
// name the unit's page shows, not the one it had when it was inserted.
TEST_F(SetupWindowTest, TheFacilitiesTabReadsTheNameJustTypedOnAUnitsPage) {
  auto w = Open();
  Controls(*w).Command(0)->click();  // "&Inserir"
  Controls(*w).NewUnitType()->setCurrentIndex(Controls(*w).NewUnitType()->findData(0));
  QTest::keyClicks(Controls(*w).NewUnitEntry(), "4201-2");
  Controls(*w).NewUnitConfirm()->click();
  const auto V = PageFamily::Vexor;
  Type(Controls(*w).Text(V, 0), "Loja Gama");
  QTest::keyClick(Controls(*w).Text(V, 0), Qt::Key_Tab);
  Controls(*w).FamilyTabs(V)->setCurrentIndex(1);  // "Conexão"
  ASSERT_EQ(Controls(*w).Tree()->currentItem()->text(0), QStringLiteral("Loja Gama"));
  QTabBar* main = Controls(*w).MainTabs();
  QTest::mouseClick(main, Qt::LeftButton, {}, main->tabRect(1).center());  // "Instalações"
  ASSERT_EQ(main->currentIndex(), 1);
  EXPECT_EQ(UnitIdentificationByKey(w->State(), "Vexor-004201-2"), "Loja Gama");
  ASSERT_EQ(w->State().VexorUnitRows.size(), 1u);
  EXPECT_EQ(w->State().VexorUnitRows[0].Identification, "Loja Gama");
}

// "Configurações.mdb" held by another program past the save's wait: the save
// is undone but the program goes on, the window stays open on the edits with
// a box that names the file, and quits were held only while it saved. While
// it saves and waits the window stays in sight, disabled, the wait shown. A
// second Salvar once the file is free saves the edits.
TEST_F(SetupWindowTest, AFileHeldPastTheWaitKeepsTheWindowAndItsEdits) {
  SaveFamilies();
  env_.LockWait = std::chrono::milliseconds(200);
  std::vector<bool> holds;
  frmSetupUnits* window = nullptr;
  // As the save goes: whether the window was in sight, enabled, and the cursor the wait's.
  std::vector<std::tuple<bool, bool, bool>> looks;
  services_.HoldQuit = [&](bool hold) {
    holds.push_back(hold);
    const QCursor* cursor = QApplication::overrideCursor();
    looks.emplace_back(window->isVisible(), window->isEnabled(), cursor && cursor->shape() == Qt::WaitCursor);
    return false;
  };
  auto w = Open();
  window = w.get();
  QSignalSpy unload(w.get(), &frmSetupUnits::Unload);
  Controls(*w).SelectNode(UnitKeys(*w)[0]);
  Type(Controls(*w).Text(PageFamily::Vexor, 0), "Outro nome");
  const std::string settings = env_.DataFolder + kSettingsDatabaseFileName;
  const std::string unit = env_.DataFolder + "004321.mdb";
  const char* name = "SELECT [Identificação] FROM [Configurações gerais]";
  std::optional<test::FileHeldByAnotherProgram> holder(std::in_place, settings);
  if (!holder->Held()) VEXOR_SKIP_WITHOUT_PEER() << test::FileHeldByAnotherProgram::kShell << " is missing";
  Controls(*w).Command(2)->click();  // "&Salvar"
  EXPECT_EQ(unload.count(), 0);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(fatal_.empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("\"" + settings + "\""), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find("outro programa"), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find("Salvar"), std::string::npos) << messages_[0];
  EXPECT_EQ(messageStyles_.at(0), MsgBoxStyle::Exclamation) << "nothing was saved";
  EXPECT_EQ(Controls(*w).Text(PageFamily::Vexor, 0)->text(), QStringLiteral("Outro nome"));
  EXPECT_EQ(holds, (std::vector<bool>{true, false}));
  using Look = std::tuple<bool, bool, bool>;
  EXPECT_EQ(looks, (std::vector<Look>{{true, false, true}, {true, true, false}}));
  EXPECT_TRUE(w->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(PythonRow(unit, name), "Unidade 004321-1\n");

  holder.reset();
  Controls(*w).Command(2)->click();
  ASSERT_EQ(unload.count(), 1);
  EXPECT_TRUE(unload.at(0).at(0).toBool());
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(PythonRow(unit, name), "Outro nome\n");
}

// A refused entry tells the form the chosen type expects beside the box,
// until the entry matches.
TEST_F(SetupWindowTest, TheExpectedFormShowsWhileTheEntryDoesNotMatch) {
  auto w = Open();
  Controls(*w).Command(0)->click();  // "&Inserir"
  struct Case {
    std::int32_t type;
    const char* typed;
    const char* form;  // empty: the entry matches
  };
  for (const Case& c :
       {Case{0, "123456", "Formato: 123456-1 "}, Case{0, "123456-1", ""}, Case{100, "1234567", "Formato: 123456 "},
        Case{90, "12345678", ""}, Case{10, "12", "Formato: 12345678-1 (número de série, \"-\" e o número da unidade"},
        Case{10, "12345678-2", ""}, Case{61, "12345678-2", "Formato: 123456-1 (número de série do registrador"}}) {
    SCOPED_TRACE(c.typed);
    Controls(*w).NewUnitType()->setCurrentIndex(Controls(*w).NewUnitType()->findData(c.type));
    Type(Controls(*w).NewUnitEntry(), QString::fromUtf8(c.typed));
    const bool matches = *c.form == 0;
    EXPECT_EQ(Controls(*w).NewUnitConfirm()->isEnabled(), matches);
    EXPECT_EQ(Controls(*w).NewUnitForm()->isVisible(), !matches);
    if (!matches) {
      EXPECT_TRUE(Controls(*w).NewUnitForm()->text().startsWith(QString::fromUtf8(c.form)));
    }
  }
}

// The model list opens on the first model for each new unit, and drops at the
// same place whatever was chosen before: one click picks one model.
TEST_F(SetupWindowTest, TheModelListOpensTheSameEveryTime) {
  auto w = Open();
  Controls(*w).Command(0)->click();  // "&Inserir"
  QComboBox* models = Controls(*w).NewUnitType();
  EXPECT_EQ(models->currentIndex(), 0);
  const auto placeOf = [&](int row) {
    models->showPopup();
    QAbstractItemView* list = models->view();
    EXPECT_TRUE(test::RunUntil([&] { return list->isVisible(); }, 5000));
    const QRect r = list->visualRect(list->model()->index(row, 0));
    const QRect place(list->viewport()->mapToGlobal(r.topLeft()), r.size());
    EXPECT_TRUE(list->viewport()->rect().contains(r)) << row;
    models->hidePopup();
    return place;
  };
  const int last = models->count() - 1;
  const QRect first = placeOf(3), lastRow = placeOf(last);
  models->setCurrentIndex(last);
  EXPECT_EQ(placeOf(3), first);
  EXPECT_EQ(placeOf(last), lastRow);
  // Another new unit starts again on the first model.
  Controls(*w).Command(0)->click();
  EXPECT_EQ(models->currentIndex(), 0);
}

TEST_F(SetupWindowTest, CancelAndEscapeWriteNothing) {
  SaveFamilies();
  const auto before = Dumps(env_.DataFolder);
  for (bool escape : {false, true}) {
    auto w = Open();
    QSignalSpy unload(w.get(), &frmSetupUnits::Unload);
    Controls(*w).SelectNode(UnitKeys(*w)[0]);
    Type(Controls(*w).Text(PageFamily::Vexor, 0), "Outro nome");
    Controls(*w).Command(1)->click();  // removes a unit
    if (escape) {
      QTest::keyClick(w.get(), Qt::Key_Escape);
    } else {
      Controls(*w).Command(3)->click();
    }
    ASSERT_EQ(unload.count(), 1);
    EXPECT_FALSE(unload.at(0).at(0).toBool());
  }
  EXPECT_EQ(Dumps(env_.DataFolder), before);
}

// Every family shown on its page and saved untouched: no database changes.
TEST_F(SetupWindowTest, ViewingEveryFamilyChangesNothing) {
  SaveFamilies();
  const auto before = Dumps(env_.DataFolder);
  auto w = Open();
  for (const std::string& key : UnitKeys(*w)) {
    Controls(*w).SelectNode(key);
    for (PageFamily f : {PageFamily::Vexor, PageFamily::Hotel, PageFamily::Meter}) {
      for (int t = 0; t < Controls(*w).FamilyTabs(f)->count(); ++t) Controls(*w).FamilyTabs(f)->setCurrentIndex(t);
    }
  }
  Controls(*w).SelectNode(UnitKeys(*w)[0]);
  Controls(*w).Command(2)->click();
  EXPECT_TRUE(fatal_.empty());
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Dumps(env_.DataFolder), before);
}

TEST_F(SetupWindowTest, MovesAtTheEndsDoNothingAndTheOrderIsSaved) {
  SaveFamilies();
  auto w = Open();
  const std::vector<std::string> keys = UnitKeys(*w);
  const auto texts = [&] {
    std::vector<QString> t;
    QTreeWidgetItem* root = Controls(*w).Tree()->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i) t.push_back(root->child(i)->text(0));
    return t;
  };
  const std::vector<QString> start = texts();
  Controls(*w).SelectNode(keys.front());
  EXPECT_FALSE(Controls(*w).ToolbarButton(4)->isEnabled());
  Controls(*w).ToolbarButton(4)->trigger();  // up at the top
  Controls(*w).SelectNode(keys.back());
  EXPECT_FALSE(Controls(*w).ToolbarButton(3)->isEnabled());
  Controls(*w).ToolbarButton(3)->trigger();  // down at the bottom
  EXPECT_EQ(texts(), start);
  Controls(*w).SelectNode(keys.front());
  Controls(*w).ToolbarButton(3)->trigger();
  Controls(*w).ToolbarButton(3)->trigger();
  const std::vector<QString> moved = texts();
  EXPECT_EQ(moved[2], start[0]);
  EXPECT_EQ(moved[0], start[1]);
  Controls(*w).Command(2)->click();
  auto again = Open();
  std::vector<QString> reloaded;
  QTreeWidgetItem* root = Controls(*again).Tree()->topLevelItem(0);
  for (int i = 0; i < root->childCount(); ++i) reloaded.push_back(root->child(i)->text(0));
  EXPECT_EQ(reloaded, moved);
}

TEST_F(SetupWindowTest, FacilitiesPageIsBuiltOnce) {
  auto units = Open("Units");
  QWidget* page = Controls(*units).FacilitiesPage();
  EXPECT_TRUE(page->children().isEmpty());
  Controls(*units).MainTabs()->setCurrentIndex(1);
  const QObjectList built = page->children();
  EXPECT_FALSE(built.isEmpty());
  Controls(*units).MainTabs()->setCurrentIndex(0);
  Controls(*units).MainTabs()->setCurrentIndex(1);
  EXPECT_EQ(page->children(), built);
  auto facilities = Open("Facilities");
  EXPECT_EQ(Controls(*facilities).FacilitiesPage()->children().size(), built.size());
}

TEST_F(SetupWindowTest, VirtualOptionStillAddsARemoteUnit) {
  auto w = Open();
  Controls(*w).Command(0)->click();
  Controls(*w).NewUnitType()->setCurrentIndex(Controls(*w).NewUnitType()->findData(4));
  QTest::keyClicks(Controls(*w).NewUnitEntry(), "77");
  Controls(*w).NewUnitOption(1)->click();  // "Virtual" empties the entry
  EXPECT_TRUE(Controls(*w).NewUnitEntry()->text().isEmpty());
  QTest::keyClicks(Controls(*w).NewUnitEntry(), "77");
  EXPECT_TRUE(Controls(*w).NewUnitOption(0)->isChecked());  // typing chooses "Remota" again
  Controls(*w).NewUnitOption(1)->setChecked(true);
  Controls(*w).NewUnitConfirm()->click();
  ASSERT_EQ(w->State().VexorUnitRows.size(), 1u);
  EXPECT_EQ(w->State().VexorUnitRows[0].Id, "000077");
  EXPECT_EQ(w->State().VexorUnitRows[0].UnitType, 4);
}

// A port out of range is marked at once and refused by Save, which shows
// the window again at the box.
TEST_F(SetupWindowTest, PortOutOfRangeRefusedAtTheField) {
  SaveFamilies();
  const auto before = Dumps(env_.DataFolder);
  auto w = Open();
  QSignalSpy unload(w.get(), &frmSetupUnits::Unload);
  const std::string meter = UnitKeys(*w)[2];
  Controls(*w).SelectNode(meter);
  const auto M = PageFamily::Meter;
  Controls(*w).FamilyTabs(M)->setCurrentIndex(1);
  Controls(*w).Option(M, 2)->click();  // TCP server
  Type(Controls(*w).Text(M, 6), "99999");
  Controls(*w).Text(M, 0)->setFocus();
  EXPECT_TRUE(Controls(*w).Text(M, 6)->property("refused").toBool());
  Controls(*w).Command(2)->click();
  EXPECT_EQ(unload.count(), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("99999"), std::string::npos);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(Controls(*w).Tree()->currentItem()->data(0, Qt::UserRole).toString().toStdString(), meter);
  EXPECT_TRUE(Controls(*w).Text(M, 6)->isVisibleTo(w.get()));
  EXPECT_EQ(Dumps(env_.DataFolder), before);
}

// "abc" in a number box of a unit's page is refused where it was typed, and
// the box keeps the value it had; a number is taken.
TEST_F(SetupWindowTest, ANumberBoxRefusesTextWithoutANumber) {
  SaveFamilies();
  auto w = Open();
  struct Case {
    std::size_t unit;
    PageFamily family;
    int box;
    const char* typed;
    bool refused;
  };
  const Case cases[] = {
      {3, PageFamily::Hotel, 1, "nada", true}, {3, PageFamily::Hotel, 1, "-", true},
      {3, PageFamily::Hotel, 1, "12", false},  {1, PageFamily::Vexor, 12, "abc", true},
      {1, PageFamily::Vexor, 12, ",", true},   {1, PageFamily::Vexor, 12, "3,5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.box) + " " + c.typed);
    Controls(*w).SelectNode(UnitKeys(*w)[c.unit]);
    QLineEdit* box = Controls(*w).Text(c.family, c.box);
    QTabBar* tabs = Controls(*w).FamilyTabs(c.family);
    for (int t = 0; tabs != nullptr && t < tabs->count() && !box->isVisibleTo(w.get()); ++t) tabs->setCurrentIndex(t);
    ASSERT_TRUE(box->isVisibleTo(w.get()));
    box->setFocus();
    const QString before = box->text();
    messages_.clear();
    Type(box, QString::fromUtf8(c.typed));
    Controls(*w).Text(c.family, 0)->setFocus();
    if (c.refused) {
      EXPECT_EQ(box->text(), before);
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_EQ(messages_[0], "\"" + std::string(c.typed) + "\" não é um número. O valor anterior foi mantido.");
    } else {
      EXPECT_TRUE(messages_.empty());
      EXPECT_NE(box->text(), before);
    }
  }
}

// A device path typed as a COMM port stays as typed, is marked and refused
// at the save, never taken as port 3; a number shows the device it opens.
TEST_F(SetupWindowTest, ACommPortPathIsRefusedNotReadAsItsDigits) {
  SaveFamilies();
  const auto before = Dumps(env_.DataFolder);
  auto w = Open();
  QSignalSpy unload(w.get(), &frmSetupUnits::Unload);
  Controls(*w).SelectNode(UnitKeys(*w)[2]);
  const auto M = PageFamily::Meter;
  Controls(*w).FamilyTabs(M)->setCurrentIndex(1);
  Controls(*w).Option(M, 3)->click();  // serial
  Type(Controls(*w).Text(M, 6), "3");
  Controls(*w).Text(M, 0)->setFocus();
  const auto deviceNote = [&] {
    for (QLabel* l : w->findChildren<QLabel*>()) {
      if (l->isVisibleTo(w.get()) && l->text().startsWith(QStringLiteral("abre "))) return l->text();
    }
    return QString();
  };
  EXPECT_EQ(deviceNote(), QStringLiteral("abre /dev/ttyS2"));
  if (const char* dir = std::getenv("VEXOR_SHOTS"))
    w->grab().save(QString::fromUtf8(dir) + "/frmSetupUnits-serial.png");
  Type(Controls(*w).Text(M, 6), "/dev/pts/3");
  Controls(*w).Text(M, 0)->setFocus();
  EXPECT_EQ(Controls(*w).Text(M, 6)->text(), QStringLiteral("/dev/pts/3"));
  EXPECT_TRUE(Controls(*w).Text(M, 6)->property("refused").toBool());
  EXPECT_TRUE(Controls(*w).Text(M, 6)->toolTip().contains(QStringLiteral("Porta COMM")));
  EXPECT_EQ(deviceNote(), QString());
  Controls(*w).Command(2)->click();
  EXPECT_EQ(unload.count(), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Porta COMM"), std::string::npos) << messages_[0];
  EXPECT_EQ(Dumps(env_.DataFolder), before);
}

TEST_F(SetupWindowTest, NameCarriesToTheNodeAndOnlineToTheIcon) {
  SaveFamilies();
  auto w = Open();
  const std::string meter = UnitKeys(*w)[2];
  Controls(*w).SelectNode(meter);
  const auto M = PageFamily::Meter;
  Type(Controls(*w).Text(M, 0), "  Medidor <geral>  ");
  Controls(*w).Text(M, 1)->setFocus();
  EXPECT_EQ(Controls(*w).Text(M, 0)->text(), QStringLiteral("Medidor geral"));
  EXPECT_EQ(Controls(*w).Tree()->currentItem()->text(0), QStringLiteral("Medidor geral"));
  Controls(*w).Check(M, 0)->click();
  EXPECT_EQ(w->State().Tree.Find(meter)->ImageKey, "LandisGyrOffGrayed");
  Controls(*w).Check(M, 0)->click();
  EXPECT_EQ(w->State().Tree.Find(meter)->ImageKey, "LandisGyr");
}

TEST_F(SetupWindowTest, IconRunsOnToFrameZero) {
  auto w = Open();
  QApplication::setActiveWindow(w.get());
  auto* animation = w->findChild<IconAnimation*>();
  ASSERT_NE(animation, nullptr);
  ASSERT_TRUE(test::RunUntil([&] { return animation->WindowActive(); }, 5000));
  for (int i = 0; i < 7; ++i) animation->Tick();
  EXPECT_EQ(animation->IconFrame(), 7);
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(test::RunUntil([&] { return !animation->WindowActive(); }, 5000));
  for (int i = 0; i < 40 && animation->IconFrame() != 0; ++i) animation->Tick();
  EXPECT_EQ(animation->IconFrame(), 0);
  animation->Tick();
  EXPECT_EQ(animation->IconFrame(), 0);
}

// Children open through their factories; the window is disabled while one
// is open and comes back when it closes.
TEST_F(SetupWindowTest, ChildWindowsThroughFactories) {
  SaveFamilies();
  MeterEditorTarget opened;
  std::function<void(std::int32_t)> close;
  QWidget child;
  services_.MeterEditor = [&](QWidget*, const MeterEditorTarget& t, const std::string& name, std::int32_t paste,
                              std::function<void(std::int32_t)> closed) -> QWidget* {
    opened = t;
    EXPECT_EQ(name, "Unidade 004321-1");
    EXPECT_EQ(paste, -1);
    close = closed;
    return &child;
  };
  auto w = Open();
  Controls(*w).SelectNode(UnitKeys(*w)[0]);
  Controls(*w).FamilyTabs(PageFamily::Vexor)->setCurrentIndex(3);
  const auto buttons = w->findChildren<QPushButton*>();
  QPushButton* editor = nullptr;
  QPushButton* check = nullptr;
  for (QPushButton* b : buttons) {
    if (b->text() == QStringLiteral("C&onfigurar faturamento")) editor = b;
    if (b->text() == QStringLiteral("&Verificar agora") &&
        Controls(*w).FamilySubPages(PageFamily::Vexor)->isAncestorOf(b))
      check = b;
  }
  ASSERT_TRUE(editor && check);
  editor->click();
  EXPECT_EQ(opened.UnitId, 4321);
  EXPECT_EQ(opened.Channel, 1);
  EXPECT_FALSE(w->isEnabled());
  close(5);
  EXPECT_TRUE(w->isEnabled());
  // No running unit to check: the user hears of it and the window stays usable.
  check->click();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("ainda não está em funcionamento"), std::string::npos);
  EXPECT_TRUE(w->isEnabled());
}

// The exportation settings dialog's strings for an HX unit are taken and
// saved like a registrar's, not dropped.
TEST_F(SetupWindowTest, AnHXUnitsExportationSettingsAreKept) {
  SaveFamilies();
  std::function<void(bool, std::vector<std::string>)> close;
  std::vector<std::string> given;
  QWidget child;
  services_.Exportation = [&](QWidget*, const std::string& id, std::int32_t type,
                              const std::vector<std::string>& settings,
                              std::function<void(bool, std::vector<std::string>)> closed) -> QWidget* {
    EXPECT_EQ(id, "004322");
    EXPECT_EQ(type, 4);
    given = settings;
    close = closed;
    return &child;
  };
  auto w = Open();
  Controls(*w).SelectNode(UnitKeys(*w)[1]);
  QPushButton* settings = nullptr;
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("C&onfigurações") &&
        Controls(*w).FamilySubPages(PageFamily::Vexor)->isAncestorOf(b))
      settings = b;
  ASSERT_TRUE(settings);
  settings->click();
  ASSERT_TRUE(close);
  EXPECT_EQ(given, (std::vector<std::string>{"False,False,,False,", "False,False,,False,", "False,False,,False,,,,"}));
  const std::vector<std::string> saved{"True,False,,False,", "False,False,,False,", "False,False,,False,,,,"};
  close(true, saved);
  EXPECT_TRUE(w->isEnabled());
  Controls(*w).Command(2)->click();  // "&Salvar"
  EXPECT_TRUE(fatal_.empty());
  EXPECT_EQ(
      PythonRow(env_.DataFolder + "004322.mdb",
                "SELECT [Exportação - XLS], [Exportação - TXT], [Exportação - Plug-in] FROM [Configurações gerais]"),
      "True,False,,False,|False,False,,False,|False,False,,False,,,,\n");
}

// A picture for the Xvfb review when VEXOR_SHOTS names a folder.
void Shot(QWidget& w, const char* name) {
  if (const char* dir = std::getenv("VEXOR_SHOTS")) w.grab().save(QString::fromUtf8(dir) + "/" + name);
}

// The database check draws the unit's lines in the page's progress box with
// the window disabled, then hides and clears the box and enables the window.
TEST_F(SetupWindowTest, DatabaseCheckDrawsInThePagesProgressBox) {
  SaveFamilies();
  struct Seen {
    std::string key, caption;
    std::vector<QString> lines;
    bool boxShown = true, windowEnabled = false;
  };
  std::vector<Seen> seen;
  frmSetupUnits* window = nullptr;
  PageFamily family = PageFamily::Vexor;
  services_.SynchronizeDatabase = [&](const std::string& key, const DatabaseProgress& progress,
                                      const std::string& caption) {
    Seen s{key, caption, {}, true, false};
    for (const char* line : {"Sincronizando o banco de dados ...", "Sincronizando o banco de dados (50%) ...",
                             "Sincronizando o banco de dados (100%)"}) {
      progress(line);
      s.lines.push_back(Controls(*window).ProgressLine(family)->text());
      s.boxShown = s.boxShown && Controls(*window).ProgressBox(family)->isVisible();
      s.windowEnabled = s.windowEnabled || window->isEnabled();
    }
    Shot(*window, family == PageFamily::Vexor ? "i17p-check-vexor.png" : "i17p-check-meter.png");
    seen.push_back(s);
    return true;
  };
  auto w = Open();
  window = w.get();
  const std::vector<std::string> keys = UnitKeys(*w);
  const auto checkButton = [&](PageFamily f) -> QPushButton* {
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
      if (b->text() == QStringLiteral("&Verificar agora") && Controls(*w).FamilySubPages(f)->isAncestorOf(b)) return b;
    }
    return nullptr;
  };
  struct Case {
    int node;
    PageFamily family;
  };
  for (const Case c : {Case{0, PageFamily::Vexor}, Case{2, PageFamily::Meter}}) {
    SCOPED_TRACE(c.node);
    family = c.family;
    Controls(*w).SelectNode(keys[c.node]);
    Controls(*w).FamilyTabs(c.family)->setCurrentIndex(Controls(*w).FamilyTabs(c.family)->count() -
                                                       1);  // "Ferramentas"
    QPushButton* check = checkButton(c.family);
    ASSERT_NE(check, nullptr);
    ASSERT_FALSE(Controls(*w).ProgressBox(c.family)->isVisible());
    check->click();
    ASSERT_FALSE(seen.empty());
    const Seen& s = seen.back();
    EXPECT_EQ(s.lines, (std::vector<QString>{QStringLiteral("Sincronizando o banco de dados ..."),
                                             QStringLiteral("Sincronizando o banco de dados (50%) ..."),
                                             QStringLiteral("Sincronizando o banco de dados (100%)")}));
    EXPECT_TRUE(s.boxShown);
    EXPECT_FALSE(s.windowEnabled);
    EXPECT_FALSE(Controls(*w).ProgressBox(c.family)->isVisible());
    EXPECT_TRUE(Controls(*w).ProgressLine(c.family)->text().isEmpty());
    EXPECT_TRUE(w->isEnabled());
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].key, "Vexor-004321-1");
  EXPECT_EQ(seen[0].caption, "");
  const std::string meterId = w->State().MeterUnitRows[w->State().CurrentMeterUnitRow].Id;
  EXPECT_EQ(seen[1].key, "Landis+Gyr-E34A-" + meterId);
  EXPECT_EQ(seen[1].caption, "...-" + meterId + ".mdb");
  EXPECT_TRUE(messages_.empty());
}

// A save long enough shows the program's progress window over the window's
// owner, its bar moving, and hides it at the end.
// Each reading of the clock a second later, so a load or save is judged slow
// at once; the progress window runs the event loop as it moves, and a 0 ms
// timer samples it there.
struct ProgressSampler {
  ProgressSampler(QWidget& owner, const char* shot) {
    SetTickSource([this] { return now += 1000; });
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [this, &owner, shot] {
      frmProgress& p = ProgressWindow();
      if (!p.isVisible()) return;
      if (shown.empty() || shown.back().second != p.Bar().Value()) {
        shown.emplace_back(p.Caption(), p.Bar().Value());
        ownedByOwner = ownedByOwner && p.parentWidget() == &owner;
        if (shot && shown.size() == 2) Shot(p, shot);
      }
    });
    timer.start();
  }
  ~ProgressSampler() { Stop(); }
  void Stop() {
    timer.stop();
    SetTickSource({});
  }
  std::uint32_t now = 0;
  std::vector<std::pair<QString, float>> shown;
  bool ownedByOwner = true;
  QTimer timer;
};

TEST_F(SetupWindowTest, SaveShowsTheProgressWindow) {
  {
    SetupUnitsState s;
    s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
    for (std::int32_t serial = 5001; serial <= 5008; ++serial) {
      ASSERT_EQ(UnitAddNew(s, UnitNodeInsert(s, "Units"), {0, serial, 1}, {}), UnitAddResult::Added);
    }
    ASSERT_TRUE(SettingsSave(s, env_).Ok);
  }
  QWidget owner;
  auto* w = new frmSetupUnits(&owner, env_, services_);
  ASSERT_TRUE(w->LoadResult().Ok);
  w->ShowForm("Units");
  ProgressSampler progress(owner, "i17p-save-progress.png");
  QSignalSpy unloaded(w, &frmSetupUnits::Unload);
  Controls(*w).Command(2)->click();  // "&Salvar"
  progress.Stop();
  const auto& shown = progress.shown;
  ASSERT_EQ(unloaded.count(), 1);
  EXPECT_TRUE(unloaded.at(0).at(0).toBool());
  EXPECT_TRUE(fatal_.empty());
  ASSERT_GE(shown.size(), 3u);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].first, QStringLiteral("Salvando configurações ..."));
    if (i > 0) {
      EXPECT_GT(shown[i].second, shown[i - 1].second);
    }
  }
  EXPECT_EQ(shown.back().second, 100.0f);
  EXPECT_TRUE(progress.ownedByOwner);
  EXPECT_FALSE(ProgressWindow().isVisible());
  UnloadProgressWindow();
}

TEST_F(SetupWindowTest, LoadShowsTheProgressWindow) {
  {
    SetupUnitsState s;
    s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
    for (std::int32_t serial = 5001; serial <= 5008; ++serial) {
      ASSERT_EQ(UnitAddNew(s, UnitNodeInsert(s, "Units"), {0, serial, 1}, {}), UnitAddResult::Added);
    }
    ASSERT_TRUE(SettingsSave(s, env_).Ok);
  }
  QWidget owner;
  ProgressSampler progress(owner, nullptr);
  auto* w = new frmSetupUnits(&owner, env_, services_);
  progress.Stop();
  const auto& shown = progress.shown;
  ASSERT_TRUE(w->LoadResult().Ok);
  ASSERT_GE(shown.size(), 2u);
  for (const auto& [caption, value] : shown) EXPECT_EQ(caption, QStringLiteral("Carregando configurações ..."));
  EXPECT_EQ(shown.back().second, 100.0f);
  EXPECT_TRUE(progress.ownedByOwner);
  EXPECT_FALSE(ProgressWindow().isVisible());
  UnloadProgressWindow();
}

QPushButton* ButtonIn(QWidget* page, const QString& text) {
  for (QPushButton* b : page->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// The exportation dialogs open from the unit's exportation page; what the
// settings dialog saves is kept, and an HX unit's strings go through it.
TEST_F(SetupWindowTest, ExportationDialogsOpenAndWhatTheySaveIsKept) {
  SaveFamilies();
  AddExportationServices(services_, env_.DataFolder, env_.ExportFolder);
  auto w = Open();
  const std::string hx = UnitKeys(*w)[1];
  Controls(*w).SelectNode(hx);
  SetupVexorUnitRow& row = w->State().VexorUnitRows[w->State().CurrentVexorUnitRow];
  ASSERT_EQ(row.UnitType, 4);
  row.Exportation = {"False,False,,False,", "False,False,,False,", "False,False,,False,,envio.vxp,-a,1"};
  Controls(*w).FamilyTabs(PageFamily::Vexor)->setCurrentIndex(5);
  QPushButton* settings = ButtonIn(Controls(*w).FamilySubPages(PageFamily::Vexor), QStringLiteral("C&onfigurações"));
  QPushButton* maintenance =
      ButtonIn(Controls(*w).FamilySubPages(PageFamily::Vexor), QStringLiteral("&Manutenção de pastas"));
  ASSERT_TRUE(settings && maintenance);
  ASSERT_TRUE(settings->isEnabled());
  ASSERT_TRUE(maintenance->isEnabled());
  settings->click();
  auto* dialog = w->findChild<frmSetupUnits_Exportation*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(w->isEnabled());
  EXPECT_TRUE(dialog->isEnabled());
  // The registrar writes no XLS: its page takes no tick; the plug-in's does.
  dialog->chkGeneral(0)->click();
  dialog->SelectNode(2);
  dialog->chkGeneral(0)->click();
  dialog->cmdGeneral(0)->click();  // "&Salvar"
  EXPECT_TRUE(w->isEnabled());
  const SetupVexorUnitRow& kept = w->State().VexorUnitRows[w->State().CurrentVexorUnitRow];
  EXPECT_EQ(kept.Exportation[0], "False,False,,False,");
  EXPECT_EQ(kept.Exportation[2], "True,False,,False,,envio.vxp,-a,1");

  maintenance->click();
  auto* folders = w->findChild<frmSetupUnits_Exportation_Maintenance*>();
  ASSERT_NE(folders, nullptr);
  EXPECT_FALSE(w->isEnabled());
  // Settings changed since the window opened: the warning shows.
  EXPECT_TRUE(folders->WarningMessageEnabled());
  folders->cmdGeneral(2)->click();  // "&Fechar"
  EXPECT_TRUE(w->isEnabled());

  Controls(*w).Command(2)->click();  // "&Salvar"
  auto again = Open();
  Controls(*again).SelectNode(hx);
  const SetupVexorUnitRow& saved = again->State().VexorUnitRows[again->State().CurrentVexorUnitRow];
  EXPECT_EQ(saved.Exportation[0], "False,False,,False,");
  EXPECT_EQ(saved.Exportation[1], "False,False,,False,");
  EXPECT_EQ(saved.Exportation[2], "True,False,,False,,envio.vxp,-a,1");
}

TEST_F(SetupWindowTest, HotelFileCheckFollowsTheLinkAndReportsAnInvalidFile) {
  SaveFamilies();
  auto w = Open();
  Controls(*w).SelectNode(UnitKeys(*w)[3]);
  Controls(*w).FamilyTabs(PageFamily::Hotel)->setCurrentIndex(1);
  QPushButton* verify = nullptr;
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("&Verificar arquivo")) verify = b;
  ASSERT_NE(verify, nullptr);
  Controls(*w).Option(PageFamily::Hotel, 0)->click();  // "Nuvem"
  EXPECT_FALSE(verify->isEnabled());
  Controls(*w).Option(PageFamily::Hotel, 1)->click();  // "Arquivo local"
  ASSERT_TRUE(verify->isEnabled());
  Type(Controls(*w).Text(PageFamily::Hotel, 6), QString::fromStdString((dir_ / "ausente.dbf").string()));
  messages_.clear();
  verify->click();
  EXPECT_EQ(messages_, std::vector<std::string>{"Arquivo ou caminho inválido."});
}

// VEXOR_SHOTS=dir keeps pictures of the three unit pages.
TEST_F(SetupWindowTest, Screenshots) {
  const char* dir = std::getenv("VEXOR_SHOTS");
  if (!dir) GTEST_SKIP() << "VEXOR_SHOTS not set";
  SaveFamilies();
  auto w = Open();
  const std::vector<std::string> keys = UnitKeys(*w);
  const std::pair<int, PageFamily> pages[] = {{0, PageFamily::Vexor}, {2, PageFamily::Meter}, {3, PageFamily::Hotel}};
  for (const auto& [node, family] : pages) {
    Controls(*w).SelectNode(keys[node]);
    Controls(*w).FamilyTabs(family)->setCurrentIndex(1);
    if (family != PageFamily::Hotel) Controls(*w).Option(family, family == PageFamily::Vexor ? 4 : 1)->click();
    test::RunFor(50);
    const char* name = family == PageFamily::Vexor ? "vexor" : family == PageFamily::Meter ? "meter" : "hotel";
    w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/i17-%1.png").arg(QString::fromUtf8(name)));
  }
  Controls(*w).SelectNode(keys[0]);
  Controls(*w).FamilyTabs(PageFamily::Vexor)->setCurrentIndex(4);
  test::RunFor(50);
  w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/i17-vexor-limits.png"));
}

// An ABB IDM96 added as "17-42" keeps its registrar's serial in its row
// through a save and a new reading; a unit the last load could not create
// says so on its own page only.
// The registrar of serial 17 (its meter 1) and an IDM96 read through it, saved.
void SaveRegistrarAndIDM96(const SetupEnvironment& env) {
  SetupUnitsState s;
  s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
  for (const NewUnitEntry& e : {NewUnitEntry{0, 17, 1}, NewUnitEntry{61, 17, 42}}) {
    std::string key = UnitNodeInsert(s, "Units");
    ASSERT_EQ(UnitAddNew(s, key, e, {}), UnitAddResult::Added);
    for (std::string next; !(next = UnitNodeMove(s, key, true)).empty();) key = next;
  }
  ASSERT_TRUE(SettingsSave(s, env).Ok);
}

TEST_F(SetupWindowTest, TheIDM96KeepsItsRegistrarsSerialAndAFailedUnitIsNamedOnItsPage) {
  SaveRegistrarAndIDM96(env_);
  EXPECT_EQ(PythonRow(env_.DataFolder + kSettingsDatabaseFileName,
                      "SELECT Id, [Número de série] FROM [Unidades remotas ABB-IDM96]"),
            "000042|17\n");

  SetUnitLoadFailures({{61, "000042", "nenhum registrador \"000017-1\" carregado para unidade master"}});
  auto w = Open();
  ASSERT_EQ(w->State().MeterUnitRows.size(), 1u);
  EXPECT_EQ(w->State().MeterUnitRows[0].MasterId, "17");
  const std::vector<std::string> keys = UnitKeys(*w);
  ASSERT_EQ(keys.size(), 2u);
  Controls(*w).SelectNode(keys[1]);
  EXPECT_TRUE(Controls(*w).LoadFailureLine()->isVisibleTo(w.get()));
  EXPECT_EQ(Controls(*w).LoadFailureLine()->text().toStdString(),
            "Esta unidade não foi carregada: nenhum registrador \"000017-1\" carregado para unidade master.");
  Controls(*w).SelectNode(keys[0]);
  EXPECT_FALSE(Controls(*w).LoadFailureLine()->isVisibleTo(w.get()));
  SetUnitLoadFailures({});

  // Saved again from the window, the serial stays.
  Controls(*w).Command(2)->click();
  EXPECT_EQ(PythonRow(env_.DataFolder + kSettingsDatabaseFileName,
                      "SELECT [Número de série] FROM [Unidades remotas ABB-IDM96]"),
            "17\n");
}

// A meter whose own file lost its settings row is still listed, with its red
// line and what the unit list keeps of it (name, type, serial, link); Salvar
// writes its row back, and the unit loads again reached as it was, not as a
// new unit fed by the server.
TEST_F(SetupWindowTest, AUnitWhoseFileLostItsSettingsIsListedAndSavedBackAsItWasReached) {
  const test::DataHome home{dir_.path() / "home"};
  ASSERT_TRUE(home.ready);
  env_.DataFolder = DataFolder();
  ASSERT_TRUE(DatabaseCreate(env_.DataFolder + kSettingsDatabaseFileName, GetSettingsDatabaseSchema()).ok());
  ConnSettings link;
  link.ConnType = ConnTypeTcpClient;
  link.IpAddress = "10.0.0.7";
  link.Port = 502;
  link.Address = 9;
  link.Baudrate = 19200;
  link.Delay = 700;
  link.Timeout = 1500;
  {
    SetupUnitsState s;
    s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
    const std::string key = UnitNodeInsert(s, "Units");
    ASSERT_EQ(UnitAddNew(s, key, {62, 12345678, 0}, {}), UnitAddResult::Added);
    SetupMeterUnitRow& m = s.MeterUnitRows[0];
    static_cast<ConnSettings&>(m) = link;
    m.Identification = "Medidor da portaria";
    ASSERT_TRUE(SettingsSave(s, env_).Ok);
  }
  const std::string file = env_.DataFolder + "ABB-M1M30-12345678.mdb";
  ASSERT_EQ(vexor::Run("/usr/bin/sqlite3 '" + file + "' 'DELETE FROM [Configurações gerais]' 2>&1"), "");
  const UnitTypeDescriptor* type = FindUnitType(62);
  ASSERT_TRUE(type != nullptr && type->factory != nullptr);
  {
    std::unique_ptr<Unit_> unit = type->factory();
    ASSERT_FALSE(unit->LoadSettings("12345678", "", 0));
    EXPECT_EQ(unit->LoadSettingsError(), kNoSettingsRowText);
  }
  SetUnitLoadFailures({{62, "12345678", kNoSettingsRowText}});

  auto w = Open();
  ASSERT_EQ(UnitKeys(*w).size(), 1u);
  ASSERT_EQ(w->State().MeterUnitRows.size(), 1u);
  const SetupMeterUnitRow& listed = w->State().MeterUnitRows[0];
  EXPECT_TRUE(listed.SettingsLost);
  EXPECT_EQ(listed.Id, "12345678");
  EXPECT_EQ(listed.UnitType, 62);
  EXPECT_EQ(listed.Identification, "Medidor da portaria");
  EXPECT_EQ(static_cast<const ConnSettings&>(listed), link);
  const SetupTree::Node* node = w->State().Tree.Find(UnitKeys(*w)[0]);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Text, "Medidor da portaria");
  Controls(*w).SelectNode(UnitKeys(*w)[0]);
  EXPECT_TRUE(Controls(*w).LoadFailureLine()->isVisibleTo(w.get()));
  EXPECT_TRUE(Controls(*w).LoadFailureLine()->text().startsWith(
      QString::fromUtf8("Esta unidade não foi carregada: sem configurações no seu banco de dados.")));
  SetUnitLoadFailures({});

  Controls(*w).Command(2)->click();
  EXPECT_TRUE(fatal_.empty());
  {
    // What the server keeps of it is owed back to the file, its settings too.
    auto db = DaoDatabase::Open(file);
    ASSERT_TRUE(db.ok());
    const DaoResult<FileRestore> restore = ReadFileRestore(*db);
    ASSERT_TRUE(restore.ok());
    EXPECT_TRUE(restore->Pending);
    EXPECT_TRUE(restore->GeneralLost);
    // The name and link the page showed were saved: they stay as they are;
    // what it only showed as a new unit's may come back.
    const std::vector<std::string> stated = GeneralStatedColumns(*restore, "12345678");
    for (const char* column : {"Identificação", "Endereço IP", "Porta", "Endereço Modbus"})
      EXPECT_NE(std::find(stated.begin(), stated.end(), column), stated.end()) << column;
    EXPECT_EQ(std::find(stated.begin(), stated.end(), "Empresa"), stated.end());
  }
  std::unique_ptr<Unit_> unit = type->factory();
  ASSERT_TRUE(unit->LoadSettings("12345678", "", 0)) << unit->LoadSettingsError();
  EXPECT_EQ(unit->Identification(), "Medidor da portaria");
  const cConnPars& pars = dynamic_cast<IConnClient_&>(*unit).ConnPars();
  EXPECT_EQ(pars.ConnType, ConnTypeTcpClient);
  EXPECT_EQ(pars.IpAddress, "10.0.0.7");
  EXPECT_EQ(pars.Port, 502);
  EXPECT_EQ(pars.Address, 9);
  EXPECT_EQ(pars.Timeout, 1500);
  unit->Terminate();

  // Loaded at a start from what the list keeps instead: the page keeps its
  // red line, the place to check the rest.
  SetUnitsSettingsRecreated({{62, "12345678", "Medidor da portaria", true}});
  auto again = Open();
  ASSERT_EQ(UnitKeys(*again).size(), 1u);
  Controls(*again).SelectNode(UnitKeys(*again)[0]);
  EXPECT_TRUE(Controls(*again).LoadFailureLine()->isVisibleTo(again.get()));
  EXPECT_TRUE(Controls(*again).LoadFailureLine()->text().startsWith(
      QString::fromUtf8("Esta unidade perdeu suas configurações: configurações recriadas com o nome e a conexão")))
      << Controls(*again).LoadFailureLine()->text().toStdString();
  SetUnitsSettingsRecreated({});
}

// A unit whose file a link was planted in place of is in the tree with a red
// line that says why and what to do; Salvar keeps it listed and the program
// goes on.
TEST_F(SetupWindowTest, AUnitWhoseFileCannotBeReadIsListedWithWhyAndKeptBySalvar) {
  const test::DataHome home{dir_.path() / "home"};
  ASSERT_TRUE(home.ready);
  env_.DataFolder = DataFolder();
  ASSERT_TRUE(DatabaseCreate(env_.DataFolder + kSettingsDatabaseFileName, GetSettingsDatabaseSchema()).ok());
  {
    SetupUnitsState s;
    s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
    const std::string key = UnitNodeInsert(s, "Units");
    ASSERT_EQ(UnitAddNew(s, key, {62, 12345678, 0}, {}), UnitAddResult::Added);
    s.MeterUnitRows[0].Identification = "Medidor da portaria";
    ASSERT_TRUE(SettingsSave(s, env_).Ok);
  }
  const std::filesystem::path file = env_.DataFolder + "ABB-M1M30-12345678.mdb";
  const std::filesystem::path elsewhere = dir_.path() / "outro.mdb";
  std::filesystem::rename(file, elsewhere);
  std::filesystem::create_symlink(elsewhere, file);

  auto w = Open();
  ASSERT_EQ(UnitKeys(*w).size(), 1u);
  Controls(*w).SelectNode(UnitKeys(*w)[0]);
  const std::string line = Controls(*w).LoadFailureLine()->text().toStdString();
  EXPECT_TRUE(Controls(*w).LoadFailureLine()->isVisibleTo(w.get()));
  EXPECT_EQ(
      line.rfind("Esta unidade não foi carregada: seu banco de dados \"" + file.string() + "\" não pôde ser lido", 0),
      0u)
      << line;
  EXPECT_NE(line.find("Ela continua na lista"), std::string::npos) << line;

  Controls(*w).Command(2)->click();
  EXPECT_TRUE(fatal_.empty()) << ::testing::PrintToString(fatal_);
  auto again = Open();
  ASSERT_EQ(UnitKeys(*again).size(), 1u) << "still listed";
  EXPECT_TRUE(std::filesystem::is_symlink(file));
}

// The IDM96's page names the registrar whose serial it was entered with;
// removing that registrar, and saving without it, ask first and a "no"
// changes nothing.
TEST_F(SetupWindowTest, AnIDM96sRegistrarIsNamedAndNotLeftUnsaid) {
  SaveRegistrarAndIDM96(env_);
  std::vector<std::string> asked;
  bool answer = false;
  services_.Ask = [&](const std::string& text) {
    asked.push_back(text);
    return answer;
  };
  auto w = Open();
  QSignalSpy unload(w.get(), &frmSetupUnits::Unload);
  std::vector<std::string> keys = UnitKeys(*w);
  ASSERT_EQ(keys.size(), 2u);
  Controls(*w).SelectNode(keys[1]);
  EXPECT_TRUE(Controls(*w).RegistrarLine()->isVisibleTo(w.get()));
  EXPECT_EQ(Controls(*w).RegistrarLine()->text().toStdString(),
            "Lida através do registrador \"Unidade 000017-1\" (000017-1).");
  Controls(*w).SelectNode(keys[0]);
  EXPECT_FALSE(Controls(*w).RegistrarLine()->isVisibleTo(w.get()));

  Controls(*w).Command(1)->click();  // "&Excluir" the registrar: asked, and "no"
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("\n  \"Unidade 000042\"\n"), std::string::npos) << asked[0];
  EXPECT_EQ(UnitKeys(*w), keys);
  answer = true;
  Controls(*w).Command(1)->click();
  EXPECT_EQ(UnitKeys(*w), std::vector<std::string>{keys[1]});
  Controls(*w).SelectNode(keys[1]);
  EXPECT_EQ(Controls(*w).RegistrarLine()->text().toStdString(),
            "O registrador 000017-1, através do qual esta unidade é lida, não está entre as unidades; sem ele ela não "
            "é carregada.");

  answer = false;
  Controls(*w).Command(2)->click();  // "&Salvar" without the registrar: asked, and "no"
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_NE(asked[2].find("\"Unidade 000042\": registrador 000017-1"), std::string::npos) << asked[2];
  EXPECT_EQ(unload.count(), 0);
  EXPECT_TRUE(w->isVisible());
  const std::string settings = env_.DataFolder + kSettingsDatabaseFileName;
  EXPECT_EQ(PythonRow(settings, "SELECT Id FROM [Unidades remotas Vexor]"), "000017-1\n");
  answer = true;
  Controls(*w).Command(2)->click();
  EXPECT_EQ(unload.count(), 1);
  EXPECT_EQ(PythonRow(settings, "SELECT Id FROM [Unidades remotas Vexor]"), "\n");
}

// A unit of a type this build does not load is offered and taken, but the
// Salvar names it, as typed, before anything is written; "não" keeps the
// window and writes nothing.
TEST_F(SetupWindowTest, ASalvarNamesAUnitOfATypeThatWillNotLoad) {
  std::vector<std::string> asked;
  bool answer = false;
  services_.Ask = [&](const std::string& text) {
    asked.push_back(text);
    return answer;
  };
  auto w = Open();
  QSignalSpy unload(w.get(), &frmSetupUnits::Unload);
  Controls(*w).Command(0)->click();  // "&Inserir"
  Controls(*w).NewUnitType()->setCurrentIndex(Controls(*w).NewUnitType()->findData(10));
  QTest::keyClicks(Controls(*w).NewUnitEntry(), "4321-12");
  Controls(*w).NewUnitConfirm()->click();
  ASSERT_EQ(UnitKeys(*w).size(), 1u);
  Type(Controls(*w).Text(PageFamily::Meter, 0), "Quadro antigo");  // not left yet

  Controls(*w).Command(2)->click();  // "&Salvar": asked, and "no"
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0],
            "Estas unidades são de um tipo que não está disponível nesta versão e não serão carregadas:\n"
            "  \"Quadro antigo\" (Circutor-CVM96 000012)\n\nSalvar assim mesmo?");
  EXPECT_EQ(unload.count(), 0);
  EXPECT_TRUE(w->isVisible());
  const std::string settings = env_.DataFolder + kSettingsDatabaseFileName;
  EXPECT_EQ(PythonRow(settings, "SELECT Id FROM [Unidades remotas Circutor-CVM96]"), "\n");
  answer = true;
  Controls(*w).Command(2)->click();
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(unload.count(), 1);
  EXPECT_EQ(PythonRow(settings, "SELECT Id, Tipo FROM [Unidades remotas Circutor-CVM96]"), "000012|10\n");
}

// Two MultK units inserted and confirmed one after the other: a name typed
// into the second's page at once, and one typed after a pause, each left by
// Tab and followed by a click on "Conexão", stay in the page, the tree and
// the save; the first unit keeps its own.
TEST_F(SetupWindowTest, ANameTypedRightAfterConfirmarIsNeverReplaced) {
  auto w = Open();
  const auto M = PageFamily::Meter;
  const auto add = [&](const char* serial) {
    Controls(*w).Command(0)->click();  // "&Inserir"
    Controls(*w).NewUnitType()->setCurrentIndex(Controls(*w).NewUnitType()->findData(32));
    QTest::keyClicks(Controls(*w).NewUnitEntry(), serial);
    QTest::mouseClick(Controls(*w).NewUnitConfirm(), Qt::LeftButton);
  };
  QTabBar* tabs = Controls(*w).FamilyTabs(M);
  const auto name = [&](const QString& text) {
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QLineEdit* box = Controls(*w).Text(M, 0);
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Tab);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());  // "Conexão"
    test::RunFor(300);
  };
  add("11112222");
  add("33334444");
  const std::string second = w->State().Tree.ChildKeys("Units").front();
  ASSERT_EQ(Controls(*w).Tree()->currentItem()->text(0), QStringLiteral("Unidade 33334444"));
  for (const auto& [typed, pause] :
       {std::pair{QStringLiteral("Usina Solar K2"), 0}, std::pair{QStringLiteral("Usina Solar K2 Norte"), 2500}}) {
    SCOPED_TRACE(typed.toStdString());
    test::RunFor(pause);
    name(typed);
    EXPECT_EQ(Controls(*w).Text(M, 0)->text(), typed);
    EXPECT_EQ(Controls(*w).Tree()->currentItem()->text(0), typed);
    EXPECT_EQ(w->State().Tree.Find(second)->Text, typed.toStdString());
  }
  Controls(*w).Command(2)->click();  // "&Salvar"
  EXPECT_TRUE(fatal_.empty());
  EXPECT_EQ(
      PythonRow(env_.DataFolder + "Kron-MultK-33334444.mdb", "SELECT [Identificação] FROM [Configurações gerais]"),
      "Usina Solar K2 Norte\n");
  EXPECT_EQ(
      PythonRow(env_.DataFolder + "Kron-MultK-11112222.mdb", "SELECT [Identificação] FROM [Configurações gerais]"),
      "Unidade 11112222\n");
}

// A unit named and left on "Conexão", then another inserted: the new one's
// page opens on "Identificação" with the cursor in its name, so a name typed
// at once, or after a pause, with or without a click into the box first,
// names it; nothing of the sub-page the first unit left open ("On-line",
// which a blank toggles) takes the keys.
TEST_F(SetupWindowTest, ANewUnitOpensOnItsNameWhateverSubPageWasLeftOpen) {
  auto w = Open();
  const auto M = PageFamily::Meter;
  QTabBar* tabs = Controls(*w).FamilyTabs(M);
  const auto add = [&](const char* serial) {
    Controls(*w).Command(0)->click();  // "&Inserir"
    Controls(*w).NewUnitType()->setCurrentIndex(Controls(*w).NewUnitType()->findData(32));
    QTest::keyClicks(Controls(*w).NewUnitEntry(), serial);
    QTest::mouseClick(Controls(*w).NewUnitConfirm(), Qt::LeftButton);
  };
  // Types where the focus is, leaves by Tab and opens "Conexão".
  const auto name = [&](const QString& text) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());  // "Conexão"
    test::RunFor(300);
  };
  add("11112222");
  name(QStringLiteral("Usina Solar K1"));
  ASSERT_EQ(tabs->currentIndex(), 1);
  struct Case {
    const char* serial;
    const char* typed;
    int pause;
    bool click;  // into the name box before typing
  };
  for (const Case& c : {Case{"33334444", "Usina Solar K2", 0, false}, Case{"55556666", "Usina Solar K3", 2500, false},
                        Case{"77778888", "Usina Solar K4", 300, true}}) {
    SCOPED_TRACE(c.typed);
    add(c.serial);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), Controls(*w).Text(M, 0));
    test::RunFor(c.pause);
    if (c.click) {
      QTest::mouseClick(Controls(*w).Text(M, 0), Qt::LeftButton);
      test::RunFor(50);
    }
    name(QString::fromUtf8(c.typed));
    EXPECT_EQ(Controls(*w).Text(M, 0)->text(), QString::fromUtf8(c.typed));
    EXPECT_EQ(Controls(*w).Tree()->currentItem()->text(0), QString::fromUtf8(c.typed));
    EXPECT_TRUE(Controls(*w).Check(M, 0)->isChecked());
  }
  Controls(*w).Command(2)->click();  // "&Salvar"
  EXPECT_TRUE(fatal_.empty());
  for (const auto& [serial, typed] :
       {std::pair{"11112222", "Usina Solar K1"}, std::pair{"33334444", "Usina Solar K2"},
        std::pair{"55556666", "Usina Solar K3"}, std::pair{"77778888", "Usina Solar K4"}}) {
    EXPECT_EQ(PythonRow(env_.DataFolder + "Kron-MultK-" + serial + ".mdb",
                        "SELECT [Identificação], Habilitado FROM [Configurações gerais]"),
              std::string(typed) + "|1\n");
  }
}

// On the smallest screen the window, whichever unit's page or tab is open,
// fits with its frame, and its commands lie inside it.
TEST_F(SetupWindowTest, EveryPageFitsTheSmallestScreenWithItsCommandsInSight) {
  SaveFamilies();
  auto w = Open();
  const QSize room = QSize(1366, 768) - kWindowFrameReserve;
  const auto check = [&](const std::string& where) {
    SCOPED_TRACE(where);
    QCoreApplication::processEvents();
    const QSize need = w->size().expandedTo(w->minimumSizeHint());
    EXPECT_LE(need.width(), room.width());
    EXPECT_LE(need.height(), room.height());
    for (int i = 0; i < 4; ++i) {
      QPushButton* command = Controls(*w).Command(i);
      if (command == nullptr || !command->isVisible()) continue;
      EXPECT_TRUE(QRect(QPoint(), need).contains(QRect(command->mapTo(w.get(), QPoint()), command->size())))
          << command->text().toStdString();
    }
  };
  for (const std::string& key : UnitKeys(*w)) {
    Controls(*w).SelectNode(key);
    check(key);
  }
  for (int tab = 0; tab < Controls(*w).MainTabs()->count(); ++tab) {
    Controls(*w).MainTabs()->setCurrentIndex(tab);
    check("tab " + std::to_string(tab));
  }
}

}  // namespace
}  // namespace vexor
