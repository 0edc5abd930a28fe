// The unit-window frame: the caption rule, the one listener a binding holds
// (and none once the unit goes, the window rebinds or closes), the pages the
// hooks make bound and unbound with the unit, and the value-box grid.
#include "views/unitwindow/UnitWindowFrame.h"

#include <gtest/gtest.h>

#include <memory>

#include "comm/fake_unit_fixture.h"
#include "common/DaySerial.h"
#include "ui/IUnitPage_.h"
#include "views/panels/xCaption.h"
#include "views/panels/xPanelSelector.h"

namespace vexor {
namespace {

// The six-digit id is shorter than the eight digits of the caption, so the padding shows in the
// title.
struct NamedUnit : test::FakeUnit {
  std::string id = "123456";
  std::string name = "Casa de bombas";
  std::string Id(bool) const override { return id; }
  std::string Identification() const override { return name; }
};

// Remembers the last unit it was handed, which lets a test see both binding and release, the
// latter as a null.
struct BoundPage : QWidget, IUnitPage_ {
  using QWidget::QWidget;
  void SetUnit(Unit_* u) override { unit = u; }
  Unit_* unit = nullptr;
};

// Lives outside the window, so a test can still read it after the window is destroyed.
struct Counts {
  int binds = 0, unbinds = 0, mainPages = 0;
  std::vector<std::int32_t> events;
};

class TestWindow : public UnitWindowFrame {
 public:
  // The first load runs here and not in the base constructor, where virtual calls would not yet
  // reach these overrides. The boxes are added before it, so they exist when the main page is
  // prepared.
  TestWindow(std::int32_t index, UnitWindowHooks hooks, Counts& counts)
      : UnitWindowFrame("frmTest", index, std::move(hooks), EventGroupData | EventGroupUnit), counts_(counts) {
    boxes = AddValueBoxes(MainPage(), 4, 4, QPoint(0, 15), QSize(2040, 630));
    LoadUnitView(true);
  }
  // Unbinding has to happen while this class is still alive; in the base destructor UnbindUnit
  // would no longer reach the override that counts.
  ~TestWindow() override { Unbind(); }
  std::vector<xCaption*> boxes;

 protected:
  void BindUnit(Unit_&, bool) override { ++counts_.binds; }
  void UnbindUnit() override { ++counts_.unbinds; }
  std::int32_t Panels(Unit_&) override { return 13; }
  std::string Caption(const Unit_& unit, bool ShowId) const override {
    return UnitWindowCaption(unit.Id(), unit.Identification(), ShowId, "000000", 8);
  }
  // The code is recorded before the reload, which may rebind the window to another unit.
  void UnitEvent(std::int32_t code, const EventArgs&) override {
    counts_.events.push_back(code);
    ReloadOnEvent(code);
  }
  void PrepareMainPage(Unit_&) override { ++counts_.mainPages; }

