/*
 * Makes one process the holder of a data root and lets other processes reach it. Check takes the
 * lock file first and only then opens the local server, so owning the lock is what entitles a copy
 * to the socket path. A copy that fails to get the lock uses Send to pass "show" to the holder.
 * There, Accept feeds the bytes to an InstanceLineReader and turns the finished command into a
 * signal. Release undoes Check in reverse order.
 */
#include "app/shell/SingleInstance.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <filesystem>

#include "platform/moduleRegistry.h"

namespace vexor {

// Keeps the partial line between calls, so a command may arrive in pieces: "sh" gives Pending,
// then "ow" and a line feed give Show.
InstanceCommand InstanceLineReader::Feed(std::string_view bytes) {
  if (done_) return InstanceCommand::Reject;
  for (char c : bytes) {
    if (c == '\n') {
      done_ = true;
      if (line_ == "show") return InstanceCommand::Show;
      if (line_ == "quit") return InstanceCommand::Quit;
      return InstanceCommand::Reject;
    }
    line_ += c;
    // The line feed counts towards the limit: 15 characters may precede it, and a 16th rejects the
    // line at once, so a peer that never ends its line cannot grow the buffer.
    if (line_.size() >= kMaxInstanceLine) {
      done_ = true;
      return InstanceCommand::Reject;
    }
  }
  return InstanceCommand::Pending;
}

std::string InstanceServerPath(const std::string& dataRoot) {
  const QString canonical = QFileInfo(QString::fromStdString(dataRoot)).canonicalFilePath();
  // canonicalFilePath is empty for a folder that does not exist, hence the fallback to the path as
  // given. Check creates the folder first, so that different spellings of one path give the same
  // name.
  const QByteArray key = (canonical.isEmpty() ? QString::fromStdString(dataRoot) : canonical).toUtf8();
  // 24 hex digits keep the name short, since Unix socket paths have a small length limit.
  const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  return (dir + QStringLiteral("/vexormondrel-") + QString::fromLatin1(hash)).toStdString();
}

std::string OwnProgramFileName() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
}

std::int32_t CountInstances(const std::string& programFileName) {
  std::int32_t count = 0;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  const uid_t me = ::getuid();
  while (dirent* e = ::readdir(proc)) {
    const std::string name = e->d_name;
    // Only the all-digit entries of /proc are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string dir = "/proc/" + name;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || st.st_uid != me) continue;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink(dir + "/exe", ec);
    // A process that ended meanwhile, or whose link cannot be read, is left out. The calling
    // process counts itself when given its own file name.
    if (!ec && exe.filename().string() == programFileName) ++count;
  }
  ::closedir(proc);
  return count;
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}
SingleInstance::~SingleInstance() = default;

void SingleInstance::Release() {
  // The server goes before the lock: closing it removes the socket file, which could otherwise
  // already belong to the next holder.
  server_.reset();
  if (lock_) lock_->unlock();
  lock_.reset();
}

bool SingleInstance::Send(const std::string& dataRoot, std::string_view command, int waitMs) {
  const QDeadlineTimer deadline(waitMs);
  // Tries at least once, even with no wait time. Repeating covers a holder that has its lock but
  // is not listening yet. True means the line was written, not that the holder acted on it.
  do {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(InstanceServerPath(dataRoot)));
    if (socket.waitForConnected(200)) {
      socket.write(QByteArray(command.data(), static_cast<qsizetype>(command.size())) + '\n');
      const bool sent = socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 100)));
      socket.disconnectFromServer();
      if (sent) return true;
    }
    QThread::msleep(50);
  } while (!deadline.hasExpired());
  return false;
}

SingleInstance::Outcome SingleInstance::Check(const std::string& dataRoot, int answerWaitMs) {
  std::string enabled;
  RegistryGetValue(RegRoot::CurrentUser, "InstancesCheckEnabled", "True", enabled);
  checkDisabled_ = enabled != "True";
  if (checkDisabled_) return Outcome::Disabled;

  QDir().mkpath(QString::fromStdString(dataRoot));
  // The lock decides who holds the data root, so two copies started together
  // cannot both see the other and both end. A holder that died leaves a lock
  // whose process is gone, which QLockFile takes over.
  auto lock = std::make_unique<QLockFile>(QString::fromStdString(dataRoot) + QStringLiteral("/.vexormondrel.lock"));
  // Zero turns off expiry by age, so a long-running holder keeps its lock; only a dead process
  // makes it stale.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) {
    return Send(dataRoot, "show", answerWaitMs) ? Outcome::ShownOther : Outcome::Unreachable;
  }
  lock_ = std::move(lock);
  const QString path = QString::fromStdString(InstanceServerPath(dataRoot));
  // A holder that crashed leaves its socket file, which would make listen fail. Removing it is
  // right only with the lock held, or it would cut off a running copy.
  QLocalServer::removeServer(path);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->setMaxPendingConnections(4);
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::Accept);
  server_->listen(path);
  return Outcome::First;
}

bool SingleInstance::SoleCopyOnDataRoot() const {
  if (lock_) return true;
  // The count includes this process, so 1 means alone.
  return checkDisabled_ && CountInstances(OwnProgramFileName()) <= 1;
}

namespace {
// Asks the kernel for the user at the other end of the socket, so nothing the peer sends affects
// the answer.
bool PeerIsThisUser(QLocalSocket* socket) {
  ucred cred{};
  socklen_t len = sizeof cred;
  const auto fd = static_cast<int>(socket->socketDescriptor());
  return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}
}  // namespace

void SingleInstance::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!PeerIsThisUser(socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // Each connection has its own reader, kept alive by the lambda below.
    auto reader = std::make_shared<InstanceLineReader>();
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader] {
      // Up to 17 bytes is enough to decide: 16 without a line feed are already rejected, so
      // Pending leaves nothing unread.
      const QByteArray bytes = socket->read(kMaxInstanceLine + 1);
      switch (reader->Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        case InstanceCommand::Pending: return;
        case InstanceCommand::Show:
          // Closed before the signal, so that listeners run with this connection already finished.
          socket->abort();
          Q_EMIT ShowRequested();
          return;
        case InstanceCommand::Quit:
          socket->abort();
          Q_EMIT QuitRequested();
          return;
        case InstanceCommand::Reject: socket->abort(); return;
      }
    });
  }
}

}  // namespace vexor
