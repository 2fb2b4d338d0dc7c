#pragma once
// The bitmaps beside the program (filter, place switches, toolbar and menu
// pictures): read from GAppDir, else from the program's own folder.  A
// missing file gives a null icon, so its button keeps showing its text.
#include <QIcon>
#include <QString>

namespace vtl {

// Ihot (may be empty) is the picture shown while the mouse is over the button.
QIcon ShellPicture(const QString &Inormal, const QString &Ihot = QString());
// The file a picture is read from; empty when it is in neither folder.
QString ShellPicturePath(const QString &Iname);

}  // namespace vtl
