// The advert window as an administrator: the list, adding with its refusals,
// editing, deleting, texts holding % and ', the picture uploads, and the
// advert beside the board after the start-up copy.
#include <QAbstractItemModel>
#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest/QTest>

#include "AdminFixture.h"
#include "admin/AdvertSql.h"
#include "admin/AdvertsWindow.h"
#include "db/AccessModeScope.h"
#include "local/DataModule.h"
#include "platform/core/BackgroundWorker.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/DBLookupCombo.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "shell/MainWindow.h"
#include "shell/ShellSettings.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {
namespace {

// Returns the encoded bytes without touching the disk. The single colour is enough, since the
// tests look at size and presence, not at content.
QByteArray Jpeg(int Iw, int Ih) {
  QImage picture(Iw, Ih, QImage::Format_RGB32);
  picture.fill(QColor(62, 129, 78));
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  picture.save(&buf, "JPEG", 90);
  return out;
}

// Each test starts logged in as the administrator, with three adverts on the server. The helpers
// work the window as a user would, while ServerRow and AdvertCount query the stored rows, so a
// test can compare what the window shows with what was saved.
class AdvertTest : public TAdminFixture {
 protected:
  void SetUp() override {
    TAdminFixture::SetUp();
    StartClient();
    ASSERT_TRUE(Login(QStringLiteral("admin"), QStringLiteral("admin888")));
  }

