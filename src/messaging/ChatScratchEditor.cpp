/*
 * Builds a dialog with two stacked rich-text edits, both owned by it through Qt parenting; the
 * global pointer starts null and is not assigned here.
 */
#include "messaging/ChatScratchEditor.h"

#include <QTextEdit>
#include <QVBoxLayout>

namespace vtl {

TChatScratchEditor *GChatScratchEditor = nullptr;

TChatScratchEditor::TChatScratchEditor(QWidget *Iparent) : QDialog(Iparent) {
  setObjectName(QStringLiteral("TempForm"));
  auto *layout = new QVBoxLayout(this);
  TempEdit = new QTextEdit(this);
  TempEdit->setObjectName(QStringLiteral("TempEdit"));
  InputEdit = new QTextEdit(this);
  InputEdit->setObjectName(QStringLiteral("InputEdit"));
  layout->addWidget(TempEdit);
  layout->addWidget(InputEdit);
}

}  // namespace vtl
