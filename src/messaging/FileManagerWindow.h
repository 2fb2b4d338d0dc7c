#pragma once
// The file manager "文件管理": the chat server's file list, downloads into
// the "download" folder beside the program with their progress, and the
// deletion of downloaded files.  Created once at start-up; the friends
// window's menu opens it.
#include <QDialog>
#include <QMap>
#include <QString>
#include <memory>

#include "remote/ChatClient.h"
#include "remote/ChatRecord.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vtl {

class TFileManagerWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TFileManagerWindow(QWidget *Iparent = nullptr);
  ~TFileManagerWindow() override;

  // Columns of the list.
  enum { ColName, ColPlace, ColState, ColProgress, ColSize };

  void DownloadClick();     // 下载
  void DeleteLocalClick();  // 删除本地文件
  void RefreshClick();      // 刷新
  void UploadClick();       // 上传
  void DwFile(QTreeWidgetItem *Iinfo);
  // The server's list: lines of name "?" size, the last line left out.
  void RfFileInfo(const QString &ISvrLst);
  // The server's identifier of a file asked for by GetFileID.
  void RfFileID(const QString &IFile, int32_t IFileid);
  // One piece of a download: written at its offset, the next one asked for.
  void RfFilePiece(const remote::TFileTransfer &Irecord, const QByteArray &Idata);
  // An answer of the chat server's file service, read by the friends window.
  void RfFileAnswer(const remote::TChatRecord &Irecord);

  // The folder downloads go to (ends with a slash).
  static QString DownloadDir();
  // True for a name the server may give a download: no drive letter, no
  // path separator, no parent-folder part.
  static bool SafeFileName(const QString &Iname);

  QTreeWidget *lv_FileLst = nullptr;
  QPushButton *FDownload = nullptr, *FDeleteLocal = nullptr, *FRefresh = nullptr, *FUpload = nullptr;
  // Running downloads by file name.
  QMap<QString, std::shared_ptr<remote::TFileTask>> FFileIDlst;

 private:
  QTreeWidgetItem *RowOf(const remote::TFileTask &Itask) const;
  void Finish(const QString &IFile, bool Iok, const QString &Istate);
  int32_t FNextHandle = 1;
};

extern TFileManagerWindow *GFileManagerWindow;

}  // namespace vtl
