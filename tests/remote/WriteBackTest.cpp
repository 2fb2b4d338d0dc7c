// Statement texts of the automatic write-back, built from datasets in memory.
#include <gtest/gtest.h>

#include <QDate>
#include <ostream>

#include "platform/data/ClientDataSet.h"
#include "protocol/PackStream.h"
#include "remote/WriteBack.h"

using namespace vtl;
using namespace vtl::remote;

namespace {

// Table doubles as the verdict: an empty string means the text must be refused, and only then does
// NoSelect choose between the two messages. For an accepted statement NoSelect is not looked at.
struct TTableCase {
  const char *Select;
  const char *Table;  // expected table, "" when refused
  bool NoSelect;      // refused with the "run a select first" message
};
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TTableCase. It makes a failing case show its statement instead of the raw bytes of the struct.
[[maybe_unused]] void PrintTo(const TTableCase &Icase, std::ostream *Ios) { *Ios << '"' << Icase.Select << '"'; }

class TableNameTest : public ::testing::TestWithParam<TTableCase> {};

// A WL_VIP-like set with one row open in the given state.
std::unique_ptr<TClientDataSet> VipSet() {
  // VIPID has to be added first: the builders compare the first field in their where clause, and
  // the expected texts below rely on it. First() makes the appended row current, so the tests
  // start on key 3.
  auto ds = std::make_unique<TClientDataSet>();
  ds->AddField("VIPID", ftInteger);
  ds->AddField("VIP", ftString, 50);
  ds->AddField("privilege", ftString, 200);
  ds->CreateDataSet();
  ds->AppendRow({3, QStringLiteral("普通"), QStringLiteral("p")});
  ds->First();
  return ds;
}

}  // namespace

TEST_P(TableNameTest, FindsTheTableAfterFrom) {
  const TTableCase &c = GetParam();
  QString message;
  const QString table = TWriteBack::FindTableName(QString::fromUtf8(c.Select), message);
  EXPECT_EQ(table, QString::fromUtf8(c.Table));
  // A found table must leave the message empty. *c.Table reads the first character, which is the
  // terminating zero for "", so a refused case goes on to the choice of message.
  const QString expected = *c.Table ? QString() : (c.NoSelect ? NoSelectMessage() : BadSqlMessage());
  EXPECT_EQ(message, expected);
}

// Expected names are in lower case whatever the statement used. A text without a select gets the
// "run a select first" message. With a select present, a missing column list, a from before the
// select, nothing after from, or a tab instead of a space after from all give the bad-statement
// message.
INSTANTIATE_TEST_SUITE_P(Cases, TableNameTest,
                         ::testing::Values(TTableCase{"select * from WL_VIP", "wl_vip", false},
                                           TTableCase{"select *  from  WL_VIP", "wl_vip", false},
                                           TTableCase{"SELECT a,b FROM WL_Addr where ParentID=1", "wl_addr", false},
                                           TTableCase{"select top 10 * from WL_AD order by AdId", "wl_ad", false},
                                           TTableCase{"exec GetPage @tblName = 'VInfo'", "", true},
                                           TTableCase{"", "", true}, TTableCase{"select from WL_VIP", "", false},
                                           TTableCase{"from select x", "", false},
                                           TTableCase{"select * from ", "", false},
                                           TTableCase{"select * from\tWL_VIP", "", false}));

TEST(WriteBackUpdate, EditedVipRowSetsEveryFieldAndComparesTheKeyUnquoted) {
  auto ds = VipSet();
  ds->Edit();
  ds->FieldByName("VIP")->SetAsString(QStringLiteral("金牌"));
  const TWriteBackSql st = TWriteBack::BuildUpdate(*ds, "wl_vip");
  // privilege was not edited but is still set to its old value, since the update writes the fields
  // of the row and not just the changed ones. The key appears in the where clause alone.
  EXPECT_EQ(st.Sql, QStringLiteral("Update wl_vip Set VIP='金牌',privilege='p' where VIPID=3"));
  EXPECT_FALSE(st.HasBlob);
}

TEST(WriteBackUpdate, SingleQuotesAreDoubledAndPercentSignsKept) {
  auto ds = VipSet();
  ds->Edit();
  ds->FieldByName("VIP")->SetAsString(QStringLiteral("O'Brien's"));
  ds->FieldByName("privilege")->SetAsString(QStringLiteral("100%"));
  // Each quote inside a value becomes two, so O'Brien's turns into 'O''Brien''s' and the literal
  // does not end early. The percent sign has no special meaning in a Set list and passes
  // unchanged.
  EXPECT_EQ(TWriteBack::BuildUpdate(*ds, "wl_vip").Sql,
            QStringLiteral("Update wl_vip Set VIP='O''Brien''s',privilege='100%' where VIPID=3"));
}

