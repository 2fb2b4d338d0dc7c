/*
 * Shows the rows of the local query Q_ShouCang in a read-only, single-column grid and deletes the
 * current one on request. The constructor only builds the widgets and the model; FormShow opens
 * the query if needed and attaches the shared data source. Grid, deletion and favourites menu work
 * on the same query, and closing the window refills the menu from what is left.
 */
#include "board/FavouritesWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "board/Favourites.h"
#include "local/DataModule.h"
#include "platform/core/Dialogs.h"
#include "platform/ui/DataSetTableModel.h"
#include "platform/ui/Guard.h"
#include "session/SessionState.h"

namespace vtl {

TFavouritesWindow *GFavouritesWindow = nullptr;

TFavouritesWindow::TFavouritesWindow(QWidget *Iparent) : TBaseWindow(Iparent) {
  setObjectName(QStringLiteral("FrmShouCang"));
  setWindowTitle(QStringLiteral("整理我的收藏"));
  setAccessibleName(QStringLiteral("整理我的收藏"));
  resize(460, 420);
  auto *outer = new QVBoxLayout(ClientArea());
  outer->setContentsMargins(8, 8, 8, 8);
  FFavouriteGrid = new QTableView(ClientArea());
  FFavouriteGrid->setObjectName(QStringLiteral("cxGrid1"));
  FFavouriteGrid->setAccessibleName(QStringLiteral("我的收藏"));
  Model = new ui::TDataSetTableModel(FFavouriteGrid);
  Model->SetColumns({ui::TGridColumn(QStringLiteral("WL_InfoIdZhuTi"), QStringLiteral("信息标题"))});
  Model->SetKeyField(QStringLiteral("ID"));
  Model->SetReadOnly(true);
  FFavouriteGrid->setModel(Model);
  // Has to follow setModel, which gives the view a new selection model; one fetched earlier would
  // no longer be the view's.
  Model->SetSelectionModel(FFavouriteGrid->selectionModel());
  FFavouriteGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FFavouriteGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FFavouriteGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FFavouriteGrid->verticalHeader()->setDefaultSectionSize(28);
  FFavouriteGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FFavouriteGrid->horizontalHeader()->setStretchLastSection(true);
  outer->addWidget(FFavouriteGrid, 1);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  butDel = new QPushButton(QStringLiteral("删除"), ClientArea());
  butDel->setObjectName(QStringLiteral("butDel"));
  butDel->setAccessibleName(QStringLiteral("删除收藏"));
  FClose = new QPushButton(QStringLiteral("关闭"), ClientArea());
  FClose->setObjectName(QStringLiteral("cxButton1"));
  FClose->setAccessibleName(QStringLiteral("关闭"));
  row->addWidget(butDel);
  row->addWidget(FClose);
  outer->addLayout(row);
  ui::ConnectDeferred(butDel, &QPushButton::clicked, this, [this] { butDelClick(); });
  ui::ConnectDeferred(FClose, &QPushButton::clicked, this, [this] { CloseClick(); });
}

void TFavouritesWindow::FormShow() {
  GFormCaption = QStringLiteral("整理我的收藏");
  TBaseWindow::FormShow();
  TLocalQuery &kept = GDataModule->Q_ShouCang;
  if (!kept.Active()) kept.Open();
  Model->SetDataSource(&GDataModule->DS_ShouCang);
  butDel->setEnabled(!kept.IsEmpty());
}

void TFavouritesWindow::butDelClick() {
  if (!AskOkCancel(QStringLiteral("是否确认删除收藏的信息?"), QStringLiteral("删除确认"))) return;
  TLocalQuery &kept = GDataModule->Q_ShouCang;
  // Deletes the query's current record and takes nothing from the grid itself, so the cursor must
  // stand on the row the user picked.
  if (kept.Active() && !kept.IsEmpty()) kept.Delete();
  // Removing the last row turns the button off, matching the state FormShow sets.
  if (kept.Active()) butDel->setEnabled(!kept.IsEmpty());
}

void TFavouritesWindow::closeEvent(QCloseEvent *Ievent) {
  TBaseWindow::closeEvent(Ievent);
  // The rebuild closes and reopens the query behind this grid and runs its cursor to the end.
  ui::Guard([] { board::CreatShouCangMemu(); });
}

}  // namespace vtl
