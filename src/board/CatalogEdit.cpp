/*
 * Builds the buttons and the order box for the maintenance windows, each with its object name,
 * accessible name and place already set. The order box gets an event filter that screens its key
 * presses.
 */
#include "board/CatalogEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace vtl::board {

namespace {

// Lets only digits and Backspace reach the box.
class TDigitsOnly : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Returning true swallows the key press, and false passes it on. Keys without printable text,
  // such as the arrows and Tab, go through; digits outside 0-9 in other scripts count as printable
  // and are dropped.
  bool eventFilter(QObject *Iwatched, QEvent *Ievent) override {
    if (Ievent->type() != QEvent::KeyPress) return QObject::eventFilter(Iwatched, Ievent);
    auto *key = static_cast<QKeyEvent *>(Ievent);
    if (key->key() == Qt::Key_Backspace) return false;
    const QString text = key->text();
    if (text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')) return false;
    // Movement keys leave the text alone; everything else that types is dropped.
    return !text.isEmpty() && text[0].isPrint();
  }
};

}  // namespace

QPushButton *NewCatalogButton(QWidget *Iparent, const char *Iname, const QString &Itext, const QRect &Igeometry) {
  auto *b = new QPushButton(Itext, Iparent);
  b->setObjectName(QLatin1String(Iname));
  b->setAccessibleName(Itext);
  b->setGeometry(Igeometry);
  // In a QDialog push buttons are auto-default, so Enter in a text box could press one.
  b->setAutoDefault(false);
  return b;
}

QLineEdit *NewOrderBox(QWidget *Iparent, const QRect &Igeometry) {
  auto *e = new QLineEdit(Iparent);
  e->setObjectName(QStringLiteral("txtShunXu"));
  e->setAccessibleName(QStringLiteral("排序："));
  e->setGeometry(Igeometry);
  // The box is the filter's parent, so both are destroyed together.
  e->installEventFilter(new TDigitsOnly(e));
  return e;
}

}  // namespace vtl::board
