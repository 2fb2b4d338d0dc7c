/*
 * Keeps listings as rows of the local query Q_ShouCang and mirrors those rows in a drop-down menu.
 * MenuItem2Click works out which row the user means and passes its id and text to AddFavourite,
 * which writes a row and then has CreatShouCangMemu refill the menu. The menu is remembered in
 * GMenu, so a call that passes one has to come first; until then a rebuild does nothing.
 */
#include "board/Favourites.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "board/FavouritesWindow.h"
#include "board/InfoList.h"
#include "board/InfoListView.h"
#include "board/ListingDetailWindow.h"
#include "local/DataModule.h"
#include "platform/core/Dialogs.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MainHost.h"
#include "session/SessionState.h"

namespace vtl::board {

namespace {

// Turns null when the menu is destroyed, so a later rebuild returns early instead of touching a
// dead object.
QPointer<QMenu> GMenu;

const QString &Caption() {
  static const QString s = QStringLiteral("收藏信息");
  return s;
}

QString CurrentText(TClientDataSet &Iset, const char *Ifield) {
  if (!Iset.Active() || Iset.IsEmpty()) return QString();
  TField *f = Iset.FindField(QString::fromLatin1(Ifield));
  return f ? f->AsString() : QString();
}

}  // namespace

QString FavouriteTitle(const QString &Iinfo) { return Iinfo.left(30); }

void AddFavourite(qint64 IinfoId, const QString &Iinfo) {
  TLocalQuery &kept = GDataModule->Q_ShouCang;
  if (!kept.Active()) kept.Open();
  if (kept.Lookup(QStringLiteral("WL_InfoId"), IinfoId, QStringLiteral("WL_InfoId")).isValid()) {
    ErrorBox(QStringLiteral("该信息已收藏！"), Caption());
    return;
  }
  const QString title = FavouriteTitle(Iinfo);
  if (!title.isEmpty()) {
    kept.Append();
    kept.FieldByName(QStringLiteral("UserId"))->SetAsInteger(GUserID);
    kept.FieldByName(QStringLiteral("WL_InfoId"))->SetAsString(QString::number(IinfoId));
    kept.FieldByName(QStringLiteral("WL_InfoIdZhuTi"))->SetAsString(title);
    kept.Post();
    InfoBox(QStringLiteral(" 已收藏成功！单击[我的收藏]可查看该信息"), Caption());
  }
  CreatShouCangMemu();
}

void MenuItem2Click() {
  if (!GListingDetailWindow) return;
  QString id, info;
  // A window docked beside the board (the received deals) works on the
  // detail window's row; the board's own page on its focused list's row.
  if (GListingDetailWindow->Bound()) {
    id = GListingDetailWindow->Value("InfoId");
    info = GListingDetailWindow->Value("Info");
  }
  // A visible list view wins over the values read above. Its IsInfo flag decides which of the two
  // client sets supplies the row.
  const TInfoListView *view = GListingDetailWindow->ListView();
  if (view && view->isVisible() && GListingDetailWindow->List()) {
    TClientDataSet &set = GListingDetailWindow->List()->IsInfo ? GDataModule->CDS_info : GDataModule->CDS_infoFind;
    id = CurrentText(set, "InfoId");
    info = CurrentText(set, "Info");
  }
  // The id is also empty when the chosen set is closed, has no rows or lacks the field.
  if (id.isEmpty()) return;
  AddFavourite(id.toLongLong(), info);
}

void CreatShouCangMemu(QMenu *Imenu) {
  if (Imenu) GMenu = Imenu;
  QMenu *menu = GMenu.data();
  if (!menu) return;
  menu->clear();
  menu->setStyleSheet(QStringLiteral("QMenu::item { min-width: 384px; height: 25px; padding: 0px 8px; }"));
  QAction *organise = menu->addAction(QStringLiteral("整理收藏夹"));
  organise->setObjectName(QStringLiteral("SC0"));
  organise->setData(0);
  QObject::connect(organise, &QAction::triggered, menu, [] {
    ui::Guard([] {
      if (GFavouritesWindow) GFavouritesWindow->show();
    });
  });
  menu->addSeparator();
  TLocalQuery &kept = GDataModule->Q_ShouCang;
  // Reopening rereads the rows. The loop then runs the shared query's cursor to the end, so
  // callers must not count on their current row afterwards.
  kept.Close();
  kept.Open();
  for (kept.First(); !kept.Eof(); kept.Next()) {
    QAction *item = menu->addAction(kept.FieldByName(QStringLiteral("WL_InfoIdZhuTi"))->AsString());
    item->setObjectName(QStringLiteral("SC") + kept.FieldByName(QStringLiteral("ID"))->AsString());
    const qint64 infoId = kept.FieldByName(QStringLiteral("WL_InfoId"))->AsString().toLongLong();
    item->setData(infoId);
    // The id is captured by value, so the item keeps working after the query has moved on or
    // closed.
    QObject::connect(item, &QAction::triggered, menu, [infoId] {
      ui::Guard([infoId] {
        if (GListingDetailWindow) GListingDetailWindow->Vinfo(infoId);
      });
    });
  }
}

}  // namespace vtl::board
