#pragma once
// The upgrade component: reads a release's information file over HTTP,
// compares its version with the current one by number, downloads the files
// into the staging folder beside the program with progress events, checks
// the signature and every file's digest, and only then hands over to the
// updater program "up", which replaces the files once the client has ended.
//
// Events: Progress (file address, percentage of the whole release),
// Aborted (the component's message), NoUpdate, and Installing once the
// updater runs (the client must then end so that its files can be replaced).
// With ShowMessages it also shows its messages in a box of its own.
#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "platform/upgrade/ReleaseManifest.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace vtl::upgrade {

// The component's own messages.
struct TUpgraderMessages {
  static QString LostConnection() { return QStringLiteral("与升级服务器的连接已断开，升级中断。"); }
  static QString UnreachableHost() { return QStringLiteral("无法连接到升级服务器。"); }
  static QString LostFile(const QString &Ifile) { return QStringLiteral("升级文件不存在：%1").arg(Ifile); }
  static QString MissingInfoFile() { return QStringLiteral("升级信息文件不存在。"); }
  static QString NoUpdate() { return QStringLiteral("没有可更新的版本。"); }
  static QString Refused(const QString &Iwhy) { return QStringLiteral("升级已取消：%1").arg(Iwhy); }
  static QString NoUpdater() { return QStringLiteral("找不到升级程序，升级已取消。"); }
};

class TAutoUpgrader : public QObject {
  Q_OBJECT

 public:
  explicit TAutoUpgrader(QObject *Iparent = nullptr);
  ~TAutoUpgrader() override;

  QString ApplicationTitle = QStringLiteral("客户端升级");
  QString CurrentVersion;
  QString RemoteVersion;
  QString InfoFileURL;    // "http://host:port/AutoUpgraderPro.inf"
  QByteArray PublicKey;   // 32 bytes; releases signed otherwise are refused
  QString AppDir;         // the program's folder (default: the executable's)
  QString ClientProgram;  // its file name, started again by the updater
  bool ShowMessages = true;
  int TimeoutMs = 30000;  // a transfer that stalls this long is a lost connection
  // Starts the updater (program, arguments); QProcess::startDetached unless
  // a test replaces it.
  std::function<bool(const QString &, const QStringList &)> StartUpdater;

  // Starts a check and, when there is a newer version, its installation.
  // Does nothing while one runs.
  void CheckUpdate();
  bool Busy() const { return FReply != nullptr || FBusy; }

 signals:
  void Progress(const QString &IfileUrl, int Ipercent);
  void Aborted(const QString &Imessage);
  void NoUpdate();
  void Installing();

 private:
  void InfoFinished();
  void NextFile();
  void FileData();
  void FileFinished();
  void HandOver();
  void Abort(const QString &Imessage);
  QString NetworkMessage(QNetworkReply *Ireply, const QString &Ifile, bool IinfoFile) const;
  QUrl FileUrl(const QString &Ipath) const;
  QNetworkReply *Get(const QUrl &Iurl);

  QNetworkAccessManager *FNet = nullptr;
  QNetworkReply *FReply = nullptr;
  bool FBusy = false;
  TReleaseManifest FManifest;
  int FIndex = -1;
  qint64 FTotal = 0, FDone = 0;
  std::unique_ptr<QFile> FFile;
};

}  // namespace vtl::upgrade
