// In-memory dataset behaviour: editing with the two write handlers, cursor,
// search, filter and copies.
#include <gtest/gtest.h>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/FormatSettings.h"

using namespace vtl;

namespace {

// Three rows: (1,'Alpha',null) (2,'beta',7) (3,'Gamma',9)
void MakeSample(TClientDataSet &ds) {
  // AppendRow takes its values by position, so the order of these fields fixes the order in the
  // rows below.
  ds.AddField("Id", ftInteger);
  ds.AddField("Name", ftString, 20);
  ds.AddField("FriendsUserId", ftInteger);
  ds.AppendRow({1, QString("Alpha"), QVariant()});
  ds.AppendRow({2, QString("beta"), 7});
  ds.AppendRow({3, QString("Gamma"), 9});
  // The rows are added while the set is closed; opening it puts the cursor on the first one.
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
  // Running past the end sets Eof but leaves the cursor on the last row, so RecNo is 3 and Prior
  // goes to row 2.
  EXPECT_EQ(ds.RecNo(), 3);
  ds.Prior();
  EXPECT_EQ(ds.FieldByName("Id")->AsInteger(), 2);
  ds.Prior();
  // This step has no row to go to: the cursor stays on row 1 and Bof is true.
  ds.Prior();
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.RecNo(), 1);
}

TEST(DataSet, EmptySetIsBofAndEof) {
  TClientDataSet ds;
  ds.AddField("Id", ftInteger);
  // This opens the set with the fields defined so far and no rows.
  ds.CreateDataSet();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Bof());
  EXPECT_TRUE(ds.Eof());
  // With no current row a field reads as null and does not throw, whereas Delete has nothing to
  // act on and does.
  EXPECT_TRUE(ds.Fields(0)->IsNull());
  EXPECT_THROW(ds.Delete(), EDatabaseError);
}

TEST(DataSet, EditPostAndCancel) {
  TClientDataSet ds;
  MakeSample(ds);
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("Changed");
  // Edits go to a buffer beside the stored row. Cancel drops the buffer, so the old name shows
  // again, and Post stores it and returns to browsing.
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

namespace {

TEST(DataSet, BeforePostThatThrowsKeepsEditing) {
  TClientDataSet ds;
  MakeSample(ds);
  int calls = 0;
  // The handler can veto a post by throwing. Its exception passes through Post to the caller, and
  // the set stays in edit state so the user can correct the row or cancel.
  ds.BeforePost = [&](TDataSet *d) {
    ++calls;
    EXPECT_EQ(d->FieldByName("Name")->AsString(), "New");  // sees the edited row
    throw std::runtime_error("refused");
  };
  ds.Edit();
  ds.FieldByName("Name")->SetAsString("New");
  EXPECT_THROW(ds.Post(), std::runtime_error);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ds.State(), dsEdit);
  // AllRecords shows the stored rows, while FieldByName still shows the edited value until Cancel.
  EXPECT_EQ(ds.AllRecords()[0].Values[1].toString(), "Alpha");  // stored row unchanged
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Alpha");
}

TEST(DataSet, BeforePostRunsBeforeTheRowIsStored) {
  TClientDataSet ds;
  MakeSample(ds);
  std::vector<QString> seen;
  // During BeforePost the state is still dsInsert and three rows are stored; AfterPost then counts
  // four. Code that needs the stored row belongs in AfterPost.
  ds.BeforePost = [&](TDataSet *d) {
    seen.push_back(d->State() == dsInsert ? "insert" : "edit");
    EXPECT_EQ(d->AllRecords().size(), 3u);  // nothing committed yet
  };
  ds.AfterPost = [&](TDataSet *d) { seen.push_back(QString::number(d->AllRecords().size())); };
  ds.Append();
  ds.FieldByName("Id")->SetAsInteger(4);
  ds.Post();
  EXPECT_EQ(seen, std::vector<QString>({"insert", "4"}));
  EXPECT_EQ(ds.RecNo(), 4);
  EXPECT_EQ(ds.FieldByName("Id")->AsInteger(), 4);
}

TEST(DataSet, BeforeDeleteThatThrowsKeepsTheRow) {
  TClientDataSet ds;
  MakeSample(ds);
  ds.Next();
  ds.BeforeDelete = [](TDataSet *) { throw std::runtime_error("no"); };
  EXPECT_THROW(ds.Delete(), std::runtime_error);
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(ds.FieldByName("Id")->AsInteger(), 2);
  // An empty handler is skipped, so the second Delete goes through.
  ds.BeforeDelete = nullptr;
  ds.Delete();
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.FieldByName("Id")->AsInteger(), 3);  // the next row becomes current
}

