/*
 * Shows a dialog request as a modal Qt box and reduces the answer to true for Ok or Yes and false
 * otherwise. Without a QApplication the request goes to the stderr dialogs; on the application's
 * thread the box runs directly, and other threads queue it there and wait.
 */
#include "platform/ui/QtDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QThread>

namespace vtl::ui {

namespace {

QMessageBox::Icon IconOf(TDialogKind Ikind) {
  switch (Ikind) {
    case TDialogKind::Info:
      return QMessageBox::Information;
    case TDialogKind::Error:
      return QMessageBox::Critical;
    case TDialogKind::Question:
      return QMessageBox::Question;
    case TDialogKind::Plain:
      break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(TDialogButtons Ibuttons) {
  switch (Ibuttons) {
    case TDialogButtons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case TDialogButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case TDialogButtons::Ok:
      break;
  }
  return QMessageBox::Ok;
}

void CentreOnScreen(QMessageBox &Ibox) {
  QScreen *screen = Ibox.parentWidget() ? Ibox.parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // A box not yet shown has no final size, and the centring needs it.
  Ibox.adjustSize();
  QRect area = screen->availableGeometry();
  Ibox.move(area.center() - QPoint(Ibox.width() / 2, Ibox.height() / 2));
}

bool ShowHere(const TDialogRequest &Ireq) {
  // On the heap and watched: a window that ends while its box runs (the
  // splash closes itself on a timer) takes the box with it, and the box then
  // counts as not answered.
  QPointer<QMessageBox> box = new QMessageBox(IconOf(Ireq.Kind), Ireq.Caption, Ireq.Text, ButtonsOf(Ireq.Buttons),
                                              QApplication::activeWindow());
  box->setObjectName(QStringLiteral("msgBox"));
  box->setAccessibleName(Ireq.Caption);
  box->setAccessibleDescription(Ireq.Text);
  CentreOnScreen(*box);
  const int answer = box->exec();
  if (!box) return false;
  // exec() only hides the box when it is answered, so it is deleted here.
  delete box.data();
  return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

}  // namespace

bool TQtDialogs::Show(const TDialogRequest &Ireq) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!qobject_cast<QApplication *>(app)) return TStderrDialogs().Show(Ireq);
  if (QThread::currentThread() == app->thread()) return ShowHere(Ireq);
  bool answer = false;
  // The lambda may capture locals by reference because this call blocks until it has run. On the
  // application's own thread such a call would deadlock, hence the test above.
  QMetaObject::invokeMethod(
      app, [&] { answer = ShowHere(Ireq); }, Qt::BlockingQueuedConnection);
  return answer;
}

}  // namespace vtl::ui
