#pragma once
// The data module: the local connection, every local query with its data
// source, the shared in-memory result sets for server data, and the editor
// definitions grids share.  No windows: errors are reported through the
// message-box service.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "local/AddrRefresh.h"
#include "local/LocalConnection.h"
#include "local/LocalDbLock.h"
#include "local/LocalQuery.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

namespace vtl {

// A grid editor shared by several windows.
struct TEditorDef {
  enum TKind { Lookup, ImageChoice, DateEdit };
  QString Name;
  TKind Kind = Lookup;
  QString KeyField;   // the value stored in the row
  QString ListField;  // what is shown for it
  TDataSet *ListSource = nullptr;
  int DropDownRows = 0;  // 0: the editor's default
  QStringList Items;     // image choice values
};

// How long a restarted client waits for the one it replaces to end.
inline constexpr int kRestartLockWaitMs = 10000;
// How long a start waits while another client compacts the database.
inline constexpr int kCompactionWaitMs = 10000;

class TDataModule {
 public:
  TDataModule();
  ~TDataModule();
  TDataModule(const TDataModule &) = delete;
  TDataModule &operator=(const TDataModule &) = delete;

  // Takes the database's lock, compacts the file when no other client has it
  // open, then opens the connection; the lock stays shared for as long as the
  // data module lives.  An opening failure is shown in the error box and
  // leaves the connection closed.
  void DataModuleCreate();
  // (Re)opens the connection; false after showing the error.  The readiness
  // watch calls it once a tick until it succeeds.
  bool OpenConnection();

  // The catalogue queries in the order the log-in window opens them.
  std::vector<TLocalQuery *> CatalogQueries();
  void OpenCatalogQueries();
  // The eleven place queries the place refresh re-opens.
  std::vector<TLocalQuery *> PlaceQueries();

  // WL_SysSet.a1 is the place-refresh flag: set by the catalogue sync.
  bool AddrRefreshPending();
  // The background part of the place refresh (the main window's worker), on
  // a connection of its own; the local connection must be open.
  void RunAddrRefresh(const TAddrProgress &IProgress = {});
  // The final part, on the user-interface thread: re-open the place queries
  // and clear the flag.
  void FinishAddrRefresh();

  TDataSet *FindDataSet(const QString &Iname) const;
  TDataSource *FindDataSource(const QString &Iname) const;
  const TEditorDef *FindEditor(const QString &Iname) const;
  const std::vector<TEditorDef> &Editors() const { return FEditors; }

  // How long DataModuleCreate waits for other clients to let go of the
  // database before it gives up compacting: 0 on a plain start, where another
  // running client is no reason to wait; a restart waits for the process it
  // replaces (kRestartLockWaitMs).
  int LockWaitMs = 0;
  // How long DataModuleCreate waits for another client's compaction to end
  // before it opens the file regardless.
  int CompactionWaitMs = kCompactionWaitMs;
  const TLocalDbLock &DbLock() const { return FDbLock; }

  int ErrorCode = 0;
  QString ErrorText;
  // Borrowed from GDataSetPool at run time.
  TClientDataSet *QryInfo = nullptr;
  TClientDataSet *QryInfoFind = nullptr;
  TClientDataSet *QryInfoNew = nullptr;
  TClientDataSet *QryTemp = nullptr;
  TClientDataSet *QryPub = nullptr;

  TLocalConnection conn;

  TLocalQuery Q_Vdeparture1, Q_Vdeparture2, Q_Vdeparture3;
  TLocalQuery Q_Vdestination1, Q_Vdestination2, Q_Vdestination3, Q_Vdestination4;
  TLocalQuery Q_Vdeparture, Q_LoopDeparture, Q_Vdestination, Q_LoopDestination;
  TLocalQuery Q_Foruminfo, Q_VForuminfo1, Q_VForuminfo2, Q_VForuminfo3;
  TLocalQuery Q_ShouCang, Q_VVIPLeiXing, Q_VVip, Q_GuangGao, Q_FontColor;
  TLocalQuery Q_AddrChuFa, Q_AddrMuDi;
  TLocalQuery Q_LastChat, Q_InfoReaded, Q_InfoFindReaded;
  TLocalQuery Q_Temp, Q_Temp2, Q_Temp3, Q_Temp4, Q_Temp5;

  // Data sources of the local queries: "DS_" + the name without "Q_"; where
  // a result set below has the same topic, the query's source is "DS_Q" + it.
  TDataSource DS_Vdeparture1, DS_Vdeparture2, DS_Vdeparture3;
  TDataSource DS_Vdestination1, DS_Vdestination2, DS_Vdestination3, DS_Vdestination4;
  TDataSource DS_QVdeparture, DS_LoopDeparture, DS_QVdestination, DS_LoopDestination;
  TDataSource DS_QForuminfo, DS_VForuminfo1, DS_VForuminfo2, DS_VForuminfo3;
  TDataSource DS_ShouCang, DS_VVIPLeiXing, DS_VVip, DS_QGuangGao, DS_FontColor;
  TDataSource DS_AddrChuFa, DS_AddrMuDi;
  TDataSource DS_LastChat, DS_InfoReaded, DS_InfoFindReaded;
  TDataSource DS_QTemp, DS_Temp2, DS_Temp3, DS_Temp4, DS_Temp5;

  // Server result sets that several windows share: the listings of the
  // two grids, the member records, the friends list and the deal requests.  A set that one window alone reads is that
  // window's.
  TClientDataSet CDS_info, CDS_infoFind, CDS_UserInfo, CDS_VUserInfo;
  TClientDataSet CDS_VSendBargain, CDS_Friends, CDS_Temp;

  TDataSource DS_info, DS_infoFind, DS_UserInfo, DS_VUserInfo;
  TDataSource DS_VSendBargain, DS_Friends, DS_Temp;

 private:
  void SetUpQuery(TLocalQuery &IQuery, const char *Iname, TDataSource &ISource, const char *IsourceName,
                  const QString &Isql, TDataSource *IMaster = nullptr);
  void SetUpSet(TClientDataSet &ISet, const char *Iname, TDataSource *ISource, const char *IsourceName);
  void SetUpEditors();

  std::vector<std::pair<QString, TDataSet *>> FDataSets;
  std::vector<std::pair<QString, TDataSource *>> FDataSources;
  std::vector<TEditorDef> FEditors;
  TLocalDbLock FDbLock;
};

// Names a result set (and its source) as the data module names its own, and
// links the source to the set.
void NameResultSet(TClientDataSet &Iset, const char *Iname, TDataSource *Isource = nullptr,
                   const char *IsourceName = nullptr);

// The process-wide data module, created first at start-up.
extern TDataModule *GDataModule;

}  // namespace vtl
