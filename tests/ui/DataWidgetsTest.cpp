// The bound check box, memo and lookup combo.
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "QtTestEnv.h"
#include "platform/core/Dialogs.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBLookupCombo.h"
#include "platform/ui/DBMemo.h"

using namespace vtl;
using namespace vtl::ui;

namespace {

// Members with a type key into a list of member types.
struct TMembers : testing::Test {
  // Users hold the key and types the texts for it: zhang has key 2 and li key 1, which match the
  // second and first row of types.
  TClientDataSet users, types;
  TDataSource dsUsers, dsTypes;
  TScriptedDialogs dlg;
  std::unique_ptr<TDialogsScope> scope;
  void SetUp() override {
    scope = std::make_unique<TDialogsScope>(dlg);
    users.AddField("UserName", ftString, 20);
    users.AddField("VipID", ftInteger);
    users.AddField("IsAdmin", ftBoolean);
    users.AddField("JiaoFei", ftString, 4);
    users.AddField("Memo", ftMemo);
    users.CreateDataSet();
    users.AppendRow({"zhang", 2, true, QStringLiteral("已交"), QStringLiteral("第一行\n第二行")});
    // The memo of li is null and not an empty string; the memo test expects it to show as empty
    // text.
    users.AppendRow({"li", 1, false, QStringLiteral("未交"), QVariant()});
    users.First();
    types.AddField("VipID", ftInteger);
    types.AddField("VIP", ftString, 20);
    types.CreateDataSet();
    types.AppendRow({1, QStringLiteral("普通")});
    types.AppendRow({2, QStringLiteral("黄金")});
    types.AppendRow({3, QStringLiteral("钻石")});
    types.First();
    dsUsers.SetDataSet(&users);
    dsTypes.SetDataSet(&types);
  }
};

}  // namespace

TEST_F(TMembers, CheckBoxShowsAndWritesBooleansAndGivenValues) {
  TDBCheckBox admin;
  admin.SetDataSource(&dsUsers);
  admin.SetDataField("IsAdmin");
  EXPECT_TRUE(admin.isChecked());
  users.Next();
  EXPECT_FALSE(admin.isChecked());
  // A click writes the field and starts an edit but does not post; the test does that itself.
  admin.click();
  EXPECT_EQ(users.State(), dsEdit);
  EXPECT_TRUE(users.FieldByName("IsAdmin")->AsBoolean());
  users.Post();

  TDBCheckBox paid;
  paid.SetDataSource(&dsUsers);
  paid.SetDataField("JiaoFei");
  // The first text stands for checked and the second for unchecked. A click writes the matching
  // text into the string field.
  paid.SetValues(QStringLiteral("已交"), QStringLiteral("未交"));
  EXPECT_FALSE(paid.isChecked());  // li: 未交
  paid.click();
  EXPECT_EQ(users.FieldByName("JiaoFei")->AsString(), QStringLiteral("已交"));
  // Cancel restores the stored text, and the box has to follow although nobody clicked it.
  users.Cancel();
  EXPECT_FALSE(paid.isChecked());
  users.Close();
  EXPECT_FALSE(paid.isEnabled());
}

TEST_F(TMembers, MemoShowsAndWritesText) {
  TDBMemo memo;
  memo.SetDataSource(&dsUsers);
  memo.SetDataField("Memo");
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("第一行\n第二行"));
  EXPECT_EQ(users.State(), dsBrowse);  // showing a row is not an edit
  users.Next();
  EXPECT_EQ(memo.toPlainText(), QString());
  memo.setFocus();
  QTest::keyClicks(&memo, "note");
  EXPECT_EQ(users.State(), dsEdit);
  EXPECT_EQ(users.FieldByName("Memo")->AsString(), "note");
  users.Post();
  // Leaving the row and coming back makes the memo load the stored text, so the check does not
  // merely see what was typed into it.
  users.First();
  users.Next();
  EXPECT_EQ(memo.toPlainText(), "note");
  memo.SetForceReadOnly(true);
  EXPECT_TRUE(memo.isReadOnly());
}

TEST_F(TMembers, BoundLookupShowsTheKeysRowAndWritesTheChosenKey) {
  TDBLookupCombo combo;
  combo.SetListSource(&dsTypes);
  // The first field is matched against the user's key, the second gives the entries' text: key 2
  // of zhang selects 黄金.
  combo.SetListFields("VipID", "VIP");
  combo.SetDataSource(&dsUsers);
  combo.SetDataField("VipID");
  ASSERT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.currentText(), QStringLiteral("黄金"));
  users.Next();
  EXPECT_EQ(combo.currentText(), QStringLiteral("普通"));
  combo.setCurrentIndex(2);  // the user picks 钻石
  // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user. Emitting
  // it by hand is what makes the combo write the key.
  emit combo.activated(2);
  EXPECT_EQ(users.State(), dsEdit);
  EXPECT_EQ(users.FieldByName("VipID")->AsInteger(), 3);
  EXPECT_EQ(types.FieldByName("VIP")->AsString(), QStringLiteral("钻石"));  // the list moved too
  // Undoes the key in the users set only; the combo returns to the entry for li's stored key 1.
  users.Cancel();
  EXPECT_EQ(combo.currentText(), QStringLiteral("普通"));
  users.Edit();
  users.FieldByName("VipID")->SetAsInteger(42);  // a key the list lacks
  // An unknown key has to select no entry, because leaving the earlier one would show a type the
  // user does not have.
  EXPECT_EQ(combo.currentIndex(), -1);
}

TEST_F(TMembers, UnboundLookupIsAChooserThatSurvivesReloads) {
  // Without a data source the combo holds the key itself, and choosing an entry writes to no
  // dataset.
  TDBLookupCombo chooser;
  chooser.SetListSource(&dsTypes);
  chooser.SetListFields("VipID", "VIP");
  QSignalSpy chosen(&chooser, &TDBLookupCombo::KeyChosen);
  chooser.SetKeyValue(QStringLiteral("2"));  // keys compare as text
  EXPECT_EQ(chooser.currentText(), QStringLiteral("黄金"));
  // Setting a key also moves the list's dataset to the matching record.
  EXPECT_EQ(types.RecNo(), 2);
  chooser.setCurrentIndex(0);
  emit chooser.activated(0);
  ASSERT_EQ(chosen.count(), 1);
  // Entry 0 is the type with key 1; the signal carries the key and not the index.
  EXPECT_EQ(chosen[0][0].toInt(), 1);
  types.Last();
  // The append rebuilds the entries and leaves the list's dataset on the new record, with key 4.
  // The chosen key must stay 1 all the same.
  types.Append();
  types.FieldByName("VipID")->SetAsInteger(4);
  types.FieldByName("VIP")->SetAsString(QStringLiteral("白金"));
  types.Post();
  EXPECT_EQ(chooser.count(), 4);
  EXPECT_EQ(chooser.KeyValue().toInt(), 1);
  // An invalid variant is how the choice is cleared.
  chooser.SetKeyValue(QVariant());
  EXPECT_FALSE(chooser.KeyValue().isValid());
}
