#pragma once
// The font and colour window "设置字体及颜色": the member's display fonts and
// colours in the local WL_FontColor row.  Created once at start-up; the
// settings menu's entry for it is kept hidden.
#include "platform/ui/BaseWindow.h"

class QComboBox;
class QPushButton;

namespace vtl {

class TColoursDialog : public TBaseWindow {
  Q_OBJECT

 public:
  explicit TColoursDialog(QWidget *Iparent = nullptr);

  void FormShow() override;
  void DefaultColourClick();  // 默认字体颜色
  void OkClick();             // 确定
  void CancelClick();         // 取消

  QComboBox *txtSysColor = nullptr, *txtSysFont = nullptr;
  QComboBox *txtTypeColor = nullptr, *txtTypeFont = nullptr;
  QComboBox *txtChuFaColor = nullptr, *txtChuFaFont = nullptr;
  QPushButton *FDefaultColour = nullptr, *FOk = nullptr, *FCancel = nullptr;

 protected:
  // However the window closes, an edit not confirmed with 确定 is dropped.
  void hideEvent(QHideEvent *Ievent) override;

 private:
  // The editors show the row's values; a change writes its column.
  void ShowRow();
  void Write(const char *Icolumn, const QString &Ivalue);
  bool Editing() const;
  bool FShowing = false;
};

extern TColoursDialog *GColoursDialog;

}  // namespace vtl
