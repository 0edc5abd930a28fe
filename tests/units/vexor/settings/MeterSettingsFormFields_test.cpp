/*
 * Checks that the meter settings form and the record agree on numbers and time windows. The first
 * test goes from a field's tag to its place on the form and to the number box there, then compares
 * addresses inside one record. The others send values through box text and list items and back, so
 * showing and reading must undo each other.
 */
#include "units/vexor/settings/MeterSettingsFormFields.h"

#include <gtest/gtest.h>

#include <string>

#include "units/vexor/settings/record/MeterSettingsText.h"

namespace vexor {
namespace {

// A record that is refused on save names a field by its tag; the editor must
// find a box bound to that very field, on the tariff grid the record shows.
TEST(MeterSettingsFormFields, EveryNumberOfARecordHasItsBox) {
  for (int resolution = 1; resolution <= 3; ++resolution) {
    MeterSettingsRecord r;
    r.NormativeResolution = resolution;
    ASSERT_EQ(EffectiveResolution(r), resolution);
    for (const SettingsField& f : MeterSettingsFields()) {
      if (f.Kind != SettingsFieldKind::Number || !f.WrittenAt(resolution)) continue;
      SCOPED_TRACE(f.Tag + " at resolution " + std::to_string(resolution));
      const std::optional<SettingsFieldPlace> place = SettingsFieldPlaceOf(f.Tag, r);
      ASSERT_TRUE(place);
      ASSERT_EQ(place->Control, SettingsControl::Text);
      const SettingsNumberBox* box = FindSettingsNumberBox(place->Index);
      ASSERT_NE(box, nullptr);
      // Addresses are compared, not values: two fresh fields may hold the same number, but only a
      // box bound to the same member yields the same address.
      EXPECT_EQ(&box->Ref(r), &f.NumberRef(r));
      EXPECT_EQ(place->Tab, box->Tab);
      EXPECT_TRUE(box->Grid == 0 || box->Grid == ShownTariffGrid(r));
    }
  }
}

TEST(MeterSettingsFormFields, NumbersReadBackAsShown) {
  for (const SettingsNumberBox& box : SettingsNumberBoxes()) {
    SCOPED_TRACE(box.Index);
    const double value = box.Negative() ? -1234.5 : 1234.5;
    EXPECT_DOUBLE_EQ(ReadNumberText(ShownNumberText(value, box), box), value);
    EXPECT_EQ(ReadNumberText("abc", box), 0);
  }
}

TEST(MeterSettingsFormFields, TimeWindowItemsReadBackAndOffGridStartsAreTheMeters) {
  struct Case {
    SettingsTimeWindow window;
    int items;
  };
  for (const Case c : {Case{SettingsTimeWindow::Peak, 10}, Case{SettingsTimeWindow::Capacitive, 6},
                       Case{SettingsTimeWindow::Reactive, 5}}) {
    for (int item = 0; item < c.items; ++item) {
      MeterSettingsRecord r;
      ReadTimeWindowItem(r, c.window, item);
      EXPECT_EQ(TimeWindowItem(r, c.window), item);
    }
  }
  MeterSettingsRecord r;
  r.PeakWindowFromMeter = false;
  r.PeakWindowStart = 0.7;  // 16:48, no item of the list
  // With the meter's own window switched off, a start that matches no list entry falls back to
  // item 0.
  EXPECT_EQ(TimeWindowItem(r, SettingsTimeWindow::Peak), 0);
}

}  // namespace
}  // namespace vexor
