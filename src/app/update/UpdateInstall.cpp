// The install of a downloaded program file.
#include "app/update/UpdateInstall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

namespace vexor::update {

namespace {

namespace fs = std::filesystem;

// Replaces a program file with a downloaded one so that the program's name refers to a complete
// file at every moment. InstallProgramFile copies the download under a temporary name in the
// program's folder, and CopyVerified checks the bytes against the manifest on the way. After the
// copy is flushed and closed, the old file gets a second name as backup and a rename puts the new
// one in place. A failure before the rename leaves the program file as it was.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Gives up ownership: the destructor then sees -1 and closes nothing, and the caller must close
  // the returned descriptor.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take fewer bytes than asked: if 4096 of 65536 go out, the next turn sends the
    // remaining 61440.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies while verifying; false (errno or error text set) on any failure.
bool CopyVerified(int in, int out, const session::UpdateManifest& manifest, std::string& error) {
  session::DownloadVerifier verifier(manifest);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = Errno("read");
      return false;
    }
    if (n == 0) break;
    const std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
    // Checked before the write, so a chunk that the verifier refuses is not copied.
    if (!verifier.Append(chunk)) {
      error = "downloaded file larger than its manifest";
      return false;
    }
    if (!WriteAll(out, chunk.data(), chunk.size())) {
      error = Errno("write");
      return false;
    }
  }
  if (!verifier.Finish()) {
    error = "downloaded file does not match its manifest";
    return false;
  }
  return true;
}

// Flushes the directory entries, so that the rename itself lasts through a power loss. It is best
// effort: by then the new file is in place, and a failure here does not change the result.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

fs::path BackupPathFor(const fs::path& programFile) {
  fs::path backup = programFile;
  backup += ".anterior";
  return backup;
}

InstallResult InstallProgramFile(const fs::path& downloaded, const fs::path& programFile,
                                 const session::UpdateManifest& manifest) {
  InstallResult r;
  const fs::path folder = programFile.parent_path().empty() ? fs::path(".") : programFile.parent_path();
  // Creating, linking and renaming need write and search permission on the folder, not on the
  // program file. The file itself must exist because the backup is a link to it.
  if (::access(folder.c_str(), W_OK | X_OK) != 0 || ::access(programFile.c_str(), F_OK) != 0) {
    r.Status = InstallStatus::FolderNotWritable;
    r.Error = Errno(("program folder " + folder.string()).c_str());
    return r;
  }

  Fd in(::open(downloaded.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (in.get() < 0) {
    r.Error = Errno("open downloaded file");
    return r;
  }
  // A fresh name each time: nothing left by an earlier attempt is reused.
  std::random_device rd;
  fs::path fresh;
  int created = -1;
  for (int attempt = 0; attempt < 100 && created < 0; ++attempt) {
    // The new file lies in the program's own folder because rename cannot cross file systems.
    fresh = folder / ("." + programFile.filename().string() + ".novo-" + std::to_string(rd() % 1000000000u));
    created = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
    // Only a name already taken leads to another attempt; other errors end the install at once.
    if (created < 0 && errno != EEXIST) {
      r.Status = errno == EACCES || errno == EROFS || errno == EPERM ? InstallStatus::FolderNotWritable
                                                                      : InstallStatus::Failed;
      r.Error = Errno("create new program file");
      return r;
    }
  }
  if (created < 0) {
    r.Error = "no free name for the new program file";
    return r;
  }
  Fd out(created);
  // Every failure after the creation must leave through here, or the temporary file stays in the
  // folder.
  auto abandon = [&](std::string error) {
    ::unlink(fresh.c_str());
    r.Status = InstallStatus::Failed;
    r.Error = std::move(error);
    return r;
  };
  std::string error;
  if (!CopyVerified(in.get(), out.get(), manifest, error)) return abandon(error);
  // The umask may have taken bits away from the mode given at creation.
  if (::fchmod(out.get(), 0755) != 0) return abandon(Errno("chmod"));
  // Flushed before the rename, so that a crash cannot leave the program's name on a file whose
  // data never reached the disk.
  if (::fsync(out.get()) != 0) return abandon(Errno("fsync"));
  // Released first, so that the destructor does not close the same descriptor number a second
  // time.
  if (::close(out.release()) != 0) return abandon(Errno("close"));

  const fs::path backup = BackupPathFor(programFile);
  // link does not overwrite an existing name, so the previous backup has to go first; having none
  // is fine.
  if (::unlink(backup.c_str()) != 0 && errno != ENOENT) return abandon(Errno("remove old backup"));
  if (::link(programFile.c_str(), backup.c_str()) != 0) return abandon(Errno("keep backup"));
  // The rename swaps the name in one step, and the old file stays reachable through the backup
  // link.
  if (::rename(fresh.c_str(), programFile.c_str()) != 0) return abandon(Errno("rename"));
  SyncFolder(folder);
  r.Status = InstallStatus::Installed;
  return r;
}

std::int32_t DownloadPercent(std::int64_t bytesReceived, std::int64_t bytesTotal) {
  if (bytesTotal <= 0 || bytesReceived <= 0) return 0;
  if (bytesReceived >= bytesTotal) return 100;
  // received < total, so received * 100 / total < 100; split to stay in 64 bits.
  const std::int64_t whole = bytesReceived / bytesTotal * 100;
  const std::int64_t rest = bytesReceived % bytesTotal;
  // The product is taken in 128 bits because rest * 100 can pass the 64-bit range. The division
  // cuts down: 5 of 8 bytes gives 500 / 8 = 62.
  const auto part = static_cast<std::int64_t>(static_cast<__int128>(rest) * 100 / bytesTotal);
  return static_cast<std::int32_t>(whole + part);
}

}  // namespace vexor::update
