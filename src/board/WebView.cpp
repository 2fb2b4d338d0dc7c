/*
 * Shows a page inside the widget when built with the web engine, and otherwise hands the address
 * to the system browser and reports the outcome in a label. The constructor creates the label only
 * in a build without the engine, and Open creates the view only in a build with it, so FNotice and
 * FView are never both set.
 */
#include "board/WebView.h"

#include <QDesktopServices>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/ui/Accessibility.h"

#ifdef VTL_HAVE_WEBENGINE
#include <QWebEngineView>
#endif

namespace vtl::board {

TWebView::TWebView(QWidget *Iparent) : QWidget(Iparent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (!Embedded()) {
    FNotice = new QLabel(this);
    FNotice->setObjectName(QStringLiteral("labWebNotice"));
    FNotice->setWordWrap(true);
    FNotice->setAlignment(Qt::AlignCenter);
    FNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui::SetLiveLabel(FNotice, QStringLiteral("页面提示"));
    layout->addWidget(FNotice);
  }
}

bool TWebView::Embedded() {
#ifdef VTL_HAVE_WEBENGINE
  return true;
#else
  return false;
#endif
}

void TWebView::Open(const QUrl &Iurl) {
  FUrl = Iurl;
#ifdef VTL_HAVE_WEBENGINE
  // The view is made once and reused, so a later page replaces the current one.
  if (!FView) {
    auto *view = new QWebEngineView(this);
    view->setObjectName(QStringLiteral("WebB"));
    view->setAccessibleName(QStringLiteral("网页内容"));
    layout()->addWidget(view);
    FView = view;
  }
  static_cast<QWebEngineView *>(FView)->load(Iurl);
#else
  const bool opened = QDesktopServices::openUrl(Iurl);
  const QString where = Iurl.isLocalFile() ? Iurl.toLocalFile() : Iurl.toString();
  ui::SetLiveText(FNotice,
                  opened ? QStringLiteral("本程序未安装网页组件，页面已在系统浏览器中打开：\n%1").arg(where)
                         : QStringLiteral("本程序未安装网页组件，也未能打开系统浏览器。请手动打开：\n%1").arg(where));
#endif
}

}  // namespace vtl::board
