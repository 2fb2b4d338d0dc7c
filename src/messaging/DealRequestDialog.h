#pragma once
// The deal request window "发送成交请求": the member asks the publisher of
// the listing in the detail window to trade.  Sending records the request
// on the server (WL_bargain), tells the publisher through the chat server
// and keeps the sent text in the local message store.
#include <QString>

#include "platform/ui/BaseWindow.h"

class QPlainTextEdit;
class QPushButton;

namespace vtl {

struct TWindowHooks;

class TDealRequestDialog : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TDealRequestDialog(QWidget *Iparent = nullptr);
  ~TDealRequestDialog() override;

  // The listing asked about: its id, its publisher and the texts the request
  // starts with (the route and the listing's text).
  void SetListing(const QString &IinfoId, const QString &IpublisherUserId, const QString &IdepartureName,
                  const QString &IdestinationName, const QString &Iinfo);

  void FormShow() override;
  void butSentClick();

  QPlainTextEdit *txtSendQQ = nullptr;
  QPushButton *butSent = nullptr;
  QPushButton *butClose = nullptr;

 private:
  void StoreSent();

  QString FInfoId, FPublisherUserId, FDepartureName, FDestinationName, FInfo;
};

extern TDealRequestDialog *GDealRequestDialog;

// Fills the main window's OpenDealRequest: reads the listing by id and
// shows the window modally.
void InstallDealRequestHook(TWindowHooks &Ihooks);

}  // namespace vtl
