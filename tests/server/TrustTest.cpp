// Who may do what: a connection is anonymous until a member logs in on it,
// a member writes only what is theirs, an administrator everything, and no
// reply carries a password.  Each attempt runs on both storages.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

#include "TestClient.h"
#include "db/AccessModeScope.h"
#include "db/MemberRules.h"
#include "db/ServerDb.h"
#include "platform/core/AppSettings.h"
#include "platform/core/Utils.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "protocol/Commands.h"
#include "support/Printers.h"

using namespace vtl;
using namespace vtl::server;
using namespace vtl::server::test;

namespace {

constexpr int kHbsd = 2, kSdjy = 3;

class ServerTrust : public ::testing::TestWithParam<EStorage> {
 protected:
  void SetUp() override {
    VTL_SKIP_UNLESS_STORAGE(GetParam());
    FApp = TSharedServer::StartNew(FDir.path(), ESeed::Demo, 600, GetParam());
  }

  // A connection after the service log-in, logged in as Iname unless empty.
  std::unique_ptr<TTestClient> Connect(const QString &Iname = {}, const QString &Ipassword = {}) {
    auto c = std::make_unique<TTestClient>(FApp->Server().DataPorts()[0]);
    EXPECT_EQ(c->LoginServiceOnly(), cmd::kLoginAccepted);
    if (!Iname.isEmpty()) {
      EXPECT_NE(c->LogInMember(Iname, Ipassword), 0) << Iname.toStdString();
    }
    return c;
  }
  std::unique_ptr<TTestClient> Admin() { return Connect(QStringLiteral("admin"), QStringLiteral("admin888")); }
  std::unique_ptr<TTestClient> Hbsd() { return Connect(QStringLiteral("hbsd"), QStringLiteral("hbsd123")); }
  std::unique_ptr<TTestClient> Sdjy() { return Connect(QStringLiteral("sdjy"), QStringLiteral("sdjy123")); }

  // A listing of Imember's.
  int ListingOf(TTestClient &Iany, int Imember) {
    return Iany.Open(QStringLiteral("select min(InfoId) as v from WL_info where publisherUserId = %1").arg(Imember))
        ->Fields(0)
        ->AsInteger();
  }

