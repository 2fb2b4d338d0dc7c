#pragma once
// Saved routes ("我的路线") and hidden companies ("屏蔽该公司") of the
// member on this machine, tied to the information list: the routes come from
// the main list's current choice and open as a search; new listings of the
// poll that match a route are announced once (balloon, message sound, a
// mark on the row); hidden companies are left out of every read.
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <vector>

#include "board/RouteMatch.h"
#include "board/RouteStore.h"

class QMenu;
class QToolButton;

namespace vtl {
class TDataSet;
}

namespace vtl::board {

class TInfoList;
class TInfoListView;
class TSavedRoutesWindow;
class THiddenCompaniesWindow;

class TRoutes : public QObject {
  Q_OBJECT

 public:
  // Places the "我的路线" button on the main list's bar.
  TRoutes(TInfoList *Ilist, TInfoListView *Iview, QObject *Iparent = nullptr);
  ~TRoutes() override;

  // Where announcements go; empty: a logged line stands in.
  std::function<void(const QString &Ititle, const QString &Itext)> Balloon;
  std::function<void()> Sound;
  static QString BalloonTitle();  // "新货源通知"

  // The member's routes and hidden companies, read again when the member changed.
  const std::vector<TRoute> &Routes();
  const std::vector<THiddenCorp> &Hidden();

  // The main list's current choice as a route (no name yet).
  TRoute CurrentChoice() const;
  static QString Describe(const TRoute &Iroute);  // "陆运 北京→上海 关键字:钢材"

  // The user's actions; refusals are told in error boxes.  False when refused.
  bool Save(const QString &Iname);
  bool Rename(qint64 Iid, const QString &Iname);
  bool Remove(qint64 Iid);  // asks first
  void SetAlert(qint64 Iid, bool Ion);
  // The search list with the route's condition.
  void Open(qint64 Iid);

  // Hides the publisher of the focused row of the main list (IisInfo) or the
  // search list, after asking.
  bool HideRow(bool IisInfo);
  bool HideCorp(qint64 IuserId, const QString &IcorpName);
  void Unhide(qint64 IuserId);

  // The two windows, created on first use.
  TSavedRoutesWindow *RoutesWindow();
  THiddenCompaniesWindow *HideWindow();

  QToolButton *butRoutes = nullptr;
  QMenu *menuRoutes = nullptr;

 signals:
  void Changed();  // routes or hidden companies changed
  // One announcement of a poll (its text as the balloon shows it).
  void Announced(const QString &Itext);

 private:
  void EnsureMember();
  void Reload();
  void FillMenu();
  void OnNewRows(const TDataSet &Irows);
  void RereadLists();
  TRouteStore &Store();

  TInfoList *FList;
  TInfoListView *FView;
  std::unique_ptr<TRouteStore> FStore;
  int FMember = -1;
  std::vector<TRoute> FRoutes;
  std::vector<THiddenCorp> FHidden;
  QSet<qint64> FHiddenIds;
  QString FHiddenWhere;
  TRouteMatcher FMatcher;
  QSet<qint64> FAnnounced;
  TSavedRoutesWindow *FRoutesWindow = nullptr;
  THiddenCompaniesWindow *FHideWindow = nullptr;
};

}  // namespace vtl::board
