/*
 * Hands out the two export extensions as references to strings that live until exit.
 */
#include "platform/modOffice.h"

namespace vexor {

const std::string& GetSpreadsheetExtension() {
  static const std::string extension = "xlsx";
  return extension;
}

const std::string& GetDocumentExtension() {
  static const std::string extension = "docx";
  return extension;
}

}  // namespace vexor
