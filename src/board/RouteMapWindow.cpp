/*
 * Shows a driving route between two places in an embedded web view. ShowListingRoute takes the
 * endpoints from a listing's current record, docks the window and passes them to ShowRoute, which
 * puts them in the two text fields. FindRouteClick works from those fields alone, so a listing's
 * route and one typed by the user take the same path. It reads the template DiTu.txt, writes the
 * finished page to DiTu.html beside it and opens that file.
 */
#include "board/RouteMapWindow.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QUrl>
#include <QVBoxLayout>

#include "board/Docked.h"
#include "board/RouteMap.h"
#include "board/WebView.h"
#include "local/DataModule.h"
#include "platform/core/Dialogs.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/MainHost.h"
#include "session/SessionState.h"

namespace vtl {

TRouteMapWindow *GRouteMapWindow = nullptr;

namespace {
const QString &Caption() {
  static const QString s = QStringLiteral("驾车导航地图");
  return s;
}
}  // namespace

TRouteMapWindow::TRouteMapWindow(QWidget *Iparent) : TBaseWindow(Iparent) {
  setObjectName(QStringLiteral("FrmDiTu"));
  setWindowTitle(Caption());
  setAccessibleName(Caption());
  auto *outer = new QVBoxLayout(ClientArea());
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto *panel = new QWidget(ClientArea());
  panel->setObjectName(QStringLiteral("RzPanel1"));
  panel->setAccessibleName(QStringLiteral("路线查询"));
  auto *row = new QHBoxLayout(panel);
  row->setContentsMargins(8, 6, 8, 6);
  FFromLabel = new QLabel(QStringLiteral("出发："), panel);
  FFromLabel->setObjectName(QStringLiteral("Label1"));
  txtChuFa = new QLineEdit(panel);
  txtChuFa->setObjectName(QStringLiteral("txtChuFa"));
  txtChuFa->setAccessibleName(QStringLiteral("出发地"));
  FFromLabel->setBuddy(txtChuFa);
  FToLabel = new QLabel(QStringLiteral("到达："), panel);
  FToLabel->setObjectName(QStringLiteral("Label2"));
  txtMuDi = new QLineEdit(panel);
  txtMuDi->setObjectName(QStringLiteral("txtMuDi"));
  txtMuDi->setAccessibleName(QStringLiteral("目的地"));
  FToLabel->setBuddy(txtMuDi);
  FFindRoute = new QPushButton(QStringLiteral("查询路线"), panel);
  FFindRoute->setObjectName(QStringLiteral("RzBitBtn1"));
  FFindRoute->setAccessibleName(QStringLiteral("查询路线"));
  butAdd100User = new QPushButton(QStringLiteral("关闭"), panel);
  butAdd100User->setObjectName(QStringLiteral("butAdd100User"));
  butAdd100User->setAccessibleName(QStringLiteral("关闭地图"));
  labNote = new QLabel(QStringLiteral("温馨提示：如未能正确导航，请简化地址名称。"), panel);
  labNote->setObjectName(QStringLiteral("labNote"));
  labNote->setStyleSheet(QStringLiteral("color: red;"));
  for (QWidget *w :
       {static_cast<QWidget *>(FFromLabel), static_cast<QWidget *>(txtChuFa), static_cast<QWidget *>(FToLabel),
        static_cast<QWidget *>(txtMuDi), static_cast<QWidget *>(FFindRoute), static_cast<QWidget *>(butAdd100User),
        static_cast<QWidget *>(labNote)})
    row->addWidget(w);
  row->addStretch(1);
  outer->addWidget(panel);
  WebB = new board::TWebView(ClientArea());
  WebB->setObjectName(QStringLiteral("WebBHost"));
  WebB->setAccessibleName(QStringLiteral("路线地图"));
  // The stretch factor gives the map all the height the query row does not use.
  outer->addWidget(WebB, 1);
  connect(FFindRoute, &QPushButton::clicked, this, [this] { FindRouteClick(); });
  connect(butAdd100User, &QPushButton::clicked, this, [this] { butAdd100UserClick(); });
  // Enter starts the search from the destination field only.
  connect(txtMuDi, &QLineEdit::returnPressed, this, [this] { FindRouteClick(); });
}

void TRouteMapWindow::ShowListingRoute(TClientDataSet &Iset) {
  if (!Iset.Active() || Iset.IsEmpty()) return;
  // Read as text and then converted to 64 bits. A missing field, a null or a text that is not a
  // number gives 0, which the endpoint code takes as a level not set.
  auto id = [&Iset](const char *Ifield) -> qint64 {
    TField *f = Iset.FindField(QString::fromLatin1(Ifield));
    return f && !f->IsNull() ? f->AsString().toLongLong() : 0;
  };
  auto text = [&Iset](const char *Ifield) {
    TField *f = Iset.FindField(QString::fromLatin1(Ifield));
    return f ? f->AsString() : QString();
  };
  board::TRouteRow row;
  row.departure1 = id("departure1"), row.departure2 = id("departure2"), row.departure3 = id("departure3");
  row.destination1 = id("destination1"), row.destination2 = id("destination2");
  row.destination3 = id("destination3"), row.destination4 = id("destination4");
  row.DepartureName = text("DepartureName");
  row.DestinationName = text("DestinationName");
  // Makes a name lookup bound to one query, which is opened on first use. The reference held by
  // the inner function stays valid because the query belongs to the data module and the lookups
  // run only during the RouteEndpoints call.
  auto placeName = [](TLocalQuery &Iplaces) {
    return [&Iplaces](qint64 IaddrId) {
      if (!Iplaces.Active()) Iplaces.Open();
      return Iplaces.Lookup(QStringLiteral("AddrID"), IaddrId, QStringLiteral("AddrName")).toString();
    };
  };
  const board::TRouteEnds ends =
      board::RouteEndpoints(row, placeName(GDataModule->Q_LoopDeparture), placeName(GDataModule->Q_LoopDestination));
  DiTuChuFa = ends.Start;
  DiTuMuDi = ends.End;
  GFormCaption = QStringLiteral("Vantrel驾车导航地图");
  if (MainHost()) MainHost()->DockWindow(this, THostPage::SubMain);
  // The result of the search is not used: the window is shown even when the page could not be
  // made, after the error message.
  ShowRoute(ends.Start, ends.End);
  show();
  repaint();
}

void TRouteMapWindow::ShowRoute(const QString &Istart, const QString &Iend) {
  txtChuFa->setText(Istart);
  txtMuDi->setText(Iend);
  FindRouteClick();
}

bool TRouteMapWindow::FindRouteClick() {
  // The template is read again for each search, so a changed file takes effect without a restart.
  QFile tmpl(GAppDir + QStringLiteral("DiTu.txt"));
  if (!tmpl.open(QIODevice::ReadOnly)) {
    ErrorBox(QStringLiteral("找不到地图模板文件DiTu.txt，无法显示路线。"), Caption());
    return false;
  }
  QString page, error;
  if (!board::BuildRoutePage(QString::fromUtf8(tmpl.readAll()), txtChuFa->text(), txtMuDi->text(), page, error)) {
    ErrorBox(error, Caption());
    return false;
  }
  const QString out = GAppDir + QStringLiteral("DiTu.html");
  // QSaveFile writes to a temporary file and replaces DiTu.html only on commit. If opening,
  // writing or committing fails, the previous page stays whole and is not reloaded.
  QSaveFile file(out);
  if (!file.open(QIODevice::WriteOnly) || file.write(page.toUtf8()) < 0 || !file.commit()) {
    ErrorBox(QStringLiteral("无法写入路线页面DiTu.html：%1").arg(file.errorString()), Caption());
    return false;
  }
  WebB->Open(QUrl::fromLocalFile(out));
  return true;
}

// Leaving the host page is tied to the hide event, so it happens however the window comes to be
// hidden, not just through the close button.
void TRouteMapWindow::hideEvent(QHideEvent *Ievent) {
  TBaseWindow::hideEvent(Ievent);
  board::LeaveHostPage(this);
}

}  // namespace vtl