  // 广告管理 from the settings menu, its list read.
  TAdvertsWindow *Open() {
    GMainWindow->menuAdverts->trigger();
    QCoreApplication::processEvents();
    // Not reading would also be true before a read has begun, so the data set must be active as
    // well.
    EXPECT_TRUE(
        WaitFor([] { return GAdvertsWindow && !GAdvertsWindow->Reading() && GAdvertsWindow->Adverts().Active(); }));
    return GAdvertsWindow;
  }
  // Counts the rows the grid shows; AdvertCount counts those stored. The delete test needs both to
  // tell a changed list from a changed table.
  int Rows() const { return GAdvertsWindow->FAdvertGrid->model()->rowCount(); }
  // Clicks the 删除 or 修改 cell of the row whose name is Iname.
  bool ClickButton(const QString &Iname, const QString &Ibutton) {
    QTableView *grid = GAdvertsWindow->FAdvertGrid;
    QAbstractItemModel *m = grid->model();
    int col = -1;
    for (int c = 0; c < m->columnCount(); ++c)
      if (m->headerData(c, Qt::Horizontal).toString() == Ibutton) col = c;
    // With no such column, col stays -1, the loop is skipped and the failure below is reported.
    for (int r = 0; r < m->rowCount() && col >= 0; ++r) {
      // Column 0 holds the advert's name.
      if (m->index(r, 0).data().toString() != Iname) continue;
      const QModelIndex i = m->index(r, col);
      // A button cell shows the same word as its column's heading, so one string finds the column
      // and checks the cell.
      EXPECT_EQ(i.data().toString(), Ibutton);
      // Unlike ClickRow this does not scroll, so the cell must already be in view.
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(i).center());
      QCoreApplication::processEvents();
      return true;
    }
    ADD_FAILURE() << "no row " << Iname.toStdString();
    return false;
  }
  // The server's advert row by name: column values in order; empty when none.
  QVariantList ServerRow(const QString &Iname, const QString &Icolumns) {
    TClientDataSet set;
    // Both values go into one arg call, so a percent sign in the name is not read as a place
    // marker. Apostrophes are doubled for the SQL literal: O'Neil becomes O''Neil.
    remote::GQueryFacade->OpenDataset(&set, QStringLiteral("select %1 from WL_AD where AdNote = '%2'")
                                                .arg(Icolumns, QString(Iname).replace(QLatin1Char('\''), "''")));
    QVariantList out;
    // Callers check the list's size before indexing it, as a missing row gives an empty list. With
    // several matches only the first row is returned.
    if (set.IsEmpty()) return out;
    for (int i = 0; i < set.FieldCount(); ++i) out << set.Fields(i)->Value();
    return out;
  }
  int AdvertCount() {
    TClientDataSet set;
    remote::GQueryFacade->OpenDataset(&set, QStringLiteral("select count(*) as N from WL_AD"));
    return set.FieldByName(QStringLiteral("N"))->AsInteger();
  }
  void Fill(const QString &Iurl, const QString &Iname, const QString &Ibegin, const QString &Iend) {
    TypeText(GAdvertsWindow->txtURL, Iurl);
    TypeText(GAdvertsWindow->txtMingChen, Iname);
    // A masked editor takes the digits; it steps over its separators.
    for (auto [edit, text] :
         {std::pair{GAdvertsWindow->txtBeginTime, Ibegin}, std::pair{GAdvertsWindow->txtEndTime, Iend}}) {
      edit->setFocus();
      edit->clear();
      // Only digits are sent: "2026-12-01 08:00:00" is typed as 20261201080000.
      QTest::keyClicks(edit, QString(text).remove(QRegularExpression(QStringLiteral("[^0-9]"))));
      // Blanks are dropped on both sides before comparing, so the full time reads
      // 2026-12-0108:00:00. An empty editor still returns its mask's separators, which is why no
      // digits must give "--::".
      EXPECT_EQ(edit->text().remove(QLatin1Char(' ')),
                QString(text).remove(QLatin1Char(' ')).remove(QRegularExpression(QStringLiteral("[^0-9]"))).isEmpty()
                    ? QStringLiteral("--::")
                    : QString(text).remove(QLatin1Char(' ')));
    }
  }
  void ChooseBoard(ui::TDBLookupCombo *Ibox, const QString &Iname) {
    const int i = Ibox->findText(Iname);
    ASSERT_GE(i, 0) << Iname.toStdString();
    Ibox->setCurrentIndex(i);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so it is
    // emitted here by hand to reach the slots a real choice would.
    emit Ibox->activated(i);
  }
  // Answers the next file dialog with Ifile.
  std::unique_ptr<TModalAnswer> PickFile(const QString &Ifile) {
    // Create the answer before the click that opens the dialog, and keep it alive until the dialog
    // has been answered; the tests hold it in a block around the click.
    return std::make_unique<TModalAnswer>([Ifile](QWidget *Imodal) {
      auto *dialog = qobject_cast<QFileDialog *>(Imodal);
      ASSERT_TRUE(dialog) << "no file dialog";
      dialog->selectFile(Ifile);
      // QFileDialog's accept is protected while QDialog's is public. The cast makes the call
      // compile, and being virtual it still runs the file dialog's own version.
      static_cast<QDialog *>(dialog)->accept();
    });
  }
  QString Picture(const QString &Iname, int Iw, int Ih, const char *Iformat) {
    // Written to the test's temporary folder, so the file goes away with the fixture.
    const QString path = FDir.path() + QLatin1Char('/') + Iname;
    QImage image(Iw, Ih, QImage::Format_RGB32);
    image.fill(Qt::red);
    EXPECT_TRUE(image.save(path, Iformat));
    return path;
  }
};

