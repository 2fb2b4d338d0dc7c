// Shows the publishing window (filled in, then with its keypad), the place
// picker on a province and on a foreign country, and both maintenance
// windows against the demo server, one after another on the display, and
// saves a picture of each (the window's own picture and, where ImageMagick's
// "import" exists, the whole screen as "<name>-screen.png").
//   shots_board_windows DIR
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeView>
#include <cstdio>

#include "BenchLogIn.h"
#include "ServerApp.h"
#include "board/CatalogWindow.h"
#include "board/PlacePicker.h"
#include "board/PublishWindow.h"
#include "local/AddrRefresh.h"
#include "local/DataModule.h"
#include "local/LocalConnection.h"
#include "platform/core/AppSettings.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/DBLookupCombo.h"
#include "platform/ui/DataSetTreeModel.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"

using namespace vtl;

namespace {

// Client and server share this one process: main starts a server on a temporary database, logs in
// over loopback, copies the place and board tables into the client's local database and then
// drives the real windows from code. The helpers work through globals, so GQueryFacade and
// GDataModule must be set before Copy, and GDir before the first Shot. Each window is hidden again
// before the next appears, which keeps the whole-screen pictures to one window at a time.
QString GDir;

// Keeps the event loop turning for the whole time, because a plain sleep would hold back the
// timers, layouts and paints the pictures depend on.
void Settle(int Ims) {
  const qint64 end = QDateTime::currentMSecsSinceEpoch() + Ims;
  while (QDateTime::currentMSecsSinceEpoch() < end) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void Shot(QWidget *Iw, const QString &Iname) {
  Settle(700);
  Iw->grab().save(GDir + QLatin1Char('/') + Iname + QStringLiteral(".png"));
  // Blocks until the tool has finished, so the window cannot change under it. The result is
  // ignored: without the tool only the second picture is lacking.
  QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                               GDir + QLatin1Char('/') + Iname + QStringLiteral("-screen.png")});
  std::printf("%s: %dx%d\n", Iname.toUtf8().constData(), Iw->width(), Iw->height());
}

// The order of Ifields must match the statement's numbered parameters: for the places, AddrType is
// Ifields[3] and is bound to ?4. One transaction spans all the rows, so they are committed
// together.
void Copy(const QString &Iselect, const QString &Iinsert, const QStringList &Ifields) {
  TClientDataSet rows;
  remote::GQueryFacade->OpenDataset(&rows, Iselect);
  TLocalTransaction tr(GDataModule->conn);
  TLocalStatement ins(GDataModule->conn, Iinsert);
  for (rows.First(); !rows.Eof(); rows.Next()) {
    for (int i = 0; i < Ifields.size(); ++i) {
      TField *f = rows.FieldByName(Ifields[i]);
      // Booleans are stored as the integers 1 and 0; other values are bound as they came.
      ins.Bind(i + 1, f->DataType() == ftBoolean ? QVariant(f->AsBoolean() ? 1 : 0) : f->Value());
    }
    ins.Exec();
    ins.Reset();
  }
  tr.Commit();
}

// Setting the index from code does not emit activated, which Qt keeps for the user's own choice,
// so it is emitted by hand to run its handlers. A text not in the list gives -1, which clears the
// selection.
void Pick(ui::TDBLookupCombo *Icombo, const QString &Itext) {
  const int at = Icombo->findText(Itext);
  Icombo->setCurrentIndex(at);
  emit Icombo->activated(at);
}

}  // namespace

