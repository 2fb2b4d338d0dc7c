#pragma once
// A fresh application folder per test, with the client's database created in
// it, and a small place tree of both kinds.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QVariant>

#include "local/LocalConnection.h"
#include "local/LocalSchema.h"
#include "support/Printers.h"

namespace vtl::test {

class TAppDirFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    qputenv("VTL_APP_DIR", FDir.path().toUtf8());
  }
  void TearDown() override { qunsetenv("VTL_APP_DIR"); }
  QString Path(const QString &Iname) const { return FDir.filePath(Iname); }

  QTemporaryDir FDir;
};

class TLocalDbFixture : public TAppDirFixture {
 protected:
  void SetUp() override {
    TAppDirFixture::SetUp();
    FConn.Open(LocalDbFileName());
    // Throwaway files need no durability; this keeps each insert fast.
    FConn.ExecSQL(QStringLiteral("PRAGMA synchronous = OFF"));
    CreateLocalTables(FConn);
  }
  void TearDown() override {
    FConn.Close();
    TAppDirFixture::TearDown();
  }

  QVariant Scalar(const QString &Isql) {
    TLocalStatement q(FConn, Isql);
    return q.Step() ? q.Column(0) : QVariant();
  }
  void AddPlace(int Iid, int Iparent, int Ilevel, bool Idestination, const QString &Iname) {
    TLocalStatement q(FConn, QStringLiteral("INSERT INTO WL_Addr(AddrID, ParentID, AddrLevel, AddrType, AddrName)"
                                            " VALUES(?1, ?2, ?3, ?4, ?5)"));
    q.Bind(1, Iid);
    q.Bind(2, Iparent);
    q.Bind(3, Ilevel);
    q.Bind(4, Idestination);
    q.Bind(5, Iname);
    q.Exec();
  }
  void AddBoard(int Iid, int Iparent, int Ilevel, const QString &Iname) {
    TLocalStatement q(FConn, QStringLiteral("INSERT INTO WL_Foruminfo(ForuminfoID, ParentID, ForuminfoLevel, Foruminfo)"
                                            " VALUES(?1, ?2, ?3, ?4)"));
    q.Bind(1, Iid);
    q.Bind(2, Iparent);
    q.Bind(3, Ilevel);
    q.Bind(4, Iname);
    q.Exec();
  }

  // Departure: 全国 > 北京 (municipality: 海淀, 朝阳 in that insertion order),
  // 河北 > 石家庄 > 正定, 栾城 and 河北 > 保定.  Destination: 全球 > 中国 >
  // 上海 > 浦东, 中国 > 广东 > 广州 > 番禺, 全球 > 日本 > 东京, 大阪.
  void SeedPlaces() {
    AddPlace(1, -1, 1, false, QStringLiteral("全国"));
    AddPlace(2, 1, 2, false, QStringLiteral("北京"));
    AddPlace(101, 2, 3, false, QStringLiteral("海淀"));
    AddPlace(100, 2, 3, false, QStringLiteral("朝阳"));
    AddPlace(3, 1, 2, false, QStringLiteral("河北"));
    AddPlace(110, 3, 3, false, QStringLiteral("石家庄"));
    AddPlace(111, 3, 3, false, QStringLiteral("保定"));
    AddPlace(200, 110, 4, false, QStringLiteral("正定"));
    AddPlace(201, 110, 4, false, QStringLiteral("栾城"));
    AddPlace(19, -1, 1, true, QStringLiteral("全球"));
    AddPlace(20, 19, 2, true, QStringLiteral("中国"));
    AddPlace(21, 19, 2, true, QStringLiteral("日本"));
    AddPlace(120, 21, 3, true, QStringLiteral("东京"));
    AddPlace(121, 21, 3, true, QStringLiteral("大阪"));
    AddPlace(30, 20, 3, true, QStringLiteral("上海"));
    AddPlace(130, 30, 4, true, QStringLiteral("浦东"));
    AddPlace(31, 20, 3, true, QStringLiteral("广东"));
    AddPlace(131, 31, 4, true, QStringLiteral("广州"));
    AddPlace(230, 131, 5, true, QStringLiteral("番禺"));
  }
  // Boards: 海运 > 整箱 > 美线, 海运 > 拼箱; 陆运 (26) > 零担.
  void SeedBoards() {
    AddBoard(1, -1, 1, QStringLiteral("海运"));
    AddBoard(26, -1, 1, QStringLiteral("陆运"));
    AddBoard(2, 1, 2, QStringLiteral("整箱"));
    AddBoard(3, 1, 2, QStringLiteral("拼箱"));
    AddBoard(27, 26, 2, QStringLiteral("零担"));
    AddBoard(4, 2, 3, QStringLiteral("美线"));
  }

  TLocalConnection FConn;
};

}  // namespace vtl::test