  QTemporaryDir FDir;
  std::unique_ptr<TServerApp> FApp;
};

INSTANTIATE_TEST_SUITE_P(Storages, ServerTrust, ::testing::Values(EStorage::Sqlite, EStorage::Postgres),
                         TStorageName());

// Every attempt an outsider with the client's config.ini made, refused to
// the wrong member or to nobody, allowed to the owner or an administrator.
TEST_P(ServerTrust, WritesBelongToTheirOwnerOrAnAdministrator) {
  auto admin = Admin(), hbsd = Hbsd(), sdjy = Sdjy(), nobody = Connect();
  const int own = ListingOf(*admin, kSdjy);
  ASSERT_GT(own, 0);
  struct TAttempt {
    const char *What;
    QString Sql;
    TTestClient *Refused;  // the one it is refused to
    TTestClient *Allowed;  // the one it is allowed to
  };
  const TAttempt attempts[] = {
      {"make oneself administrator", QStringLiteral("update WL_UserInfo set IsAdmin = 1 where UserId = %1").arg(kHbsd),
       hbsd.get(), admin.get()},
      {"raise one's own level", QStringLiteral("update WL_UserInfo set VipID = 1 where UserId = %1").arg(kHbsd),
       hbsd.get(), admin.get()},
      {"rewrite another's listing", QStringLiteral("update WL_info set Info = 'x' where InfoId = %1").arg(own),
       hbsd.get(), sdjy.get()},
      {"write another's password",
       QStringLiteral("update WL_UserInfo set Password = '%1' where UserId = %2")
           .arg(ScrambleHex(QStringLiteral("sdjy123"), GSettings().ScrambleKey))
           .arg(kSdjy),
       hbsd.get(), sdjy.get()},
      {"add a friend to another's list",
       QStringLiteral("insert into WL_Friends(ParentID, FriendsName, FriendsUserId, UserId) values (-1, 'x', 5, %1)")
           .arg(kSdjy),
       hbsd.get(), sdjy.get()},
      {"publish in another's name",
       QStringLiteral("insert into WL_info(Foruminfo1, Info, publisherUserId) values (26, 'x', %1)").arg(kSdjy),
       hbsd.get(), sdjy.get()},
      {"change a board", QStringLiteral("update WL_Foruminfo set shunxu = shunxu where ForuminfoID = 26"), hbsd.get(),
       admin.get()},
      {"add a place",
       QStringLiteral("insert into WL_Addr(ParentID, AddrType, AddrLevel, AddrName, shunxu)"
                      " values (-1, 0, 1, 'x', 1)"),
       hbsd.get(), admin.get()},
      {"change an advert", QStringLiteral("update WL_AD set AdNote = AdNote"), hbsd.get(), admin.get()},
      {"change member levels", QStringLiteral("update WL_VIP set VIP = VIP"), nobody.get(), admin.get()},
      {"write before log-in", QStringLiteral("update WL_info set Info = 'x' where InfoId = %1").arg(own), nobody.get(),
       admin.get()},
  };
  for (const TAttempt &a : attempts) {
    SCOPED_TRACE(a.What);
    try {
      a.Refused->Exec(a.Sql);
      ADD_FAILURE() << "not refused";
    } catch (const EServerError &e) {
      EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
    }
    EXPECT_NO_THROW(a.Allowed->Exec(a.Sql));
  }
  // The procedures check the session's member, not an argument.
  EXPECT_THROW(hbsd->Exec(QStringLiteral("exec DelInfo @InfoId = %1").arg(own)), EServerError);
  const auto bargain = [&] {
    return admin->Open(QStringLiteral("select bargain from WL_info where InfoId = %1").arg(own))
        ->Fields(0)
        ->AsInteger();
  };
  const int before = bargain();
  hbsd->Exec(QStringLiteral("exec UpdateInfoBargain @UserId = %1, @InfoId = %2, @bargain = %3")
                 .arg(kSdjy)
                 .arg(own)
                 .arg(before ? 0 : 1));
  EXPECT_EQ(bargain(), before);
  EXPECT_NO_THROW(sdjy->Exec(QStringLiteral("exec DelInfo @InfoId = %1").arg(own)));
  EXPECT_EQ(
      admin->Open(QStringLiteral("select count(*) from WL_info where InfoId = %1").arg(own))->Fields(0)->AsInteger(),
      0);
}

// Before a member's log-in a connection reads the catalogues and member
// names (a registration checks a name), registers, and logs in: nothing else.
TEST_P(ServerTrust, AnAnonymousConnectionOnlyLogsInAndRegisters) {
  auto hbsd = Hbsd();
  // A member's read first: what it prepared must not serve the anonymous one.
  EXPECT_FALSE(hbsd->Open(QStringLiteral("select UserName, mobile from WL_UserInfo where UserId = 2"))
                   ->FieldByName(QStringLiteral("mobile"))
                   ->AsString()
                   .isEmpty());
  auto nobody = Connect();
  std::unique_ptr<TClientDataSet> names;
  ASSERT_NO_THROW(names = nobody->Open(QStringLiteral("select UserName, mobile from WL_UserInfo where UserId = 2")));
  EXPECT_EQ(names->FieldByName(QStringLiteral("UserName"))->AsString(), QStringLiteral("hbsd"));
  EXPECT_TRUE(names->FieldByName(QStringLiteral("mobile"))->IsNull());
  // The registration's empty record: every column, none with a value.
  std::unique_ptr<TClientDataSet> record;
  ASSERT_NO_THROW(
      record = nobody->Open(QStringLiteral("Select top 1  [ID],[UserName],[IsAdmin],[mobile] From WL_UserInfo")));
  ASSERT_NE(record->FindField(QStringLiteral("IsAdmin")), nullptr);
  EXPECT_TRUE(record->FieldByName(QStringLiteral("IsAdmin"))->IsNull());
  EXPECT_TRUE(record->FieldByName(QStringLiteral("mobile"))->IsNull());
  std::unique_ptr<TClientDataSet> boards;
  ASSERT_NO_THROW(boards = nobody->Open(QStringLiteral("select count(*) from WL_Foruminfo")));
  EXPECT_GT(boards->Fields(0)->AsInteger(), 0);
  for (const char *sql : {"select * from WL_info", "select * from VInfo", "select * from WL_Friends",
                          "select UserName from WL_UserInfo where mobile like '1%'", "exec UpdateUserInfo",
                          "exec GetPage @tblName = 'VInfo',@fldName ='InfoId',@strWhere =''"}) {
    SCOPED_TRACE(sql);
    try {
      nobody->Open(QString::fromUtf8(sql));
      ADD_FAILURE() << "not refused";
    } catch (const EServerError &e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(kLogInFirstMessage));
    }
  }
  // The administrator's record is no one's before the password.
  EXPECT_EQ(nobody->Open(QStringLiteral("exec GetUserInfo @UserName = 'admin'"))->RecordCount(), 0);
  EXPECT_EQ(hbsd->Open(QStringLiteral("exec GetUserInfo @UserName = 'admin'"))->RecordCount(), 0);
  EXPECT_EQ(hbsd->Open(QStringLiteral("exec GetUserInfo @UserName = 'hbsd'"))->RecordCount(), 1);
  // A registration: the new member has no rights, and logs in.
  EXPECT_NO_THROW(
      nobody->Exec(QStringLiteral("insert into WL_UserInfo(UserName, Password, sex) values ('newco', '%1', 1)")
                       .arg(ScrambleHex(QStringLiteral("newco-pw"), GSettings().ScrambleKey))));
  EXPECT_THROW(nobody->Exec(QStringLiteral("insert into WL_UserInfo(UserName, IsAdmin) values ('boss', 1)")),
               EServerError);
  EXPECT_NE(Connect()->LogInMember(QStringLiteral("newco"), QStringLiteral("newco-pw")), 0);
  EXPECT_EQ(Connect()->LogInMember(QStringLiteral("newco"), QStringLiteral("wrong")), 0);
}