TEST(DataSet, InsertGoesBeforeTheCurrentRowAppendAtTheEnd) {
  TClientDataSet ds;
  MakeSample(ds);
  ds.Next();
  // The cursor is on id 2, so the new row goes between 1 and 2. Append ignores the cursor and goes
  // after 3.
  ds.Insert();
  ds.FieldByName("Id")->SetAsInteger(10);
  ds.Post();
  ds.Append();
  ds.FieldByName("Id")->SetAsInteger(11);
  ds.Post();
  std::vector<int> ids;
  for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName("Id")->AsInteger());
  EXPECT_EQ(ids, std::vector<int>({1, 10, 2, 3, 11}));
  ds.Append();
  ds.Cancel();  // a cancelled insert leaves nothing behind
  EXPECT_EQ(ds.RecordCount(), 5);
}

TEST(DataSet, EditOnEmptySetInserts) {
  TClientDataSet ds;
  ds.AddField("Id", ftInteger);
  ds.CreateDataSet();
  // There is no row to edit, so the set starts a new one and the caller must expect dsInsert.
  ds.Edit();
  EXPECT_EQ(ds.State(), dsInsert);
}

TEST(DataSet, ReadOnlyAndRequiredFields) {
  TClientDataSet ds;
  MakeSample(ds);
  TField *id = ds.FieldByName("Id");
  id->SetReadOnly(true);
  ds.Edit();
  // The read-only mark is checked when a value is written, not when editing starts, so it can be
  // lifted in the middle of an edit.
  EXPECT_THROW(id->SetAsInteger(5), EDatabaseError);
  id->SetReadOnly(false);  // made writable, as the write-back does for keys
  id->SetAsInteger(5);
  ds.Post();
  EXPECT_EQ(id->AsInteger(), 5);
  ds.FieldByName("Name")->SetRequired(true);
  ds.Append();
  // The new row has no Name, so the required check refuses it. The set stays in insert state and
  // the row can still be completed.
  EXPECT_THROW(ds.Post(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsInsert);
}

TEST(DataSet, FieldValueConversions) {
  TClientDataSet ds;
  ds.AddField("I", ftInteger);
  ds.AddField("D", ftDate);
  ds.AddField("T", ftDateTime);
  ds.AddField("B", ftBoolean);
  ds.AddField("F", ftFloat);
  ds.CreateDataSet();
  ds.Append();
  // Blanks around a number are ignored when text is converted.
  ds.FieldByName("I")->SetAsString(" 42 ");
  ds.FieldByName("D")->SetAsString("2024-03-05");
  ds.FieldByName("T")->SetAsDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
  ds.FieldByName("B")->SetValue(QStringLiteral("true"));
  ds.FieldByName("F")->SetAsFloat(1.5);
  EXPECT_THROW(ds.FieldByName("I")->SetAsString("abc"), EDatabaseError);
  EXPECT_THROW(ds.FieldByName("D")->SetAsString("not a date"), EDatabaseError);
  ds.Post();
  EXPECT_EQ(ds.FieldByName("I")->AsInteger(), 42);
  EXPECT_EQ(ds.FieldByName("D")->Text(), "2024-03-05");
  // The display text leaves out the seconds; the time set was 14:07:09.
  EXPECT_EQ(ds.FieldByName("T")->Text(), "2024-03-05 14:07");
  EXPECT_EQ(ds.FieldByName("B")->Text(), "True");
  EXPECT_EQ(ds.FieldByName("F")->Text(), "1.5");
  // Text reads the global format on each call, so a change shows at once without touching the
  // stored date.
  GFormatSettings().ShortDateFormat = "yyyy/MM/dd";
  EXPECT_EQ(ds.FieldByName("D")->Text(), "2024/03/05");
  // The settings are shared by the process and must go back to their defaults for later tests.
  GFormatSettings() = TFormatSettings();
  ds.Edit();
  ds.FieldByName("D")->SetAsString("");  // empty text clears a non-text field
  EXPECT_TRUE(ds.FieldByName("D")->IsNull());
  ds.Cancel();
}

// Keys may name several fields separated by semicolons; Values is then a list with one value for
// each of them, in the same order.
struct TLocateCase {
  const char *Keys;
  QVariant Values;
  TLocateOptions Options;
  int ExpectId;  // 0: not found
};

TEST(DataSet, LocateTable) {
  // A plain search compares whole values and minds the case. The options relax this to a prefix,
  // to any case or to both. Text is matched against an integer field by value, and a null value
  // finds the row whose field is null.
  const std::vector<TLocateCase> cases = {
      {"Name", QString("beta"), {}, 2},
      {"Name", QString("BETA"), {}, 0},
      {"Name", QString("BETA"), loCaseInsensitive, 2},
      {"Name", QString("Gam"), loPartialKey, 3},
      {"Name", QString("gam"), loPartialKey | loCaseInsensitive, 3},
      {"Name", QString("Gam"), {}, 0},
      {"Id", 3, {}, 3},
      {"Id", QString("2"), {}, 2},
      {"Id;Name", QVariantList{3, QString("Gamma")}, {}, 3},
      {"Id;Name", QVariantList{3, QString("Alpha")}, {}, 0},
      {"FriendsUserId", QVariant(), {}, 1},
      {"FriendsUserId", 9, {}, 3},
  };
  for (const TLocateCase &c : cases) {
    TClientDataSet ds;
    MakeSample(ds);
    // Starting on the last row shows that the search covers rows before the cursor, and gives a
    // miss a known place to stay: id 3.
    ds.Last();
    const bool found = ds.Locate(c.Keys, c.Values, c.Options);
    EXPECT_EQ(found, c.ExpectId != 0) << c.Keys << " " << c.Values.toString().toStdString();
    EXPECT_EQ(ds.FieldByName("Id")->AsInteger(), found ? c.ExpectId : 3);  // a miss stays put
  }
}

TEST(DataSet, LookupDoesNotMove) {
  TClientDataSet ds;
  MakeSample(ds);
  EXPECT_EQ(ds.Lookup("Id", 3, "Name").toString(), "Gamma");
  // Several result fields come back as a list in the order asked for. No match gives an invalid
  // value, while an unknown field name throws.
  EXPECT_EQ(ds.Lookup("Id", 2, "Name;FriendsUserId").toList(), QVariantList({QString("beta"), 7}));
  EXPECT_FALSE(ds.Lookup("Id", 99, "Name").isValid());
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_THROW(ds.Lookup("Nope", 1, "Name"), EDatabaseError);
}

// Ids lists the rows that stay visible, in row order.
struct TFilterCase {
  const char *Expr;
  std::vector<int> Ids;
};

TEST(DataSet, FilterTable) {
  // A star at the end of a text matches any ending, brackets enclose a field name, and a doubled
  // quote inside a text stands for one quote. Parentheses group, as in the eighth case: row 1 is
  // out, and rows 2 and 3 pass with 7 and 9.
  const std::vector<TFilterCase> cases = {
      {"FriendsUserId is null", {1}},
      {"FriendsUserId is not null", {2, 3}},
      {"Id = 2", {2}},
      {"Name = 'Gamma'", {3}},
      {"Name = 'Gam*'", {3}},
      {"Id > 1 and FriendsUserId < 9", {2}},
      {"Id = 1 or Name = 'Gamma'", {1, 3}},
      {"not (Id = 1) and (FriendsUserId = 7 or FriendsUserId = 9)", {2, 3}},
      {"[Name] <> 'beta'", {1, 3}},
      {"Id >= 2", {2, 3}},
      {"Name = 'O''Neil'", {}},
  };
  for (const TFilterCase &c : cases) {
    TClientDataSet ds;
    MakeSample(ds);
    ds.SetFilter(c.Expr);
    ds.SetFiltered(true);
    std::vector<int> ids;
    for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName("Id")->AsInteger());
    EXPECT_EQ(ids, c.Ids) << c.Expr;
    // RecordCount counts the visible rows; switching the filter off brings back all three without
    // a reload.
    EXPECT_EQ(ds.RecordCount(), int(c.Ids.size())) << c.Expr;
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 3);
  }
}

