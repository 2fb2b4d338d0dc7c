#include "platform/ui/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace vtl::ui {

namespace {

const char *const kLiveCaption = "vtlLiveCaption";
const char *const kMenuButton = "vtlMenuButton";

// A label read by its caption and current text.
class TAccessibleLiveLabel : public QAccessibleWidget {
 public:
  explicit TAccessibleLiveLabel(QLabel *Ilabel) : QAccessibleWidget(Ilabel, QAccessible::StaticText) {}

  QString text(QAccessible::Text Itype) const override {
    auto *label = static_cast<QLabel *>(widget());
    const QString caption = label->property(kLiveCaption).toString();
    switch (Itype) {
      case QAccessible::Name:
        return caption.isEmpty() ? label->text() : caption + label->text();
      case QAccessible::Value:
        return label->text();
      case QAccessible::Description:
        return label->accessibleDescription();
      default:
        return QAccessibleWidget::text(Itype);
    }
  }
};

// An instant pop-up tool button: both actions open the menu, later, from
// the event loop, so that the caller (a reader over the bus) is answered
// at once and the menu's own loop does not run inside its call.
class TAccessibleMenuButton : public QAccessibleWidget {
 public:
  explicit TAccessibleMenuButton(QToolButton *Ibutton) : QAccessibleWidget(Ibutton, QAccessible::ButtonMenu) {}

  QToolButton *Button() const { return static_cast<QToolButton *>(widget()); }

  QString text(QAccessible::Text Itype) const override {
    if (Itype == QAccessible::Name) {
      const QString name = Button()->accessibleName();
      return name.isEmpty() ? QString(Button()->text()).remove(QLatin1Char('&')) : name;
    }
    return QAccessibleWidget::text(Itype);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.hasPopup = true;
    s.pressed = Button()->isDown();
    return s;
  }

  QStringList actionNames() const override {
    if (!Button()->isEnabled()) return {};
    return {showMenuAction(), pressAction()};
  }

  void doAction(const QString &Iaction) override {
    if (!Button()->isEnabled()) return;
    if (Iaction == showMenuAction() || Iaction == pressAction()) OpenLater(Button());
  }

  static void OpenLater(QToolButton *Ibutton) {
    if (!Ibutton->menu()) return;
    QMetaObject::invokeMethod(Ibutton, &QToolButton::showMenu, Qt::QueuedConnection);
  }
};

QAccessibleInterface *Factory(const QString &, QObject *Iobject) {
  if (!Iobject || !Iobject->isWidgetType()) return nullptr;
  if (auto *label = qobject_cast<QLabel *>(Iobject); label && label->property(kLiveCaption).isValid())
    return new TAccessibleLiveLabel(label);
  if (auto *button = qobject_cast<QToolButton *>(Iobject); button && button->property(kMenuButton).toBool())
    return new TAccessibleMenuButton(button);
  return nullptr;
}

void InstallFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

// Drops an interface made before the control was marked, so that the next
// query goes through the factory.
void Forget(QObject *Iobject) {
  if (QAccessible::Id id = QAccessible::uniqueId(QAccessible::queryAccessibleInterface(Iobject)))
    QAccessible::deleteAccessibleInterface(id);
}

// Enter and Return on a focused menu button open the menu, as Space does.
class TMenuKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject *Iobj, QEvent *Ievent) override {
    if (Ievent->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent *>(Ievent)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    auto *button = static_cast<QToolButton *>(Iobj);
    if (!button->isEnabled()) return false;
    TAccessibleMenuButton::OpenLater(button);
    return true;
  }
};

}  // namespace

void SetLiveLabel(QLabel *Ilabel, const QString &Icaption) {
  InstallFactory();
  // A fixed accessible name would hide the text.
  Ilabel->setAccessibleName(QString());
  Ilabel->setAccessibleDescription(Icaption);
  Ilabel->setProperty(kLiveCaption, Icaption);
  Forget(Ilabel);
}

void SetLiveText(QLabel *Ilabel, const QString &Itext) {
  if (Ilabel->text() == Itext) return;
  Ilabel->setText(Itext);
  if (!QAccessible::isActive()) return;
  QAccessibleEvent name(Ilabel, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&name);
  QAccessibleValueChangeEvent value(Ilabel, Itext);
  QAccessible::updateAccessibility(&value);
}

void SetMenuButtonReachable(QToolButton *Ibutton) {
  InstallFactory();
  Ibutton->setProperty(kMenuButton, true);
  Ibutton->setFocusPolicy(Qt::StrongFocus);
  Ibutton->installEventFilter(new TMenuKeys(Ibutton));
  Forget(Ibutton);
}

QPushButton *NamedButton(QWidget *Iparent, const QString &Iname, const QString &Icaption) {
  auto *b = new QPushButton(Icaption, Iparent);
  b->setObjectName(Iname);
  b->setAccessibleName(Icaption);
  return b;
}

}  // namespace vtl::ui