 private:
  Counts& counts_;
};

// Stands in for the application behind the hooks. Changing listed or showId takes effect at the
// next load, since the lambdas read the fields when called. They capture this, so a Host has to
// outlive its window. The page belongs to its Qt parent, so exportation must not be used once the
// window is gone.
struct Host {
  NamedUnit unit, other;
  Unit_* listed = &unit;
  bool showId = true;
  BoundPage* exportation = nullptr;
  UnitWindowHooks Hooks() {
    UnitWindowHooks h;
    h.UnitAt = [this](std::int32_t i) -> Unit_* { return i == 0 ? listed : nullptr; };
    h.ShowIdEnabled = [this] { return showId; };
    h.CreatePage = [this](std::int32_t page, QWidget* parent) -> QWidget* {
      if (page != 4) return nullptr;
      exportation = new BoundPage(parent);
      return exportation;
    };
    return h;
  }
};

TEST(UnitWindowCaption, Rules) {
  // The id is filled with zeros up to eight digits and set apart from the name by three spaces.
  EXPECT_EQ(UnitWindowCaption("123456", "Casa de bombas", true, "000000", 8), "00123456   Casa de bombas");
  EXPECT_EQ(UnitWindowCaption("1234", "Casa de bombas", true, "000000", 8), "00001234   Casa de bombas");
  EXPECT_EQ(UnitWindowCaption("123456", "Casa de bombas", false, "000000", 8), "Casa de bombas");
  EXPECT_EQ(UnitWindowCaption("00000101", "Subestação 1", true), "00000101   Subestação 1");
  // The time of day is a fraction of 86400 seconds: 13:05:09 is second 47109.
  EXPECT_EQ(UnitValuesTime(DateSerial(2024, 3, 1) + (13 * 3600 + 5 * 60 + 9) / 86400.0), "2024.03.01  13:05:09");
}

TEST(UnitWindowFrame, BindsCaptionPanelsAndBoxes) {
  Host h;
  Counts c;
  TestWindow w(0, h.Hooks(), c);
  EXPECT_EQ(w.windowTitle().toStdString(), "00123456   Casa de bombas");
  // Panels returns 13, which is 1 + 4 + 8, hence three buttons.
  EXPECT_EQ(w.PanelSelector()->Model().PanelCount(), 3);
  EXPECT_EQ(w.ShownPage(), 1);
  EXPECT_EQ(c.mainPages, 1);
  EXPECT_FALSE(w.windowIcon().isNull());
  ASSERT_EQ(w.boxes.size(), 16u);
  // 2040 by 630 twips are 136 by 42 pixels and the 15 twip offset is 1 pixel. Box 5 sits one step
  // in both directions, at 136 and 1 + 42; box 15 sits three steps, at 408 and 1 + 126.
  EXPECT_EQ(w.boxes[5]->geometry(), QRect(136, 43, 136, 42));
  EXPECT_EQ(w.boxes[15]->geometry(), QRect(408, 127, 136, 42));

  h.showId = false;
  w.Reload();
  EXPECT_EQ(w.windowTitle().toStdString(), "Casa de bombas");
}

TEST(UnitWindowFrame, OneListenerPerBindingAndNoneAfter) {
  Host h;
  Counts c;
  auto w = std::make_unique<TestWindow>(0, h.Hooks(), c);
  // Asks the CreatePage hook for page 4 and hands the new page the current unit.
  w->ShowPage(4);
  ASSERT_NE(h.exportation, nullptr);
  EXPECT_EQ(h.exportation->unit, &h.unit);
  EXPECT_FALSE(w->MainPage()->isVisible() && w->isVisible());

  // A reload on event 4 keeps exactly one registration in each group.
  h.unit.DispatchListenerEvent(ObjectEventCode::SettingsLoaded);
  EXPECT_EQ(c.binds, 2);
  c.events.clear();
  h.unit.DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated);
  h.unit.DispatchListenerEvent(0);
  // A registration left over from before the reload would record a code twice.
  EXPECT_EQ(c.events, (std::vector<std::int32_t>{ObjectEventCode::CurrentValuesUpdated, 0}));
  // The page is prepared again for the unit when next shown.
  w->ShowPage(4);
  EXPECT_EQ(h.exportation->unit, &h.unit);

  // A settings reload that lists another unit there: the old one reaches nothing.
  h.listed = &h.other;
  w->Reload();
  EXPECT_EQ(w->Unit(), &h.other);
  c.events.clear();
  h.unit.DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated);
  // Had the window still listened, this event would also have made it reload.
  h.unit.DispatchListenerEvent(ObjectEventCode::SettingsLoaded);
  EXPECT_TRUE(c.events.empty());

  // The unit goes away: every page drops it, the window stays unbound.
  h.other.DispatchListenerEvent(ObjectEventCode::Terminate);
  EXPECT_EQ(w->Unit(), nullptr);
  EXPECT_EQ(h.exportation->unit, nullptr);
  h.other.DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated);
  // The list was last cleared before Terminate, so that event was not passed on to UnitEvent
  // either.
  EXPECT_TRUE(c.events.empty());
  w->ShowPage(4);
  EXPECT_EQ(h.exportation->unit, nullptr);

  // Bound again, then closed: nothing reaches the destroyed window.
  w->Reload();
  EXPECT_EQ(w->Unit(), &h.other);
  w.reset();
  h.other.DispatchListenerEvent(ObjectEventCode::CurrentValuesUpdated);
  h.other.DispatchListenerEvent(ObjectEventCode::SettingsLoaded);
  h.other.DispatchListenerEvent(ObjectEventCode::Terminate);
  EXPECT_TRUE(c.events.empty());
}

TEST(UnitWindowFrame, NoUnitAtTheIndex) {
  Host h;
  h.listed = nullptr;
  Counts c;
  TestWindow w(0, h.Hooks(), c);
  EXPECT_EQ(w.Unit(), nullptr);
  EXPECT_EQ(c.binds, 0);
  // Showing a page without a unit has to be harmless; no connection panel is made for it.
  w.ShowPage(8);
  EXPECT_EQ(w.ConnectionPanel(), nullptr);
}

}  // namespace
}  // namespace vexor
