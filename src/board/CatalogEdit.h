#pragma once
// Pieces the place and board maintenance windows share: their buttons, the
// order box that takes digits only, and the server literal of a name.
#include <QRect>
#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

namespace vtl::board {

QPushButton *NewCatalogButton(QWidget *Iparent, const char *Iname, const QString &Itext, const QRect &Igeometry);
// An order box: only the digits 0-9 and Backspace get through.
QLineEdit *NewOrderBox(QWidget *Iparent, const QRect &Igeometry);

}  // namespace vtl::board
