// Whether a message shown to the user carries any of the database engine's
// own (English) result texts.
#pragma once

#include <sqlite3.h>

#include <string>

namespace vexor::test {

// The first of the engine's result texts found in `text`; empty when none.
inline std::string EngineWordsIn(const std::string& text) {
  for (int rc = SQLITE_OK; rc <= SQLITE_WARNING; ++rc) {
    if (const std::string words = sqlite3_errstr(rc); text.find(words) != std::string::npos) return words;
  }
  for (const int rc : {SQLITE_ROW, SQLITE_DONE}) {
    if (const std::string words = sqlite3_errstr(rc); text.find(words) != std::string::npos) return words;
  }
  return {};
}

}  // namespace vexor::test