TEST_F(AdvertTest, ListDocksOnTheWorkingPageNewestFirstAndCloses) {
  TAdvertsWindow *w = Open();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->parentWidget(), GMainWindow->tabSubMain);
  EXPECT_EQ(GMainWindow->pgMain->currentWidget(), GMainWindow->tabSubMain);
  EXPECT_EQ(w->pgGuangGao->currentIndex(), 0);
  // True already on the list page; only starting a new advert turns it off.
  EXPECT_TRUE(w->isEdit);
  ASSERT_EQ(Rows(), 3);
  QAbstractItemModel *m = w->FAdvertGrid->model();
  QStringList heads;
  for (int c = 0; c < m->columnCount(); ++c) heads << m->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(heads.join(QLatin1Char(' ')), QStringLiteral("广告名称 上线时间 下线时间 大版块 小版块 删除 修改"));
  EXPECT_EQ(m->index(0, 0).data().toString(), QStringLiteral("Vantrel物流信息平台"));
  // This is the advert with AdId 1, in the last row because the newest come first.
  EXPECT_EQ(m->index(2, 0).data().toString(), QStringLiteral("全国整车专线招商"));
  EXPECT_EQ(m->index(2, 3).data().toString(), QStringLiteral("陆运"));
  Click(w->FClose);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(GMainWindow->pgMain->currentIndex(), 0);
  // Closing hides the window but keeps the object, so the pointer is still good here. Its data set
  // is closed, so a later Open cannot mistake old rows for a finished read.
  EXPECT_FALSE(GAdvertsWindow->Adverts().Active());
}

struct TRefusal {
  const char *Name;
  const char *Url, *Note, *Begin, *End;
  const char *Message;
};

TEST_F(AdvertTest, AddRefusesIncompleteInputInOrderThenStoresTheAdvert) {
  TAdvertsWindow *w = Open();
  ASSERT_TRUE(w);
  Click(w->FNewAdvert);
  EXPECT_EQ(w->pgGuangGao->currentIndex(), 1);
  EXPECT_FALSE(w->isEdit);
  EXPECT_EQ(w->editAdId, 0);
  // A new advert starts with a valid start time already filled in, so the cases below have to
  // blank it themselves.
  EXPECT_TRUE(admin::ParseAdvertTime(w->txtBeginTime->text()).isValid());
  const char *incomplete = "输入的数据不完整,请检查！";
  const char *times = "请输入上线时间和下线时间！";
  // The order of the checks matters. The third case lacks both the name and the times and still
  // expects the message about incomplete input, so link and name are checked before the times. In
  // the last case the digits of 2026-13-45 fit the mask, but there is no month 13, so it counts as
  // a missing time.
  const TRefusal cases[] = {
      {"no link", "", "冷链广告", "2026-12-01 08:00:00", "2027-12-01 08:00:00", incomplete},
      {"no name", "http://cold.example/", "", "2026-12-01 08:00:00", "2027-12-01 08:00:00", incomplete},
      {"no name before no times", "http://cold.example/", "", "", "", incomplete},
      {"no start", "http://cold.example/", "冷链广告", "", "2027-12-01 08:00:00", times},
      {"no end", "http://cold.example/", "冷链广告", "2026-12-01 08:00:00", "", times},
      {"not a date", "http://cold.example/", "冷链广告", "2026-13-45 08:00:00", "2027-12-01 08:00:00", times},
  };
  for (const TRefusal &c : cases) {
    SCOPED_TRACE(c.Name);
    Fill(QString::fromUtf8(c.Url), QString::fromUtf8(c.Note), QString::fromUtf8(c.Begin), QString::fromUtf8(c.End));
    // Cleared for each case, so that a count of 1 means this click raised exactly one message.
    FDialogs.Clear();
    Click(w->butFriends);
    ASSERT_EQ(FDialogs.Count(), 1);
    EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Error);
    EXPECT_EQ(FDialogs.Last().Text, QString::fromUtf8(c.Message));
    EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("广告管理"));
    // This compares pointers, not text. It works because the table stores the very pointers
    // incomplete and times; a case with its message written out as a literal could miss the match.
    EXPECT_EQ(QApplication::focusWidget(), c.Message == incomplete ? w->txtMingChen : w->txtBeginTime);
  }
  // None of the six refused submits left a row behind.
  EXPECT_EQ(AdvertCount(), 3);

  Fill(QStringLiteral("http://cold.example/"), QStringLiteral("冷链广告"), QStringLiteral("2026-12-01 08:00:00"),
       QStringLiteral("2027-12-01 08:00:00"));
  ChooseBoard(w->cbForuminfo1, QStringLiteral("陆运"));
  Click(w->butFriends);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("提交成功,请上传图片!"));
  // After the insert the editor is in edit mode on the new row, so a second submit would update
  // it. The next checks tie editAdId to the stored AdId.
  EXPECT_TRUE(w->isEdit);
  const QVariantList row =
      ServerRow(QStringLiteral("冷链广告"), QStringLiteral("AdId, AdURL, Foruminfo1, Foruminfo2, BeginTime"));
  ASSERT_EQ(row.size(), 5);
  EXPECT_EQ(w->editAdId, row[0].toInt());
  EXPECT_EQ(row[1].toString(), QStringLiteral("http://cold.example/"));
  // The chosen board is stored as its number, 26; the second board was left alone and is stored as
  // 0.
  EXPECT_EQ(row[2].toInt(), 26);
  EXPECT_EQ(row[3].toInt(), 0);
  EXPECT_EQ(row[4].toDateTime(), QDateTime(QDate(2026, 12, 1), QTime(8, 0)));
  // Back on the list, the new advert is first.
  Click(w->FBackToList);
  // Going back reads the list again, so the test waits for the fourth row and not only for the
  // read to stop.
  ASSERT_TRUE(WaitFor([&] { return !w->Reading() && Rows() == 4; }));
  EXPECT_EQ(w->FAdvertGrid->model()->index(0, 0).data().toString(), QStringLiteral("冷链广告"));
}

