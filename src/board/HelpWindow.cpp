/*
 * Builds a web view above a bar with a close button and shows a local manual in it. The
 * constructor loads nothing: OpenDocument picks the file at each call, so the session state must
 * be set by then. The button closes the window, and the hide that follows hands the host page back
 * through LeaveHostPage.
 */
#include "board/HelpWindow.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "board/Docked.h"
#include "board/WebView.h"
#include "session/SessionState.h"

namespace vtl {

THelpWindow *GHelpWindow = nullptr;

THelpWindow::THelpWindow(QWidget *Iparent) : TBaseWindow(Iparent) {
  setObjectName(QStringLiteral("FrmHelp"));
  setWindowTitle(QStringLiteral("帮助"));
  setAccessibleName(QStringLiteral("帮助"));
  auto *outer = new QVBoxLayout(ClientArea());
  outer->setContentsMargins(0, 0, 0, 0);
  WebB = new board::TWebView(ClientArea());
  WebB->setObjectName(QStringLiteral("WebBHost"));
  WebB->setAccessibleName(QStringLiteral("使用说明"));
  outer->addWidget(WebB, 1);
  auto *bottom = new QWidget(ClientArea());
  bottom->setObjectName(QStringLiteral("RzPanel1"));
  bottom->setAccessibleName(QStringLiteral("帮助按钮栏"));
  auto *row = new QHBoxLayout(bottom);
  row->setContentsMargins(8, 4, 8, 4);
  row->addStretch(1);
  butCancel = new QToolButton(bottom);
  butCancel->setObjectName(QStringLiteral("butCancel"));
  butCancel->setText(QStringLiteral("关闭帮助"));
  butCancel->setAccessibleName(QStringLiteral("关闭帮助"));
  row->addWidget(butCancel);
  outer->addWidget(bottom);
  connect(butCancel, &QToolButton::clicked, this, [this] { butCancelClick(); });
}

QString THelpWindow::DocumentPath() {
  // The file name is appended without a separator, so GAppDir must end with one. A GIsAdmin value
  // other than 1 gives the user manual.
  return GAppDir + (GIsAdmin == 1 ? QStringLiteral("使用说明-管理员.mht") : QStringLiteral("使用说明-用户.mht"));
}

void THelpWindow::OpenDocument() { WebB->Open(QUrl::fromLocalFile(DocumentPath())); }

void THelpWindow::hideEvent(QHideEvent *Ievent) {
  TBaseWindow::hideEvent(Ievent);
  board::LeaveHostPage(this);
}

}  // namespace vtl