int main(int argc, char **argv) {
  // Declared first and so destroyed last, after the server and the data module that work with
  // files in them.
  QTemporaryDir appDir, serverDir;
  qputenv("VTL_APP_DIR", appDir.path().toUtf8());
  QApplication app(argc, argv);
  GDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

  server::TAppOptions o;
  o.DbPath = serverDir.path() + QStringLiteral("/server.db");
  // Port 0 lets the system choose a free port; the number it chose is read back from DataPorts
  // below.
  o.DataBasePort = 0;
  server::TServerApp server(o, [](const QString &) {});
  server.Start();
  // The server must run beside this thread, which waits for its answers from the log-in onwards.
  server.Server().RunInBackground();
  const int port = server.Server().DataPorts().front();

  TDataModule dm;
  dm.DataModuleCreate();
  GDataModule = &dm;
  remote::GQueryFacade = std::make_unique<remote::TQueryFacade>(port);
  if (!vtl::bench::LogInAsAdministrator(*remote::GQueryFacade, port)) return 1;
  dm.conn.ExecSQL(QStringLiteral("DELETE FROM WL_Addr; DELETE FROM WL_Foruminfo;"));
  // The column shunxu is not copied, so the server's order survives only as the order of
  // insertion.
  Copy(QStringLiteral("select * from WL_Addr order by shunxu"),
       QStringLiteral("INSERT INTO WL_Addr(AddrID, ParentID, AddrLevel, AddrType, AddrName) VALUES (?1,?2,?3,?4,?5)"),
       {"AddrID", "ParentID", "AddrLevel", "AddrType", "AddrName"});
  Copy(
      QStringLiteral("select * from WL_Foruminfo order by shunxu"),
      QStringLiteral("INSERT INTO WL_Foruminfo(ForuminfoID, ParentID, ForuminfoLevel, Foruminfo) VALUES (?1,?2,?3,?4)"),
      {"ForuminfoID", "ParentID", "ForuminfoLevel", "Foruminfo"});
  // Works on the copied rows, so it follows the copying and precedes the opening of the catalog
  // queries.
  RefreshAddrTables(dm.conn);
  dm.OpenCatalogQueries();

  TPlacePicker picker;
  GPlacePicker = &picker;
  TPublishWindow info;
  GPublishWindow = &info;
  GFormCaption = QStringLiteral("发布信息");
  info.show();
  Pick(info.cbForuminfo1, QStringLiteral("陆运"));
  Pick(info.cbForuminfo2, QStringLiteral("整车"));
  Pick(info.cbForuminfo3, QStringLiteral("高栏车"));
  for (QLineEdit *e : {info.LookupDeparture, info.txtAddrChuFa}) e->setText(QStringLiteral("河北-石家庄-正定"));
  for (QLineEdit *e : {info.LookupDestination, info.txtAddrMuDi}) e->setText(QStringLiteral("上海-浦东新区"));
  info.MemoInfo->setPlainText(QStringLiteral("急需高栏车一辆，9.6米，30吨钢材，今天装货，价格面议。"));
  Shot(&info, QStringLiteral("publish"));
  info.FKeypad->click();
  Shot(&info, QStringLiteral("keypad"));
  info.hide();

  GFormCaption = QStringLiteral("选择出发地");
  picker.SetTarget(&info);
  // True turns to the departure page with cbChuFa, false to the destination page with cbMuDi.
  picker.ShowPage(true);
  picker.show();
  picker.cbChuFa->setCurrentText(QStringLiteral("河北"));
  Shot(&picker, QStringLiteral("picker-province"));
  picker.hide();
  GFormCaption = QStringLiteral("选择目的地");
  picker.ShowPage(false);
  picker.show();
  picker.cbMuDi->setCurrentText(QStringLiteral("日本"));
  Shot(&picker, QStringLiteral("picker-foreign"));
  picker.hide();

  TCatalogWindow places(PlacesCatalog());
  GFormCaption = QStringLiteral("出发地管理");
  places.PlaceType = 0;
  places.show();
  places.FTree->expand(places.TreeModel->IndexOfKey(3));
  places.FTree->setCurrentIndex(places.TreeModel->IndexOfKey(6));
  Shot(&places, QStringLiteral("places"));
  places.Button(ECatalogAction::AddUnderSelection)->click();
  Settle(300);
  Shot(&places, QStringLiteral("places-add"));
  places.hide();

  TCatalogWindow boards(BoardsCatalog());
  GFormCaption = QStringLiteral("版块管理");
  boards.show();
  boards.FTree->expandAll();
  Shot(&boards, QStringLiteral("boards"));
  boards.hide();

  // The globals are cleared while the objects they point to still exist, and the facade is closed
  // while its server is still running.
  GPlacePicker = nullptr;
  GPublishWindow = nullptr;
  remote::GQueryFacade.reset();
  GDataModule = nullptr;
  return 0;
}
