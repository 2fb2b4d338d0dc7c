/*
 * Builds the SQL statements and chat lines as strings and leaves running or sending them to the
 * caller. Listings fetched with the sample select come back as the argument of the page read and
 * the publishing insert, which take their places and boards from it. Random choices draw on the
 * caller's generator, while both inserts stamp the local clock. A chat line ends in a mark and a
 * number that SentOf parses back out.
 */
#include "LoadTexts.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <iterator>

#include "board/BoardWhere.h"
#include "board/InfoSql.h"
#include "platform/core/SqlText.h"

namespace vtl::bench::load {

namespace {

const char *const kPhrases[] = {
    "你好，石家庄到广州的车今天能装吗？", "运费可以再商量，明天上午装车。", "收到，我这边有一辆9.6米高栏车。",
    "请把货物重量和体积发给我。",         "好的，合同下午发过去。",         "司机电话稍后发你，到了联系。",
};
constexpr int kPhraseCount = int(sizeof kPhrases / sizeof kPhrases[0]);

// The chat line's time mark: "#" and the nanoseconds, at the end.
const QLatin1Char kMark('#');

// Takes the last hyphen-separated piece, so 河北-石家庄-正定 gives 正定; a name without a hyphen comes back
// whole.
QString LastPart(const QString &Iname) { return Iname.section(QLatin1Char('-'), -1); }

}  // namespace

QString SampleListingsSql(int Icount) {
  return QStringLiteral(
             "select top %1 departure1,departure2,departure3,destination1,destination2,destination3,destination4,"
             "Foruminfo1,Foruminfo2,Foruminfo3,DepartureName,DestinationName,ForuminfoName from WL_info "
             "where ReceiverUserId = 0 order by InfoId desc")
      .arg(Icount);
}

QString PageReadSql(const TListingPlaces &Isample, std::mt19937 &Irng, int64_t ImemberId) {
  std::uniform_int_distribution<int> pct(0, 99);
  // The board bar's fragments, then the place tree's, as the board joins them.
  QString foru = board::FirstLevelWhere(Isample.Foruminfo[0]);
  // The zero test comes before the draw, so a sample without a second level uses up no random
  // number.
  if (Isample.Foruminfo[1] != 0 && pct(Irng) < 50) foru += board::LevelWhere(2, Isample.Foruminfo[1]);
  QString places;
  if (Isample.Departure[0] != 0 && pct(Irng) < 33) {
    board::TPlaceRow row;
    row.Ids[0] = Isample.Departure[0];
    places = board::DepartureWhere(row);
  }
  const QString where = board::CombineWhere(foru, places) + QStringLiteral(" and ReceiverUserId = 0 ");
  const int p = pct(Irng);
  // One draw from 0 to 99 picks the page, counted from 0 here: 64 gives the first page, 65 the
  // second and 90 the third.
  const int page0 = p < 65 ? 0 : p < 90 ? 1 : 2;
  return board::InfoPageSql(false, board::kInfoPageSize, page0, board::CleanWhere(where), int(ImemberId));
}

QString PublishSql(const TListingPlaces &Is, int64_t Imember, int Iseq) {
  const QDateTime now = QDateTime::currentDateTime();
  const QString minute = QStringLiteral("yyyy-MM-dd hh:mm");
  board::TInfoRow row;
  std::copy(std::begin(Is.Departure), std::end(Is.Departure), row.Departure);
  std::copy(std::begin(Is.Destination), std::end(Is.Destination), row.Destination);
  std::copy(std::begin(Is.Foruminfo), std::end(Is.Foruminfo), row.Foruminfo);
  row.DepartureName = Is.DepartureName;
  row.DestinationName = Is.DestinationName;
  row.ForuminfoName = Is.ForuminfoName;
  // Iseq varies the tonnage from 10 to 34 as long as it is not negative: 27 gives 10 + 2 = 12.
  row.Info = QStringLiteral("%1→%2，钢材%3吨，求9.6米高栏车，今天装车，运费面议。")
                 .arg(LastPart(Is.DepartureName), LastPart(Is.DestinationName))
                 .arg(10 + Iseq % 25);
  row.Publisher = int(Imember);
  row.ReceiverName = QStringLiteral("全部");
  row.PublishTime = now.toString(minute);
  row.InvalidTime = now.addDays(1).toString(minute);
  row.CreatTime = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  // The window's text goes through ExecAnSql's formatting; none of these
  // values holds a "%" that it would double.
  return board::InfoInsertSql(row);
}

QString MemberInsertSql(int64_t Iid) {
  const QDateTime now = QDateTime::currentDateTime();
  const QString t = now.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
  const QString end = now.addYears(1).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
  // The first arg fills every %1, so Iid 7 gives key 7 and user name load7; the second then fills
  // %2 with now and %3 with a year later.
  return QStringLiteral(
             "insert into wl_userinfo(ID,UserName,Password,corporatename,contactperson,contact,mobile,Foruminfo1,"
             "Foruminfo2,sex,LastLoginTime,LastLogoutTime,VIPEndTime,RegDate,LeiJiJE,onlineTimes,AddrId) values "
             "(%1,'load%1','0A1B2C','压测物流%1','张三','010-1234567','13800000000',26,27,1,'%2','%2','%3','%2',0,0,"
             "30)")
      .arg(Iid)
      .arg(t, end);
}

QString ChatLine(int Iphrase, int64_t Isent) {
  // Phrase numbers wrap around, so 7 picks the second of the six; Iphrase must not be negative, as
  // % keeps the sign.
  return QString::fromUtf8(kPhrases[Iphrase % kPhraseCount]) + QLatin1Char(' ') + kMark + QString::number(Isent);
}

std::optional<int64_t> SentOf(const QString &Icontent) {
  const qsizetype at = Icontent.lastIndexOf(kMark);
  if (at < 0) return std::nullopt;
  bool ok = false;
  // Everything behind the last mark has to be a number: #12 gives 12, while #12a or a bare # gives
  // nullopt.
  const qint64 v = Icontent.mid(at + 1).toLongLong(&ok);
  return ok ? std::optional<int64_t>(v) : std::nullopt;
}

}  // namespace vtl::bench::load
