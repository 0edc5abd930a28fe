// Not run by CTest: draws the day, period and monthly graphs of the test
// catalogue and saves the windows, to look at them under a real display.
//   VEXOR_SHOT_DIR=dir QT_QPA_PLATFORM=xcb xvfb-run ./views_graph_tests
//     --gtest_also_run_disabled_tests --gtest_filter='*Screenshot*'
#include <gtest/gtest.h>

#include <QPixmap>
#include <cstdlib>

#include "test_catalogue_fixture.h"

namespace vexor::graph {
namespace {

TEST(xGraphLook, DISABLED_Screenshot) {
  const char* dir = std::getenv("VEXOR_SHOT_DIR");
  if (dir == nullptr) GTEST_SKIP() << "VEXOR_SHOT_DIR not set";
  test::GraphFixture f;
  f.graph.resize(640, 320);
  const struct {
    std::int32_t code;
    const char* file;
  } shots[] = {{2, "graph-day.png"}, {25, "graph-period.png"}, {125, "graph-monthly.png"}};
  for (const auto& s : shots) {
    f.graph.ShowGraph(s.code);
    if (s.code == 2) f.graph.State().SelectedBars[40] = true, f.graph.ShowGraph(0);
    QApplication::processEvents();
    EXPECT_TRUE(f.graph.grab().save(QString::fromUtf8(dir) + "/" + s.file));
  }
}

}  // namespace
}  // namespace vexor::graph
