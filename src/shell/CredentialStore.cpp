/*
 * Keeps remembered passwords in the desktop's keychain, or reports the store as unavailable when
 * built without QtKeychain. Callers reach a store through GCredentialStore, which prefers an
 * installed one to the system's. Write, delete and plain read wait in RunJob, a local event loop
 * with a time limit, while ReadPasswordLater returns at once and answers through a callback
 * without a limit. The outcome of an exchange sets or clears FUnavailable.
 */
#include "shell/CredentialStore.h"

#include <QDebug>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTimer>

#ifdef VTL_HAVE_QTKEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace vtl {

namespace {

// Entries are found by this name and the key together; with another name, passwords already stored
// are no longer found.
const QString kService = QStringLiteral("VTLClient");
TCredentialStore *GInstalled = nullptr;

#ifdef VTL_HAVE_QTKEYCHAIN
// Runs Ijob to its end, or until Itimeout; false (with Ierror) on failure.
bool RunJob(QKeychain::Job &Ijob, int Itimeout, QString &Ierror) {
  // The callers keep the job on their stack and read its error and text after it has finished, so
  // it must not delete itself.
  Ijob.setAutoDelete(false);
  // With no store the job has to fail, not fall back to unencrypted settings.
  Ijob.setInsecureFallback(false);
  QEventLoop loop;
  bool done = false;
  // The loop is the connection's context: once this function has returned, a late answer cannot
  // reach the captured locals.
  QObject::connect(&Ijob, &QKeychain::Job::finished, &loop, [&] {
    done = true;
    loop.quit();
  });
  QTimer::singleShot(Itimeout, &loop, &QEventLoop::quit);
  Ijob.start();
  // The job may finish inside start(); quit() would then have come before exec() and the loop
  // would run until the timeout. User input is held back while waiting, but timers and other
  // events still run.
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

// Serves stores that have only the blocking read. An empty result counts as NotFound, so this
// version cannot report Unavailable. With a null Icontext the answer is dropped.
void TCredentialStore::ReadPasswordLater(const QString &Ikey, QObject *Icontext,
                                         std::function<void(const TStoredPassword &)> Idone) {
  TStoredPassword answer;
  answer.Password = ReadPassword(Ikey);
  answer.Kind = answer.Password.isEmpty() ? TStoredPassword::NotFound : TStoredPassword::Found;
  if (Icontext) Idone(answer);
}

TCredentialStore &GCredentialStore() {
  // Built at the first call even if another store is installed, and kept, so its availability flag
  // survives a swap.
  static TSystemCredentialStore system;
  return GInstalled ? *GInstalled : system;
}

TCredentialStore *SetCredentialStore(TCredentialStore *Istore) {
  TCredentialStore *old = GInstalled;
  GInstalled = Istore;
  return old;
}

// Logs the change, not each failure: three failures in a row give one line, and after a success
// the next failure is logged again.
void TSystemCredentialStore::MarkUnavailable(const QString &Ireason) {
  if (FUnavailable) return;
  FUnavailable = true;
  qInfo().noquote()
      << QStringLiteral("记住密码不可用: no credential store (%1); the password is not remembered.").arg(Ireason);
}

#ifdef VTL_HAVE_QTKEYCHAIN
bool TSystemCredentialStore::WritePassword(const QString &Ikey, const QString &Ipassword) {
  QKeychain::WritePasswordJob job(kService);
  job.setKey(Ikey);
  job.setTextData(Ipassword);
  QString error;
  if (RunJob(job, FTimeoutMs, error)) {
    MarkAvailable();
    return true;
  }
  MarkUnavailable(error);
  return false;
}

QString TSystemCredentialStore::ReadPassword(const QString &Ikey) {
  QKeychain::ReadPasswordJob job(kService);
  job.setKey(Ikey);
  QString error;
  if (RunJob(job, FTimeoutMs, error)) {
    MarkAvailable();
    return job.textData();
  }
  // A store that answers "nothing there" is a working store.
  if (job.error() == QKeychain::EntryNotFound)
    MarkAvailable();
  else
    MarkUnavailable(error);
  // A missing entry, a failure and a timeout all end here; afterwards Unavailable() is false for
  // the first and true for the others.
  return QString();
}

// Deleting an entry that is not there counts as a working store.
void TSystemCredentialStore::DeletePassword(const QString &Ikey) {
  QKeychain::DeletePasswordJob job(kService);
  job.setKey(Ikey);
  QString error;
  if (RunJob(job, FTimeoutMs, error) || job.error() == QKeychain::EntryNotFound)
    MarkAvailable();
  else
    MarkUnavailable(error);
}

void TSystemCredentialStore::ReadPasswordLater(const QString &Ikey, QObject *Icontext,
                                               std::function<void(const TStoredPassword &)> Idone) {
  auto *job = new QKeychain::ReadPasswordJob(kService);
  // Lives on the heap because it outlasts this call, and frees itself after its finished signal.
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(Ikey);
  // Icontext's destruction cuts the connection, so the callback is not run after it. The store is
  // captured as a plain pointer and has to outlive the job.
  QObject::connect(job, &QKeychain::Job::finished, Icontext, [this, job, done = std::move(Idone)] {
    TStoredPassword answer;
    if (job->error() == QKeychain::NoError) {
      answer.Kind = TStoredPassword::Found;
      answer.Password = job->textData();
      // Keeps the rule that Found comes with a non-empty password.
      if (answer.Password.isEmpty()) answer.Kind = TStoredPassword::NotFound;
      MarkAvailable();
    } else if (job->error() == QKeychain::EntryNotFound) {
      MarkAvailable();
    } else {
      answer.Kind = TStoredPassword::Unavailable;
      answer.Reason = job->errorString();
      MarkUnavailable(answer.Reason);
    }
    // Comes last so that the callback sees Unavailable() as this exchange left it.
    done(answer);
  });
  job->start();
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
// This build stores nothing, so there is nothing to delete.
void TSystemCredentialStore::DeletePassword(const QString &) {}
void TSystemCredentialStore::ReadPasswordLater(const QString &, QObject *Icontext,
                                               std::function<void(const TStoredPassword &)> Idone) {
  MarkUnavailable(QStringLiteral("built without QtKeychain"));
  TStoredPassword answer;
  answer.Kind = TStoredPassword::Unavailable;
  answer.Reason = QStringLiteral("built without QtKeychain");
  QPointer<QObject> context(Icontext);
  // The zero timer lets the caller finish first, so Idone does not run inside this call, just as
  // with a real keychain job waiting for its answer.
  QTimer::singleShot(0, Icontext, [context, done = std::move(Idone), answer] {
    if (context) done(answer);
  });
}
#endif

}  // namespace vtl
