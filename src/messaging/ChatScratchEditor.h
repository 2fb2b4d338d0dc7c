#pragma once
// A hidden scratch window: two rich-text edits the friends window uses to
// turn plain text into the stored rich-text form and back.
#include <QDialog>

class QTextEdit;

namespace vtl {

class TChatScratchEditor : public QDialog {
  Q_OBJECT

 public:
  explicit TChatScratchEditor(QWidget *Iparent = nullptr);

  QTextEdit *TempEdit = nullptr;
  QTextEdit *InputEdit = nullptr;
};

extern TChatScratchEditor *GChatScratchEditor;

}  // namespace vtl
