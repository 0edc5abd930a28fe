// The meter's window: the grid of the meters' windows, empty, and the unit-window contract.
#include <gtest/gtest.h>

#include <QLabel>
#include <memory>

#include "support/WindowShot.h"
#include "units/legacy/kron_mkm/ui/frmUnit_Kron_MKM.h"

namespace vexor {
namespace {

TEST(KronMKMWindow, TheGridEmptyAndOpenedOnlyOnAUnitFound) {
  frmUnit_Kron_MKM w(4);
  EXPECT_EQ(w.FormIndex(), 4);
  EXPECT_FALSE(w.ReadyToPrint());
  EXPECT_EQ(w.windowTitle().toStdString(), "Kron MKM");
  for (std::size_t n = 0; n < kLegacyMeterValues; ++n) EXPECT_TRUE(w.Value(n)->text().isEmpty()) << n;
  // Every caption and value of the grid in its own place (rows 255 twips high
  // stand 240 apart in the design: one pixel is shared).
  const auto found = w.findChildren<QLabel*>();
  EXPECT_EQ(found.size(), 2 * static_cast<qsizetype>(kLegacyMeterValues));
  for (const QLabel* a : found)
    for (const QLabel* b : found)
      if (a != b)
        EXPECT_FALSE(a->geometry().adjusted(0, 0, 0, -1).intersects(b->geometry().adjusted(0, 0, 0, -1)))
            << a->text().toStdString();
  test::WindowShot(w, "kron_mkm_window");

  Unit_Kron_MKM unit;
  RegisterKronMKMUnitWindow([&unit](std::int32_t i) { return i == 0 ? &unit : nullptr; });
  const ChildWindowFactory* f = UnitWindowFactory(kUnitTypeKronMKM);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ((*f)(1), nullptr);
  IChildWindow_* opened = (*f)(0);
  ASSERT_NE(opened, nullptr);
  const std::unique_ptr<QWidget> owner(opened->Widget());
  ClearWindowFactories();
}

}  // namespace
}  // namespace vexor
