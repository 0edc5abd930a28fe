// The one Qt application of a benchmark binary, made on first use and kept
// for the whole run. Windows and pictures are drawn off screen unless the
// environment names another platform.
#pragma once

#include <stdlib.h>

#include <QCoreApplication>

namespace bench {

template <class App = QCoreApplication>
App& EnsureApp() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  // Never destroyed: objects the benchmarks keep in statics may outlive main.
  static App* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new App(argc, argv);
  }();
  return *app;
}

}  // namespace bench
