/*
 * Owns the local database connection, the named local queries and client result sets, and the
 * editor definitions that refer to them. The constructor only wires things up: each set gets its
 * name, source and, for queries, SQL and an optional master, and is entered in a lookup list.
 * DataModuleCreate then compacts the file if it gets the exclusive lock and opens the connection,
 * after which OpenCatalogQueries can run. The place refresh goes in steps: AddrRefreshPending
 * reads the flag, RunAddrRefresh does the work on a separate connection, and FinishAddrRefresh
 * reopens the place queries and clears the flag.
 */
#include "local/DataModule.h"

#include <QDebug>

#include "local/LocalSchema.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Dialogs.h"

namespace vtl {

TDataModule *GDataModule = nullptr;

TDataModule::TDataModule() {
  // Masters are set up before their details throughout; the destructor closes the list backwards
  // and relies on that order.
  SetUpQuery(Q_Vdeparture1, "Q_Vdeparture1", DS_Vdeparture1, "DS_Vdeparture1",
             QStringLiteral("Select * from  WL_Addr Where AddrType = 0 and AddrLevel = 2 order by 编号"));
  // The :AddrID parameter comes from the current row of the master, DS_Vdeparture1, so this query
  // lists the children of the place selected there. The third level hangs on this one in the same
  // way, and the destination and forum queries form similar chains.
  SetUpQuery(Q_Vdeparture2, "Q_Vdeparture2", DS_Vdeparture2, "DS_Vdeparture2",
             QStringLiteral(
                 "Select * from  WL_Addr Where AddrType = 0 and AddrLevel = 3 and ParentID = :AddrID  order by 编号"),
             &DS_Vdeparture1);
  SetUpQuery(Q_Vdeparture3, "Q_Vdeparture3", DS_Vdeparture3, "DS_Vdeparture3",
             QStringLiteral(
                 "Select * from  WL_Addr Where AddrType = 0 and AddrLevel = 4 and ParentID = :AddrID  order by 编号"),
             &DS_Vdeparture2);
  SetUpQuery(Q_Vdestination1, "Q_Vdestination1", DS_Vdestination1, "DS_Vdestination1",
             QStringLiteral("Select * from  WL_Addr  Where  AddrLevel = 2 and AddrType = true  order by 编号"));
  SetUpQuery(
      Q_Vdestination2, "Q_Vdestination2", DS_Vdestination2, "DS_Vdestination2",
      QStringLiteral(
          "Select * from  WL_Addr Where AddrType =  true  and AddrLevel = 3 and ParentID = :AddrID  order by 编号"),
      &DS_Vdestination1);
  SetUpQuery(
      Q_Vdestination3, "Q_Vdestination3", DS_Vdestination3, "DS_Vdestination3",
      QStringLiteral(
          "Select * from  WL_Addr Where AddrType =  true  and AddrLevel = 4 and ParentID = :AddrID  order by 编号"),
      &DS_Vdestination2);
  SetUpQuery(
      Q_Vdestination4, "Q_Vdestination4", DS_Vdestination4, "DS_Vdestination4",
      QStringLiteral(
          "Select * from  WL_Addr Where AddrType =  true and AddrLevel = 5 and ParentID = :AddrID  order by 编号"),
      &DS_Vdestination3);
  // The condition leaves out rows with parent -1 and also rows with a null ParentID, since a
  // comparison with null is not true in SQL.
  const QString departure =
      QStringLiteral("Select * from  WL_Addr Where AddrType = False and ParentID <> -1  order by ParentID,编号");
  const QString destination =
      QStringLiteral("Select * from  WL_Addr  Where   AddrType = true and ParentID <> -1 order by   ParentID,编号");
  // Each of the two statements serves two queries, which gives two independent row positions over
  // the same rows.
  SetUpQuery(Q_Vdeparture, "Q_Vdeparture", DS_QVdeparture, "DS_QVdeparture", departure);
  SetUpQuery(Q_LoopDeparture, "Q_LoopDeparture", DS_LoopDeparture, "DS_LoopDeparture", departure);
  SetUpQuery(Q_Vdestination, "Q_Vdestination", DS_QVdestination, "DS_QVdestination", destination);
  SetUpQuery(Q_LoopDestination, "Q_LoopDestination", DS_LoopDestination, "DS_LoopDestination", destination);
  SetUpQuery(Q_Foruminfo, "Q_Foruminfo", DS_QForuminfo, "DS_QForuminfo", QStringLiteral("Select * from WL_Foruminfo"));
  SetUpQuery(Q_VForuminfo1, "Q_VForuminfo1", DS_VForuminfo1, "DS_VForuminfo1",
             QStringLiteral("Select * from  WL_Foruminfo  Where ForuminfoLevel = 1 order by 编号"));
  SetUpQuery(Q_VForuminfo2, "Q_VForuminfo2", DS_VForuminfo2, "DS_VForuminfo2",
             QStringLiteral(
                 "Select * from  WL_Foruminfo  Where ForuminfoLevel = 2  and ParentID =:ForuminfoID  order by 编号"),
             &DS_VForuminfo1);
  SetUpQuery(Q_VForuminfo3, "Q_VForuminfo3", DS_VForuminfo3, "DS_VForuminfo3",
             QStringLiteral(
                 "Select * from  WL_Foruminfo  Where ForuminfoLevel = 3   and ParentID =:ForuminfoID  order by  编号"),
             &DS_VForuminfo2);
  SetUpQuery(Q_ShouCang, "Q_ShouCang", DS_ShouCang, "DS_ShouCang",
             QStringLiteral("Select * from WL_ShouCang order by ID desc"));
  SetUpQuery(Q_VVIPLeiXing, "Q_VVIPLeiXing", DS_VVIPLeiXing, "DS_VVIPLeiXing",
             QStringLiteral("Select * from WL_VIPLeiXing"));
  SetUpQuery(Q_VVip, "Q_VVip", DS_VVip, "DS_VVip", QStringLiteral("Select * from  WL_VIP"));
  SetUpQuery(Q_GuangGao, "Q_GuangGao", DS_QGuangGao, "DS_QGuangGao", QStringLiteral("Select * from  WL_AD"));
  SetUpQuery(Q_FontColor, "Q_FontColor", DS_FontColor, "DS_FontColor", QStringLiteral("Select * from  WL_FontColor"));
  // RebuildAddrList writes a null GuoJia for departure places and a country name for destinations;
  // this query and the next split the table on that.
  SetUpQuery(Q_AddrChuFa, "Q_AddrChuFa", DS_AddrChuFa, "DS_AddrChuFa",
             QStringLiteral("Select * from  WL_AddrList  Where   GuoJia is null  order by  ID"));
  SetUpQuery(Q_AddrMuDi, "Q_AddrMuDi", DS_AddrMuDi, "DS_AddrMuDi",
             QStringLiteral("Select * from  WL_AddrList  Where   GuoJia is not null   order by  ID"));
  // Their owners set the SQL before opening.
  SetUpQuery(Q_LastChat, "Q_LastChat", DS_LastChat, "DS_LastChat", QString());
  SetUpQuery(Q_InfoReaded, "Q_InfoReaded", DS_InfoReaded, "DS_InfoReaded", QString());
  SetUpQuery(Q_InfoFindReaded, "Q_InfoFindReaded", DS_InfoFindReaded, "DS_InfoFindReaded", QString());
  SetUpQuery(Q_Temp, "Q_Temp", DS_QTemp, "DS_QTemp", QString());
  SetUpQuery(Q_Temp2, "Q_Temp2", DS_Temp2, "DS_Temp2", QString());
  SetUpQuery(Q_Temp3, "Q_Temp3", DS_Temp3, "DS_Temp3", QString());
  SetUpQuery(Q_Temp4, "Q_Temp4", DS_Temp4, "DS_Temp4", QString());
  SetUpQuery(Q_Temp5, "Q_Temp5", DS_Temp5, "DS_Temp5", QString());

  SetUpSet(CDS_info, "CDS_info", &DS_info, "DS_info");
  SetUpSet(CDS_UserInfo, "CDS_UserInfo", &DS_UserInfo, "DS_UserInfo");
  SetUpSet(CDS_VUserInfo, "CDS_VUserInfo", &DS_VUserInfo, "DS_VUserInfo");
  SetUpSet(CDS_infoFind, "CDS_infoFind", &DS_infoFind, "DS_infoFind");
  SetUpSet(CDS_Temp, "CDS_Temp", &DS_Temp, "DS_Temp");
  SetUpSet(CDS_VSendBargain, "CDS_VSendBargain", &DS_VSendBargain, "DS_VSendBargain");
  SetUpSet(CDS_Friends, "CDS_Friends", &DS_Friends, "DS_Friends");

  SetUpEditors();
}

TDataModule::~TDataModule() {
  // Details first: a closing master must not re-open them.
  for (auto it = FDataSets.rbegin(); it != FDataSets.rend(); ++it) it->second->Close();
  // The sources let go of their sets while all members still exist, so none is left pointing at a
  // destroyed one.
  for (auto &s : FDataSources) s.second->SetDataSet(nullptr);
  conn.Close();
  FDbLock.Close();  // only once the file is closed may another client compact it
  if (GDataModule == this) GDataModule = nullptr;
}

// Wires one query and its source and enters both in the lists behind FindDataSet and
// FindDataSource. The lists hold plain pointers, so both objects must live as long as the module.
// A null IMaster is for queries that take no parameter from another set.
void TDataModule::SetUpQuery(TLocalQuery &IQuery, const char *Iname, TDataSource &ISource, const char *IsourceName,
                             const QString &Isql, TDataSource *IMaster) {
  IQuery.Name = QString::fromLatin1(Iname);
  IQuery.SetConnection(&conn);
  IQuery.SetSQL(Isql);
  IQuery.SetDataSource(IMaster);
  ISource.setObjectName(QString::fromLatin1(IsourceName));
  ISource.SetDataSet(&IQuery);
  FDataSets.emplace_back(IQuery.Name, &IQuery);
  FDataSources.emplace_back(ISource.objectName(), &ISource);
}

// Names a set and its source without entering them in a module's lists, which SetUpSet adds; with
// a null Isource only the set is named.
void NameResultSet(TClientDataSet &Iset, const char *Iname, TDataSource *Isource, const char *IsourceName) {
  Iset.Name = QString::fromLatin1(Iname);
  if (!Isource) return;
  Isource->setObjectName(QString::fromLatin1(IsourceName));
  Isource->SetDataSet(&Iset);
}

void TDataModule::SetUpSet(TClientDataSet &ISet, const char *Iname, TDataSource *ISource, const char *IsourceName) {
  NameResultSet(ISet, Iname, ISource, IsourceName);
  FDataSets.emplace_back(ISet.Name, &ISet);
  if (ISource) FDataSources.emplace_back(ISource->objectName(), ISource);
}

void TDataModule::SetUpEditors() {
  // Each definition holds a plain pointer to a query of this module and must not be used after it.
  // The row count stays 0 when none is given; the two forum lookups ask for 15.
  auto lookup = [this](const char *name, const char *key, const char *list, TDataSet *source, int rows = 0) {
    TEditorDef e;
    e.Name = QString::fromLatin1(name);
    e.Kind = TEditorDef::Lookup;
    e.KeyField = QString::fromLatin1(key);
    e.ListField = QString::fromLatin1(list);
    e.ListSource = source;
    e.DropDownRows = rows;
    FEditors.push_back(e);
  };
  lookup("LookupVipType", "VipID", "VIP", &Q_VVip);
  lookup("LookupVipTypeprivilege", "VipID", "privilege", &Q_VVip);
  lookup("LookupVipLeiXing", "ID", "VIPLeiXing", &Q_VVIPLeiXing);
  lookup("LookupAddrName", "AddrId", "AddrFullName", &Q_Vdeparture);
  lookup("LookupForu1", "ForuminfoID", "Foruminfo", &Q_Foruminfo, 15);
  lookup("LookupForu2", "ForuminfoID", "Foruminfo", &Q_Foruminfo, 15);

  TEditorDef jiaoFei;
  jiaoFei.Name = QStringLiteral("cbJiaoFei");
  jiaoFei.Kind = TEditorDef::ImageChoice;
  jiaoFei.Items = {QStringLiteral("已交"), QStringLiteral("未交")};
  FEditors.push_back(jiaoFei);

  TEditorDef date;
  date.Name = QStringLiteral("editDatetime");
  date.Kind = TEditorDef::DateEdit;
  FEditors.push_back(date);
}

void TDataModule::DataModuleCreate() {
  conn.Close();  // compaction replaces the file: nothing may hold the old one
  const QString db = LocalDbFileName();
  // A repeated call keeps the lock file that is already open. Failing to open it costs only the
  // compaction: the database is still opened below.
  if (!FDbLock.IsOpen() && !FDbLock.Open(LocalDbLockFileName(db)))
    qInfo().noquote() << QStringLiteral("%1: the lock file cannot be opened; not compacted").arg(db);
  // Exclusive only when no other client has the file open: compaction puts a
  // new file under the name, and another client would go on writing into the
  // old one.
  if (FDbLock.Lock(TLocalDbLock::Exclusive, LockWaitMs))
    CompactDB(db, GSettings().LocalDbPassword);  // a failure is not an error
  else if (FDbLock.IsOpen())
    qInfo().noquote() << QStringLiteral("%1: another client has it open; not compacted").arg(db);
  // Shared from now on, so that no later start compacts under this client;
  // a start during another client's compaction waits here until it is done.
  if (FDbLock.IsOpen() && !FDbLock.Lock(TLocalDbLock::Shared, CompactionWaitMs))
    qInfo().noquote() << QStringLiteral(
                             "%1: another client's compaction has not ended;"
                             " opened without the lock")
                             .arg(db);
  OpenConnection();
}

// Reports a failure in three ways: the return value, ErrorCode -1 with ErrorText, and an error
// box. It can be called again, since it closes the old connection first, and success resets both
// error fields. Exceptions other than EDatabaseError pass through to the caller.
bool TDataModule::OpenConnection() {
  conn.Close();
  try {
    conn.Open(LocalDbFileName(), GSettings().LocalDbPassword);
    CreateLocalTables(conn);
    ErrorCode = 0;
    ErrorText.clear();
    return true;
  } catch (const EDatabaseError &e) {
    // CreateLocalTables may throw with the file already open; closing here keeps a half set-up
    // database from being used.
    conn.Close();
    ErrorCode = -1;
    ErrorText = QString::fromStdString(e.what());
    GDialogs().ErrorBox(ErrorText);
    return false;
  }
}

// Masters come before their details, for instance Q_Vdeparture1, then 2, then 3, so that opening
// in list order gives each detail a master row to take its parameter from.
std::vector<TLocalQuery *> TDataModule::CatalogQueries() {
  return {&Q_Vdeparture,  &Q_Vdestination,  &Q_LoopDeparture, &Q_LoopDestination, &Q_Vdeparture1,   &Q_Vdeparture2,
          &Q_Vdeparture3, &Q_Vdestination1, &Q_Vdestination2, &Q_Vdestination3,   &Q_Vdestination4, &Q_Foruminfo,
          &Q_VForuminfo1, &Q_VForuminfo2,   &Q_VForuminfo3,   &Q_GuangGao,        &Q_VVIPLeiXing,   &Q_VVip};
}

void TDataModule::OpenCatalogQueries() {
  for (TLocalQuery *q : CatalogQueries()) q->Open();
}

// The queries that read WL_Addr, whose derived columns the refresh rewrites. A new query on that
// table belongs here too, or it keeps rows from before the refresh.
std::vector<TLocalQuery *> TDataModule::PlaceQueries() {
  return {&Q_Vdeparture,  &Q_Vdestination,  &Q_LoopDeparture, &Q_LoopDestination, &Q_Vdeparture1,  &Q_Vdeparture2,
          &Q_Vdeparture3, &Q_Vdestination1, &Q_Vdestination2, &Q_Vdestination3,   &Q_Vdestination4};
}

bool TDataModule::AddrRefreshPending() {
  // Only the first row by 编号 counts; no row, or a null or empty a1, means that nothing is pending.
  TLocalStatement q(conn, QStringLiteral("SELECT a1 FROM WL_SysSet ORDER BY 编号"));
  return q.Step() && !q.Column(0).toString().isEmpty();
}

void TDataModule::RunAddrRefresh(const TAddrProgress &IProgress) {
  // A connection of its own: the worker's transaction must not take in (or,
  // on failure, roll back) what the user-interface thread writes meanwhile.
  if (!conn.Connected()) conn.Fail(QString());
  TLocalConnection worker;
  worker.OpenExisting(conn.FileName());
  // A failure leaves by exception. Since a1 is cleared only in FinishAddrRefresh, the refresh then
  // stays pending and can be run again.
  RefreshAddrTables(worker, IProgress);
}

void TDataModule::FinishAddrRefresh() {
  // All are closed before the first is reopened, so that no detail is opened against a master that
  // still holds old rows.
  for (TLocalQuery *q : PlaceQueries()) q->Close();
  for (TLocalQuery *q : PlaceQueries()) q->Open();
  // Done last, so that an exception while reopening leaves the refresh pending.
  conn.ExecSQL(QStringLiteral("UPDATE WL_SysSet SET a1 = ''"));
}

// Letter case is ignored and the first match wins, so names must differ by more than case. Gives
// null when nothing matches.
TDataSet *TDataModule::FindDataSet(const QString &Iname) const {
  for (const auto &d : FDataSets)
    if (d.first.compare(Iname, Qt::CaseInsensitive) == 0) return d.second;
  return nullptr;
}

TDataSource *TDataModule::FindDataSource(const QString &Iname) const {
  for (const auto &d : FDataSources)
    if (d.first.compare(Iname, Qt::CaseInsensitive) == 0) return d.second;
  return nullptr;
}

// Letter case matters here, unlike in the two searches above. The result points to an entry of
// FEditors, which the module owns.
const TEditorDef *TDataModule::FindEditor(const QString &Iname) const {
  for (const auto &e : FEditors)
    if (e.Name == Iname) return &e;
  return nullptr;
}

}  // namespace vtl
