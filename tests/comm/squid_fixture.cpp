// A private squid for the proxy authentication tests.
#include "squid_fixture.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>
#include <fstream>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "socket_fixture.h"

namespace vexor::test {

namespace {
const char* const kNcsaHelper = "/usr/lib/squid/basic_ncsa_auth";
}

bool SquidProxy::Installed() {
  return !QStandardPaths::findExecutable("squid", {"/usr/sbin", "/usr/bin"}).isEmpty() &&
         !QStandardPaths::findExecutable("htpasswd").isEmpty() && QFile::exists(kNcsaHelper);
}

SquidProxy::~SquidProxy() {
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
      process_->kill();
      process_->waitForFinished(5000);
    }
  }
}

std::string SquidProxy::Start(const std::filesystem::path& dir, const std::string& user, const std::string& password) {
  namespace fs = std::filesystem;
  // Squid started by root works as its own user: it must read and write here.
  const fs::path logs = dir / "logs";
  fs::create_directories(logs);
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  fs::permissions(logs, fs::perms::all);
  const fs::path passwd = dir / "passwd";
  QProcess htpasswd;
  htpasswd.start("htpasswd", {"-bc", QString::fromStdString(passwd.string()), QString::fromStdString(user),
                              QString::fromStdString(password)});
  if (!htpasswd.waitForFinished(10000) || htpasswd.exitCode() != 0)
    return "htpasswd failed: " + htpasswd.readAllStandardError().toStdString();
  fs::permissions(passwd,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // The port is picked free but squid binds it later: another program may take
  // it in between, so a squid that ends at once is started again on another.
  std::string why;
  for (int attempt = 0; attempt < 3; ++attempt) {
    why = StartOn(dir, logs, passwd);
    if (why.empty() || why.rfind("squid ended", 0) != 0) return why;
  }
  return why;
}

std::string SquidProxy::StartOn(const std::filesystem::path& dir, const std::filesystem::path& logs,
                                const std::filesystem::path& passwd) {
  namespace fs = std::filesystem;
  port_ = UnusedPort();
  const fs::path conf = dir / "squid.conf";
  {
    std::ofstream out(conf);
    out << "http_port 127.0.0.1:" << port_ << "\n"
        << "pid_filename " << (logs / "squid.pid").string() << "\n"
        << "access_log stdio:" << (logs / "access.log").string() << "\n"
        << "cache_log " << (logs / "cache.log").string() << "\n"
        << "cache_store_log none\ncache deny all\ncache_mem 8 MB\npinger_enable off\n"
        << "coredump_dir " << logs.string() << "\n"
        << "auth_param basic program " << kNcsaHelper << " " << passwd.string() << "\n"
        << "auth_param basic children 1 startup=1\nauth_param basic realm test\n"
        << "acl authed proxy_auth REQUIRED\nhttp_access allow authed\nhttp_access deny all\n"
        << "shutdown_lifetime 0 seconds\n";
  }
  process_ = std::make_unique<QProcess>();
  process_->setProcessChannelMode(QProcess::MergedChannels);
  // Squid must end with this program even when a test crashes. The signal
  // asked for below is cleared by a change of user, which squid started by
  // root would make itself: root hands it its user here, before the exec.
  bool drop = false;
  uid_t uid = 0;
  gid_t gid = 0;
  if (geteuid() == 0) {
    if (const struct passwd* pw = getpwnam("proxy")) {
      drop = true;
      uid = pw->pw_uid;
      gid = pw->pw_gid;
    }
  }
  const pid_t parent = getpid();
  process_->setChildProcessModifier([drop, uid, gid, parent] {
    if (drop && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(127);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
  });
  process_->start(QStandardPaths::findExecutable("squid", {"/usr/sbin", "/usr/bin"}),
                  {"-N", "-f", QString::fromStdString(conf.string())});
  if (!process_->waitForStarted(10000)) return "squid did not start";
  // Ready once it accepts connections.
  for (int i = 0; i < 400; ++i) {
    if (process_->state() == QProcess::NotRunning) return "squid ended: " + process_->readAll().toStdString();
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port_);
    if (probe.waitForConnected(100)) return {};
    QThread::msleep(50);
  }
  return "squid did not listen";
}

}  // namespace vexor::test
