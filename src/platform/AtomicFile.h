// Writing files so that a crash or a full disk never leaves a half-written
// one in place of the old.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace vexor {

// Forces a file's contents to disk.
bool SyncFile(const std::string& path);

// Writes data to a temporary file in the same folder (mode `mode`), flushes
// it, calls beforeRename (tests simulate a crash there) and renames it over
// `file`, then flushes the folder so the rename reaches the disk too. On any
// failure the old file is untouched and the temporary file removed.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& data, mode_t mode = 0600,
                         const std::function<void()>& beforeRename = {});

// As above, but `writer` fills the temporary file through its path (for
// writers that open the file themselves) and says whether it succeeded.
bool WriteFileAtomicallyWith(const std::filesystem::path& file,
                             const std::function<bool(const std::filesystem::path& temporary)>& writer,
                             mode_t mode = 0600);

}  // namespace vexor
