/*
 * Looks pictures up by name, in the image lists and among the program's icon resources, and checks
 * both what is found and what is refused. Unknown names give a null pixmap, which is how the tests
 * tell the two apart. Pictures that have to differ are compared as images, and the pictures of
 * each list are also saved as a sheet.
 */
#include "ui/ShellPictures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/ProgramIcons.h"
#include "support/PictureSheet.h"

namespace vexor::test {
namespace {


TEST(ShellPictures, ImageListsHoldEveryNamedKey) {
  const std::pair<const char*, std::vector<std::string>> lists[] = {
      {"imlWebServices",
       {"ServerEnabled", "ServerDisabled", "WebOpSynchronize", "WebOpUpload", "WebOpDownload", "WebOpDelete",
        "WebOpTimer", "WebOpNone"}},
      {"imlxPanelReports", {"PrintGrayed", "Print", "CopyGrayed", "Copy", "ExportGrayed", "Export"}},
      {"imlxPanelOperation",
       {"Dots0", "Dots1", "Dots2", "Dots3", "Dots4", "Dots5", "GreenOn", "GreenOff", "YellowOn", "YellowOff", "RedOn",
        "RedOff", "ConnectionOn", "ConnectionOff"}},
      {"imlMenuItemBitmaps", {"1", "2", "3"}},
      {"imlMousePointers", {"hiperlink"}},
  };
  for (const auto& [list, keys] : lists) {
    SCOPED_TRACE(list);
    // Both sides are sorted, so the order of the keys is free, but a missing, extra or doubled key
    // still fails.
    std::vector<std::string> held = ImageListKeys(list);
    std::sort(held.begin(), held.end());
    std::vector<std::string> wanted = keys;
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(held, wanted);
    std::vector<QPixmap> sheet;
    for (const std::string& key : keys) {
      const QPixmap pm = ImageListPicture(list, key);
      EXPECT_FALSE(pm.isNull()) << key;
      sheet.push_back(pm);
    }
    SaveSheet(sheet, (std::string("i15r-") + list + ".png").c_str());
  }
  // A key counts only within its own list: "Print" exists, but in another one. An unknown list
  // gives a null picture too.
  EXPECT_TRUE(ImageListPicture("imlWebServices", "Print").isNull());
  EXPECT_TRUE(ImageListPicture("imlNone", "Print").isNull());
  // A greyed picture is the same drawing in greys only.
  const QImage grey = ImageListPicture("imlxPanelReports", "PrintGrayed").toImage();
  const QImage colour = ImageListPicture("imlxPanelReports", "Print").toImage();
  EXPECT_NE(grey, colour);
  for (int y = 0; y < grey.height(); ++y) {
    for (int x = 0; x < grey.width(); ++x) {
      // Equal red, green and blue in each pixel means no colour is left; transparency is not
      // compared.
      const QRgb px = grey.pixel(x, y);
      EXPECT_EQ(qRed(px), qGreen(px));
      EXPECT_EQ(qGreen(px), qBlue(px));
    }
  }
  // Lit and dark lamps differ; the activity dots grow one by one.
  EXPECT_NE(ImageListPicture("imlxPanelOperation", "GreenOn").toImage(),
            ImageListPicture("imlxPanelOperation", "GreenOff").toImage());
  EXPECT_NE(ImageListPicture("imlxPanelOperation", "Dots2").toImage(),
            ImageListPicture("imlxPanelOperation", "Dots3").toImage());
}

TEST(ProgramIcons, ResourcesByName) {
  const QImage frame7 = ProgramIconPixmap(16, 7).toImage();
  struct Case {
    const char* name;
    bool found;
  };
  // Letter case does not matter. The program's icon is found by its bare name or with exactly two
  // digits from 00 to 39, so "7", "007", "x1" and "40" are refused. The analyser's icon takes no
  // number, and a name cut short does not match.
  for (const Case& c : {Case{"ICVEXORMONDREL", true}, Case{"icVexorMondrel00", true}, Case{"ICVEXORMONDREL39", true},
                        Case{"ICVEXORMONDREL07", true}, Case{"ICVEXORMONDREL40", false}, Case{"ICVEXORMONDREL7", false},
                        Case{"ICVEXORMONDRELx1", false}, Case{"", false}, Case{"ICVEXORMONDREL007", false},
                        Case{"icSuppCircutor", true}, Case{"ICSUPPCIRCUTOR", true}, Case{"icSuppCircutor0", false},
                        Case{"icSuppCircuto", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(!LoadProgramIconResource(c.name, 16).isNull(), c.found);
  }
  // The number in the name is the frame index counted from 0, so 07 is the picture drawn for frame
  // 7.
  EXPECT_EQ(LoadProgramIconResource("ICVEXORMONDREL07", 16).toImage(), frame7);
  EXPECT_EQ(LoadProgramIconResource("ICVEXORMONDREL", 48).size(), QSize(48, 48));
  // The analyser's icon is a picture of its own, drawn at the size asked.
  const QImage analyser = LoadProgramIconResource("icSuppCircutor", 16).toImage();
  EXPECT_NE(analyser, ProgramIconPixmap(16).toImage());
  EXPECT_EQ(LoadProgramIconResource("icSuppCircutor", 32).size(), QSize(32, 32));
  // Every frame is its own step, and none is the still icon.
  std::set<QByteArray> frames;
  // Equal pictures collapse into one entry of the set, so the final count of frames plus one is
  // reached only if no two are alike. QByteArray copies the pixels, which is needed because the
  // image is gone after each pass.
  for (int i = 0; i < kProgramIconFrames; ++i) {
    const QImage image = ProgramIconPixmap(16, i).toImage();
    frames.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), static_cast<int>(image.sizeInBytes())));
  }
  const QImage still = ProgramIconPixmap(16).toImage();
  frames.insert(QByteArray(reinterpret_cast<const char*>(still.constBits()), static_cast<int>(still.sizeInBytes())));
  EXPECT_EQ(frames.size(), static_cast<std::size_t>(kProgramIconFrames + 1));
}

}  // namespace
}  // namespace vexor::test
