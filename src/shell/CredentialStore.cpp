#include "shell/CredentialStore.h"

#include <QDebug>
#include <QEventLoop>
#include <QTimer>

#ifdef VTL_HAVE_QTKEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace vtl {

namespace {

const QString kService = QStringLiteral("VTLClient");
TCredentialStore *GInstalled = nullptr;

#ifdef VTL_HAVE_QTKEYCHAIN
// Runs Ijob to its end, or until Itimeout; false (with Ierror) on failure.
bool RunJob(QKeychain::Job &Ijob, int Itimeout, QString &Ierror) {
  Ijob.setAutoDelete(false);
  Ijob.setInsecureFallback(false);
  QEventLoop loop;
  bool done = false;
  QObject::connect(&Ijob, &QKeychain::Job::finished, &loop, [&] {
    done = true;
    loop.quit();
  });
  QTimer::singleShot(Itimeout, &loop, &QEventLoop::quit);
  Ijob.start();
  if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!done) {
    Ierror = QStringLiteral("no answer");
    return false;
  }
  if (Ijob.error() == QKeychain::NoError) return true;
  Ierror = Ijob.errorString();
  return false;
}
#endif

}  // namespace

TCredentialStore &GCredentialStore() {
  static TSystemCredentialStore system;
  return GInstalled ? *GInstalled : system;
}

TCredentialStore *SetCredentialStore(TCredentialStore *Istore) {
  TCredentialStore *old = GInstalled;
  GInstalled = Istore;
  return old;
}

void TSystemCredentialStore::MarkUnavailable(const QString &Ireason) {
  if (FUnavailable) return;
  FUnavailable = true;
  qInfo().noquote() << QStringLiteral("记住密码不可用: no credential store (%1); the password is not remembered.").arg(Ireason);
}

#ifdef VTL_HAVE_QTKEYCHAIN
bool TSystemCredentialStore::WritePassword(const QString &Ikey, const QString &Ipassword) {
  if (FUnavailable) return false;
  QKeychain::WritePasswordJob job(kService);
  job.setKey(Ikey);
  job.setTextData(Ipassword);
  QString error;
  if (RunJob(job, FTimeoutMs, error)) return true;
  MarkUnavailable(error);
  return false;
}

QString TSystemCredentialStore::ReadPassword(const QString &Ikey) {
  if (FUnavailable) return QString();
  QKeychain::ReadPasswordJob job(kService);
  job.setKey(Ikey);
  QString error;
  if (RunJob(job, FTimeoutMs, error)) return job.textData();
  // A store that answers "nothing there" is a working store.
  if (job.error() != QKeychain::EntryNotFound) MarkUnavailable(error);
  return QString();
}

void TSystemCredentialStore::DeletePassword(const QString &Ikey) {
  if (FUnavailable) return;
  QKeychain::DeletePasswordJob job(kService);
  job.setKey(Ikey);
  QString error;
  if (!RunJob(job, FTimeoutMs, error) && job.error() != QKeychain::EntryNotFound) MarkUnavailable(error);
}
#else
bool TSystemCredentialStore::WritePassword(const QString &, const QString &) {
  MarkUnavailable(QStringLiteral("built without QtKeychain"));
  return false;
}
QString TSystemCredentialStore::ReadPassword(const QString &) {
  MarkUnavailable(QStringLiteral("built without QtKeychain"));
  return QString();
}
void TSystemCredentialStore::DeletePassword(const QString &) {}
#endif

}  // namespace vtl