TEST(WriteBackUpdate, BlobIsLeftOutAndSentPackedAfterwards) {
  TClientDataSet ds;
  ds.AddField("AdId", ftInteger);
  ds.AddField("AdNote", ftString, 100);
  ds.AddField("adPic", ftBlob);
  ds.CreateDataSet();
  ds.AppendRow({7, QStringLiteral("n"), QByteArray("old")});
  ds.First();
  ds.Edit();
  // The length is given because the bytes are binary data: \x89 is one byte, as P is no hex digit,
  // and 11 characters follow it, which makes 12.
  ds.FieldByName("adPic")->SetAsBytes(QByteArray("\x89PNG picture", 12));
  const TWriteBackSql st = TWriteBack::BuildUpdate(ds, "wl_ad");
  EXPECT_EQ(st.Sql, QStringLiteral("Update wl_ad Set AdNote='n' where AdId=7"));
  ASSERT_TRUE(st.HasBlob);
  EXPECT_EQ(st.BlobField, "adPic");
  // UnpackStream replaces the contents of its argument, and st is const, so the test unpacks a
  // copy.
  QByteArray unpacked = st.PackedBlob;
  UnpackStream(unpacked);
  EXPECT_EQ(unpacked, QByteArray("\x89PNG picture", 12));
  // The statement carries a parameter in place of the bytes. The blob is bound to it separately,
  // which is why BuildUpdate hands back the field name along with the packed data.
  EXPECT_EQ(TWriteBack::BlobSql("wl_ad", st.BlobField, "AdId", 7), "update wl_ad set adPic=:Pbob where AdId=7");
}

TEST(WriteBackInsert, EmptyFirstValueGivesNoLeadingComma) {
  auto ds = VipSet();
  ds->Append();
  ds->FieldByName("VIPID")->SetAsInteger(9);
  ds->FieldByName("privilege")->SetAsString(QStringLiteral("p2"));
  QString columns, values;
  // With false the key is left out although it was set to 9, and VIP has no value, so privilege
  // comes first and must not start with a comma. The columns text comes back without its closing
  // bracket.
  EXPECT_EQ(TWriteBack::BuildInsert(*ds, "wl_vip", false, columns, values).Sql,
            QStringLiteral("insert into wl_vip(privilege) values ('p2')"));
  EXPECT_EQ(columns, QStringLiteral("insert into wl_vip(privilege"));
  EXPECT_EQ(values, QStringLiteral("'p2'"));
  // The same two strings are passed in again, still filled by the first call, and the new
  // statement must not carry that text over. With true the key is written, as a bare 9.
  EXPECT_EQ(TWriteBack::BuildInsert(*ds, "wl_vip", true, columns, values).Sql,
            QStringLiteral("insert into wl_vip(VIPID,privilege) values (9,'p2')"));
}

TEST(WriteBackInsert, BlankTextsAreSkipped) {
  auto ds = VipSet();
  ds->Append();
  // Three spaces count as no value, so the column is dropped from both lists instead of being
  // inserted as blanks.
  ds->FieldByName("VIP")->SetAsString(QStringLiteral("   "));
  ds->FieldByName("privilege")->SetAsString(QStringLiteral("it's"));
  QString columns, values;
  EXPECT_EQ(TWriteBack::BuildInsert(*ds, "wl_vip", false, columns, values).Sql,
            QStringLiteral("insert into wl_vip(privilege) values ('it''s')"));
}

TEST(WriteBackDelete, ComparesTheFirstFieldWithItsInteger) {
  auto ds = VipSet();
  EXPECT_EQ(TWriteBack::BuildDelete(*ds, "wl_vip"), "delete from wl_vip where VIPID=3");
}

namespace {

// Update and Insert are kept apart because the two statements can write the same value
// differently. For a null Value, Insert is not compared and stays empty.
struct TValueCase {
  TFieldType Kind;
  QVariant Value;
  const char *Update;
  const char *Insert;
};
[[maybe_unused]] void PrintTo(const TValueCase &Icase, std::ostream *Ios) {
  *Ios << "kind " << int(Icase.Kind) << " as " << Icase.Update;
}

class ValueTextTest : public ::testing::TestWithParam<TValueCase> {};

}  // namespace

TEST_P(ValueTextTest, TextByFieldKind) {
  const TValueCase &c = GetParam();
  TClientDataSet ds;
  // Only the string kind is given a length here; the other kinds are added with size 0.
  ds.AddField("F", c.Kind, c.Kind == ftString ? 50 : 0);
  ds.CreateDataSet();
  ds.AppendRow({c.Value});
  ds.First();
  const TField &f = *ds.Fields(0);
  EXPECT_EQ(TWriteBack::UpdateValueText(f), QString::fromUtf8(c.Update));
  if (!c.Value.isNull()) {
    EXPECT_EQ(TWriteBack::InsertValueText(f), QString::fromUtf8(c.Insert));
  }
}

// Booleans show the difference: True and False in an update, 1 and 0 in an insert. A large integer
// is quoted, unlike the smaller ones. A null string becomes '' in an update, while a null
// date-time becomes null without quotes.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueTextTest,
    ::testing::Values(TValueCase{ftInteger, 42, "42", "42"}, TValueCase{ftSmallint, -3, "-3", "-3"},
                      TValueCase{ftWord, 7, "7", "7"}, TValueCase{ftFloat, 2.5, "2.5", "2.5"},
                      TValueCase{ftBoolean, true, "True", "1"}, TValueCase{ftBoolean, false, "False", "0"},
                      TValueCase{ftDate, QDate(2024, 1, 2), "'2024-01-02'", "'2024-01-02'"},
                      TValueCase{ftString, QStringLiteral("O'Brien"), "'O''Brien'", "'O''Brien'"},
                      TValueCase{ftLargeint, qlonglong(5), "'5'", "'5'"},
                      TValueCase{ftMemo, QStringLiteral("a'b"), "'a''b'", "'a''b'"},
                      // Nulls of kinds without quotes stay null instead of 0 or False.
                      TValueCase{ftInteger, QVariant(), "null", ""}, TValueCase{ftFloat, QVariant(), "null", ""},
                      TValueCase{ftBoolean, QVariant(), "null", ""}, TValueCase{ftDateTime, QVariant(), "null", ""},
                      TValueCase{ftString, QVariant(), "''", ""}));