TEST(DataSet, FilterSyntaxErrorsAreRefused) {
  TClientDataSet ds;
  MakeSample(ds);
  // The expression is parsed as soon as it is set, even with filtering off. The cases lack a
  // value, a closing quote, a closing parenthesis, a known word after "is", a field name and a
  // valid operator.
  for (const char *bad : {"Id =", "Id = 'open", "(Id = 1", "Id is nothing", "= 3", "Id ! 3"})
    EXPECT_THROW(ds.SetFilter(bad), EDatabaseError) << bad;
}

TEST(DataSet, FilteredRowLeavesViewAfterEdit) {
  TClientDataSet ds;
  MakeSample(ds);
  ds.SetFilter("FriendsUserId is not null");
  // Rows 2 and 3 remain visible and the cursor is on row 2.
  ds.SetFiltered(true);
  ds.Edit();
  ds.FieldByName("FriendsUserId")->Clear();
  // The filter is applied again after the post. Row 2 now has a null there and drops out of view,
  // so row 3 becomes current.
  ds.Post();
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName("Id")->AsInteger(), 3);
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
  // Deleting row 3 empties the view, but rows 1 and 2 are still stored behind the filter.
  EXPECT_EQ(ds.AllRecords().size(), 2u);
}

TEST(DataSet, SetDataCopiesFieldsAndRows) {
  TClientDataSet src;
  MakeSample(src);
  src.FieldByName("Id")->SetReadOnly(true);
  TClientDataSet dst;
  // SetData replaces the fields of the target, so this one must be gone afterwards. Marks such as
  // read-only come along with the copied fields.
  dst.AddField("Other", ftString);
  dst.SetData(src);
  ASSERT_EQ(dst.FieldCount(), 3);
  EXPECT_TRUE(dst.FieldByName("Id")->ReadOnly());
  EXPECT_EQ(dst.RecordCount(), 3);
  EXPECT_EQ(dst.RecNo(), 1);
  dst.Edit();
  dst.FieldByName("Name")->SetAsString("changed");
  dst.Post();
  EXPECT_EQ(src.FieldByName("Name")->AsString(), "Alpha");  // a copy, not a view
}

