// The start-up synchronisation (the main window's updateSet): the server's
// counters and stamps, the upgrade menu item, and the catalogues copied into
// the local database when the server's catalogue stamp differs from ours.
// Runs on the worker; every control and session variable it sets is set on
// the user-interface thread through the worker's hand-over.
#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <functional>

#include "local/DataModule.h"
#include "local/DataSetPool.h"
#include "local/LocalConnection.h"
#include "local/LocalSchema.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/core/Dialogs.h"
#include "platform/ui/Accessibility.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/MainWindow.h"
#include "shell/ShellSettings.h"

namespace vtl {

namespace {

struct TCatalog {
  const char *ServerSql;
  const char *Table;
  std::vector<const char *> Columns;
  std::vector<const char *> BoolColumns;  // written as 0/1
};

const TCatalog kAddr{"select * from WL_Addr order by shunxu",
                     "WL_Addr",
                     {"AddrID", "ParentID", "AddrLevel", "AddrType", "AddrName"},
                     {"AddrType"}};
const TCatalog kForum{"select * from WL_Foruminfo order by shunxu",
                      "WL_Foruminfo",
                      {"ForuminfoID", "ParentID", "ForuminfoLevel", "Foruminfo"},
                      {}};
const TCatalog kVip{"select * from WL_VIP", "WL_VIP", {"VipID", "VIP", "privilege"}, {}};
const TCatalog kVipKind{"select * from WL_VIPLeiXing", "WL_VIPLeiXing", {"ID", "VIPLeiXing"}, {}};
const TCatalog kAd{"select * from WL_AD",
                   "WL_AD",
                   {"AdID", "AdURL", "AdNote", "Foruminfo1", "Foruminfo2", "BeginTime", "EndTime", "adPic"},
                   {}};

using TRowProgress = std::function<void(int Irow, int Icount)>;

// Replaces the local table's rows by the server rows, in the server's
// order.  Nothing changes when the server returned no rows.
void CopyRows(TLocalConnection &Iconn, const TClientDataSet &Irows, const TCatalog &Icat,
              const TRowProgress &Iprogress) {
  const int count = Irows.Active() ? Irows.RecordCount() : 0;
  if (count == 0) return;
  QStringList names, marks;
  std::vector<int> cols;
  std::vector<bool> isBool;
  for (const char *c : Icat.Columns) {
    names << QLatin1String(c);
    marks << QStringLiteral("?");
    cols.push_back(Irows.FieldIndex(QLatin1String(c)));
    isBool.push_back(std::find_if(Icat.BoolColumns.begin(), Icat.BoolColumns.end(),
                                  [c](const char *b) { return qstrcmp(b, c) == 0; }) != Icat.BoolColumns.end());
  }
  TLocalTransaction tr(Iconn);
  Iconn.ExecSQL(QStringLiteral("Delete from ") + QLatin1String(Icat.Table));
  TLocalStatement ins(Iconn,
                      QStringLiteral("INSERT INTO %1(%2) VALUES (%3)")
                          .arg(QLatin1String(Icat.Table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
  for (int r = 0; r < count; ++r) {
    for (size_t i = 0; i < cols.size(); ++i) {
      QVariant v = cols[i] >= 0 ? Irows.CellValue(r, cols[i]) : QVariant();
      if (isBool[i] && !v.isNull()) v = v.toBool() ? 1 : 0;
      ins.Bind(int(i) + 1, v);
    }
    ins.Exec();
    ins.Reset();
    if (Iprogress) Iprogress(r + 1, count);
  }
  tr.Commit();
}

// Fills Iqry from the server; a set left inactive (an empty reply) counts as
// no rows, never as the rows of the previous query.
void OpenFresh(TClientDataSet *Iqry, const char *Isql) {
  Iqry->Close();
  remote::GQueryFacade->OpenDataset(Iqry, QLatin1String(Isql));
}

QString FieldText(const TClientDataSet &Ids, const char *Iname) {
  const int col = Ids.FieldIndex(QLatin1String(Iname));
  return col >= 0 && Ids.Active() && Ids.RecordCount() > 0 ? Ids.CellValue(0, col).toString() : QString();
}

}  // namespace

void TMainWindow::updateSet() {
  TBackgroundWorker &w = *FSync;
  // A run told to stop (the window is going) ends at its next hand-over.
  auto handOver = [&w](const std::function<void()> &Ifn) {
    if (!w.Synchronize(Ifn)) throw EAbort();
  };
  auto status = [&](const QString &Itext) { handOver([this, Itext] { ui::SetLiveText(labState, Itext); }); };
  auto progress = [&](int Imin, int Imax, int Ipos) {
    handOver([this, Imin, Imax, Ipos] {
      pbstate->setRange(Imin, Imax);
      pbstate->setValue(Ipos);
    });
  };
  // One hand-over per visible step of the bar, not one per row.
  auto rowProgress = [&](int Irow, int Icount) {
    const int step = qMax(1, Icount / 100);
    if (Irow == 1 || Irow == Icount || Irow % step == 0) progress(1, Icount, Irow);
  };

  progress(0, 10, 1);
  status(QStringLiteral("正在初始化系统...(1/4)"));

  TLocalConnection local;
  local.OpenExisting(LocalDbFileName());
  QString localStamp, localExe;
  {
    TLocalStatement q(local, QStringLiteral("Select updateSysSet, updateExe from WL_SysSet order by 编号"));
    if (q.Step()) {
      localStamp = q.Column(0).toString();
      localExe = q.Column(1).toString();
    }
  }

  const TPooledQuery pooled(QStringLiteral("QryTemp"));
  TClientDataSet *qry = pooled.get();
  OpenFresh(qry, "exec GetIntiInfo");
  const QString serverExe = FieldText(*qry, "updateExe");
  const QString stamp = FieldText(*qry, "updateSysSet");
  const QString reg = FieldText(*qry, "RegNum"), online = FieldText(*qry, "onlinenum");
  const QString infoNum = FieldText(*qry, "infoNum"), infoOld = FieldText(*qry, "infooldNum");
  const QString readSecs = FieldText(*qry, "ReadInfo");
  const int port = FieldText(*qry, "port").toInt();
  handOver([&] {
    GRegNum = reg;
    GOnlineNum = online;
    GInfoNum = infoNum;
    GInfoOldNum = infoOld;
    GReadInfoSecs = readSecs;
    GSysSetStamp = stamp;
    GDownloadPort = port;
    DownloadUrl = GShellSettings().UpdateHost + QStringLiteral("/VTLClient.rar");
    labDownLoad->setText(QStringLiteral("<a href=\"%1\">下载完整安装包</a>").arg(DownloadUrl.toHtmlEscaped()));
    // An empty server version still differs from ours: the item stays on.
    FUpgradeMenu->setEnabled(serverExe != localExe);
    GRemoteVersion = serverExe.isEmpty() ? localExe : serverExe;
    GLocalVersion = localExe;
  });
  progress(0, 10, 2);

  const bool differ = localStamp != stamp;
  if (differ) {
    OpenFresh(qry, kAddr.ServerSql);
    if (qry->Active() && qry->RecordCount() > 0) {
      progress(1, qry->RecordCount(), 1);
      status(QStringLiteral("正在下载地址信息..."));
    }
    CopyRows(local, *qry, kAddr, rowProgress);
  }
  status(QStringLiteral("正在更新版块设置..."));
  if (differ) {
    OpenFresh(qry, kForum.ServerSql);
    CopyRows(local, *qry, kForum, rowProgress);
    OpenFresh(qry, kVip.ServerSql);
    status(QStringLiteral("正在更新会员类型..."));
    CopyRows(local, *qry, kVip, rowProgress);
    OpenFresh(qry, kVipKind.ServerSql);
    CopyRows(local, *qry, kVipKind, {});
  }
  if (!GSkipAdSync) {
    status(QStringLiteral("正在更新广告..."));
    OpenFresh(qry, kAd.ServerSql);
    CopyRows(local, *qry, kAd, {});
  }
  progress(0, 10, 7);
  if (differ) {
    TLocalStatement upd(local, QStringLiteral("UPDATE WL_SysSet SET updateSysSet = ?, a1 = ? WHERE 编号 = "
                                              "(SELECT min(编号) FROM WL_SysSet)"));
    upd.Bind(1, stamp);
    upd.Bind(2, stamp);
    upd.Exec();
  }
  progress(1, 10, 8);
  status(QStringLiteral("正在初始化系统...(3/4)"));
}

}  // namespace vtl
