// Extensions of the spreadsheet and document exports: the newer formats are
// written by the program itself, so they are always available.
#pragma once

#include <string>

namespace vexor {

// "xlsx" and "docx", without the point.
const std::string& GetSpreadsheetExtension();
const std::string& GetDocumentExtension();

}  // namespace vexor
