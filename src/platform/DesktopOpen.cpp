#include "platform/DesktopOpen.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/SystemFolders.h"

namespace vexor {

bool OpenWithDefaultProgram(const std::string& path) {
  if (path.empty()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

std::string FileNotOpenedMessage(const std::string& path) {
  return "O arquivo foi exportado, mas nenhum programa deste computador o abriu. Ele está em \"" + path + "\".";
}

bool OpenLogFile() { return OpenWithDefaultProgram(DataFolder() + "Log.txt"); }

bool FindProgramForExtension(const std::string& file, std::string_view /*extension*/, bool testOnly) {
  if (testOnly) return true;
  return OpenWithDefaultProgram(file);
}

}  // namespace vexor
