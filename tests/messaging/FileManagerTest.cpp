// The file manager: the server's list, a download refused for a name that
// would leave the download folder, a good one written piece by piece with
// its progress, deleting the local copy, and the upload's answer.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTreeWidget>

#include "MessagingFixture.h"
#include "messaging/FileManagerWindow.h"
#include "messaging/FriendsWindow.h"
#include "platform/core/Dialogs.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {
namespace {

// The download folder lies on disk and outlasts a test, so it is removed both before and after
// each one. A readme.txt left there could otherwise pass for a local copy and block the download.
class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MessagingApp();
    QDir(TFileManagerWindow::DownloadDir()).removeRecursively();
    FWindow = std::make_unique<TFileManagerWindow>();
    FWindow->show();
  }
  void TearDown() override { QDir(TFileManagerWindow::DownloadDir()).removeRecursively(); }
  // Finds a row by the exact text of its first column; null if the list has no such name.
  QTreeWidgetItem *Row(const QString &Iname) {
    for (int i = 0; i < FWindow->lv_FileLst->topLevelItemCount(); ++i)
      if (FWindow->lv_FileLst->topLevelItem(i)->text(0) == Iname) return FWindow->lv_FileLst->topLevelItem(i);
    return nullptr;
  }
  // Only starts the download. The outcome, a dialog or a new entry in FFileIDlst, may come later,
  // so callers wait for it.
  void Download(const QString &Iname) {
    FWindow->lv_FileLst->setCurrentItem(Row(Iname));
    Click(FWindow->FDownload);
  }
  // The order of these members matters: FScope is built from FDialogs, and since members are
  // destroyed in reverse, the window goes first, while the scripted dialogs are still in place.
  TScriptedDialogs FDialogs;
  TDialogsScope FScope{FDialogs};
  std::unique_ptr<TFileManagerWindow> FWindow;
};

// Each line is a name, a question mark and the size padded to ten characters. The text ends with a
// line break, so splitting it leaves an empty fifth piece, which must not become a row. The
// padding is kept in the size column.
const char *const kServerList =
    "readme.txt?       600\r\n..\\evil.txt?         5\r\n/etc/passwd?         5\r\nC:evil.txt?         5\r\n";

TEST_F(FileManagerTest, ListsTheServersFilesLeavingOutTheLastLine) {
  FWindow->RfFileInfo(QString::fromLatin1(kServerList));
  ASSERT_EQ(FWindow->lv_FileLst->topLevelItemCount(), 4);
  QTreeWidgetItem *r = Row(QStringLiteral("readme.txt"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text(1), QStringLiteral("服务器"));
  EXPECT_EQ(r->text(2), QStringLiteral("未下载"));
  EXPECT_EQ(r->text(4), QStringLiteral("       600"));
  EXPECT_TRUE(FWindow->FRefresh->isEnabled());
}

TEST_F(FileManagerTest, RefusesNamesThatLeaveTheDownloadFolder) {
  FWindow->RfFileInfo(QString::fromLatin1(kServerList));
  // The three names try a parent folder, an absolute path and a drive letter.
  for (const char *name : {"..\\evil.txt", "/etc/passwd", "C:evil.txt"}) {
    SCOPED_TRACE(name);
    // Without this, the dialog of the previous name would satisfy the wait below at once.
    FDialogs.Clear();
    Download(QString::fromLatin1(name));
    ASSERT_TRUE(WaitFor([&] { return FDialogs.Count() > 0; }));
    EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Error);
    EXPECT_TRUE(FDialogs.Last().Text.startsWith(QStringLiteral("文件名不合法")));
    // An empty list shows that the refusal came before a transfer was set up.
    EXPECT_TRUE(FWindow->FFileIDlst.isEmpty());
  }
  EXPECT_FALSE(QFile::exists(TFileManagerWindow::DownloadDir() + QStringLiteral("evil.txt")));
  EXPECT_FALSE(QFile::exists(QDir(TFileManagerWindow::DownloadDir()).absoluteFilePath(QStringLiteral("../evil.txt"))));
  for (const char *good : {"readme.txt", "运单 2026.xls", "a.b.c"})
    EXPECT_TRUE(TFileManagerWindow::SafeFileName(QString::fromUtf8(good))) << good;
  // Rejected are the empty name, a lone dot, slashes, backslashes, colons and two dots in a row,
  // even inside a name as in "x..y". Single dots as in "a.b.c" are allowed.
  for (const char *bad : {"", ".", "..", "a/b", "a\\b", "D:x", "x..y"})
    EXPECT_FALSE(TFileManagerWindow::SafeFileName(QString::fromUtf8(bad))) << bad;
}

