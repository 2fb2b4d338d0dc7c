/*
 * Loads Qt's Chinese texts into the running application and keeps a watched pointer to the
 * translator, so repeated calls succeed without loading again.
 */
#include "platform/ui/Translations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace vtl::ui {

namespace {
const QString kBaseName = QStringLiteral("qtbase_zh_CN");
}  // namespace

QString QtTranslationsFile() {
  return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(kBaseName + QStringLiteral(".qm"));
}

bool InstallQtTranslations() {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app) return false;
  // The application owns the translator; when it is destroyed this pointer turns null, and a call
  // under a new application installs afresh.
  static QPointer<QTranslator> installed;
  if (installed) return true;
  auto *translator = new QTranslator(app);
  if (!translator->load(kBaseName, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    qInfo().noquote()
        << QStringLiteral("Qt translations not found (%1); Qt's own texts stay English.").arg(QtTranslationsFile());
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
  return true;
}

}  // namespace vtl::ui
