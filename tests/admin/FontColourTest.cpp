// The font and colour window: a member's row made on 确定, the defaults, a
// change kept by 确定 and dropped by 取消.
#include <QComboBox>
#include <QPushButton>

#include "AdminFixture.h"
#include "admin/ColoursDialog.h"
#include "local/DataModule.h"
#include "local/LocalConnection.h"
#include "platform/ui/MainHost.h"
#include "session/SessionState.h"
#include "shell/MainWindow.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::test {
namespace {

// Opens the colour dialog through the main window's hook, works its controls and then compares the
// member's row in the local table WL_FontColor. SetUp has to log in first, because Stored looks up
// the row by GUserID. Each test hands Open the steps to run while the dialog is up and reads the
// table once Open has returned, so what the dialog shows and what was saved are checked
// separately.
class FontColourTest : public TAdminFixture {
 protected:
  void SetUp() override {
    TAdminFixture::SetUp();
    StartClient();
    ASSERT_TRUE(Login(QStringLiteral("admin"), QStringLiteral("admin888")));
    // The place refresh after the first log-in writes the local file for a while.
    ASSERT_TRUE(WaitFor([] { return !GMainWindow->AddrRefreshRunning(); }, 120000));
  }
  // The member's stored value of Icolumn; invalid when there is no row.
  QVariant Stored(const char *Icolumn) {
    // The column name is pasted into the SQL text, since a name cannot be bound as a value; pass
    // only fixed column names.
    TLocalStatement q(
        GDataModule->conn,
        QStringLiteral("select %1 from WL_FontColor where UserId = %2").arg(QLatin1String(Icolumn)).arg(GUserID));
    return q.Step() ? q.Column(0) : QVariant();
  }
  int Rows() {
    TLocalStatement q(GDataModule->conn, QStringLiteral("select count(*) from WL_FontColor"));
    return q.Step() ? q.Column(0).toInt() : -1;
  }
  // Opens the window through its hook and runs Iact inside it.
  void Open(const std::function<void(TColoursDialog *)> &Iact) {
    // Set up before the hook is called: the hook comes back only when the dialog is done, so the
    // steps must already be waiting.
    TModalAnswer answer([&](QWidget *Imodal) {
      auto *w = qobject_cast<TColoursDialog *>(Imodal);
      ASSERT_TRUE(w);
      Iact(w);
      // A failed ASSERT inside Iact leaves only Iact, so a dialog still open is closed here to let
      // the hook return.
      if (w->isVisible()) w->close();
    });
    MainHost()->Hooks.ShowFontColours();
    EXPECT_TRUE(answer.Answered());
  }
  static void Choose(QComboBox *Ibox, const QString &Itext) {
    // findText gives -1 for a missing entry; the ASSERT then ends Choose alone, and the calling
    // test runs on with the old choice.
    const int i = Ibox->findText(Itext);
    ASSERT_GE(i, 0) << Itext.toStdString();
    Ibox->setCurrentIndex(i);
  }
};

TEST_F(FontColourTest, DefaultsAreStoredForAMemberWithoutARowOnConfirm) {
  EXPECT_FALSE(GMainWindow->menuFontColor->isVisible());
  // Without this precondition the values read below could come from an earlier row instead of from
  // this confirm.
  ASSERT_FALSE(Stored("UserId").isValid());
  Open([&](TColoursDialog *w) {
    EXPECT_EQ(GFormCaption, QStringLiteral("字体/颜色"));
    EXPECT_EQ(w->accessibleName(), QStringLiteral("字体/颜色"));
    Click(w->FDefaultColour);
    EXPECT_EQ(w->txtSysColor->currentText(), QStringLiteral("银色"));
    EXPECT_EQ(w->txtTypeColor->currentText(), QStringLiteral("黑色"));
    EXPECT_EQ(w->txtChuFaFont->currentText(), QStringLiteral("微软雅黑"));
    Click(w->FOk);
    EXPECT_FALSE(w->isVisible()) << FDialogs.Last().Text.toStdString();
  });
  // Silver is 192 in each of its three parts: 192*65536 + 192*256 + 192 = 12632256.
  EXPECT_EQ(Stored("SysColor").toString(), QStringLiteral("12632256"));
  EXPECT_EQ(Stored("TypeColor").toString(), QStringLiteral("0"));
  EXPECT_EQ(Stored("ChuFaColor").toString(), QStringLiteral("0"));
  for (const char *c : {"SysFont", "TypeFont", "ChuFaFont"})
    EXPECT_EQ(Stored(c).toString(), QStringLiteral("微软雅黑"));
  for (const char *c : {"IsUseSys", "IsUseType", "IsUseChuFa"}) EXPECT_EQ(Stored(c).toString(), QStringLiteral("否"));
}

TEST_F(FontColourTest, CancelDropsAChangeAndConfirmKeepsIt) {
  Open([&](TColoursDialog *w) {
    Click(w->FDefaultColour);
    Click(w->FOk);
  });
  // Counted after the first confirm has made the row, so the equal count at the end shows that a
  // second confirm changes that row and adds none.
  const int rows = Rows();
  Open([&](TColoursDialog *w) {
    EXPECT_EQ(w->txtSysColor->currentText(), QStringLiteral("银色"));
    Choose(w->txtTypeColor, QStringLiteral("红色"));
    Click(w->FCancel);
  });
  EXPECT_EQ(Stored("TypeColor").toString(), QStringLiteral("0"));
  Open([&](TColoursDialog *w) {
    EXPECT_EQ(w->txtTypeColor->currentText(), QStringLiteral("黑色"));
    Choose(w->txtTypeColor, QStringLiteral("红色"));
    w->txtSysFont->setCurrentText(QStringLiteral("宋体"));
    Click(w->FOk);
  });
  // Red is stored in the lowest byte, hence 255 and not 16711680.
  EXPECT_EQ(Stored("TypeColor").toString(), QStringLiteral("255"));
  EXPECT_EQ(Stored("SysFont").toString(), QStringLiteral("宋体"));
  EXPECT_EQ(Rows(), rows);
}

}  // namespace
}  // namespace vtl::test
