/*
 * Builds a complete publishing environment for each test and drives its windows the way a user
 * would. SetUp starts a server, opens a local data module, logs in a facade and copies the
 * catalogues over before it shows the publishing window; TearDown takes this apart from the
 * windows down to the server. The remaining helpers fill the form through real clicks and signals,
 * or read the server's rows back through a separate log-in. The global pointers set here only
 * borrow objects that the fixture owns.
 */
#include "PublishFixture.h"

#include <QDateTimeEdit>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

#include "local/LocalConnection.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/DBLookupCombo.h"
#include "support/MemberLogIn.h"

namespace vtl::board::test {

using vtl::test::WaitFor;

QApplication &PublishApp() { return vtl::test::AppInTempFolder("test_publish"); }

void TPublishFixture::SetUp() {
  ResetSessionState();
  FServer = std::make_unique<vtl::test::TTestServer>(FServerDir.path(), vtl::test::TTestServerOptions{.Chat = false});
  FDm = std::make_unique<TDataModule>();
  FDm->DataModuleCreate();
  ASSERT_TRUE(FDm->conn.Connected());
  GDataModule = FDm.get();
  // SyncCatalogues reads through this global facade, so the log-in has to succeed first. An ASSERT
  // that fails here skips the test body, but TearDown still runs and must cope with members that
  // were never created.
  remote::GQueryFacade = NewHelper();
  ASSERT_TRUE(remote::GQueryFacade);
  SyncCatalogues();
  SetMainHost(&FHost);
  FHost.Hooks.ReadOwnListings = [this] { ++FHost.OwnReads; };
  GUserID = kUser;
  GPrivilege = QStringLiteral("海运;陆运");
  FPicker = std::make_unique<TPlacePicker>();
  GPlacePicker = FPicker.get();
  FInfo = std::make_unique<TPublishWindow>();
  GPublishWindow = FInfo.get();
  GFormCaption = QStringLiteral("发布信息");
  FInfo->show();
  ASSERT_TRUE(WaitFor([this] { return FInfo->isVisible(); }));
}

void TPublishFixture::TearDown() {
  // The windows go first, while the data module, facade and host they were opened with still
  // exist. The facade goes before the server it is connected to.
  FInfo.reset();
  FPicker.reset();
  GPublishWindow = nullptr;
  GPlacePicker = nullptr;
  SetMainHost(nullptr);
  remote::GQueryFacade.reset();
  GDataModule = nullptr;
  FDm.reset();
  FServer.reset();
}

std::unique_ptr<remote::TQueryFacade> TPublishFixture::NewHelper() const {
  // Two log-ins are needed: the service account opens the connection, then a member logs in over
  // it. A failure is recorded with ADD_FAILURE, because ASSERT cannot be used in a function that
  // returns a value, and callers must check for nullptr.
  auto h = std::make_unique<remote::TQueryFacade>(FServer->DataBasePort());
  if (!h->ReConnSvr(QStringLiteral("127.0.0.1"), FServer->DataBasePort(), GSettings().ServiceAccount,
                    GSettings().ServicePassword)) {
    ADD_FAILURE() << "no log-in to the test server";
    return nullptr;
  }
  if (vtl::test::LogInMember(*h) == 0) {
    ADD_FAILURE() << "the administrator's log-in was refused";
    return nullptr;
  }
  return h;
}

void TPublishFixture::SyncCatalogues() {
  struct TCopy {
    const char *Select;
    const char *Insert;
    // Fields are listed in the order of the placeholders in Insert: entry 0 is bound to ?1, entry
    // 1 to ?2 and so on. The shunxu column is not copied; it only decides the order in which rows
    // are inserted.
    std::vector<const char *> Fields;
  } copies[] = {
      {"select * from WL_Addr order by shunxu",
       "INSERT INTO WL_Addr(AddrID, ParentID, AddrLevel, AddrType, AddrName) VALUES (?1, ?2, ?3, ?4, ?5)",
       {"AddrID", "ParentID", "AddrLevel", "AddrType", "AddrName"}},
      {"select * from WL_Foruminfo order by shunxu",
       "INSERT INTO WL_Foruminfo(ForuminfoID, ParentID, ForuminfoLevel, Foruminfo) VALUES (?1, ?2, ?3, ?4)",
       {"ForuminfoID", "ParentID", "ForuminfoLevel", "Foruminfo"}},
  };
  TLocalConnection &conn = FDm->conn;
  conn.ExecSQL(QStringLiteral("DELETE FROM WL_Addr; DELETE FROM WL_Foruminfo;"));
  for (const TCopy &c : copies) {
    TClientDataSet rows;
    remote::GQueryFacade->OpenDataset(&rows, QString::fromUtf8(c.Select));
    TLocalTransaction tr(conn);
    TLocalStatement ins(conn, QString::fromUtf8(c.Insert));
    for (rows.First(); !rows.Eof(); rows.Next()) {
      for (size_t i = 0; i < c.Fields.size(); ++i) {
        TField *f = rows.FieldByName(QString::fromUtf8(c.Fields[i]));
        // Booleans are stored as 1 or 0; other values are bound as they come.
        ins.Bind(int(i) + 1, f->DataType() == ftBoolean ? QVariant(f->AsBoolean() ? 1 : 0) : f->Value());
      }
      ins.Exec();
      ins.Reset();
    }
    tr.Commit();
  }
  // Both steps read what was just copied, so they wait until the two tables are committed.
  RefreshAddrTables(conn);
  FDm->OpenCatalogQueries();
}

std::vector<QVariantList> TPublishFixture::ServerRows(const QString &Isql, const QStringList &Ifields) {
  // A facade of its own keeps this usable while a test has replaced the global one. A failed
  // log-in also returns no rows, but NewHelper has then already recorded a failure.
  auto helper = NewHelper();
  std::vector<QVariantList> out;
  if (!helper) return out;
  TClientDataSet rows;
  helper->OpenDataset(&rows, Isql);
  for (rows.First(); !rows.Eof(); rows.Next()) {
    QVariantList r;
    for (const QString &f : Ifields) r << rows.FieldByName(f)->Value();
    out.push_back(r);
  }
  return out;
}

int TPublishFixture::ServerCount(const QString &Isql) {
  // The query must name its count column n. A count of zero gives 0; -1 means that no row came
  // back.
  const auto rows = ServerRows(Isql, {QStringLiteral("n")});
  return rows.empty() ? -1 : rows.front().front().toInt();
}

bool TPublishFixture::TypeText(QWidget *Iedit, const QString &Itext) {
  if (!vtl::test::TypeInto(Iedit, QString())) return false;
  QInputMethodEvent commit;
  commit.setCommitString(Itext);
  QApplication::sendEvent(Iedit, &commit);
  return true;
}

bool TPublishFixture::Choose(QComboBox *Icombo, const QString &Itext) {
  const int at = Icombo ? Icombo->findText(Itext) : -1;
  if (at < 0) {
    ADD_FAILURE() << "no item " << Itext.toStdString();
    return false;
  }
  Icombo->setCurrentIndex(at);
  // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so it is
  // emitted by hand. It is sent even when the item was already current.
  emit Icombo->activated(at);
  return true;
}

int TPublishFixture::LabelWithHint(const TAddrCanvas *Icanvas, const QString &Ipath) {
  const auto &labels = Icanvas->Labels();
  for (size_t i = 0; i < labels.size(); ++i)
    if (labels[i].Hint == Ipath) return int(i);
  return -1;
}

bool TPublishFixture::ClickLabel(TAddrCanvas *Icanvas, int Iindex) {
  if (Iindex < 0 || Iindex >= int(Icanvas->Labels().size())) return false;
  const QRect g = Icanvas->Labels()[size_t(Iindex)].Geometry;
  // A widget inside a QScrollArea has the viewport as parent and the area as grandparent. The
  // label is scrolled into view first; the click position stays in canvas coordinates.
  auto *outer = qobject_cast<QScrollArea *>(Icanvas->parentWidget()->parentWidget());
  if (outer) outer->ensureVisible(g.center().x(), g.center().y());
  QTest::mouseClick(Icanvas, Qt::LeftButton, {}, g.center());
  return true;
}

void TPublishFixture::PickPlace(bool Ideparture, const QString &Iprovince, const QString &Ipath) {
  bool picked = false;
  // The handler has to be in place before the button is clicked, because it is what works the
  // picker that the click opens. Each way out after a failure closes the picker, so that it does
  // not stay open, and leaves picked false for the check at the end.
  vtl::test::TModalAnswer answer([&](QWidget *Iw) {
    auto *picker = qobject_cast<TPlacePicker *>(Iw);
    if (!picker) return;
    QComboBox *chooser = Ideparture ? picker->cbChuFa : picker->cbMuDi;
    if (!Choose(chooser, Iprovince)) {
      picker->close();
      return;
    }
    TAddrCanvas *canvas = picker->Canvas();
    // A path equal to the province, such as 北京, has its own label beside the canvas; 北京-朝阳 is
    // looked up among the canvas labels.
    if (Ipath == Iprovince) {
      QTest::mouseClick(static_cast<QWidget *>(Ideparture ? picker->labChuFa : picker->labMuDi), Qt::LeftButton);
    } else if (!ClickLabel(canvas, LabelWithHint(canvas, Ipath))) {
      ADD_FAILURE() << "no label " << Ipath.toStdString();
      picker->close();
      return;
    }
    picked = WaitFor([picker] { return !picker->isVisible(); }, 3000);
    if (!picked) picker->close();
  });
  ASSERT_TRUE(vtl::test::Click(Ideparture ? FInfo->FChooseDeparture : FInfo->FChooseDestination));
  ASSERT_TRUE(WaitFor([&] { return answer.Answered(); }));
  EXPECT_TRUE(picked) << Ipath.toStdString();
}

void TPublishFixture::FillValidForm(const QString &Itext) {
  // The boards are chosen from the top level down, since a choice in the second chooser decides
  // what the third offers. A failed ASSERT here or in PickPlace leaves only that helper, and the
  // calling test goes on.
  ASSERT_TRUE(Choose(FInfo->cbForuminfo1, QStringLiteral("陆运")));
  ASSERT_TRUE(Choose(FInfo->cbForuminfo2, QStringLiteral("整车")));
  ASSERT_TRUE(Choose(FInfo->cbForuminfo3, QStringLiteral("高栏车")));
  PickPlace(true, QStringLiteral("北京"), QStringLiteral("北京-朝阳"));
  PickPlace(false, QStringLiteral("上海"), QStringLiteral("上海-浦东新区"));
  FInfo->MemoInfo->setPlainText(Itext);
}

bool TPublishFixture::ClickAndWait(QWidget *Ibutton, const std::function<bool()> &Idone) {
  return vtl::test::Click(Ibutton) && WaitFor(Idone);
}

bool TPublishFixture::ClickOk() {
  // The count is taken before the click so that earlier boxes do not end the wait. True means only
  // that the window reacted, by a refusal or by closing; the caller has to check which.
  const int boxes = FDialogs.Count();
  return ClickAndWait(FInfo->ButOk, [&] { return FDialogs.Count() > boxes || !FInfo->isVisible(); });
}

}  // namespace vtl::board::test
