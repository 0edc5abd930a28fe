/*
 * Builds two forms and checks their fixed captions, titles and one label's position, which 5160 /
 * 15 and 120 / 15 put at (344, 8).
 */
#include "app/ui/SpareWindows.h"

#include <gtest/gtest.h>

namespace vexor::test {
namespace {

TEST(SpareWindows, FormScriptPlacesThePhaseCaptions) {
  Form__ form;
  ASSERT_EQ(form.Captions().size(), 3u);
  EXPECT_EQ(form.Captions()[1]->text(), QStringLiteral("Tensão fase B"));
  EXPECT_EQ(form.Captions()[2]->pos(), QPoint(5160 / 15, 120 / 15));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Form1"));
  frmDDE dde;
  EXPECT_EQ(dde.windowTitle(), QStringLiteral("DDE source"));
}

}  // namespace
}  // namespace vexor::test