TEST(DataSet, AppendDataAddsRowsByName) {
  TClientDataSet a;
  MakeSample(a);
  TClientDataSet b;
  // The fields are in another order than in a, so matching by position would put the name into Id.
  // FriendsUserId is missing here and becomes null in the added row.
  b.AddField("Name", ftString);
  b.AddField("Id", ftInteger);
  b.AppendRow({QString("Delta"), 4});
  b.Open();
  a.AppendData(b);
  EXPECT_EQ(a.RecordCount(), 4);
  EXPECT_EQ(a.Lookup("Id", 4, "Name").toString(), "Delta");
  EXPECT_FALSE(a.Lookup("Id", 4, "FriendsUserId").isValid());
}

// Listeners hear where the appended rows start among the visible rows, so a
// grid can insert them without touching the rows it shows.
TEST(DataSet, AppendDataTellsWhereTheNewVisibleRowsStart) {
  TClientDataSet a;
  MakeSample(a);
  a.SetFilter("Id <> 2");
  a.SetFiltered(true);
  TDataSource src;
  src.SetDataSet(&a);
  std::vector<int> firsts;
  // Connected after the filter is set, so firsts holds what the append alone sends.
  QObject::connect(&src, &TDataSource::DataChanged, [&](int IfirstNew) { firsts.push_back(IfirstNew); });
  TClientDataSet b;
  MakeSample(b);  // ids 1, 2, 3 again; 2 stays filtered out
  a.AppendData(b);
  // Ids 1 and 3 were visible at positions 0 and 1, so the new rows start at 2. Two of the three
  // added rows pass the filter, which makes four.
  ASSERT_EQ(firsts, std::vector<int>{2});
  EXPECT_EQ(a.RecordCount(), 4);
  a.SetFiltered(false);
  EXPECT_EQ(firsts.back(), -1);  // anything else: reload everything
}

