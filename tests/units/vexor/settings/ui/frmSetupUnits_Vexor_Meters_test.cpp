/*
 * Drives the meter settings window through its own widgets, against records kept in a temporary
 * folder, and checks the shown texts, the records in memory and the records on disk. The fixture
 * stores records, opens the window on them and collects its messages; a test then types, clicks or
 * changes tabs. Typed text first lives in the widgets and reaches the record when a tab change, an
 * insert, a paste or a save reads it back, so many tests switch tabs before looking at Model().
 * Stored() shows what was really written, independent of the window.
 */
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "common/DaySerial.h"
#include "platform/modClipboard.h"
#include "support/TempDir.h"
#include "units/vexor/settings/MeterSettingsClipboard.h"
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters_PasteOptions.h"

namespace vexor {
namespace {

using Window = frmSetupUnits_Vexor_Meters;

// The callbacks set in Open write into this object's vectors. A test's windows are locals of its
// body, so they are gone before these members are destroyed.
class MeterSettingsWindow : public ::testing::Test {
 protected:
  // Must stay declared before folder, whose initialiser reads its path.
  test::TempDir dir;
  std::string folder = dir.path().string() + "/";
  std::vector<QString> messages;
  std::vector<std::string> fatal;

  // Stores records for meter 1 of unit 42 as a previous session would have.
  void Store(std::vector<MeterSettingsRecord> records) {
    // The editor loads first and then has its whole record list replaced, so a second Store in one
    // test leaves only the new records. A failed ASSERT leaves just this helper, not the calling
    // test.
    MeterSettingsEditor e;
    e.UnitId = 42;
    e.Channel = 1;
    ASSERT_TRUE(e.LoadAllSettings(folder, {}));
    e.SettingsRecords = std::move(records);
    ASSERT_TRUE(e.SaveAllSettings(folder).Saved);
  }
  std::vector<MeterSettingsRecord> Stored() {
    // A fresh editor reads the folder again, so edits still pending in an open window don't show
    // up here. EXPECT is used because ASSERT needs a function that returns void.
    MeterSettingsEditor e;
    e.UnitId = 42;
    e.Channel = 1;
    EXPECT_TRUE(e.LoadAllSettings(folder, {}));
    return e.SettingsRecords;
  }
  std::unique_ptr<Window> Open(std::int32_t channel = 1) {
    // The unit matches the one in Store, so the default channel 1 finds the stored records, while
    // channel 2 opens an empty meter. ShowForm comes last so that the folder and both callbacks
    // are in place by then: a load failure has to land in the vectors.
    auto w = std::make_unique<Window>();
    w->setUnitId(42);
    w->setChannel(channel);
    w->setIdentification("Subestação 1");
    w->setPasteOptions(-1);
    w->setDataFolder(folder);
    w->setFatalPath([this](const std::string& m) { fatal.push_back(m); });
    w->setMessagePresenter([this](const QString& m) { messages.push_back(m); });
    w->ShowForm(nullptr);
    return w;
  }
  static MeterSettingsRecord Record(double date) {
    MeterSettingsRecord r = NewMeterSettingsRecord(date);
    // Set explicitly so that a date with a time of day, such as 23:45 in the tariff grid test, is
    // the one that gets stored.
    r.ValidFrom = date;
    return r;
  }
};

TEST_F(MeterSettingsWindow, OpensWithTheOldestRecordShown) {
  // Stored out of order on purpose: June 2021, October 2020, January 2021. The list must come out
  // ascending, with October in row 0 and June in row 2.
  Store({Record(DateSerial(2021, 6, 1)), Record(DateSerial(2020, 10, 1)), Record(DateSerial(2021, 1, 1))});
  auto w = Open();
  EXPECT_EQ(w->windowTitle(), "Configurações de medição e faturamento  -  Subestação 1");
  ASSERT_EQ(w->lstDates()->count(), 3);
  EXPECT_EQ(w->lstDates()->item(0)->text(), "01.10.2020 - 00:00");
  EXPECT_EQ(w->lstDates()->item(2)->text(), "01.06.2021 - 00:00");
  EXPECT_EQ(w->lstDates()->currentRow(), 0);
  EXPECT_EQ(w->txtGeneral(0)->text(), "01.10.2020 - 00:00");
  EXPECT_EQ(w->cboGeneral(0)->currentText(), "ao início da medição");
  // This box shows the pulse constant divided by 1000, with a decimal comma, so 0,105 stands for
  // 105.
  EXPECT_EQ(w->txtGeneral(4)->text(), "0,105");
  EXPECT_FALSE(w->FieldsDisabled());
  EXPECT_TRUE(w->cmdDelete()->isEnabled());
  EXPECT_FALSE(w->ListEventsSuppressed());
  // The leading spaces belong to the item text, so changing the padding breaks these comparisons.
  EXPECT_EQ(w->cboGeneral(1)->itemText(0), "            Indicado pelo medidor");
  EXPECT_EQ(w->cboGeneral(7)->itemText(5), "         ACL Verde");
  EXPECT_EQ(w->cboGeneral(8)->itemText(3), "        A3a");
  EXPECT_EQ(w->txtGeneral(87)->objectName(), "txtGeneral_87");
}

TEST_F(MeterSettingsWindow, EmptyMeterStaysDisabledUntilInsert) {
  // Nothing was stored, so there is no record to show and inserting is the one way forward.
  auto w = Open();
  EXPECT_TRUE(w->FieldsDisabled());
  EXPECT_FALSE(w->lstDates()->isEnabled());
  EXPECT_FALSE(w->picGeneral(0)->isEnabled());
  EXPECT_FALSE(w->cmdDelete()->isEnabled());
  EXPECT_TRUE(w->cmdInsert()->isEnabled());
  w->cmdInsert()->click();
  EXPECT_FALSE(w->FieldsDisabled());
  EXPECT_EQ(w->lstDates()->count(), 1);
  EXPECT_EQ(w->txtGeneral(4)->text(), "0,105");
  // A record inserted into an empty list starts at midnight of the current day, without the time
  // of day.
  EXPECT_EQ(w->lstDates()->item(0)->text().toStdString(), ValidityDateText(DateOnly(Now())));
}

TEST_F(MeterSettingsWindow, NumbersShowAndReadInTheLocale) {
  MeterSettingsRecord r = Record(DateSerial(2020, 1, 1));
  r.TransformerLossPercent = 0.00005;
  // Shown divided by 1000, hence 500 in the box.
  r.ContractedDemandP = 500000;
  r.SpecialPrice1 = 4567.5;
  // The same number as the special price but in another format: the price box pads to two decimals
  // (4.567,50), this one shows only the digits it needs (4.567,5).
  r.AclEnergyMWm = 4567.5;
  r.ExtraItemAmount[0][0] = -50;
  Store({r});
  auto w = Open();
  EXPECT_EQ(w->txtGeneral(5)->text(), "0,00005");
  w->tabGeneral()->setCurrentIndex(1);
  EXPECT_EQ(w->txtGeneral(6)->text(), "500");
  EXPECT_EQ(w->txtGeneral(10)->text(), "4.567,50");
  EXPECT_EQ(w->txtGeneral(15)->text(), "4.567,5");
  w->tabGeneral()->setCurrentIndex(4);
  EXPECT_EQ(w->txtGeneral(109)->text(), "-50,00");
  EXPECT_EQ(w->txtGeneral(107)->text(), "0,00");

  struct Typed {
    int box;
    const char* text;
    const char* left;  // after the focus left the box
  } typed[] = {{109, "-75", "-75,00"}, {106, "12a,5b", "12,50"}, {107, "-5", "0,00"}, {107, "", "0,00"}};
  // Calls the validation directly instead of moving the focus. Stray letters are dropped, so
  // "12a,5b" becomes 12,50; a minus in box 107 and an empty text both end as 0,00.
  for (const Typed& t : typed) {
    w->txtGeneral(t.box)->setText(t.text);
    w->ValidateField(w->txtGeneral(t.box));
    EXPECT_EQ(w->txtGeneral(t.box)->text(), t.left) << t.text;
  }
  w->tabGeneral()->setCurrentIndex(0);  // leaving tab 5 reads it back
  const MeterSettingsRecord& m = w->Model().SettingsRecords[0];
  EXPECT_EQ(m.ExtraItemAmount[0][0], -75);
  EXPECT_EQ(m.FineAmount, 12.5);
  EXPECT_EQ(m.DiscountAmount, 0) << "a box of a field that cannot be negative takes no minus";

  // Read back without ValidateField: the tab change alone must parse the text and multiply by
  // 1000, giving 1500.
  w->txtGeneral(4)->setText("1,5");
  w->txtGeneral(5)->setText("-5");  // raw typing read back as the box would show it
  w->tabGeneral()->setCurrentIndex(1);
  EXPECT_EQ(w->Model().SettingsRecords[0].PulseConstant, 1500);
  EXPECT_EQ(w->Model().SettingsRecords[0].TransformerLossPercent, 0);
}

// A number box given a text without a number refuses it in this window and
// keeps its value, which is what is read back.
TEST_F(MeterSettingsWindow, ATextWithoutANumberIsRefusedAndTheValueKept) {
  MeterSettingsRecord r = Record(DateSerial(2020, 1, 1));
  r.SpecialPrice1 = 4567.5;
  Store({r});
  auto w = Open();
  // Keyboard focus exists only in the active window. Without this wait the setFocus calls below
  // might not take effect, and the validation that runs on leaving a box would never start.
  QApplication::setActiveWindow(w.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  w->tabGeneral()->setCurrentIndex(1);
  struct Typed {
    const char* text;
    bool refused;
  } typed[] = {{"abc", true}, {"-", true}, {",", true}, {"R$", true}, {"12a", false}};
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.text);
    QLineEdit* box = w->txtGeneral(10);
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    // The value to fall back to: 4.567,50 through the refused texts, until "12a" is accepted as
    // 12,00.
    const QString before = box->text();
    messages.clear();
    box->setText(QString::fromUtf8(t.text));
    // Moving the focus to another box is what triggers the check of the text just set.
    w->txtGeneral(6)->setFocus();
    if (t.refused) {
      EXPECT_EQ(box->text(), before);
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].toStdString(),
                "\"" + std::string(t.text) + "\" não é um número. O valor anterior foi mantido.");
    } else {
      EXPECT_EQ(box->text(), "12,00");
      EXPECT_TRUE(messages.empty());
    }
  }
  w->txtGeneral(10)->setFocus();
  w->txtGeneral(10)->setText("abc");
  w->txtGeneral(6)->setFocus();
  w->tabGeneral()->setCurrentIndex(0);
  // The refused "abc" left the 12 accepted in the loop, not the 4567.5 first stored.
  EXPECT_EQ(w->Model().SettingsRecords[0].SpecialPrice1, 12);
}