TEST_F(AdvertTest, EditFillsTheEditorAndUpdatesTheChosenAdvert) {
  TAdvertsWindow *w = Open();
  ASSERT_TRUE(w);
  ASSERT_TRUE(ClickButton(QStringLiteral("全国整车专线招商"), QStringLiteral("修改")));
  ASSERT_EQ(w->pgGuangGao->currentIndex(), 1);
  EXPECT_EQ(w->txtMingChen->text(), QStringLiteral("全国整车专线招商"));
  EXPECT_EQ(w->txtURL->text(), QStringLiteral("http://www.example.com/vantrel/ad1"));
  EXPECT_EQ(w->cbForuminfo1->currentText(), QStringLiteral("陆运"));
  // An advert without a second board shows no choice, not the box's first entry.
  EXPECT_EQ(w->cbForuminfo2->currentIndex(), -1);
  EXPECT_TRUE(admin::ParseAdvertTime(w->txtEndTime->text()).isValid());
  EXPECT_EQ(w->editAdId, 1);
  EXPECT_TRUE(w->isEdit);
  // A new name, and the board emptied with the Delete key: every board.
  TypeText(w->txtMingChen, QStringLiteral("全国整车专线"));
  w->cbForuminfo1->setFocus();
  QTest::keyClick(w->cbForuminfo1, Qt::Key_Delete);
  EXPECT_EQ(w->cbForuminfo1->currentIndex(), -1);
  Click(w->butFriends);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("提交成功!"));
  const QVariantList row = ServerRow(QStringLiteral("全国整车专线"), QStringLiteral("AdId, Foruminfo1"));
  ASSERT_EQ(row.size(), 2);
  EXPECT_EQ(row[0].toInt(), 1);
  // The emptied box, at index -1, is stored as 0.
  EXPECT_EQ(row[1].toInt(), 0);
  // Still three rows: the submit updated the advert and inserted nothing.
  EXPECT_EQ(AdvertCount(), 3);
}

