/*
 * Builds the SQL texts for the advert table and the JPEG for a quick upload. The statement
 * functions run nothing: typed texts pass through FormatLiteral, numbers through QString::number
 * and times through TimeText, and the caller executes the result. TimeText and ParseAdvertTime
 * share one pattern, so a time survives the trip from editor to statement.
 */
#include "admin/AdvertSql.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <stdexcept>

#include "platform/core/SqlText.h"

namespace vtl::admin {

namespace {

// An invalid time gives an empty string, so callers check validity first.
QString TimeText(const QDateTime &Itime) { return Itime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

}  // namespace

QString AdvertListSql() { return QStringLiteral("Select * from WL_Ad order by adid desc"); }

QString AdvertDeleteSql(int IadId) { return QStringLiteral("Delete from WL_AD Where AdId =") + QString::number(IadId); }

QString AdvertUpdateSql(const TAdvert &Iad, int IadId) {
  // The picture column is not touched. FormatLiteral brings its own quotes, whereas the times are
  // quoted here.
  return QStringLiteral(" update WL_AD Set adURL = ") + FormatLiteral(Iad.Url) + QStringLiteral(",AdNote = ") +
         FormatLiteral(Iad.Name) + QStringLiteral(",Foruminfo1 = ") + QString::number(Iad.Foruminfo1) +
         QStringLiteral(" ,Foruminfo2=") + QString::number(Iad.Foruminfo2) + QStringLiteral(",BeginTime = '") +
         TimeText(Iad.Begin) + QStringLiteral("'") + QStringLiteral(",EndTime =  '") + TimeText(Iad.End) +
         QStringLiteral("'") + QStringLiteral(" Where Adid = ") + QString::number(IadId);
}

QString AdvertInsertSql(const TAdvert &Iad) {
  // AdId is left out of the column list, so the caller has to find the new row's id afterwards.
  return QStringLiteral("INSERT INTO  WL_Ad(AdURL,AdNote,Foruminfo1,Foruminfo2,BeginTime,EndTime) VALUES (") +
         FormatLiteral(Iad.Url) + QStringLiteral(",") + FormatLiteral(Iad.Name) + QStringLiteral(",") +
         QString::number(Iad.Foruminfo1) + QStringLiteral(",") + QString::number(Iad.Foruminfo2) +
         QStringLiteral(",'") + TimeText(Iad.Begin) + QStringLiteral("'") + QStringLiteral(",'") + TimeText(Iad.End) +
         QStringLiteral("'") + QStringLiteral(")");
}

QDateTime ParseAdvertTime(const QString &Itext) {
  return QDateTime::fromString(Itext.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QByteArray QuickAdvertPicture(const QString &Ifile) {
  QImageReader reader(Ifile);
  QImage image;
  if (!reader.read(&image) || image.isNull())
    throw std::runtime_error(QStringLiteral("不是有效的图片文件：%1").arg(Ifile).toStdString());
  QImage canvas(390, 567, QImage::Format_RGB32);
  // JPEG has no transparency, so clear areas of the source come out white.
  canvas.fill(Qt::white);
  {
    // The inner block ends the painter before the canvas is saved.
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(canvas.rect(), image);
  }
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  if (!canvas.save(&buf, "JPEG", 60)) throw std::runtime_error("图片压缩失败");
  return out;
}

}  // namespace vtl::admin