TEST_F(MeterSettingsWindow, TariffGridFollowsTheEffectiveResolution) {
  // With resolution 0 the date decides: 23:45 on 14 September 2010 still gives grid 3, and
  // midnight fifteen minutes later gives grid 4. The last case shows that an explicit resolution
  // wins, since 2020 by date alone would give grid 5.
  struct Case {
    double date;
    int normative;
    int grid;
  } cases[] = {{DateTimeSerial(2010, 9, 14, 23, 45, 0), 0, 3},
               {DateSerial(2010, 9, 15), 0, 4},
               {DateSerial(2015, 1, 1), 0, 5},
               {DateSerial(2020, 1, 1), 1, 3}};
  for (const Case& c : cases) {
    MeterSettingsRecord r = Record(c.date);
    r.NormativeResolution = c.normative;
    r.BlueDemandPriceP = 12.5;
    Store({r});
    auto w = Open();
    w->tabGeneral()->setCurrentIndex(2);
    // isVisibleTo asks whether the panel would show if the window did, so the result depends on
    // the panel's own state and not on the screen.
    for (int g = 3; g <= 5; ++g) EXPECT_EQ(w->picGeneral(g)->isVisibleTo(w.get()), g == c.grid) << c.grid << g;
    // The same price field has one box in each grid: 23, 47 and 72.
    const int blueBox = c.grid == 3 ? 23 : c.grid == 4 ? 47 : 72;
    EXPECT_EQ(w->txtGeneral(blueBox)->text(), "12,50");
    EXPECT_EQ(w->txtGeneral(23)->text(), "12,50") << "every grid with the field shows it";
    if (c.grid != 3) {
      EXPECT_EQ(w->txtGeneral(25)->text(), "") << "seasonal prices emptied";
    }
  }
}

