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
  cxGrid1 = new QTableView(ClientArea());
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setAccessibleName(QStringLiteral("我的收藏"));
  Model = new ui::TDataSetTableModel(cxGrid1);
  Model->SetColumns({ui::TGridColumn(QStringLiteral("WL_InfoIdZhuTi"), QStringLiteral("信息标题"))});
  Model->SetKeyField(QStringLiteral("ID"));
  Model->SetReadOnly(true);
  cxGrid1->setModel(Model);
  Model->SetSelectionModel(cxGrid1->selectionModel());
  cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1->verticalHeader()->setDefaultSectionSize(28);
  cxGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  cxGrid1->horizontalHeader()->setStretchLastSection(true);
  outer->addWidget(cxGrid1, 1);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  butDel = new QPushButton(QStringLiteral("删除"), ClientArea());
  butDel->setObjectName(QStringLiteral("butDel"));
  butDel->setAccessibleName(QStringLiteral("删除收藏"));
  cxButton1 = new QPushButton(QStringLiteral("关闭"), ClientArea());
  cxButton1->setObjectName(QStringLiteral("cxButton1"));
  cxButton1->setAccessibleName(QStringLiteral("关闭"));
  row->addWidget(butDel);
  row->addWidget(cxButton1);
  outer->addLayout(row);
  ui::ConnectDeferred(butDel, &QPushButton::clicked, this, [this] { butDelClick(); });
  ui::ConnectDeferred(cxButton1, &QPushButton::clicked, this, [this] { cxButton1Click(); });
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
  if (kept.Active() && !kept.IsEmpty()) kept.Delete();
  if (kept.Active()) butDel->setEnabled(!kept.IsEmpty());
}

void TFavouritesWindow::closeEvent(QCloseEvent *Ievent) {
  TBaseWindow::closeEvent(Ievent);
  ui::Guard([] { board::CreatShouCangMemu(); });
}

}  // namespace vtl
