// Pictures of windows for looking at them: with VEXOR_SHOTS naming a folder,
// a window is shown and saved there as NAME.png; without it nothing happens.
#pragma once

#include <QString>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vexor::test {

inline void WindowShot(QWidget& w, const char* name) {
  const char* folder = std::getenv("VEXOR_SHOTS");
  if (folder == nullptr) return;
  w.show();
  QTest::qWait(200);
  std::filesystem::create_directories(folder);
  (void)w.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

}  // namespace vexor::test
