/*
 * Keeps named values in one file, reached through a ValueFile made anew for each load or update.
 * The object itself stores just the path it was given, so each call works from the file's present
 * contents. Reading tells a file that could not be loaded apart from a name that is not in it.
 */
#include "platform/FileSecretBackend.h"

#include <utility>

#include "platform/SystemFolders.h"
#include "platform/ValueFile.h"

namespace vexor {

FileSecretBackend::FileSecretBackend(std::string path) : path_(std::move(path)) {}

std::string FileSecretBackend::FilePath() const {
  return path_.empty() ? ProgramConfigFolder() + "secrets.conf" : path_;
}

SecretBackend::ReadResult FileSecretBackend::Read(const std::string& name) {
  const ValueFile::Loaded loaded = ValueFile(FilePath()).Load();
  if (!loaded.ok) return {Status::Failed, {}};
  const auto it = loaded.values.find(name);
  if (it == loaded.values.end()) return {Status::NotFound, {}};
  return {Status::Ok, it->second};
}

SecretBackend::Status FileSecretBackend::Write(const std::string& name, const std::string& value) {
  // ValueFile writes through a fresh mkstemp file, so the result is always 0600.
  const bool ok = ValueFile(FilePath()).Update([&](ValueFile::Values& values) {
    values[name] = value;
    return true;
  });
  return ok ? Status::Ok : Status::Failed;
}

SecretBackend::Status FileSecretBackend::Remove(const std::string& name) {
  const ValueFile::Loaded loaded = ValueFile(FilePath()).Load();
  if (!loaded.ok) return Status::Failed;
  if (!loaded.values.contains(name)) return Status::NotFound;
  bool found = false;
  // The name is looked for again inside Update, since the file may have changed after the separate
  // Load above; `found` carries that second answer out.
  const bool ok = ValueFile(FilePath()).Update([&](ValueFile::Values& values) {
    found = values.erase(name) > 0;
    return found;
  });
  if (!ok) return Status::Failed;
  return found ? Status::Ok : Status::NotFound;
}

}  // namespace vexor