// The stored hash and the clear password are in no reply: not in any
// table a client reads, not in the log-in's answer.
TEST_P(ServerTrust, NoReplyCarriesAPassword) {
  auto admin = Admin();
  QString key;
  auto again = Connect();
  EXPECT_EQ(again->LogInMember(QStringLiteral("hbsd"), QStringLiteral("hbsd123"), &key), kHbsd);
  EXPECT_EQ(key.size(), 64);
  const QString sent = ScrambleHex(QStringLiteral("hbsd123"), GSettings().ScrambleKey);
  auto login = Connect()->Open(QStringLiteral("exec GetUserInfo @UserName = 'hbsd', @Password = '%1'").arg(sent));
  ASSERT_EQ(login->RecordCount(), 1);
  EXPECT_EQ(login->FieldByName(QStringLiteral("Password"))->AsString(), sent) << "the sent form, echoed";
  for (const char *source : {"WL_UserInfo", "VInfoFind", "VSendBargain", "VFriends", "WL_UserPic"}) {
    auto rows = admin->Open(QStringLiteral("select * from %1").arg(QLatin1String(source)));
    for (int r = 0; r < rows->RecordCount(); ++r)
      for (int f = 0; f < rows->FieldCount(); ++f) {
        const QString v = rows->CellValue(r, f).toString();
        EXPECT_FALSE(v.contains(QLatin1String("$argon2id$")) || v == QLatin1String("hbsd123") ||
                     v == QLatin1String("admin888"))
            << source << " row " << r << " field " << f;
      }
  }
  for (const char *sql : {"select * from WL_UserSecret", "select * from WL_SessionKey"})
    EXPECT_THROW(admin->Open(QString::fromUtf8(sql)), EServerError) << sql;
}

