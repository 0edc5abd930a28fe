// Program entry: for now an empty main window titled like every message box.
#include <QApplication>
#include <QMainWindow>
#include <QString>

#include "app/AppInfo.h"
#include "units/registry/RegisterAllUnitTypes.h"

int main(int argc, char** argv) {
  vexor::RegisterAllUnitTypes();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("VexorMondrel"));
  QMainWindow window;
  window.setWindowTitle(QString::fromUtf8(vexor::kAppTitle.data(), static_cast<int>(vexor::kAppTitle.size())));
  window.resize(1024, 700);
  window.show();
  return QApplication::exec();
}