// A correction submitted right after the insert updates the new advert, not
// the advert the list's current row holds.
TEST_F(AdvertTest, SubmitAfterInsertUpdatesTheNewAdvert) {
  TAdvertsWindow *w = Open();
  ASSERT_TRUE(w);
  const auto advert = [](int Iid) {
    TClientDataSet set;
    remote::GQueryFacade->OpenDataset(&set, QStringLiteral("select AdNote, AdURL from WL_AD where AdId = %1").arg(Iid));
    return set.IsEmpty() ? QStringList() : QStringList{set.Fields(0)->AsString(), set.Fields(1)->AsString()};
  };
  // Remembers the advert the list stands on, with its name and link, to show at the end that the
  // second submit did not touch it.
  const int current = w->CurrentAdId();
  const QStringList currentBefore = advert(current);
  ASSERT_EQ(currentBefore.size(), 2);
  Click(w->FNewAdvert);
  Fill(QStringLiteral("http://cold.example/"), QStringLiteral("冷链广告"), QStringLiteral("2026-12-01 08:00:00"),
       QStringLiteral("2027-12-01 08:00:00"));
  Click(w->butFriends);
  ASSERT_EQ(FDialogs.Last().Text, QStringLiteral("提交成功,请上传图片!"));
  const int id = w->editAdId;
  // An id above 3 belongs to the new row, not to one of the three seeded adverts.
  ASSERT_GT(id, 3);
  TypeText(w->txtMingChen, QStringLiteral("冷链专线广告"));
  Click(w->butFriends);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("提交成功!"));
  const QVariantList row = ServerRow(QStringLiteral("冷链专线广告"), QStringLiteral("AdId"));
  ASSERT_EQ(row.size(), 1);
  EXPECT_EQ(row[0].toInt(), id);
  // The first name is gone, so the correction replaced it and did not add a second new advert.
  EXPECT_TRUE(ServerRow(QStringLiteral("冷链广告"), QStringLiteral("AdId")).isEmpty());
  EXPECT_EQ(advert(current), currentBefore);  // the list's current advert is untouched
  EXPECT_EQ(AdvertCount(), 4);
}

TEST_F(AdvertTest, PercentAndApostropheInLinkAndNameAreSavedAsTyped) {
  TAdvertsWindow *w = Open();
  ASSERT_TRUE(w);
  Click(w->FNewAdvert);
  // To QString::arg the %25 in this link is a place marker, %s and %d in the name are printf
  // marks, and an apostrophe ends an SQL literal. Each has to reach the table unchanged.
  const QString url = QStringLiteral("http://x.example/?q=100%25&n='a'");
  const QString name = QStringLiteral("满100%送 O'Neil %s %d");
  Fill(url, name, QStringLiteral("2026-12-01 08:00:00"), QStringLiteral("2027-12-01 08:00:00"));
  Click(w->butFriends);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("提交成功,请上传图片!"));
  QVariantList row = ServerRow(name, QStringLiteral("AdURL"));
  ASSERT_EQ(row.size(), 1);
  EXPECT_EQ(row[0].toString(), url);
  // The update path too.
  Click(w->FBackToList);
  ASSERT_TRUE(WaitFor([&] { return !w->Reading() && Rows() == 4; }));
  // The row is found by its exact name, so this also shows that the list displays the name as
  // typed.
  ASSERT_TRUE(ClickButton(name, QStringLiteral("修改")));
  const QString renamed = name + QStringLiteral(" 50%");
  TypeText(w->txtMingChen, renamed);
  Click(w->butFriends);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("提交成功!"));
  row = ServerRow(renamed, QStringLiteral("AdURL"));
  ASSERT_EQ(row.size(), 1);
  EXPECT_EQ(row[0].toString(), url);
}