TEST_F(MeterSettingsWindow, TariffPanelReadBackKeepsOtherResolutionsAndTheFlag) {
  Store({Record(DateSerial(2009, 1, 1))});
  auto w = Open();
  // Values of other resolutions live in memory only (the stored text lacks them).
  w->Model().SettingsRecords[0].BlueTusdPriceP = 33;
  w->Model().SettingsRecords[0].TariffFlag = 2;
  w->Model().SettingsRecords[0].YellowFlagPrice = 7;
  w->tabGeneral()->setCurrentIndex(2);
  w->txtGeneral(25)->setText("99");
  w->tabGeneral()->setCurrentIndex(0);
  // A copy, so the changes made to the record further down don't reach these checks. The 2009 date
  // shows grid 3, and reading it back may write only the fields that grid has.
  MeterSettingsRecord m = w->Model().SettingsRecords[0];
  EXPECT_EQ(m.BlueEnergyPricePU, 99);
  EXPECT_EQ(m.BlueTusdPriceP, 33);
  EXPECT_EQ(m.TariffFlag, 2);
  EXPECT_EQ(m.YellowFlagPrice, 7);

  // Resolution 3 with no flag option selected keeps the stored flag.
  w->Model().SettingsRecords[0].NormativeResolution = 3;
  w->tabGeneral()->setCurrentIndex(2);
  EXPECT_TRUE(w->optGeneral(2)->isChecked());
  // Flag 2 leaves box 88 white and greys box 87.
  EXPECT_EQ(w->txtGeneral(87)->palette().color(QPalette::Base), QColor(224, 224, 224));
  EXPECT_EQ(w->txtGeneral(88)->palette().color(QPalette::Base), QColor(Qt::white));
  for (int i = 0; i < 3; ++i) {
    // Qt does not let the checked button of an exclusive group be unchecked by code, so
    // exclusivity has to go first to reach the state with no option selected.
    w->optGeneral(i)->setAutoExclusive(false);
    w->optGeneral(i)->setChecked(false);
  }
  w->tabGeneral()->setCurrentIndex(0);
  EXPECT_EQ(w->Model().SettingsRecords[0].TariffFlag, 2);
  EXPECT_EQ(w->Model().SettingsRecords[0].BlueEnergyPricePU, 99) << "seasonal prices untouched at resolution 3";
}

