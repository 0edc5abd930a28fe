/*
 * Hands files, folders and addresses to the desktop through Qt and words the Portuguese messages
 * for when nothing opens them. The openers only report success as a bool; they show nothing
 * themselves, so a false is for the caller to pair with the matching message.
 */
#include "platform/DesktopOpen.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/SystemFolders.h"

namespace vexor {

bool OpenWithDefaultProgram(const std::string& path) {
  if (path.empty()) return false;
  // fromLocalFile keeps a "#" or "%" in a file name as part of the path, where parsing it as a URL
  // would give it a meaning.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

std::string FileNotOpenedMessage(const std::string& path) {
  return "O arquivo foi exportado, mas nenhum programa deste computador o abriu. Ele está em \"" + path + "\".";
}

std::string LogFilePath() { return DataFolder() + "Log.txt"; }

std::string LogNotOpenedMessage(const std::string& path) {
  return "Nenhum programa deste computador abriu o arquivo de log do Sistema. Ele está em \"" + path + "\".";
}

std::string FolderNotOpenedMessage(const std::string& folder) {
  return "Nenhum programa deste computador abriu a pasta. Ela está em \"" + folder + "\".";
}

bool OpenAddress(const std::string& address) {
  if (address.empty()) return false;
  return QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}

std::string AddressNotOpenedMessage(const std::string& address) {
  return "Nenhum programa deste computador abriu o endereço \"" + address + "\".";
}

bool FindProgramForExtension(const std::string& file, std::string_view /*extension*/, bool testOnly) {
  if (testOnly) return true;
  return OpenWithDefaultProgram(file);
}

}  // namespace vexor
