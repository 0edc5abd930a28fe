/*
 * Checks that an export's file name and format stay in step, whichever of them changes. Load sets
 * both, SelectFormat changes the extension to suit the option, and TakeBrowsed takes a path with
 * the number of the chosen filter entry. In each case the format decides the extension, even over
 * one that was typed.
 */
#include "reports/ui/ReportExportTarget.h"

#include <gtest/gtest.h>

#include "platform/SystemFolders.h"
#include "platform/modOffice.h"

namespace vexor {
namespace {

TEST(ReportExportTarget, TheExtensionAlwaysNamesTheFormat) {
  // Asked for rather than written out, so the test holds for whatever extension the platform code
  // gives.
  const std::string x = GetSpreadsheetExtension();
  ReportExportTarget t;
  t.Load("/d/Instalação 000001", ReportExportFormat::Spreadsheet);
  EXPECT_EQ(t.FileName(), "/d/Instalação 000001." + x);
  t.SelectFormat(2);
  EXPECT_EQ(t.FileName(), "/d/Instalação 000001.htm");
  EXPECT_EQ(t.FormatCode(), ReportExportFormat::Html);
  t.SelectFormat(0);
  EXPECT_EQ(t.FileName(), "/d/Instalação 000001." + x);
  t.SelectFormat(9);  // no such option: nothing changes
  EXPECT_EQ(t.FormatIndex(), 0u);
  t.Load("/d/r", 99);  // an unknown code is the first format
  EXPECT_EQ(t.FormatCode(), ReportExportFormat::Spreadsheet);
}

TEST(ReportExportTarget, BrowsingTakesTheFormatOfTheFilterEntry) {
  const struct {
    std::string path;
    int entry;
    std::string file;
    std::int32_t code;
  } cases[] = {
      {"/e/x.csv", 5, "/e/x.txt", ReportExportFormat::Text},
      {"/e/x", 4, "/e/x.csv", ReportExportFormat::Csv},
      {"/e/x.txt", 0, "/e/x.htm", ReportExportFormat::Html},  // out of range: the format stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ReportExportTarget t;
    t.Load("/d/r", ReportExportFormat::Html);
    // Filter entries count from 1, unlike SelectFormat's options from 0, so entry 0 is out of
    // range and the loaded Html turns x.txt into x.htm.
    t.TakeBrowsed(c.path, c.entry);
    EXPECT_EQ(t.FileName(), c.file);
    EXPECT_EQ(t.FormatCode(), c.code);
    EXPECT_EQ(t.BrowseFolder(), "/e/");
  }
}

TEST(ReportExportTarget, AChosenNameWithoutAFolderGoesToTheExportFolder) {
  std::string folder = ExportFolder();
  // Drops a trailing slash so that the expected paths below have just one.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  ReportExportTarget t;
  t.Load("r", ReportExportFormat::Csv);
  t.TakeBrowsed("x.csv", 4);
  EXPECT_EQ(t.FileName(), folder + "/x.csv");
  EXPECT_EQ(t.BrowseFolder(), folder + "/");
}

}  // namespace
}  // namespace vexor