TEST(DataSet, EventsAndDataSourceSignals) {
  TClientDataSet ds;
  ds.AddField("Id", ftInteger);
  ds.AppendRow({1});
  ds.AppendRow({2});
  TDataSource src;
  src.SetDataSet(&ds);
  int opened = 0, scrolled = 0, dataChanged = 0, current = 0, states = 0, records = 0;
  ds.AfterOpen = [&](TDataSet *) { ++opened; };
  ds.AfterScroll = [&](TDataSet *) { ++scrolled; };
  QObject::connect(&src, &TDataSource::DataChanged, [&] { ++dataChanged; });
  QObject::connect(&src, &TDataSource::CurrentChanged, [&] { ++current; });
  QObject::connect(&src, &TDataSource::StateChanged, [&] { ++states; });
  QObject::connect(&src, &TDataSource::RecordChanged, [&](TField *) { ++records; });
  // Handlers and signals are connected before this, so opening is counted too; it fires AfterOpen
  // once and AfterScroll once.
  ds.Open();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(scrolled, 1);
  ds.Next();
  EXPECT_EQ(current, 1);
  ds.Edit();
  ds.Fields(0)->SetAsInteger(5);
  EXPECT_EQ(records, 1);
  ds.Post();
  EXPECT_GE(states, 3);  // open, edit, browse

  // While controls are disabled the source sends no DataChanged, however often the cursor moves.
  // Enabling them sends one, which makes up for all that was held back.
  ds.DisableControls();
  const int before = dataChanged;
  ds.First();
  ds.Last();
  EXPECT_EQ(dataChanged, before);
  ds.EnableControls();
  EXPECT_EQ(dataChanged, before + 1);
  // One each for Open, Next, First and Last.
  EXPECT_EQ(scrolled, 4);  // events fire even with controls disabled

  ds.Name = "CDS_info";
  ds.Tag = 7;
  EXPECT_EQ(ds.Tag, 7);
  EXPECT_THROW(ds.FieldByName("Missing"), EDatabaseError);
}

TEST(DataSet, OnFilterRecordSeesTheCandidateRow) {
  TClientDataSet ds;
  MakeSample(ds);
  // While a row is being tested, the fields read that row and not the current one, so a handler
  // can use FieldByName as usual. Alpha and Gamma pass here.
  ds.OnFilterRecord = [](TDataSet *d) { return d->FieldByName("Name")->AsString().at(0).isUpper(); };
  ds.SetFiltered(true);
  EXPECT_EQ(ds.RecordCount(), 2);
  ds.SetFilter("Id > 1");  // both apply
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName("Name")->AsString(), "Gamma");
}

TEST(DataSet, FieldTextsFollowThePlatform) {
  TClientDataSet ds;
  ds.AddField("F", ftFloat);
  ds.AddField("T", ftTime);
  ds.AddField("M", ftMemo);
  ds.AddField("B", ftBlob);
  ds.AppendRow({1e20, QTime(9, 5, 30), QString("memo text"), QByteArray("x")});
  ds.AppendRow({0.1, QVariant(), QVariant(), QVariant()});
  ds.Open();
  // A float shows in short form with a bare exponent, a time without its seconds and a blob as a
  // fixed mark.
  EXPECT_EQ(ds.FieldByName("F")->Text(), "1E20");
  EXPECT_EQ(ds.FieldByName("T")->Text(), "09:05");
  EXPECT_EQ(ds.FieldByName("M")->Text(), "memo text");
  EXPECT_EQ(ds.FieldByName("B")->Text(), "(BLOB)");
  EXPECT_EQ(ds.FieldByName("B")->AsBytes(), "x");
  ds.Next();
  EXPECT_EQ(ds.FieldByName("F")->Text(), "0.1");
  EXPECT_EQ(ds.FieldByName("T")->Text(), "");
  // A null reads as empty text and as zero; IsNull is needed to tell it from a real zero.
  EXPECT_EQ(ds.FieldByName("T")->AsInteger(), 0);
}

