#pragma once
// A data module opened on a fresh application folder, seeded with the small
// place and board trees of LocalFixture.h.
#include "LocalFixture.h"
#include "local/DataModule.h"
#include "platform/core/Dialogs.h"

namespace vtl::test {

// The values of one field over the visible rows, as text.
inline QStringList Values(const TDataSet &IDataSet, const QString &Ifield) {
  QStringList out;
  const int col = IDataSet.FieldIndex(Ifield);
  for (int r = 0; r < IDataSet.RecordCount(); ++r) out << IDataSet.CellValue(r, col).toString();
  return out;
}

class TDmFixture : public TLocalDbFixture {
 protected:
  void SetUp() override {
    TLocalDbFixture::SetUp();
    SeedPlaces();
    SeedBoards();
    // Compaction replaces the file: the test's own connection must follow.
    FConn.Close();
    FDm = std::make_unique<TDataModule>();
    FDm->DataModuleCreate();
    ASSERT_TRUE(FDm->conn.Connected()) << FDm->ErrorText.toStdString();
    FConn.OpenExisting(LocalDbFileName());
    FConn.ExecSQL(QStringLiteral("PRAGMA synchronous = OFF"));
    FDm->conn.ExecSQL(QStringLiteral("PRAGMA synchronous = OFF"));
  }
  void TearDown() override {
    FDm.reset();
    TLocalDbFixture::TearDown();
  }

  TScriptedDialogs FDialogs;
  TDialogsScope FDialogsScope{FDialogs};
  std::unique_ptr<TDataModule> FDm;
};

}  // namespace vtl::test
