// Helpers shared by the database procedures: the percentage progress line,
// work files beside a database, and quoting in messages.
#pragma once

#include <string>

#include "units/framework/modSyncMarks.h"

namespace vexor {

// Draws "<line> (<percent>%) ..." each time the whole percentage changes; the
// count runs on across every table of one pass.
class ProgressCounter {
 public:
  ProgressCounter(const DatabaseProgress& sink, std::string line, long long total);
  // Draws "<line> ...".
  void Start();
  void Step();
  // Draws "<line> (100%)" unless 100 was the last percentage drawn.
  void Finish();

 private:
  const DatabaseProgress& sink_;
  std::string line_;
  long long total_;
  long long count_ = 0;
  int last_ = -1;
};

// A free name in the folder of path, for a work file that is renamed into
// place when complete (DaoWorkPathBeside).
std::string WorkPathBeside(const std::string& path);

// quote + text + quote, as the messages write paths.
inline std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace vexor
