// The tables of a registrar's database as channels_rows.py prints them, its
// errors after them.
#pragma once

#include <QProcess>
#include <QString>
#include <string>

#include "support/PtySimulator.h"
#include "support/SourcePath.h"

namespace vexor::test {

inline std::string ChannelRows(const std::string& path) {
  QProcess p;
  p.start(
      QString::fromStdString(PtySimulator::kPython),
      {QString::fromStdString((TestSourceDir(__FILE__) / "channels_rows.py").string()), QString::fromStdString(path)});
  if (!p.waitForFinished(60000)) return "python3 did not finish";
  return p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
}

}  // namespace vexor::test
