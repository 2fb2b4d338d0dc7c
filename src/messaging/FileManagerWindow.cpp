/*
 * Shows the server's file list and downloads files piece by piece into the local download folder.
 * Requests go out through the chat client, and the answers come back later through RfFileAnswer,
 * which passes lists, file ids and pieces to their handlers. DwFile registers a task under its
 * file name, RfFileID starts the transfer, RfFilePiece writes each piece and asks for the next,
 * and Finish removes the task on success or failure. Rows are looked up again by name, because a
 * new list replaces them while downloads may still be running.
 */
#include "messaging/FileManagerWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/core/Dialogs.h"
#include "platform/core/Utils.h"
#include "platform/ui/Guard.h"

namespace vtl {

TFileManagerWindow *GFileManagerWindow = nullptr;

namespace {

// These texts are state as well as display: DwFile compares the place column with kLocal to detect
// a file already present.
const QString kLocal = QStringLiteral("本地"), kServer = QStringLiteral("服务器");

QPushButton *NewButton(QWidget *Iparent, const char *Iname, const QString &Icaption) {
  auto *b = new QPushButton(Icaption, Iparent);
  b->setObjectName(QLatin1String(Iname));
  b->setAccessibleName(Icaption);
  return b;
}

}  // namespace

TFileManagerWindow::TFileManagerWindow(QWidget *Iparent) : QDialog(Iparent) {
  setObjectName(QStringLiteral("view_FileMM"));
  setWindowTitle(QStringLiteral("文件管理"));
  setAccessibleName(windowTitle());
  resize(520, 360);
  auto *layout = new QVBoxLayout(this);
  lv_FileLst = new QTreeWidget(this);
  lv_FileLst->setObjectName(QStringLiteral("lv_FileLst"));
  lv_FileLst->setAccessibleName(QStringLiteral("文件列表"));
  lv_FileLst->setRootIsDecorated(false);
  lv_FileLst->setHeaderLabels({QStringLiteral("文件名"), QStringLiteral("位置"), QStringLiteral("状态"),
                               QStringLiteral("进度"), QStringLiteral("大小")});
  lv_FileLst->header()->setSectionResizeMode(ColName, QHeaderView::Stretch);
  layout->addWidget(lv_FileLst, 1);
  auto *row = new QHBoxLayout;
  FDownload = NewButton(this, "Button1", QStringLiteral("下载"));
  FDeleteLocal = NewButton(this, "Button2", QStringLiteral("删除本地文件"));
  FRefresh = NewButton(this, "Button3", QStringLiteral("刷新"));
  FUpload = NewButton(this, "btn1", QStringLiteral("上传"));
  for (QPushButton *b : {FDownload, FDeleteLocal, FRefresh, FUpload}) row->addWidget(b);
  row->addStretch();
  layout->addLayout(row);
  ui::ConnectDeferred(FDownload, &QPushButton::clicked, this, [this] { DownloadClick(); });
  ui::ConnectDeferred(FDeleteLocal, &QPushButton::clicked, this, [this] { DeleteLocalClick(); });
  ui::ConnectDeferred(FRefresh, &QPushButton::clicked, this, [this] { RefreshClick(); });
  ui::ConnectDeferred(FUpload, &QPushButton::clicked, this, [this] { UploadClick(); });
}

TFileManagerWindow::~TFileManagerWindow() {
  FFileIDlst.clear();
  if (GFileManagerWindow == this) GFileManagerWindow = nullptr;
}

// Ends with a slash, so callers append a file name directly.
QString TFileManagerWindow::DownloadDir() { return AppPath() + QStringLiteral("download/"); }

// Accepts only a bare file name: blank names, path separators, colons and any double dot are
// refused. The last rule also rejects a name such as "a..b.txt".
bool TFileManagerWindow::SafeFileName(const QString &Iname) {
  if (Iname.trimmed().isEmpty() || Iname == QStringLiteral(".")) return false;
  if (Iname.contains(u'/') || Iname.contains(u'\\') || Iname.contains(u':')) return false;
  return !Iname.contains(QStringLiteral(".."));
}

void TFileManagerWindow::RefreshClick() {
  if (remote::GChatClient) remote::GChatClient->GetsvrFilelist();
  // Stays disabled until RfFileInfo has filled the list, which prevents overlapping requests.
  FRefresh->setEnabled(false);
}

// Rebuilds the list from lines of the form name, question mark, size, each ended by CR LF.
void TFileManagerWindow::RfFileInfo(const QString &ISvrLst) {
  lv_FileLst->clear();
  QStringList lines = ISvrLst.split(QStringLiteral("\r\n"));
  // The text after the last line end is dropped: "a.txt?120" and "b.txt?5", each with its line
  // end, split into three parts, the last one empty.
  if (!lines.isEmpty()) lines.removeLast();
  for (const QString &line : lines) {
    const int mark = line.indexOf(u'?');
    // A line without the mark has no size part and gets no row.
    if (mark < 0) continue;
    const QString name = line.left(mark);
    // The name is checked before the disk is touched, so a name with a path never tests a file
    // outside the folder. Such a row is still listed, as being on the server.
    const bool local = SafeFileName(name) && QFileInfo::exists(DownloadDir() + name);
    auto *item = new QTreeWidgetItem(lv_FileLst);
    item->setText(ColName, name);
    item->setText(ColPlace, local ? kLocal : kServer);
    item->setText(ColState, local ? QStringLiteral("已下载") : QStringLiteral("未下载"));
    item->setText(ColProgress, QString());
    // At most ten characters after the mark are kept; DwFile later reads the size back from this
    // cell.
    item->setText(ColSize, line.mid(mark + 1, 10));
  }
  FRefresh->setEnabled(true);
}

void TFileManagerWindow::DownloadClick() {
  if (QTreeWidgetItem *item = lv_FileLst->currentItem()) DwFile(item);
}

void TFileManagerWindow::DwFile(QTreeWidgetItem *Iinfo) {
  if (Iinfo->text(ColPlace) == kLocal) ShowInfoAbort(QStringLiteral("该文件已经存在于本地目录！"));
  const QString name = Iinfo->text(ColName);
  // Only a plain name inside the download folder is ever written.
  if (!SafeFileName(name)) {
    ShowError(QStringLiteral("文件名不合法，不能下载：%1").arg(name));
    return;
  }
  // A second click during a download is ignored; going on would truncate the file being written.
  if (FFileIDlst.contains(name)) return;
  auto task = std::make_shared<remote::TFileTask>();
  task->FileName = name;
  // Text that is not a number gives 0, which RfFileID treats as an empty file once the server has
  // returned an id.
  task->FileSize = Iinfo->text(ColSize).trimmed().toLongLong();
  task->Transrd.Dir = 2;
  // Each task gets its own number, and RfFilePiece uses it to match an arriving piece to its
  // download.
  task->Transrd.UseData = FNextHandle++;
  task->Info = Iinfo;
  QDir().mkpath(DownloadDir());
  task->FileStream = std::make_unique<QFile>(DownloadDir() + name);
  // Opening comes before registration, so a file that cannot be created leaves no task behind. Any
  // older content is cut off here.
  if (!task->FileStream->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    ShowError(QStringLiteral("无法创建文件：%1").arg(task->FileStream->fileName()));
    return;
  }
  // Registered before the id is requested, because RfFileID ignores answers for names not in this
  // table.
  FFileIDlst.insert(name, task);
  Iinfo->setText(ColState, QStringLiteral("下载中"));
  Iinfo->setText(ColProgress, QStringLiteral("0%"));
  if (remote::GChatClient) remote::GChatClient->GetFileID(name);
}

// Returns null when the current list no longer has the file; callers test for that and the
// download goes on without a row.
QTreeWidgetItem *TFileManagerWindow::RowOf(const remote::TFileTask &Itask) const {
  for (int i = 0; i < lv_FileLst->topLevelItemCount(); ++i)
    if (lv_FileLst->topLevelItem(i)->text(ColName) == Itask.FileName) return lv_FileLst->topLevelItem(i);
  return nullptr;
}

void TFileManagerWindow::RfFileID(const QString &IFile, int32_t IFileid) {
  auto it = FFileIDlst.find(IFile);
  if (it == FFileIDlst.end()) return;
  remote::TFileTask &task = **it;
  task.Transrd.Fileid = IFileid;
  task.Transrd.RangeStart = 0;
  if (IFileid <= 0) return Finish(IFile, false, QStringLiteral("服务器上没有该文件"));
  // DwFile has already created the empty file, so there is nothing to request.
  if (task.FileSize <= 0) return Finish(IFile, true, QStringLiteral("已下载"));
  if (remote::GChatClient) remote::GChatClient->TransFile(&task);
}

void TFileManagerWindow::RfFilePiece(const remote::TFileTransfer &Irecord, const QByteArray &Idata) {
  // This shared pointer keeps the task alive while Finish erases it from the table; the file name
  // passed to Finish by reference belongs to the task.
  std::shared_ptr<remote::TFileTask> task;
  for (const auto &t : FFileIDlst)
    if (t->Transrd.UseData == Irecord.UseData) task = t;
  // A piece of no running download, or not the one asked for, is dropped.
  if (!task || Irecord.RangeStart != task->Transrd.RangeStart) return;
  // An empty piece would not advance the range and the same request would repeat, so it counts as
  // a failure, as does a short write.
  if (Idata.isEmpty() || task->FileStream->write(Idata) != Idata.size())
    return Finish(task->FileName, false, QStringLiteral("下载失败"));
  // For a size of 1000 and pieces of 400 bytes the start goes 400, 800, 1200. The progress shows
  // 40%, 80% and then 100%, since the count is capped at the size.
  task->Transrd.RangeStart += Idata.size();
  const int64_t done = qMin(task->Transrd.RangeStart, task->FileSize);
  if (QTreeWidgetItem *row = RowOf(*task))
    row->setText(ColProgress, QStringLiteral("%1%").arg(task->FileSize > 0 ? done * 100 / task->FileSize : 100));
  if (task->Transrd.RangeStart >= task->FileSize) return Finish(task->FileName, true, QStringLiteral("已下载"));
  // The next piece is requested only after this one was written, so pieces arrive in file order.
  if (remote::GChatClient) remote::GChatClient->TransFile(task.get());
}

// Ends a download either way. A name that is no longer registered is ignored, so finishing twice
// does no harm.
void TFileManagerWindow::Finish(const QString &IFile, bool Iok, const QString &Istate) {
  auto it = FFileIDlst.find(IFile);
  if (it == FFileIDlst.end()) return;
  // Copied before the erase, which would otherwise release the task whose stream and name are used
  // below.
  std::shared_ptr<remote::TFileTask> task = *it;
  FFileIDlst.erase(it);
  task->FileStream->close();
  // A failed download leaves no partial file behind.
  if (!Iok) task->FileStream->remove();
  if (QTreeWidgetItem *row = RowOf(*task)) {
    row->setText(ColPlace, Iok ? kLocal : kServer);
    row->setText(ColState, Istate);
    // A failed download keeps the last percentage it reached.
    if (Iok) row->setText(ColProgress, QStringLiteral("100%"));
  }
}

// Routes an answer by its head: 3 is the file list, 5 a file id and 6 a piece of data. Other
// values are ignored.
void TFileManagerWindow::RfFileAnswer(const remote::TChatRecord &Irecord) {
  if (Irecord.Head == 3) RfFileInfo(Irecord.Text);
  if (Irecord.Head == 5) RfFileID(Irecord.Text, Irecord.FileId);
  if (Irecord.Head == 6) RfFilePiece(remote::RfileTransFrom(Irecord.Piece), Irecord.Data);
}

void TFileManagerWindow::DeleteLocalClick() {
  QTreeWidgetItem *item = lv_FileLst->currentItem();
  if (!item) return;
  const QString name = item->text(ColName);
  // Applies the same name rule as downloading before anything is deleted, and stops quietly when
  // the file is not there.
  if (!SafeFileName(name) || !QFileInfo::exists(DownloadDir() + name)) return;
  if (!AskYesNo(QStringLiteral("确认要删除本地的文件<%s>?"), name)) return;
  QFile::remove(DownloadDir() + name);
  // The row remains and returns to the server state, so DwFile accepts the file for download
  // again.
  item->setText(ColPlace, kServer);
  item->setText(ColState, QStringLiteral("未下载"));
  item->setText(ColProgress, QString());
}

void TFileManagerWindow::UploadClick() { ShowInfo(QStringLiteral("暂未实现！")); }

}  // namespace vtl