TEST_F(MeterSettingsWindow, TimeWindowsAndTheirRules) {
  MeterSettingsRecord r = Record(DateSerial(2020, 1, 1));
  r.PeakWindowFromMeter = false;
  // 18:10 matches no entry of the list, so the combo falls back to entry 0, the meter's own
  // window. Reading the tab back then turns the flag to true and the start to 0.
  r.PeakWindowStart = TimeSerial(18, 10, 0);
  r.HolidaysFromMeter = false;
  r.CapacitiveWindowFromMeter = false;
  r.CapacitiveWindowStart = 0;
  r.ReactiveIntervalFromMeter = false;
  r.ReactiveIntervalStart = 0;
  MeterSettingsRecord second = r;
  second.ValidFrom = DateSerial(2020, 2, 1);
  // 18 / 24 = 0.75, which must match entry 5 although it was not computed with TimeSerial.
  second.PeakWindowStart = 0.75;  // 18:00 as the stored text gives it
  Store({r, second});
  auto w = Open();
  EXPECT_EQ(w->cboGeneral(1)->currentText(), "            Indicado pelo medidor");
  EXPECT_EQ(w->cboGeneral(2)->currentText(), "                  00:00  -  06:00");
  EXPECT_EQ(w->cboGeneral(3)->currentText(), "                         00:00");
  w->tabGeneral()->setCurrentIndex(1);
  EXPECT_TRUE(w->Model().SettingsRecords[0].PeakWindowFromMeter);
  EXPECT_EQ(w->Model().SettingsRecords[0].PeakWindowStart, 0);

  w->lstDates()->setCurrentRow(1);
  w->tabGeneral()->setCurrentIndex(0);
  EXPECT_EQ(w->cboGeneral(1)->currentIndex(), 5);
  EXPECT_EQ(w->cboGeneral(4)->currentIndex(), 1);
  w->cboGeneral(4)->setCurrentIndex(0);
  EXPECT_EQ(w->cboGeneral(1)->currentIndex(), 0) << "holidays from the meter take the peak window from it";
  // The rule also works the other way: a fixed peak window moves the holidays combo off the meter,
  // so the two can't be left in conflict.
  w->cboGeneral(1)->setCurrentIndex(2);
  EXPECT_EQ(w->cboGeneral(4)->currentIndex(), 1);

  w->tabGeneral()->setCurrentIndex(1);
  w->cboGeneral(7)->setCurrentIndex(1);
  EXPECT_EQ(w->txtGeneral(6)->palette().color(QPalette::Base), QColor(224, 224, 224));
  EXPECT_EQ(w->txtGeneral(8)->palette().color(QPalette::Base), QColor(224, 224, 224));
  // Grey is only a colour here; the box still takes input.
  EXPECT_TRUE(w->txtGeneral(6)->isEnabled());
  w->cboGeneral(7)->setCurrentIndex(4);
  EXPECT_EQ(w->txtGeneral(6)->palette().color(QPalette::Base), QColor(Qt::white));
}

