#pragma once
// The statements of the advert window and the picture of its quick upload,
// as functions of their inputs.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace vtl::admin {

struct TAdvert {
  QString Url;
  QString Name;
  int Foruminfo1 = 0;  // 0: no board
  int Foruminfo2 = 0;
  QDateTime Begin;
  QDateTime End;
};

QString AdvertListSql();
QString AdvertDeleteSql(int IadId);
// Format texts for the facade's ExecAnSql: the texts are literals with their
// apostrophes and percent signs doubled, so the server stores them as typed.
QString AdvertUpdateSql(const TAdvert &Iad, int IadId);
QString AdvertInsertSql(const TAdvert &Iad);
// A time editor's text ("yyyy-MM-dd HH:mm:ss"); invalid when the editor is
// empty or holds no real date and time.
QDateTime ParseAdvertTime(const QString &Itext);
// The quick upload's picture: the file drawn stretched into 390 x 567
// pixels, as a JPEG of quality 60.  Throws with a message when the file is
// not a picture.
QByteArray QuickAdvertPicture(const QString &Ifile);

}  // namespace vtl::admin
