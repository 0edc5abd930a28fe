/*
 * Drives the facility page of the setup window and its add-member dialog through real widgets,
 * keys and clicks, then checks what reaches the screen and the disk. The dialog tests stand alone,
 * while the page tests share a fixture that saves a settings database with three units in a
 * temporary folder before each test. A test opens the window on those files, edits through boxes
 * found by their object names, and ends with save or cancel. Results are read back by an external
 * Python process, by the Facility class or by a window opened again, so that a save is not judged
 * by the state that wrote it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "common/DaySerial.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"
#include "setup/SetupUnitPage.h"
#include "setup/ui/frmSetupAddFacilityUnit.h"
#include "setup/ui/frmSetupUnits.h"
#include "setup/ui/setup_units_controls.h"
#include "support/EventLoopWait.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "support/CommandOutput.h"
#include "facility/Facility.h"
#include "facility/member_unit_fixture.h"

namespace vexor {
namespace {

namespace fs = std::filesystem;
using test::Controls;

// Passes on just the output text, so a command that fails shows up as a mismatch in the text a
// test compares.
std::string Shell(const std::string& command) { return test::RunCommand(command).Text; }

// Rows read by Debian's Python sqlite3 module, fields joined by "|".
std::string PythonRows(const std::string& db, const std::string& sql) {
  // The script sits inside shell double quotes, so it uses single quotes throughout. The doubled
  // backslash leaves a \n for Python to interpret. print ends its output with a newline, so each
  // expected text ends in one too, and an empty result reads as a lone newline.
  const std::string script =
      "import sqlite3,sys\n"
      "c=sqlite3.connect(sys.argv[1])\n"
      "print('\\n'.join('|'.join(str(v) for v in r) for r in c.execute(sys.argv[2])))\n";
  // The SQL is also inside shell double quotes, which is why callers write a quoted column name as
  // \\\": C++ turns it into \", and the shell into a plain quote. The path is in single quotes and
  // must not contain one itself.
  return Shell("/usr/bin/python3 -c \"" + script + "\" '" + db + "' \"" + sql + "\"");
}

// The add-member dialog.
TEST(AddFacilityUnitTest, NoCandidateOffersAGroupOnly) {
  frmSetupAddFacilityUnit d(nullptr);
  QSignalSpy unload(&d, &frmSetupAddFacilityUnit::Unload);
  d.ShowForm(nullptr, {});
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Inserção de unidades e agrupamentos"));
  EXPECT_EQ(d.size(), QSize(398, 238));
  EXPECT_EQ(d.Count()->text(), QStringLiteral("Nenhuma unidade disponível"));
  EXPECT_FALSE(d.List()->isEnabled());
  EXPECT_FALSE(d.Option(1)->isEnabled());
  // Insert works without a unit: Unload carries false, meaning not cancelled, and GetItem gives
  // -1, which stands for a group.
  d.Insert()->click();
  ASSERT_EQ(unload.count(), 1);
  EXPECT_FALSE(unload[0][0].toBool());
  EXPECT_EQ(d.GetItem(), -1);
  EXPECT_FALSE(d.isVisible());
}

TEST(AddFacilityUnitTest, ChoosingAUnitAndAGroup) {
  frmSetupAddFacilityUnit one(nullptr);
  // A candidate is a number, a serial text and a name. The list shows the last two joined by " -
  // ", and GetItem returns the number.
  one.ShowForm(nullptr, {{7, "004321-1", "Loja"}});
  EXPECT_EQ(one.Count()->text(), QStringLiteral("1 unidade disponível"));
  EXPECT_EQ(one.List()->item(0)->text(), QStringLiteral("004321-1 - Loja"));

  frmSetupAddFacilityUnit d(nullptr);
  QSignalSpy unload(&d, &frmSetupAddFacilityUnit::Unload);
  d.ShowForm(nullptr, {{7, "004321-1", "Loja"}, {9, "00000055", "Medidor"}});
  EXPECT_EQ(d.Count()->text(), QStringLiteral("2 unidades disponíveis"));
  // visualItemRect is in viewport coordinates, so the click has to go to the viewport and not to
  // the list widget itself.
  const QRect second = d.List()->visualItemRect(d.List()->item(1));
  QTest::mouseClick(d.List()->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_TRUE(d.Option(1)->isChecked());
  // The result is the candidate's own number, 9, and not its row in the list, 1. Clicking the row
  // also switches the option from group to unit.
  EXPECT_EQ(d.GetItem(), 9);
  // The group option clears the list's selection but keeps the choice.
  d.Option(0)->click();
  EXPECT_TRUE(d.List()->selectedItems().isEmpty());
  EXPECT_EQ(d.GetItem(), -1);
  d.Option(1)->click();
  EXPECT_TRUE(d.List()->item(1)->isSelected());
  EXPECT_EQ(d.GetItem(), 9);
  // The dialog closes with row 1 still remembered but the group option checked, so the option
  // decides and the result is -1.
  d.Option(0)->click();
  d.Insert()->click();
  ASSERT_EQ(unload.count(), 1);
  EXPECT_FALSE(unload[0][0].toBool());
  EXPECT_EQ(d.GetItem(), -1);
}

// White behind the options, around the list and below it, as designed.
TEST(AddFacilityUnitTest, DrawnOnWhite) {
  frmSetupAddFacilityUnit d(nullptr);
  d.ShowForm(nullptr, {{7, "004321-1", "Loja"}});
  const QImage image = d.grab().toImage();
  // The four points lie in the margins of the 398 by 238 dialog, clear of text and frames; a
  // change to the layout may need them moved.
  for (const QPoint p : {QPoint(5, 230), QPoint(5, 100), QPoint(380, 10), QPoint(200, 195)})
    EXPECT_EQ(image.pixelColor(p), QColor(Qt::white)) << p.x() << "," << p.y();
}

TEST(AddFacilityUnitTest, DoubleClickInsertsAndEscapeCancels) {
  frmSetupAddFacilityUnit d(nullptr);
  QSignalSpy unload(&d, &frmSetupAddFacilityUnit::Unload);
  d.ShowForm(nullptr, {{7, "004321-1", "Loja"}, {9, "00000055", "Medidor"}});
  const QRect first = d.List()->visualItemRect(d.List()->item(0));
  QTest::mouseClick(d.List()->viewport(), Qt::LeftButton, {}, first.center());
  // The single click before it selects the row without closing the dialog; the double click then
  // has to close it exactly once, as the count of 1 shows.
  QTest::mouseDClick(d.List()->viewport(), Qt::LeftButton, {}, first.center());
  ASSERT_EQ(unload.count(), 1);
  EXPECT_FALSE(unload[0][0].toBool());
  EXPECT_EQ(d.GetItem(), 7);

  frmSetupAddFacilityUnit e(nullptr);
  QSignalSpy escaped(&e, &frmSetupAddFacilityUnit::Unload);
  e.ShowForm(nullptr, {{7, "004321-1", "Loja"}});
  QTest::keyClick(&e, Qt::Key_Escape);
  ASSERT_EQ(escaped.count(), 1);
  // Here the argument is true for a cancel. The units window's signal of the same name runs the
  // other way: true after a save, false after a cancel.
  EXPECT_TRUE(escaped[0][0].toBool());
  e.close();  // unloads once
  EXPECT_EQ(escaped.count(), 1);
}

// Fixture for the page tests. GoogleTest builds a new one for each test, so the folder, the saved
// units and the collected messages are set up afresh every time.
class FacilityPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "dados");
    // Paths are made by plain concatenation of folder and file name, so the folder must end in a
    // slash.
    env_.DataFolder = (dir_ / "dados").string() + "/";
    env_.ExportFolder = (dir_ / "exp").string() + "/";
    ASSERT_TRUE(DatabaseCreate(env_.DataFolder + kSettingsDatabaseFileName, GetSettingsDatabaseSchema()).ok());
    services_.Message = [this](const std::string& text, std::int32_t) { messages_.push_back(text); };
    services_.Fatal = [this](const std::string& text) { fatal_.push_back(text); };
    // Messages and fatal errors are collected instead of shown, and each question is answered with
    // no, so a test doesn't stop at a box waiting for a user.
    services_.Ask = [](const std::string&) { return false; };
    // Two registrars and a meter.
    SetupUnitsState s;
    s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
    // Adds one unit to the state: a node under "Units", its type, serial and context, then its
    // name.
    const auto add = [&](std::int32_t type, std::int32_t serial, std::int32_t context, const char* name) {
      std::string key = UnitNodeInsert(s, "Units");
      ASSERT_EQ(UnitAddNew(s, key, {type, serial, context}, {}), UnitAddResult::Added);
      // Each move returns the node's new key, and an empty one when it can go no further. The key
      // must be carried along, because the lookups below use it.
      for (std::string next; !(next = UnitNodeMove(s, key, true)).empty();) key = next;
      s.Tree.Find(key)->Text = name;
      // The node's tag leads to the map entry, whose RowIndex points into a table chosen by type:
      // 32 is kept among the meters, the others here among the Vexor units. The name is written
      // both on the node and in the row, so that tree and table agree.
      const UnitTreeMapEntry& e = s.UnitTreeMap[s.Tree.Find(key)->Tag];
      if (type == 32) {
        s.MeterUnitRows[e.RowIndex].Identification = name;
      } else {
        s.VexorUnitRows[e.RowIndex].Identification = name;
      }
    };
    add(0, 4321, 1, "Loja 1");
    add(0, 4321, 2, "Loja 2");
    add(32, 77, 0, "Medidor Kron");
    // The state goes to disk because each window loads its own copy from there; the local one ends
    // with SetUp.
    const SetupResult saved = SettingsSave(s, env_);
    ASSERT_TRUE(saved.Ok) << saved.Message;
  }

  // Opens a window on the saved settings. The tests depend on keyboard focus, which Qt gives to
  // widgets of the active window, so this waits up to five seconds for the window to become
  // active.
  std::unique_ptr<frmSetupUnits> Open(const std::string& panel = "Facilities") {
    auto w = std::make_unique<frmSetupUnits>(nullptr, env_, services_);
    EXPECT_TRUE(w->LoadResult().Ok) << w->LoadResult().Message;
    w->ShowForm(panel);
    QApplication::setActiveWindow(w.get());
    EXPECT_TRUE(test::RunUntil([&] { return w->isActiveWindow(); }, 5000));
    return w;
  }

  template <class W>
  static W* Find(QWidget* w, const QString& name) {
    // Widgets are found by object name, such as txt2100 or tvw2000. A missing one is recorded as a
    // failure with its name, and null is returned.
    W* found = w->findChild<W*>(name);
    EXPECT_TRUE(found) << name.toStdString();
    return found;
  }
  static QAction* Tool(QWidget* w, int toolbar, const char* key) {
    return Find<QWidget>(w, QStringLiteral("tlb%1").arg(toolbar))->findChild<QAction*>(QString::fromUtf8(key));
  }
  static QLineEdit* Box(QWidget* w, int index) { return Find<QLineEdit>(w, QStringLiteral("txt%1").arg(index)); }
  static QTreeWidget* TreeOf(QWidget* w, int index) {
    return Find<QTreeWidget>(w, QStringLiteral("tvw%1").arg(index));
  }
  // Types into a box and leaves it.
  static void Type(QWidget* w, int index, const QString& text) {
    QLineEdit* box = Box(w, index);
    box->setFocus();
    // Selecting everything first makes the typed text replace the old value instead of adding to
    // it.
    box->selectAll();
    Keys(box, text);
    // Moving the focus to the facility tree is what makes the page take the value and format it:
    // "25" typed into box 2202 reads "25,00" afterwards.
    TreeOf(w, 2000)->setFocus();
  }
  // Key by key; a letter the test keyboard lacks goes in as typed text.
  static void Keys(QLineEdit* box, const QString& text) {
    for (const QChar c : text) {
      // ASCII goes through key events so that the box's own key handling sees it. In "Mar<ço" the
      // "<" arrives as a key press and can be refused, while "ç" is inserted directly.
      if (c.unicode() < 128) {
        QTest::keyClick(box, c.toLatin1());
      } else {
        box->insert(QString(c));
      }
    }
  }
  // Inserts through the add-member dialog: the unit at row, or a group (-1).
  void InsertMember(frmSetupUnits& w, int row) {
    Tool(&w, 2200, "Insert")->trigger();
    frmSetupAddFacilityUnit* d = nullptr;
    for (frmSetupAddFacilityUnit* open : w.findChildren<frmSetupAddFacilityUnit*>()) {
      // Dialogs closed earlier may still be children of the window, so the visible one is taken.
      if (open->isVisible()) d = open;
    }
    ASSERT_TRUE(d);
    EXPECT_FALSE(w.isEnabled());
    // With -1 nothing is touched, and the choice the dialog opens with, a group, stands.
    if (row >= 0) {
      d->List()->setCurrentRow(row);
      const QRect r = d->List()->visualItemRect(d->List()->item(row));
      QTest::mouseClick(d->List()->viewport(), Qt::LeftButton, {}, r.center());
    }
    d->Insert()->click();
    EXPECT_TRUE(w.isEnabled());
    // Lets the event loop run briefly, so that work queued by the closing dialog is done before
    // the next step.
    test::RunFor(1);
  }

  // The database of the first facility. A facility's file name carries its number padded to six
  // digits.
  std::string Db() const { return env_.DataFolder + "Instalação-000001.mdb"; }

  test::TempDir dir_;
  SetupEnvironment env_;
  SetupUnitsServices services_;
  std::vector<std::string> messages_, fatal_;
};

TEST_F(FacilityPanelTest, AFacilityEditedOnThePageIsSavedAndShownAgain) {
  auto w = Open();
  QTreeWidget* facilities = TreeOf(w.get(), 2000);
  ASSERT_EQ(facilities->topLevelItemCount(), 1);
  EXPECT_EQ(facilities->topLevelItem(0)->text(0), QStringLiteral("Menu Instalações (padrão)"));
  EXPECT_TRUE(Find<QWidget>(w.get(), QStringLiteral("pic2000"))->isVisible());
  EXPECT_FALSE(Controls(*w).Command(1)->isEnabled());
  Controls(*w).Command(0)->click();  // "&Inserir"
  EXPECT_TRUE(Controls(*w).Command(1)->isEnabled());
  EXPECT_EQ(facilities->currentItem()->text(0), QStringLiteral("Instalação 000001"));
  EXPECT_EQ(Find<QLabel>(w.get(), QStringLiteral("lbl2001"))->text(), QStringLiteral("Instalação 000001"));
  // The facility has been shown under its default name until now; leaving the name box renames its
  // tree node.
  Type(w.get(), 2100, QStringLiteral("Edifício Sol"));
  EXPECT_EQ(facilities->currentItem()->text(0), QStringLiteral("Edifício Sol"));

  auto* tabs = Find<QTabBar>(w.get(), QStringLiteral("tbs2000"));
  tabs->setCurrentIndex(1);
  EXPECT_TRUE(Find<QWidget>(w.get(), QStringLiteral("pic2200"))->isVisible());
  InsertMember(*w, -1);  // a group
  Type(w.get(), 2200, QStringLiteral("Lojas"));
  // The new group is selected, so the unit goes into it. Row 0 of the candidates is "Loja 1".
  InsertMember(*w, 0);   // first unit of the group
  Type(w.get(), 2202, QStringLiteral("30"));
  // Used units leave the candidate list, so it now holds "Loja 2" and the meter, and row 1 is the
  // meter. The new member goes in before the selected one.
  InsertMember(*w, 1);   // the meter, above the unit
  EXPECT_EQ(Find<QLabel>(w.get(), QStringLiteral("lbl2208"))->text(), QStringLiteral("Kron-MultK-00000077"));
  Type(w.get(), 2202, QStringLiteral("12,5"));
  // The total adds both members of the group: 30 + 12,5 = 42,50%.
  EXPECT_EQ(Find<QLabel>(w.get(), QStringLiteral("lbl2214"))->text(), QStringLiteral("42,50%"));

  tabs->setCurrentIndex(2);
  EXPECT_FALSE(Box(w.get(), 2300)->isEnabled());
  // The period's boxes stay disabled until a period exists.
  Tool(w.get(), 2300, "Insert")->trigger();
  ASSERT_TRUE(Box(w.get(), 2300)->isEnabled());
  Type(w.get(), 2300, QStringLiteral("5/3/2021 14:30"));
  EXPECT_EQ(Box(w.get(), 2300)->text(), QStringLiteral("05/03/2021 14:30"));
  EXPECT_EQ(Find<QListWidget>(w.get(), QStringLiteral("lst2300"))->item(0)->text(), QStringLiteral("05/03/2021 14:30"));
  Type(w.get(), 2302, QStringLiteral("1234,5"));
  // Display uses a dot for thousands and a comma for decimals; the database check below expects
  // the plain number 1234.5.
  EXPECT_EQ(Box(w.get(), 2302)->text(), QStringLiteral("1.234,5"));
  // The tagged-text boxes take no "<".
  Type(w.get(), 2301, QStringLiteral("Mar<ço>"));
  EXPECT_EQ(Box(w.get(), 2301)->text(), QStringLiteral("Março"));

  QSignalSpy unload(w.get(), &frmSetupUnits::Unload);
  // The box is deliberately not left before saving: the save has to pick up text still being
  // typed, and "B3" is looked for in the database below.
  Box(w.get(), 2304)->setFocus();
  Keys(Box(w.get(), 2304), QStringLiteral("B3"));
  Controls(*w).Command(2)->click();  // "&Salvar", the cursor still in the box
  ASSERT_EQ(unload.count(), 1) << (messages_.empty() ? fatal_.empty() ? "" : fatal_[0] : messages_[0]);
  EXPECT_TRUE(unload[0][0].toBool());

  EXPECT_EQ(PythonRows(Db(), "SELECT Id, \\\"Identificação\\\" FROM \\\"Configurações gerais\\\""),
            "000001|Edifício Sol\n");
  EXPECT_EQ(PythonRows(Db(), "SELECT \\\"Índice\\\", \\\"Identificação\\\" FROM Grupos"), "0000|Lojas\n");
  // The index joins group and member position, so 0000.0001 is the second member of the first
  // group. K is the percentage as a fraction: 12,5 becomes 0.125 and 30 becomes 0.3.
  EXPECT_EQ(PythonRows(Db(), "SELECT \\\"Índice\\\", Id, K, \\\"Tipo de faturamento\\\" FROM Unidades ORDER BY 1"),
            "0000.0000|Kron-MultK-00000077|0.125|2\n0000.0001|Vexor-004321-1|0.3|2\n");
  // Day serials: the end in minutes.
  EXPECT_EQ(PythonRows(Db(), "SELECT round(Data * 1440), \\\"Descrição\\\", \\\"Consumo total kWh\\\", "
                             "Tarifa FROM Faturamentos"),
            std::to_string(std::llround(DateTimeSerial(2021, 3, 5, 14, 30, 0) * 1440)) + ".0|Março|1234.5|B3\n");

  // The facility object reads the same members, each bound to the unit of its key.
  test::MemberUnit kron("Kron-MultK-00000077", "00000077", "Medidor Kron");
  test::MemberUnit shop("Vexor-004321-1", "004321-1", "Loja 1");
  // The units are listed in the opposite order to the saved members, so matching by position
  // instead of by key would fail the pointer checks below.
  const std::vector<Unit_*> units = {&shop, &kron};
  Facility facility;
  ASSERT_TRUE(facility.LoadSettings(1, env_.DataFolder, units)) << facility.LoadError();
  EXPECT_EQ(facility.Identification(), "Edifício Sol");
  ASSERT_EQ(facility.Groups().size(), 1u);
  EXPECT_EQ(facility.Groups()[0].Identification, "Lojas");
  ASSERT_EQ(facility.Members().size(), 2u);
  const FacilityMember& first = facility.Members()[0];
  const FacilityMember& second = facility.Members()[1];
  EXPECT_EQ(first.Unit, &kron);
  EXPECT_EQ(first.GroupIndex, 0);
  EXPECT_EQ(first.Identification, "Medidor Kron");
  EXPECT_DOUBLE_EQ(first.IdealFraction, 0.125);
  EXPECT_EQ(first.BillingType, 2);
  EXPECT_EQ(second.Unit, &shop);
  EXPECT_EQ(second.GroupIndex, 0);
  EXPECT_DOUBLE_EQ(second.IdealFraction, 0.3);
  ASSERT_EQ(facility.BillingPeriodsGet().size(), 0u);  // one end date: no period yet

  // Loaded again, the page shows the same.
  w.reset();
  // A fresh state filled from disk, so nothing left over from the closed window can make the
  // checks pass. The units are loaded before the facilities.
  SetupUnitsState loaded;
  ASSERT_TRUE(UnitsLoad(loaded, env_).Ok);
  ASSERT_TRUE(FacilitiesLoad(loaded, env_).Ok);
  // A "<" stored in a period text (the box takes none typed).
  loaded.Facilities[0].Billings[0].TariffDescription = "<b>";
  QWidget page;
  page.resize(800, 500);
  std::vector<std::string> said;
  // Builds the page on a bare widget, without the setup window. The returned hooks let the test do
  // what the window would do around a save.
  const FacilityPageHooks hooks =
      FacilityPanelCreate(&page, loaded, {{}, [&](const std::string& text) { said.push_back(text); }});
  ASSERT_EQ(TreeOf(&page, 2000)->currentItem()->text(0), QStringLiteral("Edifício Sol"));
  QTreeWidgetItem* root = TreeOf(&page, 2200)->topLevelItem(0);
  ASSERT_EQ(root->childCount(), 1);
  EXPECT_EQ(root->child(0)->text(0), QStringLiteral("Lojas"));
  ASSERT_EQ(root->child(0)->childCount(), 2);
  EXPECT_EQ(root->child(0)->child(0)->text(0), QStringLiteral("Medidor Kron"));
  EXPECT_EQ(Find<QLabel>(&page, QStringLiteral("lbl2203"))->text(), QStringLiteral("42,50%"));
  EXPECT_EQ(Box(&page, 2301)->text(), QStringLiteral("Março"));

  // The save refuses the stored "<" on its box.
  hooks.PanelRead();
  // PanelRead has put the box contents into the state, so validation sees what the page shows. The
  // refusal names the box by its number, 2304, and the Refused hook uses the result to open its
  // tab and focus it.
  const SetupResult refused = ValidateSettings(loaded, env_);
  ASSERT_TRUE(refused.Refused);
  EXPECT_EQ(refused.FacilityField, 2304);
  hooks.Refused(refused);
  EXPECT_EQ(Find<QTabBar>(&page, QStringLiteral("tbs2000"))->currentIndex(), 2);
  // The page is never shown, so the application has no focus widget here; QWidget::focusWidget
  // still reports the child that last asked for focus.
  EXPECT_EQ(page.focusWidget(), Box(&page, 2304));
}

// "&Cancelar" leaves the facility's database and the settings as saved, and
// the window opened again shows what was saved.
TEST_F(FacilityPanelTest, CancelDiscardsTheFacilityEdits) {
  {
    // First a window saves one named facility and is destroyed at the end of the block, which
    // gives the files that the cancel must leave alone.
    auto w = Open();
    Controls(*w).Command(0)->click();
    Type(w.get(), 2100, QStringLiteral("Edifício Sol"));
    Controls(*w).Command(2)->click();
  }
  const auto bytes = [](const std::string& path) { return test::RunCommand("sha1sum '" + path + "'").Text; };
  const std::string settings = env_.DataFolder + kSettingsDatabaseFileName;
  const std::string db = bytes(Db()), settingsBefore = bytes(settings);
  // sha1sum prints the file name after the hash. Finding part of it proves there is output to
  // compare, as two empty texts would be equal as well.
  ASSERT_NE(db.find("Instala"), std::string::npos);

  auto w = Open();
  QSignalSpy unload(w.get(), &frmSetupUnits::Unload);
  ASSERT_EQ(Box(w.get(), 2100)->text(), QStringLiteral("Edifício Sol"));
  // One edit of each kind follows, a name, a member, a period and a second facility, so the cancel
  // has something to discard on every tab.
  Type(w.get(), 2100, QStringLiteral("Outro nome"));
  Find<QTabBar>(w.get(), QStringLiteral("tbs2000"))->setCurrentIndex(1);
  InsertMember(*w, 0);
  Find<QTabBar>(w.get(), QStringLiteral("tbs2000"))->setCurrentIndex(2);
  Tool(w.get(), 2300, "Insert")->trigger();
  Controls(*w).Command(0)->click();  // a second facility
  EXPECT_EQ(TreeOf(w.get(), 2000)->topLevelItem(0)->childCount(), 2);
  Controls(*w).Command(3)->click();  // "&Cancelar"
  ASSERT_EQ(unload.count(), 1);
  EXPECT_FALSE(unload[0][0].toBool());
  EXPECT_FALSE(w->isVisible());
  w.reset();

  // Equal hashes mean the files are unchanged byte for byte, which is stricter than comparing
  // their rows.
  EXPECT_EQ(bytes(Db()), db);
  EXPECT_EQ(bytes(settings), settingsBefore);
  EXPECT_FALSE(fs::exists(env_.DataFolder + "Instalação-000002.mdb"));
  EXPECT_EQ(PythonRows(Db(), "SELECT COUNT(*) FROM Unidades"), "0\n");
  auto again = Open();
  QTreeWidgetItem* root = TreeOf(again.get(), 2000)->topLevelItem(0);
  ASSERT_EQ(root->childCount(), 1);
  EXPECT_EQ(root->child(0)->text(0), QStringLiteral("Edifício Sol"));
  EXPECT_EQ(Box(again.get(), 2100)->text(), QStringLiteral("Edifício Sol"));
  EXPECT_EQ(TreeOf(again.get(), 2200)->topLevelItem(0)->childCount(), 0);
  EXPECT_EQ(Find<QListWidget>(again.get(), QStringLiteral("lst2300"))->count(), 0);
}

// A meter renamed on the units page renames its member on the facility page:
// the node, and the unit's name on the member's panel.
TEST_F(FacilityPanelTest, ARenamedMeterReachesItsMemberNodeThroughTheWindow) {
  auto w = Open();
  Controls(*w).Command(0)->click();
  Find<QTabBar>(w.get(), QStringLiteral("tbs2000"))->setCurrentIndex(1);
  InsertMember(*w, 2);  // the meter, after the two registrars
  ASSERT_EQ(Find<QLabel>(w.get(), QStringLiteral("lbl2208"))->text(), QStringLiteral("Kron-MultK-00000077"));
  // Inserting the registrar moves the selection off the meter, so the rename has to reach a member
  // that is not the one on display.
  InsertMember(*w, 0);  // a registrar above it, selected
  QTreeWidgetItem* root = TreeOf(w.get(), 2200)->topLevelItem(0);
  ASSERT_EQ(root->childCount(), 2);
  ASSERT_EQ(root->child(1)->text(0), QStringLiteral("Medidor Kron"));

  std::string meter;
  // Keys change when nodes move, so the meter's key is looked up by its text.
  for (const std::string& key : w->State().Tree.ChildKeys("Units")) {
    if (w->State().Tree.Find(key)->Text == "Medidor Kron") meter = key;
  }
  ASSERT_FALSE(meter.empty());
  // Main tab 0 holds the units page and tab 1 the facility page.
  Controls(*w).MainTabs()->setCurrentIndex(0);
  Controls(*w).SelectNode(meter);
  QLineEdit* name = Controls(*w).Text(PageFamily::Meter, 0);
  name->setFocus();
  name->selectAll();
  Keys(name, QStringLiteral("Medidor geral"));
  Controls(*w).Text(PageFamily::Meter, 1)->setFocus();  // leaves the box
  ASSERT_EQ(Controls(*w).Tree()->currentItem()->text(0), QStringLiteral("Medidor geral"));

  Controls(*w).MainTabs()->setCurrentIndex(1);
  // The root item is fetched again after the rename, in case the tree was refilled and the earlier
  // pointer no longer holds.
  root = TreeOf(w.get(), 2200)->topLevelItem(0);
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(1)->text(0), QStringLiteral("Medidor geral"));
  EXPECT_EQ(root->child(0)->text(0), QStringLiteral("Loja 1"));
  // Selecting the member fills its panel, where both the unit's name and the member's own name
  // must have followed the rename.
  TreeOf(w.get(), 2200)->setCurrentItem(root->child(1));
  EXPECT_EQ(Find<QLabel>(w.get(), QStringLiteral("lbl2210"))->text(), QStringLiteral("Medidor geral"));
  EXPECT_EQ(Box(w.get(), 2201)->text(), QStringLiteral("Medidor geral"));
}

// A click on the node already selected shows what is shown: the facility's
// panel, tab and member stay, and the member's panel keeps its values.
TEST_F(FacilityPanelTest, AClickOnTheSelectedNodeKeepsThePage) {
  auto w = Open();
  Controls(*w).Command(0)->click();
  auto* tabs = Find<QTabBar>(w.get(), QStringLiteral("tbs2000"));
  tabs->setCurrentIndex(1);
  InsertMember(*w, 0);
  Type(w.get(), 2202, QStringLiteral("25"));
  QTreeWidget* facilities = TreeOf(w.get(), 2000);
  QTreeWidget* members = TreeOf(w.get(), 2200);
  QTreeWidgetItem* unit = members->currentItem();
  // A member has a parent item and the root has none, so this confirms that the inserted unit is
  // the current item.
  ASSERT_TRUE(unit && unit->parent());
  const auto click = [](QTreeWidget* tree, QTreeWidgetItem* item) {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  };
  // The second round repeats the clicks on a page that has already taken them once. Comparing item
  // pointers also catches a tree that was rebuilt with the same texts.
  for (int round = 0; round < 2; ++round) {
    click(facilities, facilities->currentItem());
    click(members, unit);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(members->currentItem(), unit);
    EXPECT_TRUE(Find<QWidget>(w.get(), QStringLiteral("pic2203"))->isVisible());
    EXPECT_EQ(Box(w.get(), 2202)->text(), QStringLiteral("25,00"));
    EXPECT_EQ(Find<QLabel>(w.get(), QStringLiteral("lbl2214"))->text(), QStringLiteral("25,00%"));
  }
  Controls(*w).Command(3)->click();
}

// A facility named and left on "Faturamento", then others inserted, by
// "Inserir" and by the tree's own button: each opens on "Identificação" with
// its name selected, so a name typed at once, blanks and all, with or without
// a click into the box first, names it. No blank reaches "Inserir", which the
// click left with the focus, and no other facility is made.
TEST_F(FacilityPanelTest, ANewFacilityOpensOnItsNameWhateverTabWasLeftOpen) {
  auto w = Open();
  auto* tabs = Find<QTabBar>(w.get(), QStringLiteral("tbs2000"));
  QTreeWidget* facilities = TreeOf(w.get(), 2000);
  // A simulated mouse click, because QAbstractButton::click() would not give the button the focus,
  // and a button left with the focus is the case under test.
  const auto insert = [&] { QTest::mouseClick(Controls(*w).Command(0), Qt::LeftButton); };  // "&Inserir"
  // Types where the focus is, leaves by Tab and opens "Faturamento".
  const auto name = [&](const QString& text) {
    // Types into whatever has the focus, not into the name box by name. If the focus had stayed on
    // the button, the blank in "Bloco B" would press it and insert another facility.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Ends on the third tab, so the next insertion starts from a tab other than the name's.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    test::RunFor(50);
  };
  insert();
  name(QStringLiteral("Bloco A"));
  ASSERT_EQ(tabs->currentIndex(), 2);
  ASSERT_EQ(facilities->topLevelItem(0)->childCount(), 1);
  struct Case {
    const char* typed;
    bool toolbar;  // the tree's "Inserir instalação" instead of "Inserir"
    bool click;    // into the name box before typing
  };
  for (const Case& c : {Case{"Bloco B", false, false}, Case{"Bloco C", false, true}, Case{"Bloco D", true, false}}) {
    SCOPED_TRACE(c.typed);
    if (c.toolbar) {
      Tool(w.get(), 2000, "Insert")->trigger();
    } else {
      insert();
    }
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(Find<QWidget>(w.get(), QStringLiteral("pic2100"))->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Box(w.get(), 2100));
    if (c.click) {
      // A click normally clears a text selection, yet the typed name must still replace the
      // default one completely, as the comparison below requires.
      QTest::mouseClick(Box(w.get(), 2100), Qt::LeftButton);
      test::RunFor(50);
    }
    name(QString::fromUtf8(c.typed));
    EXPECT_EQ(Box(w.get(), 2100)->text(), QString::fromUtf8(c.typed));
    EXPECT_EQ(facilities->currentItem()->text(0), QString::fromUtf8(c.typed));
  }
  // "Bloco A" and the three cases make four; an insertion set off by a blank would raise the
  // count.
  EXPECT_EQ(facilities->topLevelItem(0)->childCount(), 4);
  QSignalSpy unload(w.get(), &frmSetupUnits::Unload);
  Controls(*w).Command(2)->click();  // "&Salvar"
  ASSERT_EQ(unload.count(), 1) << (fatal_.empty() ? "" : fatal_[0]);
  for (const auto& [id, typed] : {std::pair{"000001", "Bloco A"}, std::pair{"000002", "Bloco B"},
                                  std::pair{"000003", "Bloco C"}, std::pair{"000004", "Bloco D"}}) {
    EXPECT_EQ(PythonRows(env_.DataFolder + "Instalação-" + id + ".mdb",
                         "SELECT \\\"Identificação\\\" FROM \\\"Configurações gerais\\\""),
              std::string(typed) + "\n");
  }
  EXPECT_FALSE(fs::exists(env_.DataFolder + "Instalação-000005.mdb"));
}

// VEXOR_SHOTS=dir keeps pictures of the facility page's tabs and the dialog.
TEST_F(FacilityPanelTest, Screenshots) {
  const char* dir = std::getenv("VEXOR_SHOTS");
  // Without the variable the test is reported as skipped, so ordinary runs write no pictures.
  if (!dir) GTEST_SKIP() << "VEXOR_SHOTS not set";
  const QString to = QString::fromUtf8(dir);
  auto w = Open();
  // Taken before a facility is inserted, so it shows the page in its empty state.
  w->grab().save(to + QStringLiteral("/setup-facilities-help.png"));
  Controls(*w).Command(0)->click();
  Type(w.get(), 2101, QStringLiteral("Condominio Sol"));
  auto* tabs = Find<QTabBar>(w.get(), QStringLiteral("tbs2000"));
  test::RunFor(50);
  w->grab().save(to + QStringLiteral("/setup-facility-identification.png"));
  tabs->setCurrentIndex(1);
  InsertMember(*w, -1);
  InsertMember(*w, 0);
  Type(w.get(), 2202, QStringLiteral("25"));
  InsertMember(*w, 1);
  test::RunFor(50);
  w->grab().save(to + QStringLiteral("/setup-facility-units.png"));
  // Opened directly instead of through InsertMember, which would close the dialog before its
  // picture is taken.
  Tool(w.get(), 2200, "Insert")->trigger();
  test::RunFor(50);
  for (frmSetupAddFacilityUnit* d : w->findChildren<frmSetupAddFacilityUnit*>()) {
    if (!d->isVisible()) continue;
    d->grab().save(to + QStringLiteral("/setup-add-member.png"));
    // Escape cancels the dialog, so the member list stays as it was in the previous picture.
    QTest::keyClick(d, Qt::Key_Escape);
  }
  tabs->setCurrentIndex(2);
  Tool(w.get(), 2300, "Insert")->trigger();
  Type(w.get(), 2301, QStringLiteral("Dezembro"));
  Type(w.get(), 2302, QStringLiteral("1234,5"));
  Tool(w.get(), 2300, "Insert")->trigger();
  test::RunFor(50);
  w->grab().save(to + QStringLiteral("/setup-facility-billing.png"));
  // Leaves by cancel, so the facility made for the pictures is not saved.
  Controls(*w).Command(3)->click();
}

}  // namespace
}  // namespace vexor
