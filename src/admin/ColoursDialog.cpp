/*
 * Edits one member's font and colour row through six combo boxes bound by hand to the shared
 * Q_FontColor dataset. FormShow puts that dataset into edit or insert state for GUserID, ShowRow
 * copies the row into the boxes, and a change in a box goes back through Write into the pending
 * row. The row is stored only when OkClick posts it; hiding the window with the row still pending
 * cancels it. FShowing tells the program's own box changes from the user's, and Editing guards the
 * writes.
 */
#include "admin/ColoursDialog.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "local/DataModule.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Guard.h"
#include "session/SessionState.h"

namespace vtl {

TColoursDialog *GColoursDialog = nullptr;

namespace {

// Colours are stored as the platform's colour numbers ($00BBGGRR).
struct TNamedColour {
  const char *Name;
  // Red is the low byte and blue the third, the reverse of the usual RRGGBB: 255 is red and
  // 16711680 (0xFF0000) is blue.
  int Value;
};
// The order here is the order in the drop-down lists. A stored number missing from this table
// still shows, because ShowColour adds it.
const TNamedColour kColours[] = {
    {"黑色", 0},         {"栗色", 128},        {"绿色", 32768},      {"橄榄色", 32896},
    {"藏青色", 8388608}, {"紫色", 8388736},    {"青色", 8421376},    {"灰色", 8421504},
    {"银色", 12632256},  {"红色", 255},        {"亮绿色", 65280},    {"黄色", 65535},
    {"蓝色", 16711680},  {"紫红色", 16711935}, {"水绿色", 16776960}, {"白色", 16777215},
};

// Unpacks the bytes from low to high. 8388608 is 0x800000, so red and green are 0 and blue is 128.
QColor ToQColor(int Ivalue) { return QColor(Ivalue & 0xFF, (Ivalue >> 8) & 0xFF, (Ivalue >> 16) & 0xFF); }

QComboBox *ColourChooser(QWidget *Iparent, const char *Iname, const QString &Iaccessible) {
  auto *box = new QComboBox(Iparent);
  box->setObjectName(QLatin1String(Iname));
  box->setAccessibleName(Iaccessible);
  for (const TNamedColour &c : kColours) {
    QPixmap swatch(16, 16);
    swatch.fill(ToQColor(c.Value));
    // The item's data is the decimal text of the number, the same form the row holds, so
    // ShowColour can search for it and the change handler can write it unchanged.
    box->addItem(QIcon(swatch), QString::fromUtf8(c.Name), QString::number(c.Value));
  }
  // Adding items to an empty box selects the first one; without this reset black would look chosen
  // before a row is shown.
  box->setCurrentIndex(-1);
  return box;
}

QComboBox *FontChooser(QWidget *Iparent, const char *Iname, const QString &Iaccessible) {
  auto *box = new QComboBox(Iparent);
  box->setObjectName(QLatin1String(Iname));
  box->setAccessibleName(Iaccessible);
  // Editable so that a stored font which is not installed here can still be shown: setCurrentText
  // on a fixed list ignores a text it does not hold.
  box->setEditable(true);
  // Pressing Enter on a typed name must not add it to the list.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->addItems(QFontDatabase::families());
  box->setCurrentIndex(-1);
  return box;
}

// Shows a stored colour number; one not in the list is added under its number.
void ShowColour(QComboBox *Ibox, const QString &Ivalue) {
  if (Ivalue.isEmpty()) return Ibox->setCurrentIndex(-1);
  // The match is on text, so "255" finds the red entry.
  int i = Ibox->findData(Ivalue);
  if (i < 0) {
    QPixmap swatch(16, 16);
    swatch.fill(ToQColor(Ivalue.toInt()));
    // The added entry stays in this box, so the same number is found by findData the next time.
    Ibox->addItem(QIcon(swatch), Ivalue, Ivalue);
    i = Ibox->count() - 1;
  }
  Ibox->setCurrentIndex(i);
}

}  // namespace

TColoursDialog::TColoursDialog(QWidget *Iparent) : TBaseWindow(Iparent) {
  setObjectName(QStringLiteral("FrmYanSe"));
  setWindowTitle(QStringLiteral("设置字体及颜色"));
  resize(431, 474);
  auto *layout = new QVBoxLayout(ClientArea());
  auto *grid = new QGridLayout;
  // Each logical row takes two grid rows, the caption above and the two boxes below: Irow 2 fills
  // grid rows 4 and 5.
  const auto row = [&](int Irow, const QString &Icaption, QComboBox *Icolour, QComboBox *Ifont) {
    auto *l = new QLabel(Icaption, ClientArea());
    // Drops the "txt" prefix, so txtSysColor gets the label labSysColor.
    l->setObjectName(QStringLiteral("lab%1").arg(Icolour->objectName().mid(3)));
    grid->addWidget(l, Irow * 2, 0, 1, 2);
    grid->addWidget(Icolour, Irow * 2 + 1, 0);
    grid->addWidget(Ifont, Irow * 2 + 1, 1);
  };
  txtSysColor = ColourChooser(ClientArea(), "txtSysColor", QStringLiteral("系统颜色"));
  txtSysFont = FontChooser(ClientArea(), "txtSysFont", QStringLiteral("系统字体"));
  txtTypeColor = ColourChooser(ClientArea(), "txtTypeColor", QStringLiteral("【类型】字体颜色"));
  txtTypeFont = FontChooser(ClientArea(), "txtTypeFont", QStringLiteral("【类型】字体"));
  txtChuFaColor = ColourChooser(ClientArea(), "txtChuFaColor", QStringLiteral("【出发地、目的地】字体颜色"));
  txtChuFaFont = FontChooser(ClientArea(), "txtChuFaFont", QStringLiteral("【出发地、目的地】字体"));
  row(0, QStringLiteral("系统颜色") + QStringLiteral(" / ") + QStringLiteral("系统字体"), txtSysColor, txtSysFont);
  row(1, QStringLiteral("【类型】字体颜色"), txtTypeColor, txtTypeFont);
  row(2, QStringLiteral("【出发地、目的地】字体颜色"), txtChuFaColor, txtChuFaFont);
  layout->addLayout(grid);
  layout->addStretch();
  auto *buttons = new QHBoxLayout;
  FDefaultColour = ui::NamedButton(ClientArea(), "RzBitBtn1", QStringLiteral("默认字体颜色"));
  FOk = ui::NamedButton(ClientArea(), "RzBitBtn3", QStringLiteral("确定"));
  FCancel = ui::NamedButton(ClientArea(), "RzBitBtn5", QStringLiteral("取消"));
  buttons->addWidget(FDefaultColour);
  buttons->addStretch();
  buttons->addWidget(FOk);
  buttons->addWidget(FCancel);
  layout->addLayout(buttons);

  const std::pair<QComboBox *, const char *> colours[] = {
      {txtSysColor, "SysColor"}, {txtTypeColor, "TypeColor"}, {txtChuFaColor, "ChuFaColor"}};
  // Box and column are copied into the handler because the array ends with the constructor. The
  // column names are string literals and outlive it.
  for (const auto &[box, column] : colours)
    connect(box, &QComboBox::currentIndexChanged, this, [this, b = box, c = column](int) {
      // With no entry selected, currentData is an invalid variant and an empty string is written.
      if (!FShowing) ui::Guard([&] { Write(c, b->currentData().toString()); });
    });
  const std::pair<QComboBox *, const char *> fonts[] = {
      {txtSysFont, "SysFont"}, {txtTypeFont, "TypeFont"}, {txtChuFaFont, "ChuFaFont"}};
  // The text signal also covers typed names, so the pending row follows each edit and not just
  // picks from the list.
  for (const auto &[box, column] : fonts)
    connect(box, &QComboBox::currentTextChanged, this, [this, c = column](const QString &Itext) {
      if (!FShowing) ui::Guard([&] { Write(c, Itext); });
    });
  ui::ConnectGuarded(FDefaultColour, &QPushButton::clicked, this, [this](auto &&...) { DefaultColourClick(); });
  ui::ConnectGuarded(FOk, &QPushButton::clicked, this, [this](auto &&...) { OkClick(); });
  ui::ConnectGuarded(FCancel, &QPushButton::clicked, this, [this](auto &&...) { CancelClick(); });
}

void TColoursDialog::FormShow() {
  GFormCaption = QStringLiteral("字体/颜色");
  TBaseWindow::FormShow();
  TLocalQuery &q = GDataModule->Q_FontColor;
  if (!q.Active()) q.Open();
  // A member without a row gets a new one that carries the id from the start. Either way the
  // dataset is left in a state where Write works.
  if (q.Locate(QStringLiteral("UserId"), GUserID)) {
    q.Edit();
  } else {
    q.Append();
    q.FieldByName(QStringLiteral("UserId"))->SetAsInteger(GUserID);
  }
  ShowRow();
}

// False for a closed dataset as well as for one that is just browsing, so the callers need no
// separate check.
bool TColoursDialog::Editing() const {
  const TDataSetState s = GDataModule->Q_FontColor.State();
  return s == dsEdit || s == dsInsert;
}

void TColoursDialog::ShowRow() {
  // Filling the boxes fires their change signals. The flag stops those from writing values back
  // into the row while it is still being read.
  FShowing = true;
  TLocalQuery &q = GDataModule->Q_FontColor;
  const auto text = [&](const char *Icolumn) { return q.FieldByName(QLatin1String(Icolumn))->AsString(); };
  ShowColour(txtSysColor, text("SysColor"));
  ShowColour(txtTypeColor, text("TypeColor"));
  ShowColour(txtChuFaColor, text("ChuFaColor"));
  txtSysFont->setCurrentText(text("SysFont"));
  txtTypeFont->setCurrentText(text("TypeFont"));
  txtChuFaFont->setCurrentText(text("ChuFaFont"));
  FShowing = false;
}

void TColoursDialog::Write(const char *Icolumn, const QString &Ivalue) {
  if (!Editing()) return;
  GDataModule->Q_FontColor.FieldByName(QLatin1String(Icolumn))->SetAsString(Ivalue);
}

// Writes the row directly and then refreshes the boxes, since the three IsUse columns have no box
// of their own. The defaults are still pending and can be cancelled.
void TColoursDialog::DefaultColourClick() {
  if (!Editing()) return;
  const QString font = QStringLiteral("微软雅黑"), no = QStringLiteral("否");
  for (const char *c : {"SysFont", "TypeFont", "ChuFaFont"}) Write(c, font);
  Write("SysColor", QStringLiteral("12632256"));
  Write("TypeColor", QStringLiteral("0"));
  Write("ChuFaColor", QStringLiteral("0"));
  for (const char *c : {"IsUseSys", "IsUseType", "IsUseChuFa"}) Write(c, no);
  ShowRow();
}

void TColoursDialog::OkClick() {
  if (!Editing()) return;
  // Post must come before close: it ends the edit state, so hideEvent finds nothing to cancel. If
  // Post throws, the window stays open.
  GDataModule->Q_FontColor.Post();
  close();
}

// Closing is enough, since hideEvent drops the pending row.
void TColoursDialog::CancelClick() { close(); }

void TColoursDialog::hideEvent(QHideEvent *Ievent) {
  TBaseWindow::hideEvent(Ievent);
  // GDataModule is tested first because Editing dereferences it.
  if (GDataModule && Editing()) GDataModule->Q_FontColor.Cancel();
}

}  // namespace vtl