// Every member of the demo data logs in with the password the demo's
// documentation gives.
TEST_P(ServerTrust, EveryDemoMemberLogsIn) {
  const char *const members[][2] = {
      {"admin", "admin888"}, {"hbsd", "hbsd123"}, {"sdjy", "sdjy123"}, {"gzhy", "gzhy123"}, {"shph", "shph123"},
      {"bjkg", "bjkg123"},   {"cqlx", "cqlx123"}, {"szpc", "szpc123"}, {"tjgt", "tjgt123"}, {"njcy", "njcy123"},
      {"whzy", "whzy123"},   {"cdxb", "cdxb123"}, {"xmhl", "xmhl123"}};
  for (const auto &m : members)
    EXPECT_NE(Connect()->LogInMember(QString::fromLatin1(m[0]), QString::fromLatin1(m[1])), 0) << m[0];
}

// A connection made again presents the key of the member's log-in and is
// that member's; a key nobody issued is refused with the log-in.
TEST_P(ServerTrust, ASessionKeyBindsAConnectionMadeAgain) {
  QString key;
  ASSERT_EQ(Connect()->LogInMember(QStringLiteral("hbsd"), QStringLiteral("hbsd123"), &key), kHbsd);
  TTestClient again(FApp->Server().DataPorts()[1]);
  ASSERT_EQ(again.LoginLine(GSettings().ServiceAccount + QLatin1Char('|') +
                            ScrambleHex(GSettings().ServicePassword, GSettings().ScrambleKey) + QLatin1Char('|') + key),
            cmd::kLoginAccepted);
  EXPECT_EQ(again.Open(QStringLiteral("exec GetUserInfo @UserName = 'hbsd'"))->RecordCount(), 1);
  TTestClient forged(FApp->Server().DataPorts()[1]);
  EXPECT_EQ(
      forged.LoginLine(GSettings().ServiceAccount + QLatin1Char('|') +
                       ScrambleHex(GSettings().ServicePassword, GSettings().ScrambleKey) + QStringLiteral("|00112233")),
      cmd::kLoginRefused);
}

// A database of an older server keeps scrambled passwords: opening it
// turns them into hashes at once, and the members log in as before.
TEST(ServerTrustConversion, ScrambledPasswordsBecomeHashes) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("old.db"));
  {
    TServerDb db(path, ESeed::Demo);
    auto c = db.Acquire();
    TAccessModeScope server(*c, EAccessMode::Server);
    // What an older server left: no secrets table, no triggers, the
    // password scrambled in the member record.
    c->ExecScript(
        QStringLiteral("DROP TRIGGER UserInfo_PasswordAdd; DROP TRIGGER UserInfo_PasswordSet;"
                       " DROP TRIGGER UserInfo_SecretGone; DROP TABLE WL_UserSecret;"));
    c->Exec(QStringLiteral("UPDATE WL_UserInfo SET Password = ? WHERE UserName = 'hbsd'"),
            {QVariant(ScrambleHex(QStringLiteral("hbsd123"), GSettings().ScrambleKey))});
  }
  TAppOptions o = TSharedServer::NewOptions(dir.path(), ESeed::Demo, EStorage::Sqlite);
  o.DbPath = path;
  TServerApp app(o, [](const QString &) {});
  app.Start();
  app.Server().RunInBackground();
  EXPECT_EQ(app.Db().ConvertedPasswords(), 1);
  TTestClient c(app.Server().DataPorts()[0]);
  ASSERT_EQ(c.LoginServiceOnly(), cmd::kLoginAccepted);
  EXPECT_EQ(c.LogInMember(QStringLiteral("hbsd"), QStringLiteral("hbsd123")), kHbsd);
  auto lease = app.Db().Acquire();
  TAccessModeScope server(*lease, EAccessMode::Server);
  EXPECT_EQ(lease->Scalar(QStringLiteral("SELECT count(*) FROM WL_UserInfo WHERE Password <> ''")).toInt(), 0);
  EXPECT_TRUE(lease->Scalar(QStringLiteral("SELECT Hash FROM WL_UserSecret WHERE UserId = 2"))
                  .toString()
                  .startsWith(QLatin1String("$argon2id$")));
}

}  // namespace