TEST_F(MeterSettingsWindow, InvoiceDisplayBits) {
  MeterSettingsRecord r = Record(DateSerial(2020, 1, 1));
  r.InvoiceDisplay = 127;
  Store({r});
  // The stored text keeps the seven bits; a record in memory may hold more.
  auto w = Open();
  // 255 is 127 plus a bit of 128 that has no check box. The read-back builds the value from the
  // seven boxes 3 to 9, so that bit disappears and 127 remains.
  w->Model().SettingsRecords[0].InvoiceDisplay = 255;
  w->tabGeneral()->setCurrentIndex(6);
  for (int i = 3; i <= 9; ++i) EXPECT_TRUE(w->chkGeneral(i)->isChecked()) << i;
  w->tabGeneral()->setCurrentIndex(0);
  EXPECT_EQ(w->Model().SettingsRecords[0].InvoiceDisplay, 127);
}

TEST_F(MeterSettingsWindow, ValidityDateTextAndPendingTariffEdits) {
  Store({Record(DateSerial(2009, 1, 1))});
  auto w = Open();
  // Read day first, as 5 March. Validation rewrites the box in the standard form and updates the
  // list row and the record along with it.
  w->txtGeneral(0)->setText("5/3/2021 14:20");
  w->ValidateField(w->txtGeneral(0));
  EXPECT_EQ(w->txtGeneral(0)->text(), "05.03.2021 - 14:20");
  EXPECT_EQ(w->lstDates()->item(0)->text(), "05.03.2021 - 14:20");
  EXPECT_EQ(w->Model().SettingsRecords[0].ValidFrom, DateTimeSerial(2021, 3, 5, 14, 20, 0));
  w->txtGeneral(0)->setText("abc");
  w->ValidateField(w->txtGeneral(0));
  // A text that is no date is replaced by this fixed date instead of restoring the previous one.
  // It lies before September 2010, which is why grid 3 shows below.
  EXPECT_EQ(w->txtGeneral(0)->text(), "01.01.2000 - 00:00");

  // On "Tarifas" a date change redisplays the grid of the new resolution,
  // after the edits of the grid shown so far went into the record.
  w->tabGeneral()->setCurrentIndex(2);
  ASSERT_TRUE(w->picGeneral(3)->isVisibleTo(w.get()));
  // Left pending on purpose. The date change must read it into the record before grid 5 appears,
  // or box 72 would show the old price instead of 41,00.
  w->txtGeneral(23)->setText("41");
  w->txtGeneral(0)->setText("01/02/2016 00:00");
  w->ValidateField(w->txtGeneral(0));
  EXPECT_TRUE(w->picGeneral(5)->isVisibleTo(w.get()));
  EXPECT_EQ(w->Model().SettingsRecords[0].BlueDemandPriceP, 41);
  EXPECT_EQ(w->txtGeneral(72)->text(), "41,00");
}

