#include "ui/ProgressWindowSink.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "ui/Controls.h"

namespace vexor {
namespace {

// A task's progress reaches the program's progress window over its owner,
// from an empty bar, and leaves it hidden at the end.
TEST(ProgressWindowSink, ShowsTheTaskInTheProgressWindow) {
  QWidget owner;
  ProgressWindowSink sink(&owner);
  SimulationProgress& progress = sink;
  ProgressWindow().Bar().Value(70);
  progress.Show("Pesquisando períodos de faturamento...");
  frmProgress& w = ProgressWindow();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.parentWidget(), &owner);
  EXPECT_EQ(w.Caption(), QString::fromUtf8("Pesquisando períodos de faturamento..."));
  EXPECT_EQ(w.Bar().Value(), 0);
  progress.Progress(40);
  EXPECT_EQ(w.Bar().Value(), 40);
  progress.Progress(140);
  EXPECT_EQ(w.Bar().Value(), 100);
  progress.Hide();
  EXPECT_FALSE(w.isVisible());
  UnloadProgressWindow();
}

// A task may show the window over a window that closes before the next task:
// the progress window goes with its owner, and the next one is new.
TEST(ProgressWindowSink, TheProgressWindowOutlivesNoOwner) {
  auto* owner = new QWidget;
  ProgressWindowSink(owner).Show("Relatório");
  delete owner;
  ProgressWindowSink sink;
  sink.Show("Exportação");
  EXPECT_EQ(ProgressWindow().Caption(), QStringLiteral("Exportação"));
  EXPECT_EQ(ProgressWindow().parentWidget(), nullptr);
  sink.Hide();
  UnloadProgressWindow();
}

}  // namespace
}  // namespace vexor
