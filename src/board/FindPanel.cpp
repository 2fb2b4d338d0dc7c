/*
 * Builds the search bar of places, period, dates, three board levels and keyword, and turns its
 * state into a TPanelInput. Load supplies the place sources and board rows the pickers are filled
 * from; later, a DataChanged of either source refills both place pickers. Place items carry a row
 * index into their data set, board items a board id. FQuiet is a nesting counter shared by the
 * methods: while it is above zero the handlers still run, but ConditionChanged is not emitted.
 */
#include "board/FindPanel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

namespace vtl::board {

namespace {

const QString kAll = QStringLiteral("全部");
const QDate kBlankDate(1900, 1, 1);

QComboBox *NewCombo(QWidget *Iparent, const char *Iname, const QString &Ilabel) {
  auto *c = new QComboBox(Iparent);
  c->setObjectName(QLatin1String(Iname));
  c->setAccessibleName(Ilabel);
  c->setMinimumContentsLength(8);
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return c;
}

QDateEdit *NewDate(QWidget *Iparent, const char *Iname, const QString &Ilabel) {
  auto *d = new QDateEdit(Iparent);
  d->setObjectName(QLatin1String(Iname));
  d->setAccessibleName(Ilabel);
  d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  d->setCalendarPopup(true);
  // The lowest date stands for a blank box.
  d->setMinimumDate(kBlankDate);
  // Qt shows this text in place of the minimum date. It is a space because an empty string would
  // switch the feature off.
  d->setSpecialValueText(QStringLiteral(" "));
  d->setDate(kBlankDate);
  return d;
}

QToolButton *NewButton(QWidget *Iparent, const char *Iname, const QString &Itext) {
  auto *b = new QToolButton(Iparent);
  b->setObjectName(QLatin1String(Iname));
  b->setText(Itext);
  b->setAccessibleName(Itext);
  return b;
}

}  // namespace

TFindPanel::TFindPanel(QWidget *Iparent) : QWidget(Iparent) {
  setObjectName(QStringLiteral("FindPanel"));
  auto *g = new QGridLayout(this);
  g->setContentsMargins(4, 2, 4, 2);
  g->setHorizontalSpacing(6);
  g->setVerticalSpacing(2);
  auto label = [this](const QString &Itext, QWidget *Ibuddy) {
    auto *l = new QLabel(Itext, this);
    l->setObjectName(QStringLiteral("lab") + Ibuddy->objectName());
    l->setBuddy(Ibuddy);
    return l;
  };
  LoopChuFa = NewCombo(this, "LoopChuFa", QStringLiteral("出发地"));
  LoopDaoDa = NewCombo(this, "LoopDaoDa", QStringLiteral("目的地"));
  FPeriod = NewCombo(this, "cxComboBox1", QStringLiteral("时间"));
  // Filled before the signals are connected, so selecting the first item does not run
  // PeriodChanged and both dates stay blank until a period is set or chosen.
  FPeriod->addItems(PeriodItems());
  FStartDate = NewDate(this, "cxDateEdit1", QStringLiteral("开始日期"));
  FEndDate = NewDate(this, "cxDateEdit2", QStringLiteral("结束日期"));
  cbForuminfo1 = NewCombo(this, "cbForuminfo1", QStringLiteral("一级版块"));
  cbForuminfo2 = NewCombo(this, "cbForuminfo2", QStringLiteral("二级版块"));
  cbForuminfo3 = NewCombo(this, "cbForuminfo3", QStringLiteral("三级版块"));
  txtOldFindTxt = new QLineEdit(this);
  txtOldFindTxt->setObjectName(QStringLiteral("txtOldFindTxt"));
  txtOldFindTxt->setAccessibleName(QStringLiteral("关键字"));
  OldFindMemo = new QPlainTextEdit(this);
  OldFindMemo->setObjectName(QStringLiteral("OldFindMemo"));
  OldFindMemo->setAccessibleName(QStringLiteral("搜索条件"));
  OldFindMemo->setReadOnly(true);
  OldFindMemo->setMaximumHeight(64);
  butOldFind = NewButton(this, "butOldFind", QStringLiteral("搜索"));
  FClearConditions = NewButton(this, "RzBitBtn1", QStringLiteral("清除条件"));

  g->addWidget(label(QStringLiteral("出发地"), LoopChuFa), 0, 0);
  g->addWidget(LoopChuFa, 0, 1);
  g->addWidget(label(QStringLiteral("目的地"), LoopDaoDa), 0, 2);
  g->addWidget(LoopDaoDa, 0, 3);
  g->addWidget(label(QStringLiteral("时间"), FPeriod), 0, 4);
  g->addWidget(FPeriod, 0, 5);
  g->addWidget(FStartDate, 0, 6);
  g->addWidget(label(QStringLiteral("到"), FEndDate), 0, 7);
  g->addWidget(FEndDate, 0, 8);
  g->addWidget(label(QStringLiteral("版块"), cbForuminfo1), 1, 0);
  g->addWidget(cbForuminfo1, 1, 1);
  g->addWidget(cbForuminfo2, 1, 2, 1, 2);
  g->addWidget(cbForuminfo3, 1, 4, 1, 2);
  g->addWidget(label(QStringLiteral("关键字"), txtOldFindTxt), 1, 6);
  g->addWidget(txtOldFindTxt, 1, 7, 1, 2);
  g->addWidget(OldFindMemo, 0, 9, 2, 1);
  g->addWidget(butOldFind, 0, 10);
  g->addWidget(FClearConditions, 1, 10);
  g->setColumnStretch(9, 1);

  const auto changed = [this] {
    if (FQuiet == 0) emit ConditionChanged();
  };
  // The picker's row becomes its query's current row.
  const auto follow = [](TDataSet *Iplaces, const QComboBox *Ibox, int Ii) {
    const int row = Ii >= 0 ? Ibox->itemData(Ii).toInt() : -1;
    // Item data counts rows from 0 and SetRecNo from 1, so item data 4 selects record 5. The
    // placeholder's -1, a cleared picker and a row beyond the set's end leave the cursor alone.
    if (Iplaces && Iplaces->Active() && row >= 0 && row < Iplaces->RecordCount()) Iplaces->SetRecNo(row + 1);
  };
  // The follow step ignores FQuiet, so refilling the picker moves the query's cursor too, without
  // reporting a change.
  connect(LoopChuFa, &QComboBox::currentIndexChanged, this, [this, changed, follow](int Ii) {
    follow(FDeparture, LoopChuFa, Ii);
    changed();
  });
  connect(LoopDaoDa, &QComboBox::currentIndexChanged, this, [this, changed, follow](int Ii) {
    follow(FDestination, LoopDaoDa, Ii);
    changed();
  });
  connect(FPeriod, &QComboBox::currentIndexChanged, this, [this, changed] {
    // PeriodChanged may alter both dates; keeping it quiet leaves one ConditionChanged for the
    // whole choice instead of up to three.
    ++FQuiet;
    PeriodChanged();
    --FQuiet;
    changed();
  });
  connect(FStartDate, &QDateEdit::dateChanged, this, changed);
  connect(FEndDate, &QDateEdit::dateChanged, this, changed);
  connect(cbForuminfo1, &QComboBox::currentIndexChanged, this, [this, changed] {
    ++FQuiet;
    // The second level narrows to the chosen board's children, while the third gets parent 0 and
    // so lists its whole level until a second-level board is chosen.
    FillBoards(cbForuminfo2, 2, cbForuminfo1->currentData().toInt());
    FillBoards(cbForuminfo3, 3, 0);
    --FQuiet;
    changed();
  });
  connect(cbForuminfo2, &QComboBox::currentIndexChanged, this, [this, changed] {
    ++FQuiet;
    FillBoards(cbForuminfo3, 3, cbForuminfo2->currentData().toInt());
    --FQuiet;
    changed();
  });
  connect(cbForuminfo3, &QComboBox::currentIndexChanged, this, changed);
  connect(txtOldFindTxt, &QLineEdit::textChanged, this, changed);
}

// Each item stores its row number, so the items are only valid for the set's present rows and
// order. A closed or absent set leaves one item holding -1, which PlaceOf reads as no particular
// place.
void TFindPanel::FillPlaces(QComboBox *Ibox, TDataSet *Iplaces, const QString &IallText) {
  Ibox->clear();
  if (!Iplaces || !Iplaces->Active()) {
    Ibox->addItem(IallText, -1);
    return;
  }
  const int name = Iplaces->FieldIndex(QStringLiteral("AddrName")),
            full = Iplaces->FieldIndex(QStringLiteral("AddrFullName"));
  for (int r = 0; r < Iplaces->RecordCount(); ++r) {
    const QString n = name < 0 ? QString() : Iplaces->CellValue(r, name).toString().trimmed();
    const QString f = full < 0 ? QString() : Iplaces->CellValue(r, full).toString();
    // The full name is shown unless it is empty or the row is the "全部" one, which SetDepartureAll
    // and SetDestinationAll look up by that short text.
    Ibox->addItem(n == kAll || f.isEmpty() ? n : f, r);
  }
}

// Item 0 is blank with id 0, and Iparent 0 means no filter. Level 2 with parent 7 lists just the
// boards whose Level is 2 and Parent is 7.
void TFindPanel::FillBoards(QComboBox *Ibox, int Ilevel, int Iparent) {
  Ibox->clear();
  Ibox->addItem(QString(), 0);
  for (const TBoardRow &b : FBoards)
    if (b.Level == Ilevel && (Iparent == 0 || b.Parent == Iparent)) Ibox->addItem(b.Name, b.Id);
}

void TFindPanel::FillBothPlaces() {
  ++FQuiet;
  FDeparture = FDepartureSource ? FDepartureSource->DataSet() : nullptr;
  FDestination = FDestinationSource ? FDestinationSource->DataSet() : nullptr;
  // The choices are remembered by text because refilling clears the pickers and may renumber the
  // rows. A text that is gone gives -1, which qMax turns into the first item.
  const QString departure = LoopChuFa->currentText(), destination = LoopDaoDa->currentText();
  FillPlaces(LoopChuFa, FDeparture, kAll);
  FillPlaces(LoopDaoDa, FDestination, kAll);
  LoopChuFa->setCurrentIndex(qMax(0, LoopChuFa->findText(departure)));
  LoopDaoDa->setCurrentIndex(qMax(0, LoopDaoDa->findText(destination)));
  --FQuiet;
}

void TFindPanel::Load(TDataSource *Ideparture, TDataSource *Idestination, const std::vector<TBoardRow> &Iboards) {
  ++FQuiet;
  // The old links are cut first; otherwise a second Load would keep listening to the previous
  // sources or refill twice per change.
  disconnect(FDepartureLink);
  disconnect(FDestinationLink);
  FDepartureSource = Ideparture;
  FDestinationSource = Idestination;
  if (Ideparture) FDepartureLink = connect(Ideparture, &TDataSource::DataChanged, this, [this] { FillBothPlaces(); });
  if (Idestination)
    FDestinationLink = connect(Idestination, &TDataSource::DataChanged, this, [this] { FillBothPlaces(); });
  FBoards = Iboards;
  FillBothPlaces();
  FillBoards(cbForuminfo1, 1, 0);
  FillBoards(cbForuminfo2, 2, 0);
  FillBoards(cbForuminfo3, 3, 0);
  --FQuiet;
}

void TFindPanel::SetPeriod(const QString &Iperiod) {
  ++FQuiet;
  FPeriod->setCurrentText(Iperiod);
  // Called explicitly because the picker emits nothing when the period is already selected; dates
  // edited by hand are still reset this way.
  PeriodChanged();
  --FQuiet;
}

// Derives both dates from the period's text: a valid start gives the range from there to today, an
// invalid one blanks both boxes.
void TFindPanel::PeriodChanged() {
  ++FQuiet;
  const QDate today = QDate::currentDate();
  const QDate start = PeriodStart(FPeriod->currentText(), today);
  if (start.isValid()) {
    FEndDate->setDate(today);
    FStartDate->setDate(start);
  } else {
    FStartDate->setDate(kBlankDate);
    FEndDate->setDate(kBlankDate);
  }
  --FQuiet;
}

// Set the levels in the order 1, 2, 3: changing a higher picker refills the lower ones and puts
// them back to blank. FQuiet is not raised here, so a change is reported unless the caller has
// raised it.
void TFindPanel::SetBoard(int Ilevel, const QString &Iname) {
  QComboBox *box = Ilevel == 1 ? cbForuminfo1 : Ilevel == 2 ? cbForuminfo2 : cbForuminfo3;
  int i = Iname.isEmpty() ? 0 : box->findText(Iname.trimmed());
  if (i < 0) {
    // The name may be missing only because the picker is narrowed to one parent, so the whole
    // level is listed and searched again. A name still not found selects the blank item.
    FillBoards(box, Ilevel, 0);
    i = box->findText(Iname.trimmed());
  }
  box->setCurrentIndex(qMax(0, i));
}

// Finds the item through the AddrID of the row it points to. An unknown id, a missing field or a
// closed set leaves the selection as it was.
void TFindPanel::SelectPlace(QComboBox *Ibox, TDataSet *Iplaces, int IaddrId) {
  if (!Iplaces || !Iplaces->Active()) return;
  const int key = Iplaces->FieldIndex(QStringLiteral("AddrID"));
  for (int i = 0; i < Ibox->count(); ++i) {
    const int row = Ibox->itemData(i).toInt();
    if (key >= 0 && row >= 0 && row < Iplaces->RecordCount() && Iplaces->CellValue(row, key).toInt() == IaddrId) {
      Ibox->setCurrentIndex(i);
      return;
    }
  }
}

void TFindPanel::SetDeparture(int IaddrId) { SelectPlace(LoopChuFa, FDeparture, IaddrId); }
void TFindPanel::SetDestination(int IaddrId) { SelectPlace(LoopDaoDa, FDestination, IaddrId); }

void TFindPanel::SetDepartureAll() {
  const int i = LoopChuFa->findText(kAll);
  LoopChuFa->setCurrentIndex(qMax(0, i));
}

void TFindPanel::SetDestinationAll() {
  const int i = LoopDaoDa->findText(kAll);
  LoopDaoDa->setCurrentIndex(qMax(0, i));
}

// Emits no ConditionChanged when called on its own, since FQuiet stays raised across all the
// resets, including the nested one in SetPeriod.
void TFindPanel::ClearConditions() {
  ++FQuiet;
  cbForuminfo1->setCurrentIndex(0);
  cbForuminfo2->setCurrentIndex(0);
  cbForuminfo3->setCurrentIndex(0);
  txtOldFindTxt->clear();
  SetPeriod(QStringLiteral("30天前"));
  SetDepartureAll();
  SetDestinationAll();
  --FQuiet;
}

QString TFindPanel::DateText(const QDateEdit *Ibox) {
  return Ibox->date() == kBlankDate ? QString() : Ibox->date().toString(QStringLiteral("yyyy-MM-dd"));
}

TPlaceRow TFindPanel::PlaceOf(const QComboBox *Ibox, TDataSet *Iplaces) const {
  TPlaceRow r;
  r.Name = kAll;
  const int row = Ibox->currentData().toInt();
  // Without a usable row the result stays "全部" with an empty full name.
  if (!Iplaces || !Iplaces->Active() || row < 0 || row >= Iplaces->RecordCount()) return r;
  const auto text = [&](const char *Ifield) {
    const int c = Iplaces->FieldIndex(QLatin1String(Ifield));
    return c < 0 ? QString() : Iplaces->CellValue(row, c).toString();
  };
  r.Name = text("AddrName").trimmed();
  r.FullName = text("AddrFullName");
  const char *ids[4] = {"AddrID2", "AddrID3", "AddrID4", "AddrID5"};
  // AddrID2 to AddrID5 land in Ids[0] to Ids[3]; a missing field or text that is no number gives
  // 0.
  for (int i = 0; i < 4; ++i) r.Ids[i] = text(ids[i]).toInt();
  return r;
}

TPanelInput TFindPanel::Input() const {
  TPanelInput in;
  in.Period = FPeriod->currentText();
  in.StartText = DateText(FStartDate);
  in.EndText = DateText(FEndDate);
  const QComboBox *boards[3] = {cbForuminfo1, cbForuminfo2, cbForuminfo3};
  for (int i = 0; i < 3; ++i) {
    in.BoardText[i] = boards[i]->currentText();
    // Index i holds level i + 1, and an id of 0 means no board is chosen at that level.
    in.BoardId[i] = boards[i]->currentData().toInt();
  }
  in.DepartureText = LoopChuFa->currentText();
  in.DestinationText = LoopDaoDa->currentText();
  in.Departure = PlaceOf(LoopChuFa, FDeparture);
  in.Destination = PlaceOf(LoopDaoDa, FDestination);
  in.Keyword = txtOldFindTxt->text();
  return in;
}

void TFindPanel::ShowDescription(const QString &Itext) { OldFindMemo->setPlainText(Itext + QStringLiteral("的信息")); }

}  // namespace vtl::board