TEST_F(MeterSettingsWindow, InsertDeleteAndSelection) {
  Store({Record(DateSerial(2020, 1, 1)), Record(DateSerial(2020, 2, 1)), Record(DateSerial(2020, 3, 1))});
  auto w = Open();
  w->lstDates()->setCurrentRow(1);
  w->cboGeneral(0)->setEditText("ao reajuste das tarifas");
  w->cmdInsert()->click();
  ASSERT_EQ(w->lstDates()->count(), 4);
  // The copy is dated today, so it sorts behind the three records of 2020 and becomes the selected
  // row.
  EXPECT_EQ(w->lstDates()->currentRow(), 3);
  EXPECT_EQ(w->Model().SettingsRecords[3].Description, "ao reajuste das tarifas") << "a copy of the shown record";
  EXPECT_EQ(w->Model().SettingsRecords[1].Description, "ao reajuste das tarifas") << "read back before inserting";

  w->lstDates()->setCurrentRow(1);
  w->cmdDelete()->click();
  EXPECT_EQ(w->lstDates()->count(), 3);
  // The selection stays on the same row number, which now holds the March record. Deleting the
  // last row, as below, moves it up by one instead.
  EXPECT_EQ(w->lstDates()->currentRow(), 1);
  EXPECT_EQ(w->txtGeneral(0)->text(), "01.03.2020 - 00:00");
  w->lstDates()->setCurrentRow(2);
  w->cmdDelete()->click();
  EXPECT_EQ(w->lstDates()->currentRow(), 1);
  w->cmdDelete()->click();
  w->cmdDelete()->click();
  EXPECT_EQ(w->lstDates()->count(), 0);
  EXPECT_TRUE(w->FieldsDisabled());
  EXPECT_FALSE(w->cmdDelete()->isEnabled());
  EXPECT_TRUE(w->txtGeneral(4)->text().isEmpty());
}

TEST_F(MeterSettingsWindow, SaveWritesAndCloses) {
  Store({Record(DateSerial(2020, 1, 1))});
  auto w = Open();
  QSignalSpy unload(w.get(), &Window::Unload);
  w->txtGeneral(1)->setText("UC 123");
  // Neither validated nor followed by a tab change: saving has to read the shown fields back
  // itself.
  w->cmdSave()->click();
  EXPECT_TRUE(w->SettingsChanged());
  EXPECT_EQ(unload.count(), 1);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(Stored()[0].ConsumerUnitCode, "UC 123");
}

TEST_F(MeterSettingsWindow, EnterInAFieldSavesAndCloses) {
  Store({Record(DateSerial(2020, 1, 1))});
  auto w = Open();
  // The surrounding spaces must be gone from the stored value.
  w->txtGeneral(2)->setText("  Fabricante Y  ");
  w->txtGeneral(2)->setFocus();
  QTest::keyClick(w->txtGeneral(2), Qt::Key_Return);
  EXPECT_TRUE(w->SettingsChanged());
  EXPECT_EQ(Stored()[0].MeterMaker, "Fabricante Y");
}

TEST_F(MeterSettingsWindow, EscClosesWithoutWriting) {
  Store({Record(DateSerial(2020, 1, 1))});
  auto w = Open();
  QSignalSpy unload(w.get(), &Window::Unload);
  w->txtGeneral(1)->setText("UC 123");
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_EQ(unload.count(), 1);
  EXPECT_FALSE(w->SettingsChanged());
  EXPECT_EQ(Stored()[0].ConsumerUnitCode, "");
}

TEST_F(MeterSettingsWindow, SaveRefusesEqualDatesAndBadValuesAndStaysOpen) {
  Store({Record(DateSerial(2020, 1, 1))});
  auto w = Open();
  w->cmdInsert()->click();
  // Both inserted records start today at midnight, so their dates collide. The save must be
  // refused as a whole, leaving the single record on disk.
  w->cmdInsert()->click();  // the same day twice
  w->cboGeneral(0)->setEditText("editado");
  w->cmdSave()->click();
  EXPECT_FALSE(w->SettingsChanged());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->lstDates()->currentRow(), 2) << "the later one is selected";
  EXPECT_EQ(Stored().size(), 1u);

  w->txtGeneral(0)->setText("02/02/2030 00:00");
  w->ValidateField(w->txtGeneral(0));
  w->tabGeneral()->setCurrentIndex(3);
  // Boxes 96 and 98 at 50 each are refused together; lowering box 98 to 18 is enough for the save
  // to pass.
  w->txtGeneral(96)->setText("50");
  w->txtGeneral(98)->setText("50");
  w->tabGeneral()->setCurrentIndex(0);
  w->cmdSave()->click();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[1].indexOf("ICMS %"), -1) << messages[1].toStdString();
  // ShownTab counts from 1, so 4 is the tab with index 3. The test had gone back to index 0, so
  // the failed save itself brought this tab forward.
  EXPECT_EQ(w->ShownTab(), 4) << "the field is selected";
  EXPECT_EQ(Stored().size(), 1u);
  w->txtGeneral(98)->setText("18");
  w->cmdSave()->click();
  EXPECT_TRUE(w->SettingsChanged());
  EXPECT_EQ(Stored().size(), 3u);
}

