#pragma once
// The web view of the map and help windows.  With Qt WebEngine the page
// shows inside the window; a build without it opens the page in the
// system's browser and says so in the window.
#include <QUrl>
#include <QWidget>

class QLabel;

namespace vtl::board {

class TWebView : public QWidget {
  Q_OBJECT

 public:
  explicit TWebView(QWidget *Iparent = nullptr);

  // Shows the page at Iurl (a local file or a web address).
  void Open(const QUrl &Iurl);
  // The page last opened.
  QUrl Url() const { return FUrl; }
  // True when pages show inside the window.
  static bool Embedded();

 private:
  QWidget *FView = nullptr;   // the engine's view, created on the first page
  QLabel *FNotice = nullptr;  // what the window says without the engine
  QUrl FUrl;
};

}  // namespace vtl::board
