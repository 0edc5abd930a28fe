// What the analyser window tests share.
#pragma once

#include <QImage>
#include <QWidget>

#include "platform/ProgramIcons.h"

namespace vexor::test {

// The window's small icon is the analyser's own picture (not the
// application's, which a window without an icon of its own shows).
inline bool ShowsAnalyserIcon(const QWidget& w) {
  const QImage analyser = LoadProgramIconResource("icSuppCircutor", 16).toImage();
  if (analyser.isNull()) return false;
  const QImage shown = w.windowIcon().pixmap(16, 16).toImage();
  return shown.convertToFormat(QImage::Format_ARGB32) == analyser.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace vexor::test