TEST_F(MeterSettingsWindow, CopyInOneEditorPasteInAnother) {
  MeterSettingsRecord source = Record(DateSerial(2021, 3, 1));
  source.PisPercent = 1.65;
  source.Description = "ao reajuste das tarifas";
  source.MeterMaker = "Fabricante X";
  Store({source});
  auto from = Open();
  // Focus on the list means no text is selected in a field, so Ctrl+C copies the whole record.
  from->lstDates()->setFocus();
  QTest::keyClick(from->lstDates(), Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(ReadSettingsFromClipboard());
  from->close();

  // Another meter of the same unit.
  auto to = Open(2);
  // Channel 2 has no stored records, so one must be inserted to receive the paste.
  to->cmdInsert()->click();
  EXPECT_TRUE(to->picToolbar(1)->isEnabled());
  to->txtGeneral(1)->setText("pendente");
  // The click returns while the dialog is still open, which lets the test inspect both windows
  // before choosing Paste.
  to->picToolbar(1)->click();
  auto* dialog = to->PasteOptionsDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(to->isEnabled());
  EXPECT_TRUE(dialog->isEnabled()) << "the editor's disabled state must not reach the dialog";
  EXPECT_EQ(to->PasteOptions(), 294450);
  dialog->cmdPaste()->click();
  EXPECT_TRUE(to->isEnabled());
  const MeterSettingsRecord& m = to->Model().SettingsRecords[0];
  EXPECT_EQ(m.PisPercent, 1.65);
  EXPECT_EQ(m.Description, "ao reajuste das tarifas");
  EXPECT_EQ(m.MeterMaker, "") << "group 2 was not chosen";
  EXPECT_EQ(m.ConsumerUnitCode, "pendente") << "pending edits were read back first";
  EXPECT_EQ(to->txtGeneral(1)->text(), "pendente");
}

TEST_F(MeterSettingsWindow, CtrlCWithSelectedTextCopiesTheTextOnly) {
  Store({Record(DateSerial(2021, 3, 1))});
  auto w = Open();
  // The clipboard is shared by the whole process and may still hold a record copied by another
  // test. This text replaces it, so the last check speaks for this key press alone.
  QGuiApplication::clipboard()->setText("antes");
  w->txtGeneral(1)->setText("UC 77");
  w->txtGeneral(1)->setFocus();
  w->txtGeneral(1)->selectAll();
  QTest::keyClick(w->txtGeneral(1), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "UC 77");
  EXPECT_FALSE(ReadSettingsFromClipboard());
}

TEST_F(MeterSettingsWindow, OutsideClipboardContentKeepsPasteDisabled) {
  Store({Record(DateSerial(2021, 3, 1))});
  auto w = Open();
  std::string block = *SettingsClipboardBlock(Record(DateSerial(2020, 1, 1)));
  const std::size_t at = block.find("0.0.162");
  // Swaps in a text of the same length that differs in one digit, which is enough for the block to
  // be refused. If the searched text were absent, replace would throw and fail the test.
  block.replace(at, 7, "0.0.161");
  ASSERT_TRUE(WriteClipboardData(block, 0));
  // The button follows the clipboard while the window is open; it is not reopened between the
  // refused block and the valid one below.
  EXPECT_FALSE(w->picToolbar(1)->isEnabled());
  const std::string before = w->Model().SettingsRecords[0].Description;
  QTest::keyClick(w->lstDates(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(w->PasteOptionsDialog(), nullptr);
  EXPECT_EQ(w->Model().SettingsRecords[0].Description, before);
  ASSERT_TRUE(WriteClipboardData(*SettingsClipboardBlock(Record(DateSerial(2020, 1, 1))), 0));
  EXPECT_TRUE(w->picToolbar(1)->isEnabled());
}

TEST_F(MeterSettingsWindow, BadChannelTakesTheFatalPath) {
  // The callback from Open records the message instead of ending the program, so the test can go
  // on after the fatal path was taken.
  auto w = Open(5);
  ASSERT_EQ(fatal.size(), 1u);
  EXPECT_EQ(fatal[0], "Erro fatal em \"frmSetupUnits_Vexor_Meters.LoadAllSettings\".\r\nO Sistema será encerrado.");
}

}  // namespace
}  // namespace vexor
