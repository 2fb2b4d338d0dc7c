// In-memory dataset behaviour: editing with the two write handlers, cursor,
// search, filter and copies.
#include <gtest/gtest.h>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

using namespace vtl;

namespace {

// Three rows: (1,'Alpha',null) (2,'beta',7) (3,'Gamma',9)
void MakeSample(TClientDataSet &ds) {
  ds.AddField("Id", ftInteger);
  ds.AddField("Name", ftString, 20);
  ds.AddField("FriendsUserId", ftInteger);
  ds.AppendRow({1, QString("Alpha"), QVariant()});
  ds.AppendRow({2, QString("beta"), 7});
  ds.AppendRow({3, QString("Gamma"), 9});
  ds.Open();
}

TEST(DataSet, NavigationOverRows) {
  TClientDataSet ds;
  MakeSample(ds);
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());
  QStringList names;
  for (ds.First(); !ds.Eof(); ds.Next()) names << ds.FieldByName("Name")->AsString();
  EXPECT_EQ(names, QStringList({"Alpha", "beta", "Gamma"}));
  EXPECT_EQ(ds.RecNo(), 3);
  ds.Prior();
  EXPECT_EQ(ds.FieldByName("Id")->AsInteger(), 2);
  ds.Prior();
  ds.Prior();
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.RecNo(), 1);
}

TEST(DataSet, EmptySetIsBofAndEof) {
  TClientDataSet ds;
  ds.AddField("Id", ftInteger);
  ds.CreateDataSet();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Bof());
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.Fields(0)->IsNull());
  EXPECT_THROW(ds.Delete(), EDatabaseError);
}

TEST(DataSet, EditPostAndCancel) {
  TClientDataSet ds;
  MakeSample(ds);
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("Changed");
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Alpha");
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("Changed");
  ds.Post();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Changed");
  EXPECT_THROW(ds.FieldByName("Name")->SetAsString("x"), EDatabaseError);  // not editing
}

}  // namespace
