// The unit files the program met damaged while it ran (the engine answered
// that a file is malformed). They are noted beside the files, so that the next
// start, however the program stopped, runs the full check that repairs them
// and marks what they lost.
#pragma once

#include <string>

namespace vexor {

inline constexpr const char* kDamagedFilesNoteName = ".Bancos danificados";

// Notes file in the note of its own folder; false when that cannot be written.
bool NoteDamagedFile(const std::string& file);
// Takes file off the note of its folder, repaired while the program ran (the
// note goes with its last file); false when the note cannot be rewritten.
bool ClearDamagedFile(const std::string& file);
// Whether files of dataFolder were noted; the note goes, as the check it asks
// for is about to run.
bool TakeDamagedFilesNote(const std::string& dataFolder);

}  // namespace vexor
