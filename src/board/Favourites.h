#pragma once
// Favourites: listings a member keeps in the local table WL_ShouCang, the
// drop-down menu of "我的收藏" that opens them by id, and adding one from a
// list's row or the detail window.
#include <QString>

class QMenu;

namespace vtl::board {

// The title kept for a listing: the first 30 characters of its text.
QString FavouriteTitle(const QString &Iinfo);

// Keeps a listing for the logged-in member ("收藏本信息").  Refuses a
// listing already kept; a listing without text adds nothing.  The menu is
// rebuilt either way.
void AddFavourite(qint64 IinfoId, const QString &Iinfo);

// "收藏本信息" for the row the user works on: the detail window's row when a
// window docked beside the board shows it, else the focused list's row.
void MenuItem2Click();

// Rebuilds the favourites menu from Q_ShouCang: "整理收藏夹", a separator,
// one item per kept listing.  Without Imenu the menu last built is rebuilt.
void CreatShouCangMemu(QMenu *Imenu = nullptr);

}  // namespace vtl::board
