#pragma once
// The notification-area icon with balloon messages.  Where the desktop has
// no system tray the balloons become logged notices.  Every balloon asked for
// is remembered (the last one and a bounded history) so callers and tests
// can see what the user was told.
#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <deque>
#include <optional>

class QMenu;

namespace vtl::ui {

enum class TBalloonIcon { None, Info, Warning, Error };

struct TBalloon {
  QString Title;
  QString Text;
  TBalloonIcon Icon = TBalloonIcon::Info;
  int Msecs = 0;
};

class TTrayIcon : public QObject {
  Q_OBJECT

 public:
  static constexpr int HistoryLimit = 100;

  explicit TTrayIcon(QObject *Iparent = nullptr);
  ~TTrayIcon() override;

  // A system tray exists and the real icon is used.
  bool Available() const { return FTray != nullptr; }

  void SetIcon(const QIcon &Iicon);
  void SetHint(const QString &Ihint);
  QString Hint() const { return FHint; }
  void SetMenu(QMenu *Imenu);  // not owned
  void Show();
  void Hide();
  bool Visible() const { return FVisible; }

  void ShowBalloon(const QString &Ititle, const QString &Itext, TBalloonIcon Iicon = TBalloonIcon::Info,
                   int Imsecs = 10000);
  std::optional<TBalloon> LastBalloon() const;
  const std::deque<TBalloon> &History() const { return FHistory; }
  void ClearHistory() { FHistory.clear(); }

 signals:
  void Activated(QSystemTrayIcon::ActivationReason Ireason);
  // Double-click on the icon: the windows restore themselves on it.
  void RestoreRequested();
  void BalloonClicked();

 private:
  QSystemTrayIcon *FTray = nullptr;
  QString FHint;
  bool FVisible = false;
  std::deque<TBalloon> FHistory;
};

}  // namespace vtl::ui