TEST_F(FileManagerTest, DownloadsPieceByPieceWithItsProgressThenDeletes) {
  FWindow->RfFileInfo(QString::fromLatin1(kServerList));
  Download(QStringLiteral("readme.txt"));
  ASSERT_TRUE(WaitFor([&] { return FWindow->FFileIDlst.contains(QStringLiteral("readme.txt")); }));
  QTreeWidgetItem *r = Row(QStringLiteral("readme.txt"));
  EXPECT_EQ(r->text(2), QStringLiteral("下载中"));
  // The entry leaves FFileIDlst when the last piece has arrived, so this reference is used only
  // before that point.
  remote::TFileTask &task = *FWindow->FFileIDlst.value(QStringLiteral("readme.txt"));
  EXPECT_EQ(task.FileSize, 600);
  EXPECT_EQ(task.Transrd.Dir, 2);
  // Passes in the server's number for the file, which the task keeps for the transfer.
  FWindow->RfFileID(QStringLiteral("readme.txt"), 7);
  EXPECT_EQ(task.Transrd.Fileid, 7);

  // The different first five bytes make pieces written in the wrong order show up in the final
  // comparison.
  const QByteArray body = QByteArray(600, 'x').replace(0, 5, "head:");
  // This is a copy, so changing its RangeStart below leaves the task's own position alone.
  remote::TFileTransfer piece = task.Transrd;
  // A piece at an offset not asked for is dropped.
  piece.RangeStart = 100;
  FWindow->RfFilePiece(piece, body.mid(100, 100));
  EXPECT_EQ(task.Transrd.RangeStart, 0);
  piece.RangeStart = 0;
  FWindow->RfFilePiece(piece, body.left(450));
  // 450 of 600 bytes is 75 percent. The next piece has to start at 450 and brings the remaining
  // 150, which completes the file.
  EXPECT_EQ(r->text(3), QStringLiteral("75%"));
  piece.RangeStart = 450;
  FWindow->RfFilePiece(piece, body.mid(450));
  EXPECT_TRUE(FWindow->FFileIDlst.isEmpty());
  EXPECT_EQ(r->text(1), QStringLiteral("本地"));
  EXPECT_EQ(r->text(2), QStringLiteral("已下载"));
  EXPECT_EQ(r->text(3), QStringLiteral("100%"));
  QFile file(TFileManagerWindow::DownloadDir() + QStringLiteral("readme.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), body);
  // Windows does not delete a file that is still open, so it is closed before the delete button is
  // tried.
  file.close();

  // Once local, a second download is refused; the local copy can go.
  FDialogs.Clear();
  Download(QStringLiteral("readme.txt"));
  ASSERT_TRUE(WaitFor([&] { return FDialogs.Count() > 0; }));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("该文件已经存在于本地目录！"));
  // The answer is queued before the click, because the confirmation asks for it while the click is
  // being handled.
  FDialogs.PushAnswer(true);
  FWindow->lv_FileLst->setCurrentItem(r);
  Click(FWindow->FDeleteLocal);
  ASSERT_TRUE(WaitFor([&] { return !file.exists(); }));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("确认要删除本地的文件<readme.txt>?"));
  // The row stays in the list and goes back to 服务器, as only the local copy is gone.
  EXPECT_EQ(r->text(1), QStringLiteral("服务器"));
}

TEST_F(FileManagerTest, UploadIsNotThereYet) {
  Click(FWindow->FUpload);
  ASSERT_TRUE(WaitFor([&] { return FDialogs.Count() > 0; }));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("暂未实现！"));
  EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Info);
}

// From the friends window's 文件 button to a file of three pieces served by
// the chat server, as the friends window reads the server's answers.
class FileDownloadTest : public TMessagingFixture {};

TEST_F(FileDownloadTest, DownloadsAServedFileThroughTheFriendsWindow) {
  // The files to be served lie in a folder named files beside the chat server's database.
  QDir served(QFileInfo(ChatServer().Db().Path()).absoluteDir().filePath(QStringLiteral("files")));
  ASSERT_TRUE(served.mkpath(QStringLiteral(".")));
  QByteArray body(600000, '\0');
  // The pattern repeats every 251 bytes: index 0 gives 0, index 1 gives 7, and index 36 gives 252
  // % 251 = 1. A piece written at the wrong place shows up unless it is off by a multiple of 251.
  for (int i = 0; i < body.size(); ++i) body[i] = char(i * 7 % 251);
  {
    QFile f(served.filePath(QStringLiteral("价格表.bin")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(body);
  }
  QDir(TFileManagerWindow::DownloadDir()).removeRecursively();
  LogIn();
  Friends()->show();
  ASSERT_TRUE(Click(Friends(), QStringLiteral("butFileMM")));
  ASSERT_TRUE(GFileManagerWindow && GFileManagerWindow->isVisible());
  TFileManagerWindow *w = GFileManagerWindow;
  Click(w->FRefresh);
  ASSERT_TRUE(WaitFor([&] { return w->lv_FileLst->topLevelItemCount() > 0; }));
  QTreeWidgetItem *row = nullptr;
  for (int i = 0; i < w->lv_FileLst->topLevelItemCount(); ++i)
    if (w->lv_FileLst->topLevelItem(i)->text(0) == QStringLiteral("价格表.bin")) row = w->lv_FileLst->topLevelItem(i);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->text(4).trimmed(), QStringLiteral("600000"));
  w->lv_FileLst->setCurrentItem(row);
  Click(w->FDownload);
  // Three pieces have to travel through the server, hence the longer limit. On a timeout the row's
  // last state is printed.
  ASSERT_TRUE(WaitFor([&] { return row->text(2) == QStringLiteral("已下载"); }, 20000)) << row->text(2).toStdString();
  EXPECT_EQ(row->text(1), QStringLiteral("本地"));
  EXPECT_EQ(row->text(3), QStringLiteral("100%"));
  QFile got(TFileManagerWindow::DownloadDir() + QStringLiteral("价格表.bin"));
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  EXPECT_EQ(got.readAll(), body);
  // Closed first, since an open file would keep its folder from being removed on Windows.
  got.close();
  served.removeRecursively();
  QDir(TFileManagerWindow::DownloadDir()).removeRecursively();
}

}  // namespace
}  // namespace vtl::test
