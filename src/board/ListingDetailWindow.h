#pragma once
// The listing detail window ("信息内容"): one listing with its publisher's
// company data, bound to the main list's row, the search list's row or a
// row read by id, and the actions on it: chat, deal request, add friend,
// keep as favourite, and for one's own listings publish again or delete.
#include <QString>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/BaseWindow.h"

class QLabel;
class QPlainTextEdit;
class QToolButton;
class QWidget;

namespace vtl {

class TClientDataSet;
class TDataSource;

namespace ui {
class TDBLabel;
}

namespace board {
class TInfoList;
class TInfoListView;
}  // namespace board

class TListingDetailWindow : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TListingDetailWindow(QWidget *Iparent = nullptr);

  // The lists it opens from: double-clicks, the rows' chat buttons, the
  // listing popup menu, and following the list across reloads.
  void Attach(board::TInfoList *Ilist, board::TInfoListView *Iview);
  board::TInfoList *List() const { return FList; }
  board::TInfoListView *ListView() const { return FView; }

  // Shows the focused row of the list that last had the focus.
  void infoMenuVinfoClick();
  // Reads one listing by id and shows it.
  void Vinfo(qint64 IinfoId);
  // Binds to the focused row's list without showing, then runs the chat.
  void ChatFromList(bool IisInfo);

  void ButReSendClick();
  void butReDelClick();
  void butShouCangClick();
  void butAddFriendClick();
  void butSendInfoClick();
  void butChengJiaoClick();
  void butCloseClick() { close(); }

  void FormShow() override;

  // The bound set (CDS_info, CDS_infoFind or OpenedById()); nullptr while
  // unbound.
  TClientDataSet *Bound() const;
  // The listing opened by its id (from the favourites, an alert or a chat link).
  TClientDataSet &OpenedById() { return FOpenedById; }
  // A field of the bound row as text; empty when unbound or absent.
  QString Value(const char *Ifield) const;

  // One caption and bound label per shown field, in the table's order.
  struct TBoundLabel {
    QLabel *Caption = nullptr;
    ui::TDBLabel *Value = nullptr;
    const char *Field = nullptr;
  };
  std::vector<TBoundLabel> FLabels;
  QLabel *labVip = nullptr;  // the member type's name, looked up locally
  QPlainTextEdit *Info = nullptr;
  QWidget *panButtons = nullptr;
  QToolButton *ButReSend = nullptr;
  QToolButton *butReDel = nullptr;
  QToolButton *butShouCang = nullptr;
  QToolButton *butAddFriend = nullptr;
  QToolButton *butSendInfo = nullptr;
  QToolButton *butChengJiao = nullptr;
  QToolButton *butClose = nullptr;

 protected:
  void closeEvent(QCloseEvent *Ievent) override;

 private:
  void Bind(TDataSource *Isource);
  void ShowBound();
  void RefreshRow();
  bool SearchCaptionIsMine() const;
  void MarkRead();

  board::TInfoList *FList = nullptr;
  board::TInfoListView *FView = nullptr;
  TDataSource *FSource = nullptr;
  TClientDataSet FOpenedById;
  TDataSource FOpenedByIdSource;
};

extern TListingDetailWindow *GListingDetailWindow;

}  // namespace vtl