TEST(DataSet, DateTimesKeepTheirWallClock) {
  TClientDataSet ds;
  ds.AddField("At", ftDateTime);
  ds.CreateDataSet();
  ds.Append();
  const QDateTime local(QDate(2024, 6, 1), QTime(12, 30));
  ds.Fields(0)->SetAsDateTime(local);
  ds.Post();
  EXPECT_EQ(ds.Fields(0)->AsDateTime(), local);
  EXPECT_EQ(ds.Fields(0)->Text(), "2024-06-01 12:30");
  // The search value may be a date and time or its display text; both are compared as a date and
  // time.
  EXPECT_TRUE(ds.Locate("At", local));
  EXPECT_TRUE(ds.Locate("At", QString("2024-06-01 12:30")));
}

TEST(DataSet, SourceOutlivingItsSetIsDetached) {
  TDataSource src;
  {
    TClientDataSet ds;
    src.SetDataSet(&ds);
  }
  // The set clears the pointer of its source when it is destroyed, so the source is not left with
  // a dangling one.
  EXPECT_EQ(src.DataSet(), nullptr);
}

// A subclass that keeps its rows elsewhere: the apply hooks see each change
// after the Before* events and before the row is committed.
class TRecordingSet : public TDataSet {
 public:
  std::vector<QString> Log;
  // The hooks check this before they log, so a refused change leaves no entry of its own.
  bool Refuse = false;

 protected:
  void DoOpen() override {
    // Fields survive a close, so they are added once and not on every opening.
    if (FieldCount() == 0) AddField("Id", ftInteger);
    AppendRow({1});
  }
  void ApplyInsert(TRecord &rec) override {
    if (Refuse) throw EDatabaseError("refused");
    // The record is passed by reference before it is stored, so a key given here ends up in the
    // stored row.
    rec.RowKey = 100;
    Log.push_back("insert " + rec.Values[0].toString());
  }
  void ApplyUpdate(const TRecord &oldRec, TRecord &newRec) override {
    if (Refuse) throw EDatabaseError("refused");
    Log.push_back("update " + oldRec.Values[0].toString() + "->" + newRec.Values[0].toString());
  }
  void ApplyDelete(const TRecord &rec) override {
    if (Refuse) throw EDatabaseError("refused");
    Log.push_back("delete " + rec.Values[0].toString());
  }
};

TEST(DataSet, SubclassApplyHooks) {
  TRecordingSet ds;
  ds.BeforePost = [&](TDataSet *) { ds.Log.push_back("before post"); };
  ds.Open();
  ds.Append();
  ds.Fields(0)->SetAsInteger(2);
  ds.Post();
  EXPECT_EQ(ds.AllRecords().back().RowKey, 100);
  ds.Edit();
  ds.Fields(0)->SetAsInteger(3);
  ds.Post();
  ds.Refuse = true;
  EXPECT_THROW(ds.Delete(), EDatabaseError);
  EXPECT_EQ(ds.RecordCount(), 2);
  ds.Edit();
  ds.Fields(0)->SetAsInteger(9);
  // A hook that throws has the effect of a throwing BeforePost: still editing, and the stored
  // value is still 3.
  EXPECT_THROW(ds.Post(), EDatabaseError);
  EXPECT_EQ(ds.State(), dsEdit);
  EXPECT_EQ(ds.AllRecords().back().Values[0].toInt(), 3);
  ds.Cancel();
  ds.Refuse = false;
  ds.Delete();
  // The third "before post" comes from the refused post: the event runs before the hook that
  // throws. The refused delete left nothing.
  EXPECT_EQ(ds.Log,
            std::vector<QString>({"before post", "insert 2", "before post", "update 2->3", "before post", "delete 3"}));
  // Closing drops the rows; DoOpen has to supply them again.
  ds.Close();
  EXPECT_EQ(ds.AllRecords().size(), 0u);
}

}  // namespace