TEST_F(AdvertTest, DeleteAsksAndRemovesTheRowWithoutReadingAgain) {
  TAdvertsWindow *w = Open();
  ASSERT_TRUE(w);
  // The answer is queued before the click, because the scripted dialog replies as soon as it is
  // asked. False stands for no, and must leave both the table and the list at 3.
  FDialogs.PushAnswer(false);
  ASSERT_TRUE(ClickButton(QStringLiteral("海运订舱优惠季"), QStringLiteral("删除")));
  ASSERT_TRUE(WaitFor([&] { return FDialogs.Count() > 0; }));
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("是否确认删除？"));
  EXPECT_EQ(FDialogs.Last().Caption, QStringLiteral("删除确认"));
  EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Question);
  EXPECT_EQ(AdvertCount(), 3);
  EXPECT_EQ(Rows(), 3);
  FDialogs.PushAnswer(true);
  ASSERT_TRUE(ClickButton(QStringLiteral("海运订舱优惠季"), QStringLiteral("删除")));
  ASSERT_TRUE(WaitFor([&] { return Rows() == 2; }));
  // Checked as soon as the row has gone: the list dropped it from the rows it already had, with no
  // new read under way.
  EXPECT_FALSE(w->Reading());
  EXPECT_EQ(AdvertCount(), 2);
  EXPECT_TRUE(ServerRow(QStringLiteral("海运订舱优惠季"), QStringLiteral("AdId")).isEmpty());
}

