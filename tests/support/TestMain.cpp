// Tests run with the locale pinned to pt-BR.
#include <gtest/gtest.h>

#include "common/LocaleInfo.h"

int main(int argc, char** argv) {
  vexor::SetCurrentLocale(vexor::PtBrLocale());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
