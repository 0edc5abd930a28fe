// Putting a verified program file in place of the running one: a new file
// beside it (created exclusively, mode 0755, flushed), the old one kept as a
// hard link under a backup name, then one rename. Nothing is elevated; a
// folder the user cannot write is left alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/session/UpdateManifest.h"

namespace vexor::update {

enum class InstallStatus { Installed, FolderNotWritable, Failed };

struct InstallResult {
  InstallStatus Status = InstallStatus::Failed;
  std::string Error;  // for the log
};

// The backup name of a program file: "<name>.anterior" in its folder.
std::filesystem::path BackupPathFor(const std::filesystem::path& programFile);

// The downloaded file is checked again against the manifest while it is
// copied, so a file changed after the download never reaches the folder.
InstallResult InstallProgramFile(const std::filesystem::path& downloaded, const std::filesystem::path& programFile,
                                 const session::UpdateManifest& manifest);

// Whole percent of a download, 0 while the total is unknown, never above
// 100; exact for any 64-bit sizes.
std::int32_t DownloadPercent(std::int64_t bytesReceived, std::int64_t bytesTotal);

}  // namespace vexor::update
