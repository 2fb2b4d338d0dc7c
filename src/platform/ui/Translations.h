#pragma once
// Qt's own texts (the standard buttons of message boxes, the edit menus) in
// the client's language.
#include <QString>

namespace vtl::ui {

// Installs Qt's Simplified-Chinese translations (qtbase_zh_CN.qm from Qt's
// translations folder) into the application, once.  False, with a line in
// the log, when the file is absent: Qt's texts stay English.
bool InstallQtTranslations();
// The file InstallQtTranslations reads.
QString QtTranslationsFile();

}  // namespace vtl::ui
