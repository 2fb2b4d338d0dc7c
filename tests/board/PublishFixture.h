#pragma once
// The publishing window, the place picker and the catalogue windows against
// an in-process VTLServer with the demo seed: a fresh local data module
// whose catalogues are copied from the server as the start-up
// synchronisation does, a logged-in facade, a main window stand-in that
// counts its reads, and scripted message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <memory>

#include "board/CatalogWindow.h"
#include "board/PlacePicker.h"
#include "board/PublishWindow.h"
#include "local/AddrRefresh.h"
#include "local/DataModule.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Dialogs.h"
#include "platform/ui/MainHost.h"
#include "remote/QueryFacade.h"
#include "session/SessionState.h"
#include "support/Printers.h"
#include "support/TestServer.h"
#include "support/Ui.h"
#include "support/Wait.h"

namespace vtl::board::test {

QApplication &PublishApp();

// The main window as the board windows see it.
class TCountingHost : public TMainHost {
 public:
  void ReadInfo() override { ++Reads; }
  void checkConned() override { ++Checks; }
  void DockWindow(QWidget *, THostPage) override {}
  int Reads = 0, Checks = 0, OwnReads = 0;
};

class TPublishFixture : public ::testing::Test {
 protected:
  static constexpr int kUser = 7777;  // no listings in the demo seed

  void SetUp() override;
  void TearDown() override;

  // A facade logged in to the server.
  std::unique_ptr<remote::TQueryFacade> NewHelper() const;
  // Copies the server's places and boards into the local database and
  // rebuilds the derived place tables, as the start-up does.
  void SyncCatalogues();
  // Rows of a server query, read through a facade of their own.
  std::vector<QVariantList> ServerRows(const QString &Isql, const QStringList &Ifields);
  int ServerCount(const QString &Isql);

  // Types Itext into an edit as an input method commits it (Chinese text
  // comes that way), after clearing what the edit holds.
  static bool TypeText(QWidget *Iedit, const QString &Itext);
  // The user picks the item with text Itext in a chooser.
  static bool Choose(QComboBox *Icombo, const QString &Itext);
  // Opens the picker with its button, picks the province and clicks the
  // place label whose path is Ipath (the province label when Ipath is the
  // province itself).
  void PickPlace(bool Ideparture, const QString &Iprovince, const QString &Ipath);
  // Index of the label with path Ipath on a picker canvas, -1 when none.
  static int LabelWithHint(const TAddrCanvas *Icanvas, const QString &Ipath);
  static bool ClickLabel(TAddrCanvas *Icanvas, int Iindex);

  // A form that publishes: 陆运 / 整车 / 高栏车, 北京-朝阳 to 上海-浦东新区.
  void FillValidForm(const QString &Itext = QStringLiteral("整车 北京到上海"));
  // Clicks a button whose action runs from the event loop and waits until
  // Idone holds.
  bool ClickAndWait(QWidget *Ibutton, const std::function<bool()> &Idone);
  bool ClickOk();  // 发布: until a box showed or the window closed

  const bool FAppMade = (PublishApp(), true);
  QTemporaryDir FServerDir;
  std::unique_ptr<vtl::test::TTestServer> FServer;
  std::unique_ptr<TDataModule> FDm;
  TCountingHost FHost;
  TScriptedDialogs FDialogs;
  TDialogsScope FDialogsScope{FDialogs};
  std::unique_ptr<TPlacePicker> FPicker;
  std::unique_ptr<TPublishWindow> FInfo;
};

}  // namespace vtl::board::test
