#include "platform/core/LogCaught.h"

#include <QDebug>
#include <QString>
#include <exception>

namespace vtl {

namespace {

QString CaughtText() {
  const std::exception_ptr e = std::current_exception();
  if (!e) return QStringLiteral("no exception is being handled");
  try {
    std::rethrow_exception(e);
  } catch (const std::exception &x) {
    return QString::fromUtf8(x.what());
  } catch (...) {
    // Only a std::exception carries a text; the kind is all there is to say.
  }
  return QStringLiteral("an exception that is not a std::exception");
}

}  // namespace

void LogCaught(const char *Iwhere) noexcept { LogCaught(nullptr, Iwhere); }

void LogCaught(const char *Iscope, const char *Iwhere) noexcept {
  try {
    QString where = QString::fromUtf8(Iwhere ? Iwhere : "");
    if (Iscope && *Iscope) where.prepend(QString::fromUtf8(Iscope) + QLatin1Char(' '));
    qWarning().noquote() << QStringLiteral("%1 failed: %2").arg(where, CaughtText());
  } catch (...) {
    // Logging itself failed (no memory left for the text): there is no
    // other channel to report that on.
  }
}

}  // namespace vtl