TEST_F(AdvertTest, UploadWaitsForTheSubmitThenStoresThePictureAt400By40) {
  TAdvertsWindow *w = Open();
  ASSERT_TRUE(w);
  Click(w->FNewAdvert);
  // Until the first submit editAdId is 0, so there is no row to hold a picture and both buttons
  // refuse. Clearing the messages each time ties the text to the button just clicked.
  for (QPushButton *b : {w->FUpload, w->FBrowse}) {
    FDialogs.Clear();
    Click(b);
    EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("请先提交广告其他资料再上传图片!"));
  }
  Fill(QStringLiteral("http://pic.example/"), QStringLiteral("图片广告"), QStringLiteral("2026-12-01 08:00:00"),
       QStringLiteral("2027-12-01 08:00:00"));
  Click(w->butFriends);
  // With the advert stored, the refusal changes to the next missing thing, a chosen file.
  Click(w->FUpload);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("请先选取图片!"));

  // The shape differs from the target on purpose. Scaled in proportion to a width of 400, an 800
  // by 120 picture would be 60 high; the stored height of 40 shows that it is stretched to a fixed
  // size.
  const QString bmp = Picture(QStringLiteral("banner.bmp"), 800, 120, "BMP");
  {
    auto answer = PickFile(bmp);
    Click(w->FBrowse);
    ASSERT_TRUE(answer->Answered());
  }
  EXPECT_EQ(w->txtFileName->text(), bmp);
  // Copies of the main window's own picture, taken before the upload to compare with afterwards.
  const QImage ownPicture = GMainWindow->jpgFile;
  const QByteArray ownStream = GMainWindow->UserPicStream;
  Click(w->FUpload);
  EXPECT_EQ(FDialogs.Last().Text, QStringLiteral("上传成功!"));
  // The administrator's own chat picture is not the advert's.
  EXPECT_EQ(GMainWindow->jpgFile, ownPicture);
  EXPECT_EQ(GMainWindow->UserPicStream, ownStream);
  EXPECT_EQ(w->labState->text(), QStringLiteral("上传成功!"));
  EXPECT_TRUE(w->FBackToList->isEnabled());
  const QVariantList row = ServerRow(QStringLiteral("图片广告"), QStringLiteral("adPic"));
  ASSERT_EQ(row.size(), 1);
  QImage stored;
  // The chosen file was a BMP; what is stored must decode as JPEG.
  ASSERT_TRUE(stored.loadFromData(row[0].toByteArray(), "JPEG"));
  EXPECT_EQ(stored.size(), QSize(400, 40));
  // A file that is no picture: the message, the status stays, the way back stays shut.
  QFile junk(FDir.path() + QStringLiteral("/junk.bmp"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a bitmap");
  // Closed so that the bytes are on disk before the upload reads them. The name ends in .bmp, so
  // only the content gives the file away.
  junk.close();
  {
    auto answer = PickFile(junk.fileName());
    Click(w->FBrowse);
  }
  Click(w->FUpload);
  EXPECT_EQ(FDialogs.Last().Kind, TDialogKind::Error);
  EXPECT_EQ(w->labState->text(), QStringLiteral("正在上传图片,请稍候...."));
  EXPECT_FALSE(w->FBackToList->isEnabled());
}

TEST_F(AdvertTest, QuickUploadStoresThePictureAt390By567ForTheChosenAdvert) {
  TAdvertsWindow *w = Open();
  ASSERT_TRUE(w);
  ASSERT_TRUE(ClickButton(QStringLiteral("海运订舱优惠季"), QStringLiteral("修改")));
  // Wider than high, while the stored picture is higher than wide: here too the size is fixed and
  // the proportions are not kept.
  const QString bmp = Picture(QStringLiteral("tall.bmp"), 120, 90, "BMP");
  {
    auto answer = PickFile(bmp);
    // A double click on the picture both opens the file dialog and uploads the chosen file, with
    // no use of the upload button.
    QTest::mouseDClick(w->FPicture, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(WaitFor([&] { return answer->Answered(); }));
  }
  // The upload ends some time after the dialog closes, hence the wait of up to 10 seconds. This
  // way's message has no exclamation mark, unlike the upload button's, and the comparison is
  // exact.
  ASSERT_TRUE(WaitFor([&] { return FDialogs.Last().Text == QStringLiteral("上传成功"); }, 10000));
  const QVariantList row = ServerRow(QStringLiteral("海运订舱优惠季"), QStringLiteral("adPic"));
  ASSERT_EQ(row.size(), 1);
  QImage stored;
  ASSERT_TRUE(stored.loadFromData(row[0].toByteArray(), "JPEG"));
  EXPECT_EQ(stored.size(), QSize(390, 567));
  EXPECT_FALSE(w->FPicture->pixmap().isNull());
}

// The start-up copy brings the server's adverts into the local WL_AD; the
// board's advert comes from there.
class AdvertBesideBoardTest : public TAdminFixture {};

TEST_F(AdvertBesideBoardTest, ChosenBoardShowsItsAdvertAfterTheStartUpCopy) {
  {
    // The picture must be on the server before StartClient, or the start-up copy would miss it.
    // The block ends the access mode and gives up the connection before the client starts.
    auto db = FServer->Db().Acquire();
    server::TAccessModeScope mode(*db, server::EAccessMode::Server);
    // The picture is bound as a parameter, so its raw bytes need no quoting.
    db->Exec(QStringLiteral("UPDATE WL_AD SET adPic = ? WHERE AdId = 2"), {Jpeg(400, 40)});
  }
  StartClient();
  ASSERT_TRUE(Login(QStringLiteral("admin"), QStringLiteral("admin888")));
  EXPECT_EQ(GDataModule->Q_GuangGao.RecordCount(), 3);
  // This board's advert is AdId 2, the one just given a picture, so both the picture and its link
  // ending in ad2 must appear.
  GMainWindow->Foruminfo1Click(Control<QToolButton>(GMainWindow, QStringLiteral("A1")));
  ASSERT_TRUE(WaitFor([] { return !GReadingInfo; }));
  EXPECT_FALSE(GMainWindow->ImgGG->pixmap().isNull());
  EXPECT_EQ(GMainWindow->FAdvertLink->property("url").toString(), QStringLiteral("http://www.example.com/vantrel/ad2"));
  // 陆运's advert has no picture: none beside the list, the default link.
  GMainWindow->Foruminfo1Click(Control<QToolButton>(GMainWindow, QStringLiteral("A26")));
  ASSERT_TRUE(WaitFor([] { return !GReadingInfo; }));
  EXPECT_TRUE(GMainWindow->ImgGG->pixmap().isNull());
  // The link stored with 陆运's advert ends in ad1. Without a picture even that link is not used,
  // and the address from the shell settings stands in.
  EXPECT_EQ(GMainWindow->FAdvertLink->property("url").toString(), GShellSettings().AdvertUrl);
}

}  // namespace
}  // namespace vtl::test
