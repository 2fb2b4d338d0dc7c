#pragma once
// What a screen reader hears from controls whose plain Qt form says too
// little: labels that show changing text (a status line, a counter) and tool
// buttons that open a menu at once.
#include <QString>

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace vtl::ui {

// The label is read as Icaption followed by its current text ("注册会员:1024"),
// or as its text alone when Icaption is empty; the current text is its value
// as well, and the caption its description (until another is set).  Name and value are read from
// the label whenever they are asked for.
void SetLiveLabel(QLabel *Ilabel, const QString &Icaption = QString());
// Sets the text of a live label and tells a listening reader that name and
// value changed.
void SetLiveText(QLabel *Ilabel, const QString &Itext);

// A tool button that opens its menu on a press (instant pop-up): its
// accessibility actions (press, show menu) and Enter/Return open the menu,
// and the action returns before the menu does.
void SetMenuButtonReachable(QToolButton *Ibutton);

// A push button found by its object name Iname and read by its caption.
QPushButton *NamedButton(QWidget *Iparent, const QString &Iname, const QString &Icaption);

}  // namespace vtl::ui
