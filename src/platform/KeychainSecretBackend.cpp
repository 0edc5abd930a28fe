/*
 * Turns QtKeychain's asynchronous jobs into calls that return a finished result. Each operation
 * builds a job on the stack, with the secret's name as its key, and a shared helper waits for it
 * in a local event loop and maps its error to a Status. Without an application object the answer
 * is Unavailable and no job starts.
 */
#include "platform/KeychainSecretBackend.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

namespace vexor {
namespace {

const QString kService = QStringLiteral("VexorMondrel");

SecretBackend::Status StatusOf(QKeychain::Error error) {
  switch (error) {
    case QKeychain::NoError: return SecretBackend::Status::Ok;
    case QKeychain::EntryNotFound: return SecretBackend::Status::NotFound;
    // Without a session bus or a secret service QtKeychain reports OtherError.
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError: return SecretBackend::Status::Unavailable;
    // A denied access ends here, for example: the service is there but refused, which differs from
    // having none.
    default: return SecretBackend::Status::Failed;
  }
}

// Runs a keychain job to its end; the jobs answer over D-Bus through the event loop.
SecretBackend::Status Run(QKeychain::Job& job) {
  // The job lives on the caller's stack and its error is read after it finishes, so it must not
  // delete itself.
  job.setAutoDelete(false);
  job.setInsecureFallback(false);  // never QtKeychain's own clear-text store
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  // Clicks and keys wait until the job ends, so they cannot start another action in the middle of
  // this one; other events still run.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return StatusOf(job.error());
}

bool HasEventLoop() { return QCoreApplication::instance() != nullptr; }

}  // namespace

SecretBackend::ReadResult KeychainSecretBackend::Read(const std::string& name) {
  if (!HasEventLoop()) return {Status::Unavailable, {}};
  QKeychain::ReadPasswordJob job(kService);
  job.setKey(QString::fromStdString(name));
  const Status status = Run(job);
  if (status != Status::Ok) return {status, {}};
  return {Status::Ok, job.textData().toStdString()};
}

SecretBackend::Status KeychainSecretBackend::Write(const std::string& name, const std::string& value) {
  if (!HasEventLoop()) return Status::Unavailable;
  QKeychain::WritePasswordJob job(kService);
  job.setKey(QString::fromStdString(name));
  job.setTextData(QString::fromStdString(value));
  return Run(job);
}

SecretBackend::Status KeychainSecretBackend::Remove(const std::string& name) {
  if (!HasEventLoop()) return Status::Unavailable;
  QKeychain::DeletePasswordJob job(kService);
  job.setKey(QString::fromStdString(name));
  return Run(job);
}

}  // namespace vexor
