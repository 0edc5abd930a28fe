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
  // Every value of the grid in its own place (rows 255 twips high stand 240
  // apart in the design: one pixel is shared), and every caption whole.
  const auto found = w.findChildren<QLabel*>();
  EXPECT_EQ(found.size(), 2 * static_cast<qsizetype>(kLegacyMeterValues));
  for (std::size_t a = 0; a < kLegacyMeterValues; ++a)
    for (std::size_t b = a + 1; b < kLegacyMeterValues; ++b)
      EXPECT_FALSE(w.Value(a)->geometry().adjusted(0, 0, 0, -1).intersects(w.Value(b)->geometry().adjusted(0, 0, 0, -1)))
          << a << " " << b;
  for (const QLabel* l : found) {
    if (!l->text().isEmpty()) {
      EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
    }
  }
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
