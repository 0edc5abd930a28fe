/*
 * Checks that exports use the newer extensions, held in one lasting string each, and that a
 * program is found for old ones too.
 */
#include "platform/modOffice.h"

#include <gtest/gtest.h>

#include "platform/DesktopOpen.h"

namespace vexor {
namespace {

TEST(Office, NewerExtensionsAlwaysAndHeld) {
  EXPECT_EQ(GetSpreadsheetExtension(), "xlsx");
  EXPECT_EQ(GetDocumentExtension(), "docx");
  EXPECT_EQ(&GetSpreadsheetExtension(), &GetSpreadsheetExtension());
  EXPECT_TRUE(FindProgramForExtension("", ".xlsx", true));
  EXPECT_TRUE(FindProgramForExtension("", ".doc", true));
}

}  // namespace
}  // namespace vexor
