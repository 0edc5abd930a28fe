// Writing files so that a crash or a full disk never leaves a half-written
// one in place of the old.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/OpenFolder.h"

namespace vexor {

// Writes all of data to fd, again after a signal or a short write; false
// when the system refused.
bool WriteWhole(int fd, std::string_view data);
// Forces a file's contents to disk.
bool SyncFile(const std::string& path);
// Forces a folder's entries (files created, renamed or removed in it) to disk.
bool SyncFolder(const std::filesystem::path& folder);

// Writes data to a temporary file in the same folder (mode `mode`), flushes
// it, calls beforeRename (tests simulate a crash there) and renames it over
// `file`, then flushes the folder so the rename reaches the disk too. On any
// failure the old file is untouched and the temporary file removed.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& data, mode_t mode = 0600,
                         const std::function<void()>& beforeRename = {});

// The same for the file `name` (plain, no "/") of an open folder: the
// temporary file is made, renamed and flushed beneath its descriptor.
bool WriteFileAtomically(const OpenFolder& folder, std::string_view name, std::string_view data, mode_t mode = 0600);

// As WriteFileAtomically, for data made as it is written: `produce` hands it
// piece by piece to `put` (false: the write failed; stop). Each megabyte
// written starts on its way to the disk at once, so the final flush waits
// mostly for the last piece rather than for the whole file.
bool WriteFileAtomicallyStreamed(const std::filesystem::path& file,
                                 const std::function<bool(const std::function<bool(std::string_view)>& put)>& produce,
                                 mode_t mode = 0600);

// As above, but `writer` fills the temporary file through its path (for
// writers that open the file themselves) and says whether it succeeded.
bool WriteFileAtomicallyWith(const std::filesystem::path& file,
                             const std::function<bool(const std::filesystem::path& temporary)>& writer,
                             mode_t mode = 0600);

// Several files written as WriteFileAtomically writes one, made durable
// together: each Add writes its temporary file at once and starts it on its
// way to the disk; Commit flushes them all, renames each into place and
// flushes each folder once. The flushes then mostly find their data written
// already, where one file after another waits for the disk each time. A
// crash still leaves each file whole or as it was. Each file stays open until
// Commit: callers commit every few dozen files.
class AtomicFileBatch {
 public:
  AtomicFileBatch() = default;
  AtomicFileBatch(const AtomicFileBatch&) = delete;
  AtomicFileBatch& operator=(const AtomicFileBatch&) = delete;
  // Removes the temporary files of a batch never committed.
  ~AtomicFileBatch();

  // Entry `Add` returns: its result in Commit's answer. The file `name`
  // (plain, no "/") of `folder`, which stays open until Commit.
  std::size_t Add(const OpenFolder& folder, std::string_view name, std::string_view data, mode_t mode = 0600);
  // Per entry, whether the file is in place; the batch is empty afterwards.
  std::vector<bool> Commit();

 private:
  struct Entry {
    const OpenFolder* folder = nullptr;
    std::string name;
    std::string temporary;  // empty: writing it failed, nothing left
    int fd = -1;            // kept open for Commit's flush
  };
  std::vector<Entry> entries_;
};

}  // namespace vexor
